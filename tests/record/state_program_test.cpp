// Saving and loading states from the command line: a run split across two
// processes by a state file puts out exactly what the run straight through
// does, and every file the program cannot use ends the run with one line.
#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::TempFolder;

// The demo set in a data folder of its own, prepared once for the suite.
class StateProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempFolder();
        const test::ProgramResult r = test::run_program(dir_->path(), with_data({"--demo", "--headless", "--frames", "1"}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<std::string> with_data(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (dir_->path() / "data").string()});
        return args;
    }
    static test::ProgramResult run(std::vector<std::string> args) {
        return test::run_program(dir_->path(), with_data(std::move(args)));
    }
    static fs::path at(const std::string& name) { return dir_->path() / name; }
    static TempFolder* dir_;
};
TempFolder* StateProgram::dir_ = nullptr;

const std::vector<std::string> kInputs = {"--coin-frame", "100", "--start-frame", "200", "--right-frame", "250"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "frames" counts the frames of this process, so it differs by design.
std::string without_frames_line(std::string json) {
    const auto from = json.find("\"frames\"");
    const auto to = json.find('\n', from);
    return from == std::string::npos ? json : json.erase(from, to - from);
}

TEST_F(StateProgram, SplitRunMatchesTheStraightRun) {
    const std::string state = at("split.mwstate").string();
    auto straight = run(plus({"--demo", "--probe", "600", "--probe-out", at("straight").string(), "--wav",
                              at("straight.wav").string()},
                             kInputs));
    ASSERT_EQ(straight.exit_code, 0) << straight.err;
    auto first = run(plus({"--demo", "--probe", "300", "--probe-out", at("first").string(), "--save-state-at", "300",
                           state},
                          kInputs));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_TRUE(fs::exists(state));
    auto second = run(plus({"--demo", "--probe", "300", "--probe-out", at("second").string(), "--wav",
                            at("second.wav").string(), "--load-state", state},
                           kInputs));
    ASSERT_EQ(second.exit_code, 0) << second.err;

    for (const char* dump : {"last_frame.ppm", "last_spriteram.bin", "last_objects.bin", "last_vram.bin",
                             "last_palette_r.bin", "last_palette_g.bin", "last_palette_b.bin",
                             "last_tmap_control.bin"}) {
        EXPECT_EQ(slurp(at("second") / dump), slurp(at("straight") / dump)) << dump;
    }
    EXPECT_EQ(without_frames_line(slurp(at("second") / "status.json")),
              without_frames_line(slurp(at("straight") / "status.json")));
    // The second run's samples are the last 300 frames' of the straight run.
    const std::string whole = slurp(at("straight.wav"));
    const std::string tail = slurp(at("second.wav"));
    const std::size_t data = 300u * 792u * 2u * 4u;
    ASSERT_GE(whole.size(), data);
    ASSERT_GE(tail.size(), data);
    EXPECT_TRUE(whole.compare(whole.size() - data, data, tail, tail.size() - data, data) == 0);
}

TEST_F(StateProgram, UnusableStateFilesEndTheRunWithOneLine) {
    const fs::path good = at("good.mwstate");
    ASSERT_EQ(run({"--demo", "--headless", "--frames", "5", "--save-state-at", "5", good.string()}).exit_code, 0);
    const std::string bytes = slurp(good);
    auto write = [&](const std::string& name, const std::string& content) {
        test::write_bytes(at(name), std::vector<std::uint8_t>(content.begin(), content.end()));
        return at(name).string();
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x10);
    std::string newer = bytes;
    newer[8] = 9;
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {at("missing.mwstate").string(), "no such file"},
        {write("short.mwstate", bytes.substr(0, bytes.size() - 10)), "damaged (cut short)"},
        {write("flipped.mwstate", flipped), "damaged (checksum mismatch)"},
        {write("newer.mwstate", newer), "written by a newer version of Mirewick (state format 9)"},
        {write("text.mwstate", "hello"), "not a Mirewick state file"},
        {dir_->path().string(), "not a file"},
    };
    for (const Case& c : cases) {
        const auto r = run({"--demo", "--headless", "--frames", "3", "--load-state", c.path});
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.err, "error: Cannot load state " + c.path + ": " + c.reason + "\n") << c.path;
        EXPECT_EQ(r.out.find("Ran "), std::string::npos) << c.path; // no frame ran
    }
}

TEST_F(StateProgram, StateOfAnotherSetIsRefused) {
    TempFolder other;
    test::write_fake_set(other / "mame");
    const std::vector<std::string> data = {"--data", (other / "data").string()};
    ASSERT_EQ(test::run_program(other.path(), plus(data, {"--prepare", (other / "mame").string()})).exit_code, 0);
    const fs::path state = other / "fake.mwstate";
    ASSERT_EQ(test::run_program(other.path(), plus(data, {"--headless", "--frames", "2", "--save-state-at", "2",
                                                          state.string()}))
                  .exit_code,
              0);
    const auto r = run({"--demo", "--headless", "--frames", "3", "--load-state", state.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: Cannot load state " + state.string() + ": made with another ROM set\n");
}

TEST_F(StateProgram, SaveStateNeedsAFrameCountAndAPath) {
    auto r = run({"--demo", "--headless", "--save-state-at", "5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: --save-state-at needs a frame count and a path\n");
    r = run({"--demo", "--headless", "--save-state-at", "-2", at("x.mwstate").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: --save-state-at needs a frame count of 0 or more\n");
}

} // namespace
} // namespace mw
