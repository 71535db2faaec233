// Runs a piece of a test in a forked child process, so that it can be given
// limits the test itself must not have (a small largest file size, another
// user, an alarm that ends a hang) and so that a hang or a crash there is a
// failed test instead of a stuck one. POSIX only.
#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mw::test {

struct ChildLimits {
    long file_size = -1;   // largest file the child may write, in bytes; -1 no limit
    unsigned seconds = 60; // the child is killed by SIGALRM after this long
    int uid = -1;          // user to become before running (only as root); -1 stay
};

// The child's exit code (the value `body` returns), or -1 when it did not
// exit normally (a signal: the alarm, a crash).
inline int run_in_child(const std::function<int()>& body, const ChildLimits& limits = {}) {
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        alarm(limits.seconds);
        if (limits.file_size >= 0) {
            // A write past the limit then fails with EFBIG instead of killing.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{rlim_t(limits.file_size), rlim_t(limits.file_size)};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) {
                _exit(98);
            }
        }
        if (limits.uid >= 0 && (setgid(gid_t(limits.uid)) != 0 || setuid(uid_t(limits.uid)) != 0)) {
            _exit(99);
        }
        int code = 97;
        try {
            code = body();
        } catch (...) {
            code = 96;
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace mw::test
