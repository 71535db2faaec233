// Runs the program binary (MW_PROGRAM) through the shell in a given folder,
// with the launcher's environment variables cleared and the error box off,
// and captures its exit code and both output streams.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace mw::test {

struct ProgramResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// `env` is prepended to the command as extra NAME=VALUE words.
inline ProgramResult run_program(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                 const std::string& env = "") {
    const std::filesystem::path out = cwd / "stdout.txt";
    const std::filesystem::path err = cwd / "stderr.txt";
    std::string cmd = "cd " + shell_quote(cwd.string()) +
                      " && env -u BRAVENTIX -u BRAVENTIX_DATA MIREWICK_NO_MESSAGE_BOX=1 " + env + " " +
                      shell_quote(MW_PROGRAM);
    for (const std::string& a : args) {
        cmd += " " + shell_quote(a);
    }
    cmd += " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
    const int status = std::system(cmd.c_str());
    ProgramResult r;
#if defined(_WIN32)
    r.exit_code = status;
#else
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    r.out = slurp(out);
    r.err = slurp(err);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(err, ec);
    return r;
}

} // namespace mw::test
