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

// At scale 2 the debugger shows the board's picture whole: every one of
// its 288 x 224 pixels, as the board has it, somewhere in the window (a
// picture shrunk by dropping columns made "STARTS 00" read "STARTS 03").
TEST_F(DebugWindow, AtScaleTwoTheBoardsPictureIsShownWhole) {
    Session& s = open_window(2, true);
    s.options.scale = 2; // the window keeps to the option
    test::ScriptedPresenter* p = presenter;
    p->quit_at = kMaxPasses;
    int stage = 0, opened_at = 0;
    std::vector<std::uint32_t> out, frame;
    int w = 0, h = 0;
    p->on_pump = [&](int pass) {
        if (stage == 0 && s.board.frame_counter >= 30) {
            xdotool("key F1");
            stage = 1;
        } else if (stage == 1 && p->debug_window_open() && s.debug.session) {
            opened_at = pass;
            stage = 2;
        } else if (stage == 2 && pass >= opened_at + 10) {
            ASSERT_TRUE(window->read_output(out, w, h));
            frame = s.board.frame; // the board stands still while the debugger is open
            stage = 3;
            xdotool("key F1");
        }
    };
    s.run(60);
    ASSERT_EQ(stage, 3);
    ASSERT_EQ(w, 576);
    ASSERT_EQ(h, 448);
    auto row_at = [&](int x, int y, int row) {
        for (int i = 0; i < kScreenWidth; ++i) {
            if ((out[std::size_t(y) * std::size_t(w) + std::size_t(x + i)] & 0xFFFFFFu) !=
                (frame[std::size_t(row) * kScreenWidth + std::size_t(i)] & 0xFFFFFFu)) {
                return false;
            }
        }
        return true;
    };
    // The first row of the picture, then all of it under that place.
    int found_x = -1, found_y = -1;
    for (int y = 0; y + kScreenHeight <= h && found_x < 0; ++y) {
        for (int x = 0; x + kScreenWidth <= w; ++x) {
            if (row_at(x, y, 0) && row_at(x, y + 1, 1) && row_at(x, y + kScreenHeight / 2, kScreenHeight / 2)) {
                found_x = x;
                found_y = y;
                break;
            }
        }
    }
    ASSERT_GE(found_x, 0) << "the board's picture is not in the window at 1x";
    int rows = 0;
    for (int row = 0; row < kScreenHeight; ++row) rows += row_at(found_x, found_y + row, row) ? 1 : 0;
    EXPECT_EQ(rows, kScreenHeight);
}

} // namespace
} // namespace mw
