// --debug-script through the whole program on the demo set: output lines,
// breaks, the end at `quit`, and the exit code of a script that fails.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

test::ProgramResult run_script(const TempFolder& t, const std::string& script,
                               const std::vector<std::string>& more = {}) {
    std::ofstream(t / "s.txt", std::ios::binary) << script;
    std::vector<std::string> args = {"--data", (t / "data").string(), "--demo", "--debug-script", "s.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return test::run_program(t.path(), args);
}

std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

TEST(DebugScriptProgram, RunsTheScriptHeadlessAndStopsAtQuit) {
    TempFolder t;
    // Where the main CPU stands after five frames: a place it comes back to.
    const auto first = run_script(t, "go 5\nregs main\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const auto regs = lines_starting(first.out, "main pc=");
    ASSERT_EQ(regs.size(), 1u) << first.out;
    const std::string pc = regs[0].substr(8, 4);

    const auto r = run_script(t, "# a comment\n"
                                 "regs sub\n"
                                 "go 3\n"
                                 "bp main " + pc + "\n"
                                 "go 100\n"
                                 "regs main\n"
                                 "regs mcu\n"
                                 "dasm main pc 2\n"
                                 "poke main 0300 AA 55\n"
                                 "dump main 02FF 4\n"
                                 "quit\n"
                                 "regs main\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // The sub CPU is held at the start: its registers as a reset leaves them.
    EXPECT_EQ(lines_starting(r.out, "sub ").at(0),
              "sub pc=0000 a=00 b=00 x=0000 y=0000 u=0000 s=0000 dp=00 cc=00 cycles=0");
    EXPECT_EQ(lines_starting(r.out, "frame ").at(0), "frame 3");
    EXPECT_EQ(lines_starting(r.out, "break ").at(0), "break main " + pc);
    const auto main_lines = lines_starting(r.out, "main pc=");
    ASSERT_EQ(main_lines.size(), 1u) << r.out; // nothing after quit
    EXPECT_TRUE(std::regex_match(main_lines[0], std::regex("main pc=" + pc +
                                                           " a=[0-9A-F]{2} b=[0-9A-F]{2} x=[0-9A-F]{4} y=[0-9A-F]{4}"
                                                           " u=[0-9A-F]{4} s=[0-9A-F]{4} dp=[0-9A-F]{2} cc=[0-9A-F]{2}"
                                                           " cycles=[0-9]+")))
        << main_lines[0];
    const auto mcu_lines = lines_starting(r.out, "mcu pc=");
    ASSERT_EQ(mcu_lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(mcu_lines[0], std::regex("mcu pc=[0-9A-F]{4} a=[0-9A-F]{2} b=[0-9A-F]{2}"
                                                          " x=[0-9A-F]{4} sp=[0-9A-F]{4} cc=[C-F][0-9A-F] cycles=[0-9]+")))
        << mcu_lines[0];
    EXPECT_EQ(lines_starting(r.out, pc + ": ").size(), 1u) << r.out;
    const auto dump = lines_starting(r.out, "02FF: ");
    ASSERT_EQ(dump.size(), 1u) << r.out;
    EXPECT_EQ(dump[0].substr(9), "AA 55 " + dump[0].substr(15));
}

TEST(DebugScriptProgram, StepsBackSearchesFreezesAndTraces) {
    TempFolder t;
    const auto r = run_script(t, "go 40\n"
                                 "step main 100\n"
                                 "regs main\n"
                                 "regs mcu\n"
                                 "step main 6000\n"
                                 "back main 6000\n"
                                 "regs main\n"
                                 "regs mcu\n"
                                 "freeze main 0300 A5\n"
                                 "search start main 0300 1\n"
                                 "go 2\n"                 // the frame under way, then a new one
                                 "back frame\n"           // the new one's start: written, not yet run
                                 "search eq A5\n"
                                 "trace sound trace.txt\n"
                                 "step sound 3\n"
                                 "trace off\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto main_lines = lines_starting(r.out, "main pc=");
    ASSERT_EQ(main_lines.size(), 2u) << r.out;
    EXPECT_EQ(main_lines[0], main_lines[1]);
    const auto mcu_lines = lines_starting(r.out, "mcu pc=");
    ASSERT_EQ(mcu_lines.size(), 2u) << r.out;
    EXPECT_EQ(mcu_lines[0], mcu_lines[1]);
    EXPECT_EQ(lines_starting(r.out, "1 candidate").size(), 2u) << r.out;
    std::ifstream trace(t / "data" / "traces" / "trace.txt");
    int lines = 0;
    for (std::string line; std::getline(trace, line); ++lines)
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]+ [0-9A-F]{4}: .* sound pc=[0-9A-F]{4} .* cycles=[0-9]+"))) << line;
    EXPECT_EQ(lines, 3);

    const auto failed = run_script(t, "step main 5\nback main 6\n");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "s.txt:2: back: main has not run 6 steps within the 1 frame kept\n");
}

TEST(DebugScriptProgram, PointsListsBackToAStopEditsAndWatches) {
    TempFolder t;
    const auto first = run_script(t, "go 5\nregs main\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const auto regs = lines_starting(first.out, "main pc=");
    ASSERT_EQ(regs.size(), 1u) << first.out;
    const std::string pc = regs[0].substr(8, 4);

    const auto r = run_script(t, "go 5\n"
                                 "bp main " + pc + " log\n"
                                 "bi sub irq\n"
                                 "bl\n"
                                 "go 20\n"
                                 "regs sub\n"
                                 "go 20\n"
                                 "back bp\n"
                                 "regs sub\n"
                                 "stack main\n"
                                 "reg main a 5A\n"
                                 "regs main\n"
                                 "watch main 0300\n"
                                 "poke main 0300 AB\n"
                                 "watch list\n"
                                 "bd 1\n"
                                 "bl\n"
                                 "run main " + pc + "\n"
                                 "regs main\n"
                                 "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_starting(r.out, "1: bp "), std::vector<std::string>{"1: bp main " + pc + " log"});
    EXPECT_EQ(lines_starting(r.out, "2: "), (std::vector<std::string>{"2: bi sub irq", "2: bi sub irq"}));
    // Both runs stop at the sub CPU's IRQ; stepping back to the first stop
    // gives its registers again, cycles and all.
    const auto stops = lines_starting(r.out, "interrupt sub irq pc=");
    EXPECT_EQ(stops.size(), 2u) << r.out;
    const auto sub = lines_starting(r.out, "sub pc=");
    ASSERT_EQ(sub.size(), 2u) << r.out;
    EXPECT_EQ(sub[0], sub[1]);
    // The main CPU passes the logged line on the way, and the run goes on.
    const auto logged = lines_starting(r.out, "log ");
    EXPECT_FALSE(logged.empty()) << r.out;
    for (const std::string& line : logged) EXPECT_EQ(line, "log break main " + pc);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n[0-9A-F]{4}: [0-9A-F]{4} from [0-9A-F]{4} (jsr|bsr|lbsr) ")))
        << r.out;
    const auto main_lines = lines_starting(r.out, "main pc=");
    ASSERT_EQ(main_lines.size(), 2u) << r.out;
    EXPECT_EQ(main_lines[0].substr(13, 5), "a=5A ");
    EXPECT_EQ(main_lines[1].substr(0, 12), "main pc=" + pc);
    EXPECT_EQ(lines_starting(r.out, "1: main 0300 = "), std::vector<std::string>{"1: main 0300 = AB (171)"});
}

TEST(DebugScriptProgram, ACommandItCannotRunEndsTheRunWithOneLine) {
    TempFolder t;
    const auto r = run_script(t, "regs main\nfly away\nregs main\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "s.txt:2: unknown command 'fly'\n");
    EXPECT_EQ(lines_starting(r.out, "main pc=").size(), 1u) << r.out;
}

TEST(DebugScriptProgram, AMissingScriptIsAnError) {
    TempFolder t;
    const auto r = test::run_program(t.path(), {"--data", (t / "data").string(), "--demo", "--debug-script", "none.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("none.txt"), std::string::npos) << r.err;
}

// A trace lands in the data folder's traces/ or, with "./", beside the
// script; elsewhere only with --debug-trace-anywhere.
TEST(DebugScriptProgram, TracesGoInTheDataFolderOrBesideTheScript) {
    TempFolder t;
    fs::create_directories(t / "scripts");
    const auto script = [&t](const std::string& text, const std::vector<std::string>& more = {}) {
        std::ofstream(t / "scripts" / "s.txt", std::ios::binary) << text;
        std::vector<std::string> args = {"--data", (t / "data").string(), "--demo", "--debug-script", "scripts/s.txt"};
        args.insert(args.end(), more.begin(), more.end());
        return test::run_program(t.path(), args);
    };
    const auto r = script("trace main a.txt\nstep main 2\ntrace main ./b.txt\nstep main 3\ntrace off\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_in(t / "data" / "traces" / "a.txt"), 2u);
    EXPECT_EQ(lines_in(t / "scripts" / "b.txt"), 3u);

    const std::string outside = (t / "elsewhere.txt").string();
    const auto refused = script("trace main " + outside + "\n");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err.find("scripts/s.txt:1: trace: '" + outside + "' is not in the traces folder ("), 0u)
        << refused.err;
    EXPECT_NE(refused.err.find("--debug-trace-anywhere allows any place"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(script("trace main ../up.txt\n").exit_code, 1);
    EXPECT_FALSE(fs::exists(t / "data" / "up.txt"));

    const auto anywhere = script("trace main " + outside + "\nstep main 4\n", {"--debug-trace-anywhere"});
    ASSERT_EQ(anywhere.exit_code, 0) << anywhere.err;
    EXPECT_EQ(lines_in(outside), 4u);
}

#ifndef _WIN32
// The disk fills under the trace: one line says so, the script goes on, and
// the run fails at its end.
TEST(DebugScriptProgram, ATraceThatCannotBeWrittenFailsTheRunAtItsEnd) {
    TempFolder t;
    const auto r = run_script(t, "trace main /dev/full\nstep main 5000\nregs main\n", {"--debug-trace-anywhere"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "s.txt:2: Cannot write /dev/full (No space left on device): the trace stops\n");
    EXPECT_EQ(lines_starting(r.out, "main pc=").size(), 1u) << r.out;
}
#endif

TEST(DebugScriptProgram, TheOptionComesAfterTheMovieOptions) {
    TempFolder t;
    const auto r = test::run_program(t.path(), {"--help"});
    ASSERT_EQ(r.exit_code, 0);
    const std::string last = "  --verify-movie PATH  Replay a movie headless and print its frames, final hash and \"ok\"\n"
                             "                    and its assists; with --json, all of it as one JSON object\n"
                             "  --debug-script PATH  Run a debugger script headless, printing on standard output\n"
                             "  --debug-trace-anywhere  Let its traces be written anywhere, not only in DATA/traces\n"
                             "                    and the script's folder\n"
                             "  --record-video PATH  Record the run as a video: .mkv exact (lossless H.264\n"
                             "                    RGB, float PCM), .mp4 compact (H.264 4x, AAC)\n"
                             "  --version         Print the program's version and exit\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

} // namespace
} // namespace mw
