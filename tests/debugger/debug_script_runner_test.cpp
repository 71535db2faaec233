// The script runner's bounds: log lines written as each is made rather than
// held until the command ends, a bare `go` that nothing stops giving up
// after its frames, and a trace that cannot be written said once, stopped,
// and the script failed at its end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "debugger/debug_script.h"
#include "debugger_fixture.h"

namespace mw {
namespace {

// What a script wrote, each write as it came.
struct Written {
    std::vector<std::string> out;
    std::vector<std::string> err;
    ScriptOutput output() {
        return {[this](std::string_view t) { if (!t.empty()) out.emplace_back(t); },
                [this](std::string_view t) { err.emplace_back(t); }};
    }
};

std::size_t line_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// The counting loop writes 0110 once a pass, about 2500 times a frame: each
// write's log line goes out on its own while the run goes on.
TEST(DebugScriptRunner, LogLinesAreWrittenAsTheyAreMade) {
    auto b = test::counting_board();
    Debugger d(*b);
    Written w;
    std::size_t most_held = 0;
    ScriptOutput output = w.output();
    const auto out = output.out;
    output.out = [&](std::string_view t) {
        most_held = std::max(most_held, d.log.size());
        out(t);
    };
    const ScriptResult r = run_debug_script(d, "wp main w 0110 log\ngo 2\n", "s.txt", output);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GT(w.out.size(), 4000u);
    EXPECT_EQ(most_held, 0u);
    for (std::size_t i = 0; i + 1 < w.out.size(); ++i) {
        EXPECT_EQ(line_count(w.out[i]), 1u) << i;
        EXPECT_EQ(w.out[i].substr(0, 26), "log watch main write 0110=") << i;
    }
    EXPECT_EQ(w.out.back(), "frame 2\n");
    EXPECT_TRUE(w.err.empty());
    EXPECT_FALSE(d.on_log); // the runner's writer does not outlive it
}

TEST(DebugScriptRunner, ABareGoThatNothingStopsGivesUp) {
    auto b = test::counting_board();
    Debugger d(*b);
    Written w;
    // Nothing writes 0200: the watchpoint never stops the board.
    const ScriptResult r = run_debug_script(d, "wp main w 0200\ngo\nregs main\n", "s.txt", w.output());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "s.txt:2: go: nothing stopped the board within 3600 frames (now at frame 3600)");
    EXPECT_EQ(b->frame_counter, 3600u);
    EXPECT_TRUE(w.out.empty()); // `regs main` did not run
}

// /dev/full takes the file's opening and fails every write: the trace says
// so once, at the write that fails, and stops; the commands go on.
TEST(DebugScriptRunner, ATraceThatCannotBeWrittenIsSaidOnceAndStops) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full";
#endif
    const std::string said = "Cannot write /dev/full (No space left on device): the trace stops";
    {
        // Enough lines to fill the file's buffer within the step.
        auto b = test::counting_board();
        Debugger d(*b);
        d.trace_places.anywhere = true;
        std::string out;
        EXPECT_EQ(run_debug_command(d, "trace main /dev/full", out).trace_failure, "");
        EXPECT_TRUE(d.tracing());
        const ScriptResult r = run_debug_command(d, "step main 5000", out);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.trace_failure, said);
        EXPECT_FALSE(d.tracing());
        EXPECT_EQ(run_debug_command(d, "step main 5000", out).trace_failure, "");
        EXPECT_EQ(run_debug_command(d, "trace off", out).trace_failure, "");
        EXPECT_EQ(out, "");
    }
    struct Case {
        const char* script;
        const char* err; // what the runner said, once
        std::size_t regs; // `regs main` lines printed: the script went on
    };
    const Case cases[] = {
        {"trace main /dev/full\nstep main 5000\nregs main\nregs main\n", "s.txt:2: ", 2},
        // A few lines fail only when the file is closed: by `trace off`,
        {"trace main /dev/full\nstep main 1\ntrace off\nregs main\n", "s.txt:3: ", 1},
        // by another trace,
        {"trace main /dev/full\nstep main 1\ntrace main /dev/null\nregs main\n", "s.txt:3: ", 1},
        // or at the end of the script.
        {"trace main /dev/full\nstep main 1\nregs main\n", "s.txt:3: ", 1},
    };
    for (const Case& c : cases) {
        auto b = test::counting_board();
        Debugger d(*b);
        d.trace_places.anywhere = true;
        Written w;
        const ScriptResult r = run_debug_script(d, c.script, "s.txt", w.output());
        EXPECT_TRUE(r.ok) << c.script << r.error;
        EXPECT_EQ(w.err, std::vector<std::string>{c.err + said + "\n"}) << c.script;
        EXPECT_EQ(r.trace_failure, c.err + said) << c.script;
        std::size_t regs = 0;
        for (const std::string& text : w.out) regs += text.starts_with("main pc=");
        EXPECT_EQ(regs, c.regs) << c.script;
        EXPECT_FALSE(d.tracing());
    }
}

} // namespace
} // namespace mw
