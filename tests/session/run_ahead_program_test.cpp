// Run-ahead from the command line: the picture a probe run leaves is the
// board's that many frames later, while the sound recorded and every other
// dump are the real timeline's, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::slurp;

TEST(RunAheadProgram, PictureIsFramesLaterSoundAndDumpsAreTheRealOnes) {
    test::TempFolder dir;
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (dir / "data").string(), "--demo"});
        // Inputs early on, then steady to the end.
        args.insert(args.end(), {"--coin-frame", "100", "--start-frame", "200", "--right-frame", "250"});
        const test::ProgramResult r = test::run_program(dir.path(), args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r;
    };
    run({"--probe", "400", "--run-ahead", "2", "--probe-out", (dir / "ahead").string(), "--wav",
         (dir / "ahead.wav").string()});
    run({"--probe", "400", "--probe-out", (dir / "plain").string(), "--wav", (dir / "plain.wav").string()});
    run({"--probe", "402", "--probe-out", (dir / "later").string()});

    const std::string ahead_picture = slurp(dir / "ahead" / "last_frame.ppm");
    ASSERT_EQ(ahead_picture.size(), 15u + 288u * 224u * 3u);
    EXPECT_EQ(ahead_picture, slurp(dir / "later" / "last_frame.ppm"));
    EXPECT_NE(ahead_picture, slurp(dir / "plain" / "last_frame.ppm"));

    const std::string wav = slurp(dir / "ahead.wav");
    EXPECT_EQ(wav.size(), 58u + 400u * 792u * 8u);
    EXPECT_EQ(wav, slurp(dir / "plain.wav"));
    for (const char* dump : {"last_spriteram.bin", "last_objects.bin", "last_vram.bin", "last_palette_r.bin",
                             "last_palette_g.bin", "last_palette_b.bin", "last_tmap_control.bin", "status.json"}) {
        EXPECT_EQ(slurp(dir / "ahead" / dump), slurp(dir / "plain" / dump)) << dump;
    }
}

TEST(RunAheadProgram, ABadCountEndsTheRun) {
    test::TempFolder dir;
    const test::ProgramResult r = test::run_program(dir.path(), {"--data", (dir / "data").string(), "--demo",
                                                                 "--headless", "--run-ahead", "3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: --run-ahead needs a frame count of 0, 1 or 2\n");
}

} // namespace
} // namespace mw
