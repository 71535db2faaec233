// --verify-movie says ok and exits 0 only when checkpoints cover every
// frame: a recording's own movie does, one whose inputs were all replaced
// and whose checkpoints were removed (its checksum made again, as anyone
// can) proves nothing and exits 1, though it still plays. A FIFO given as a
// movie or a script is refused at once with one line, not waited on.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include <sys/stat.h>

#include "record/movie_file.h"
#include "romset/fake_set.h"
#include "support/fifo_waker.h"
#include "support/program_runner.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::slurp;

class MovieProofProgram : public ::testing::Test {
protected:
    test::TempFolder dir;
    test::ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (dir / "data").string(), "--demo"});
        return test::run_program(dir.path(), args);
    }
    Movie read(const fs::path& p) {
        const std::string bytes = slurp(p);
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ("", decode_movie(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), m, kind));
        return m;
    }
};

using test::FifoWaker;

TEST_F(MovieProofProgram, OkOnlyWhenCheckpointsCoverEveryFrame) {
    const std::string movie = (dir / "run.mwmovie").string();
    ASSERT_EQ(0, run({"--probe", "700", "--coin-frame", "100", "--start-frame", "200", "--record-movie", movie,
                      "--probe-out", (dir / "rec").string()})
                     .exit_code);
    test::ProgramResult r = run({"--verify-movie", movie});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("frames 1 to 700 covered by 2 checkpoints\n"
                                                    "clean: from power-on, no assists; fast boot on frames 1-700\n" // the option is on by default
                                                    "700 frames, hash [0-9A-F]{16}, ok\n$")))
        << r.out;

    // The same verdict for a score board's scripts: one JSON object on its line.
    r = run({"--verify-movie", movie, "--json"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    const Movie recorded = read(movie);
    char identity[17];
    std::snprintf(identity, sizeof identity, "%016llX", static_cast<unsigned long long>(recorded.set_identity));
    EXPECT_TRUE(std::regex_match(last, std::regex("\\{\"result\":\"ok\",\"frames\":700,\"final_hash\":\"[0-9A-F]{16}\","
                                                  "\"proven\":700,\"checkpoints\":2,\"desync_frame\":null,.*\n")))
        << last;
    for (const std::string part :
         {std::string("\"start\":\"power-on\""), std::string("\"assists\":{\"clean\":true,\"competition\":false,"),
          std::string("\"fast_boot\":[[1,700]]"), std::string("\"invincible\":[]"),
          "\"set\":{\"name\":\"gloamrot\",\"identity\":\"" + std::string(identity) + "\"}",
          std::string("\"program\":{\"recorded_with\":\"" MW_PROJECT_VERSION "\",\"verified_with\":\"" MW_PROJECT_VERSION "\"}")}) {
        EXPECT_NE(std::string::npos, last.find(part)) << part;
    }

    Movie forged = read(movie);
    for (InputState& in : forged.inputs) {
        in = InputState{}; // nothing pressed, ever
    }
    forged.checkpoints.clear();
    const std::string forged_path = (dir / "forged.mwmovie").string();
    test::write_bytes(forged_path, encode_movie(forged));
    r = run({"--verify-movie", forged_path});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("no frame covered by a checkpoint\n"
                                                    "clean: from power-on, no assists; fast boot on frames 1-700\n" // the option is on by default
                                                    "700 frames, hash [0-9A-F]{16}, nothing proven \\(no checkpoint\\)\n$")))
        << r.out;
    // Playing it is still allowed.
    r = run({"--probe", "10", "--play-movie", forged_path, "--probe-out", (dir / "play").string()});
    EXPECT_EQ(0, r.exit_code) << r.err;

    Movie open_tail = read(movie);
    open_tail.checkpoints.pop_back();
    const std::string open_path = (dir / "open.mwmovie").string();
    test::write_bytes(open_path, encode_movie(open_tail));
    r = run({"--verify-movie", open_path});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("frames 1 to 600 covered by 1 checkpoint\n"
                                                    "clean: from power-on, no assists; fast boot on frames 1-700\n" // the option is on by default
                                                    "700 frames, hash [0-9A-F]{16}, frames 601 to 700 not proven\n$")))
        << r.out;
}

TEST_F(MovieProofProgram, ACompetitionRunRecordsFromPowerOnWithoutAssists) {
    const std::string movie = (dir / "match.mwmovie").string();
    ASSERT_EQ(0, run({"--headless", "--frames", "650", "--competition", "--coin-frame", "100", "--record-movie", movie})
                     .exit_code);
    test::ProgramResult r = run({"--verify-movie", movie});
    EXPECT_EQ(0, r.exit_code) << r.err;
    // Fast boot, on by default, is one of the switches the mode turns off.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("frames 1 to 650 covered by 2 checkpoints\n"
                                                    "clean: from power-on, no assists; recorded in competition mode\n"
                                                    "650 frames, hash [0-9A-F]{16}, ok\n$")))
        << r.out;
    // A state to start from is refused.
    const std::string state = (dir / "s.mwstate").string();
    ASSERT_EQ(0, run({"--headless", "--frames", "20", "--save-state-at", "10", state}).exit_code);
    r = run({"--headless", "--frames", "20", "--competition", "--load-state", state});
    EXPECT_NE(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("Cannot load state " + state + ": refused in competition mode")) << r.err;
    // So is the debugger's script.
    const std::string commands = (dir / "regs.txt").string();
    test::write_bytes(commands, std::vector<std::uint8_t>{'r', 'e', 'g', 's', '\n'});
    r = run({"--competition", "--debug-script", commands});
    EXPECT_NE(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("Cannot run the debugger script " + commands + ": refused in competition mode"))
        << r.err;
}

TEST_F(MovieProofProgram, AFifoIsRefusedAtOnceEverywhereAFileIsRead) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const FifoWaker waker(fifo);
    const std::string p = fifo.string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--verify-movie", p}, "Cannot play movie " + p + ": a FIFO, not a regular file\n"},
        {{"--probe", "5", "--play-movie", p, "--probe-out", (dir / "o").string()},
         "error: Cannot play movie " + p + ": a FIFO, not a regular file\n"},
        {{"--debug-script", p}, "error: Cannot open " + p + ": a FIFO, not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const test::ProgramResult r = run(c.args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ(c.err, r.err);
    }
}

} // namespace
} // namespace mw
