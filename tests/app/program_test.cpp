// The whole program on generated sets: usage, preparation, failures, probe
// dumps and their reproducibility.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

using Result = test::ProgramResult;
using test::slurp;

// Runs in the caller's folder, which run_program also uses for its temporary stdout.txt and
// stderr.txt. Each test passes its own TempFolder, so the captured streams of one run never mix
// with another's.
Result run(const fs::path& cwd, const std::vector<std::string>& args, const std::string& env = "") {
    return test::run_program(cwd, args, env);
}

// A data folder with a prepared generated set, shared by the probe tests.
class PreparedData : public ::testing::Test {
protected:
    // Googletest calls this once before the first test of the suite, so the costly preparation is
    // done once. The program itself fills the data folder with --prepare, so the probe tests load
    // what a real preparation leaves behind.
    static void SetUpTestSuite() {
        dir_ = new TempFolder();
        test::write_fake_set(dir_->path() / "mame");
        const Result r = run(dir_->path(), {"--data", (dir_->path() / "data").string(), "--prepare",
                                            (dir_->path() / "mame").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        // Back to null so that a repeated run of the suite starts from a fresh folder through
        // SetUpTestSuite.
        dir_ = nullptr;
    }
    static fs::path root() { return dir_->path(); }
    static std::vector<std::string> with_data(std::vector<std::string> args) {
        // Puts the shared data folder in front of the test's own options: {"--headless"} becomes
        // --data, the folder, --headless. The argument list is taken by value, so the caller's
        // stays as it was.
        args.insert(args.begin(), {"--data", (dir_->path() / "data").string()});
        return args;
    }
    // Static because googletest builds a new fixture object for each test; an ordinary member
    // could not carry the prepared set from one test to the next.
    static TempFolder* dir_;
};
TempFolder* PreparedData::dir_ = nullptr;

TEST(Program, HelpPrintsTheUsageAndExitsZero) {
    TempFolder t;
    // The last --game has no path, which alone ends in an error and exit code 1 (see the failure
    // cases below). Exit code 0 here shows that -h wins over the faulty rest of the line, wherever
    // it stands.
    const Result r = run(t.path(), {"--frames", "2", "-h", "--game"});
    EXPECT_EQ(r.exit_code, 0);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // usage names the program by the path it was started with.
    EXPECT_EQ(r.out.rfind("Usage: " + std::string(MW_PROGRAM) + " [rom_path] [options]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  --skip-checksum   Run RAM/ROM/VRAM tests uncapped on this launch\n"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
    EXPECT_FALSE(fs::exists(t / "options.cfg")); // nothing happens before --help
}

TEST(Program, VersionPrintsTheVersionTextAndExitsZero) {
    TempFolder t;
    const Result r = run(t.path(), {"--frames", "2", "--version", "--game"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind(std::string("Mirewick ") + MW_PROJECT_VERSION + "\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out, version_text());
    EXPECT_TRUE(r.err.empty());
    EXPECT_FALSE(fs::exists(t / "options.cfg")); // nothing happens before --version
}

TEST(Program, PrepareAFolderPrintsPreparedAndReady) {
    TempFolder t;
    test::write_fake_set(t / "mame", true);
    const Result r = run(t.path(), {"--data", (t / "data").string(), "--prepare", (t / "mame").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string prepared = "Prepared set '";
    EXPECT_EQ(r.out.rfind(prepared, 0), 0u) << r.out;
    const std::string ready = "Ready: " + ((t / "data" / "rom") / "mainrom.bin").string() + "\n";
    EXPECT_NE(r.out.find(ready), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(t / "data" / "options.cfg"));
}

TEST(Program, PrepareWithProgressPrintsOnlyProgressLines) {
    TempFolder t;
    test::write_fake_set(t / "mame");
    // run_program first unsets BRAVENTIX and then adds this word, so the variable is set for this
    // run whatever the outer environment holds. It switches the output from the "Prepared set" and
    // "Ready:" lines to progress lines.
    const Result r =
        run(t.path(), {"--data", (t / "data").string(), "--prepare", (t / "mame").string()}, "BRAVENTIX=1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Compares the whole output, so a stray line, another order or a differently printed fraction
    // fails.
    EXPECT_EQ(r.out,
              "progress 0.20 Reading ROM folder\n"
              "progress 0.45 Checking ROM files\n"
              "progress 0.70 Building mapped images\n"
              "progress 0.95 Finishing\n"
              "progress 1.00 Ready\n");
}

TEST(Program, FailuresPrintTheMessageAndExitOne) {
    TempFolder t;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string missing = (t / "nothing-here").string();
    // The two hold cases also name the missing ROM path but expect the message about the hold, so
    // the option values must be checked before the path is looked up. Zero and a negative number
    // stand for both sides of "not positive".
    const std::vector<Case> cases = {
        {{"--game"}, "--game needs a path"},
        {{"--data", (t / "d").string(), missing},
         "Need gloamrot.zip (MAME World MW3) or a folder with its full ROM set: " + missing},
        {{"--data", (t / "d").string(), "--input-hold", "0", missing}, "--input-hold must be positive"},
        {{"--data", (t / "d").string(), "--right-hold", "-2", missing}, "--right-hold must be positive"},
    };
    for (const Case& c : cases) {
        const Result r = run(t.path(), c.args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_EQ(r.err, "error: " + c.message + "\n");
    }
}

TEST_F(PreparedData, ProbeOneFrameWritesAllDumps) {
    TempFolder t;
    const fs::path out = t / "nested" / "deeper" / "probe";
    // Coin and start lie far beyond the single frame run; the values are here to be found again in
    // status.json.
    const Result r = run(t.path(), with_data({"--probe", "1", "--probe-out", out.string(), "--coin-frame", "100",
                                              "--start-frame", "200"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const char* files[] = {"last_frame.ppm",     "last_spriteram.bin", "last_objects.bin",
                           "last_vram.bin",      "last_palette_r.bin", "last_palette_g.bin",
                           "last_palette_b.bin", "last_tmap_control.bin", "status.json"};
    for (const char* f : files) {
        EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
    }
    // The header "P6\n288 224\n255\n" takes 15 bytes and the picture 288 x 224 x 3 = 193536,
    // together 193551.
    EXPECT_EQ(fs::file_size(out / "last_frame.ppm"), 193551u);
    EXPECT_EQ(slurp(out / "last_frame.ppm").substr(0, 15), "P6\n288 224\n255\n");
    EXPECT_EQ(fs::file_size(out / "last_spriteram.bin"), 2048u);
    EXPECT_EQ(fs::file_size(out / "last_objects.bin"), 1024u);
    EXPECT_EQ(fs::file_size(out / "last_vram.bin"), 32768u);
    EXPECT_EQ(fs::file_size(out / "last_palette_r.bin"), 8192u);
    EXPECT_EQ(fs::file_size(out / "last_tmap_control.bin"), 32u);
    const std::string json = slurp(out / "status.json");
    // The hold lengths and right_frame were not given on the command line, so 4, -1 and 60 pin the
    // defaults.
    EXPECT_NE(json.find("{\n  \"frames\": 1,\n  \"coin_frame\": 100,\n  \"start_frame\": 200,\n"
                        "  \"input_hold_frames\": 4,\n  \"right_frame\": -1,\n  \"right_hold_frames\": 60,\n"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    EXPECT_NE(r.out.find("Loaded set '"), std::string::npos);
    EXPECT_NE(r.out.find("Reset vector "), std::string::npos);
    EXPECT_NE(r.out.find("probe: frames=1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ran 1 frame(s). main cycles="), std::string::npos) << r.out;
}

TEST_F(PreparedData, ProbeRunsAreByteIdentical) {
    TempFolder t;
    // Two separate processes with the same inputs, differing only in the output folder. A dump
    // that held its own path would therefore differ as well.
    for (const char* name : {"a", "b"}) {
        const Result r = run(t.path(), with_data({"--probe", "30", "--probe-out", (t / name).string(), "--coin-frame",
                                                  "3", "--right-frame", "5"}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    for (const auto& entry : fs::directory_iterator(t / "a")) {
        // slurp gives an empty string for a file it cannot open, so a dump missing from "b" shows
        // up as a difference unless its twin is empty too.
        EXPECT_EQ(slurp(entry.path()), slurp(t / "b" / entry.path().filename())) << entry.path();
    }
}

TEST_F(PreparedData, TraceMainPrintsThreeLines) {
    TempFolder t;
    const Result r = run(t.path(), with_data({"--trace-main", "3"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::size_t lines = 0;
    // The newline in the pattern counts only lines that begin with "PC=". Searching on from at + 1
    // is what moves the loop past the match just found.
    for (std::size_t at = r.out.find("\nPC="); at != std::string::npos; at = r.out.find("\nPC=", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << r.out;
    // Tracing takes the place of running frames, hence the count of 0.
    EXPECT_NE(r.out.find("Ran 0 frame(s). main cycles="), std::string::npos);
}

TEST_F(PreparedData, HeadlessRunsThreeFrames) {
    TempFolder t;
    // No --frames here, so this pins the headless default of 3; the second run shows that the
    // option overrides it.
    const Result r = run(t.path(), with_data({"--headless"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Ran 3 frame(s)."), std::string::npos) << r.out;
    const Result frames = run(t.path(), with_data({"--headless", "--frames", "7"}));
    EXPECT_NE(frames.out.find("Ran 7 frame(s)."), std::string::npos) << frames.out;
}

TEST_F(PreparedData, UncreatableProbeFolderFails) {
    TempFolder t;
    { std::ofstream(t / "blocker") << "x"; }
    // "blocker" is a regular file, so no folder can be created beneath it.
    const Result r = run(t.path(), with_data({"--probe", "1", "--probe-out", (t / "blocker" / "probe").string()}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("create_directories"), std::string::npos) << r.err;
}

TEST_F(PreparedData, WavRecordsEveryBlockOfTheRun) {
    TempFolder t;
    const Result r = run(t.path(), with_data({"--probe", "30", "--probe-out", (t / "p").string(), "--wav",
                                              (t / "run.wav").string()}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 58 bytes come before the sound, then 1584 x 4 = 6336 bytes for each of the 30 frames: 190138
    // in all. One block lost or written twice changes the size.
    EXPECT_EQ(fs::file_size(t / "run.wav"), 58u + 30u * 1584u * 4u);
}

TEST_F(PreparedData, AutomaticSearchFindsThePreparedFolder) {
    // No ROM path: the data folder's "rom" is the first candidate.
    TempFolder t;
    const Result r = run(t.path(), with_data({"--headless", "--frames", "1"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Loaded set 'gloamrot'"), std::string::npos) << r.out;
}

// An options file that is there but cannot be read: the run uses the
// defaults, says so once, and never writes over it.
TEST_F(PreparedData, AnUnreadableOptionsFileIsReportedAndLeftAlone) {
    TempFolder t;
    const fs::path data = t / "data";
    fs::create_directories(data / "options.cfg" / "inside"); // a folder, not a file
    // This test's data folder holds no prepared set, so --game points at the shared one and
    // with_data is not used.
    const Result r = run(t.path(), {"--data", data.string(), "--game", (root() / "data" / "rom").string(),
                                    "--headless", "--frames", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Equality over the whole error stream also proves that the notice comes only once.
    EXPECT_EQ(r.err, "Cannot read " + (data / "options.cfg").string() +
                         " (not a regular file): using the default settings; changes will not be saved\n");
    EXPECT_TRUE(fs::is_directory(data / "options.cfg" / "inside"));
}

} // namespace
} // namespace mw
