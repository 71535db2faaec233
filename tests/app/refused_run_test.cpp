// A run the program refuses at start-up leaves every file a player made as
// it was: earlier recordings under the names the refused run was given are
// not truncated or replaced, and the refused video leaves no file behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xvfb.h"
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

// A machine without a sound device (here: an audio driver SDL does not
// have) refuses the run with the output's message and a second line naming
// the two ways to play silent, and each of those plays in the window.
TEST_F(RefusedRun, WithoutASoundDeviceTheErrorNamesTheWaysToPlaySilent) {
    test::Xvfb x;
    const std::string started = x.start();
    ASSERT_EQ(started, "");
    const std::string no_device = "SDL_AUDIO_DRIVER=no-such-driver";
    const test::ProgramResult refused = run({"--frames", "20"}, no_device);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("error: Failed to open audio output (SDL audio init)\n"
                               "To play without sound, start with --no-sound or set sound_output=0 in options.cfg\n"),
              std::string::npos)
        << refused.err;

    const test::ProgramResult flag = run({"--frames", "20", "--no-sound"}, no_device);
    EXPECT_EQ(flag.exit_code, 0) << flag.err;
    EXPECT_NE(flag.out.find("Ran 20 frame(s)."), std::string::npos) << flag.out;

    {
        std::FILE* f = std::fopen((dir / "data" / "options.cfg").string().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("sound_output=0\n", f);
        std::fclose(f);
    }
    const test::ProgramResult option = run({"--frames", "20"}, no_device);
    EXPECT_EQ(option.exit_code, 0) << option.err;
    EXPECT_NE(option.out.find("Ran 20 frame(s)."), std::string::npos) << option.out;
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
