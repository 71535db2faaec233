// A run the program refuses at start-up leaves every file a player made as
// it was: earlier recordings under the names the refused run was given are
// not truncated or replaced, and the refused video leaves no file behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::slurp;

class RefusedRun : public ::testing::Test {
protected:
    test::TempFolder dir;
    test::ProgramResult run(std::vector<std::string> args, const std::string& env = "") {
        args.insert(args.begin(), {"--data", (dir / "data").string(), "--demo"});
        return test::run_program(dir.path(), args, env);
    }
    // Earlier recordings of the player's: a WAV and a movie made by real runs.
    void make_earlier_files() {
        ASSERT_EQ(run({"--headless", "--frames", "120", "--wav", "earlier.wav", "--record-movie", "earlier.mwmovie"})
                      .exit_code,
                  0);
        wav_ = slurp(dir / "earlier.wav");
        movie_ = slurp(dir / "earlier.mwmovie");
        ASSERT_GT(wav_.size(), 120u * 792u * 8u);
        ASSERT_GT(movie_.size(), 64u);
    }
    void expect_earlier_files_whole(const std::string& why) {
        EXPECT_EQ(slurp(dir / "earlier.wav"), wav_) << why;
        EXPECT_EQ(slurp(dir / "earlier.mwmovie"), movie_) << why;
    }
    std::string wav_, movie_;
};

struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // beside --wav earlier.wav --record-movie earlier.mwmovie
    const char* message;           // what the one error line starts with
    const char* not_made;          // a file the refused run must not leave; null: none
};

TEST_F(RefusedRun, EarlierRecordingsStayWhole) {
    make_earlier_files();
    std::string damaged = movie_;
    damaged[70] = char(damaged[70] ^ 0x5A);
    {
        std::FILE* f = std::fopen((dir / "damaged.mwmovie").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(damaged.data(), 1, damaged.size(), f);
        std::fclose(f);
    }
    const RefusalCase cases[] = {
        {"a video of an unknown kind", {"--record-video", "x.avi"}, "error: Cannot record video x.avi", "x.avi"},
        {"a video into a missing folder",
         {"--record-video", "missing/x.mkv"},
         "error: Cannot record video missing/x.mkv",
         "missing"},
        {"a damaged movie to play", {"--play-movie", "damaged.mwmovie"}, "error: Cannot play movie damaged.mwmovie",
         nullptr},
        {"a state that is missing", {"--load-state", "nothing.mwstate"}, "error: Cannot load state nothing.mwstate",
         nullptr},
    };
    for (const RefusalCase& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "100", "--wav",
                                         "earlier.wav", "--record-movie", "earlier.mwmovie"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProgramResult r = run(args);
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        expect_earlier_files_whole(c.name);
        if (c.not_made != nullptr) {
            EXPECT_FALSE(fs::exists(dir / c.not_made)) << c.name;
        }
    }
}

TEST_F(RefusedRun, AWindowThatCannotOpenLeavesNoVideo) {
    make_earlier_files();
    // No display of any kind: the window is refused before anything records.
    const test::ProgramResult r =
        run({"--frames", "600", "--record-video", "x.mkv", "--wav", "earlier.wav", "--record-movie", "earlier.mwmovie"},
            "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Failed to create the game window"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.mkv"));
    expect_earlier_files_whole("no window");
}

TEST_F(RefusedRun, TheRecordingsOfARunThatStartsAreWritten) {
    make_earlier_files();
    // The same names on a run that starts: the files are the new run's.
    ASSERT_EQ(run({"--headless", "--frames", "30", "--wav", "earlier.wav", "--record-movie", "earlier.mwmovie"})
                  .exit_code,
              0);
    EXPECT_EQ(slurp(dir / "earlier.wav").size(), 58u + 30u * 792u * 8u);
    EXPECT_NE(slurp(dir / "earlier.mwmovie"), movie_);
}

// Every way out of a run finishes every recording: a state that cannot be
// saved part-way ends the run with the movie of every frame played, which
// verifies, not with the periodic write before it.
TEST_F(RefusedRun, AFailureMidRunFinishesTheMovie) {
    const test::ProgramResult r = run({"--headless", "--frames", "500", "--record-movie", "m.mwmovie",
                                       "--save-state-at", "400", "missing/x.mwstate"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Cannot write missing"), std::string::npos) << r.err;
    const test::ProgramResult v = run({"--verify-movie", "m.mwmovie"});
    EXPECT_EQ(v.exit_code, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("400 frames, hash "), std::string::npos) << v.out;
}

// A headless run whose sound recording failed (a full disk: the file-size
// limit of the shell it runs in) says so and exits 1; the run itself goes on.
TEST_F(RefusedRun, AFailedRecordingMakesAHeadlessRunExitNonZero) {
    // The demo set prepared before the limit; the limited run loads it as it is.
    ASSERT_EQ(run({"--headless", "--frames", "1"}).exit_code, 0);
    const test::ProgramResult r = test::run_program(
        dir.path(),
        {"--data", (dir / "data").string(), (dir / "data" / "demo" / "rom").string(), "--headless", "--frames", "100",
         "--wav", "x.wav"},
        "sh -c 'trap \"\" XFSZ; ulimit -f 200; exec \"$@\"' sh");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot write x.wav: the recording stops after"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Ran 100 frame(s)."), std::string::npos) << r.out;
}

} // namespace
} // namespace mw
