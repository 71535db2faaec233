// The script runner's bounds: log lines written as each is made rather than
// held until the command ends, and a bare `go` that nothing stops giving up
// after its frames.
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

} // namespace
} // namespace mw
