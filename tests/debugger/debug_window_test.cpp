// The debug window as a person uses it: a windowed demo run under a private
// X server with real X events (xdotool). F1 opens the debugger with its
// console taking the keys; typed lines run there, Up brings the last one
// back (a step leaves the board
// inside a frame); F1 closes it, the frame is run to its end, and play goes
// on exactly as a run never stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/demo_window.h"

namespace mw {
namespace {

std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

// The test is called after every pump; the run gives up after a minute's
// worth of passes.
class DebugWindow : public test::DemoWindow {
protected:
    static constexpr int kMaxPasses = 3600;
};

bool console_has(const DebugSession& d, const std::string& text) {
    return std::find(d.console().begin(), d.console().end(), text) != d.console().end();
}

TEST_F(DebugWindow, TypedLinesRunAndPlayGoesOnAfterClosing) {
    Session& s = open_window(2, true);
    test::ScriptedPresenter* p = presenter;
    p->quit_at = kMaxPasses;

    // Each step waits for the one before to have shown its effect.
    int stage = 0;
    int opened_at = 0;
    bool inside_after_step = false;
    std::string regs_before_step;
    p->on_pump = [&](int pass) {
        if (stage == 0 && s.board.frame_counter >= 30) {
            xdotool("key F1");
            stage = 1;
        } else if (stage == 1 && p->debug_window_open() && s.debug.session) {
            opened_at = pass;
            stage = 2;
        } else if (stage == 2 && pass >= opened_at + 10) {
            regs_before_step = s.debug.session->debugger().registers_line(CpuId::Main);
            xdotool("type --delay 30 'regs main'");
            xdotool("key Return");
            stage = 3;
        } else if (stage == 3 && console_has(*s.debug.session, regs_before_step)) {
            // Up brings the last line back.
            xdotool("key Up Return");
            stage = 31;
        } else if (stage == 31 && std::count(s.debug.session->console().begin(), s.debug.session->console().end(), "> regs main") == 2) {
            xdotool("type --delay 30 'step main 5'");
            xdotool("key Return");
            stage = 4;
        } else if (stage == 4 && console_has(*s.debug.session, "> step main 5")) {
            inside_after_step = s.board.cursor.in_frame;
            xdotool("key F1");
            stage = 5;
        }
    };
    constexpr int kFrames = 90;
    const int frames = s.run(kFrames);
    std::string console;
    if (s.debug.session) {
        for (const std::string& line : s.debug.session->console()) console += line + "\n";
    }
    ASSERT_EQ(stage, 5) << "the window did not take the lines; the console:\n" << console;
    ASSERT_EQ(frames, kFrames);
    EXPECT_TRUE(console_has(*s.debug.session, "> regs main"));
    EXPECT_TRUE(inside_after_step);
    EXPECT_FALSE(s.board.cursor.in_frame);

    // The debugger finished the frame it stopped inside; the loop ran the rest.
    EXPECT_EQ(s.board.frame_counter, std::uint64_t(kFrames + 1));
    RunConfig probe;
    probe.headless = true;
    Session straight(probe);
    straight.load(set);
    straight.reset(false);
    while (straight.board.frame_counter < s.board.frame_counter) {
        straight.run_frame();
    }
    EXPECT_EQ(state_of(straight.board), state_of(s.board));
}

} // namespace
} // namespace mw
