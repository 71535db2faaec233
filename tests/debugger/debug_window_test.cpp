// The debug window as a person uses it: a windowed demo run under a private
// X server with real X events (xdotool). F1 opens the debugger with its
// console taking the keys; typed lines run there, Up brings the last one
// back (a step leaves the board
// inside a frame); F1 closes it, the frame is run to its end, and play goes
// on exactly as a run never stopped.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_launch.h"
#include "session/session.h"
#include "platform/debug_window.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"

namespace mw {
namespace {

std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

// Forwards to the SDL presenter and calls the test after every pump; gives
// up the run after a minute's worth of passes.
class PumpingPresenter final : public IPresentBackend {
public:
    explicit PumpingPresenter(std::unique_ptr<SdlPresent> p) : inner(std::move(p)) {}
    bool init(const char* title, int scale) override { return inner->init(title, scale); }
    void present(std::span<const std::uint32_t> px, int w, int h) override { inner->present(px, w, h); }
    bool pump_events(bool& quit) override {
        const bool go_on = inner->pump_events(quit);
        if (after_pump) after_pump(pumps);
        if (++pumps > kMaxPasses) {
            quit = true;
            return false;
        }
        return go_on;
    }
    bool menu_open() override { return inner->menu_open(); }
    bool take_restart_request() override { return inner->take_restart_request(); }
    void set_vsync(bool on) override { inner->set_vsync(on); }
    void set_fullscreen(bool on) override { inner->set_fullscreen(on); }
    void shutdown() override { inner->shutdown(); }
    PlayerRequests take_player_requests() override { return inner->take_player_requests(); }
    void show_message(const std::string& text) override { inner->show_message(text); }
    void show_mark(const std::string& text) override { inner->show_mark(text); }
    bool wants_redraw() override { return inner->wants_redraw(); }
    std::int64_t take_press_age_ns() override { return inner->take_press_age_ns(); }
    bool debug_window_open() override { return inner->debug_window_open(); }
    void set_debug_panels(IDebugPanels* panels) override { inner->set_debug_panels(panels); }

    // Real X events to the window (it takes the focus first).
    void xdotool(const std::string& what) {
        const long long wid =
            SDL_GetNumberProperty(SDL_GetWindowProperties(inner->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
        ASSERT_NE(wid, 0);
        const std::string cmd = "xdotool windowfocus --sync " + std::to_string(wid) + " " + what + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    static constexpr int kMaxPasses = 3600;
    std::unique_ptr<SdlPresent> inner;
    std::function<void(int)> after_pump;
    int pumps = 0;
};

bool console_has(const DebugSession& d, const std::string& text) {
    return std::find(d.console().begin(), d.console().end(), text) != d.console().end();
}

TEST(DebugWindow, TypedLinesRunAndPlayGoesOnAfterClosing) {
    test::Xvfb x;
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    test::TempFolder t;
    const PreparedSet set = load_prepared_set(prepare_demo(t.path()));

    RunConfig windowed;
    windowed.scale = 2;
    windowed.data_folder = t.path();
    Session s(windowed);
    s.options.debug_menu = true;
    auto pumping = std::make_unique<PumpingPresenter>(std::make_unique<SdlPresent>(&s.options, nullptr, make_debug_window()));
    PumpingPresenter* p = pumping.get();
    s.presenter = std::move(pumping);
    s.input_backend = make_sdl_input(&s.options);
    s.set_audio(make_sdl_audio());
    s.load(set);
    s.reset(false);

    // Each step waits for the one before to have shown its effect.
    int stage = 0;
    int opened_at = 0;
    bool inside_after_step = false;
    std::string regs_before_step;
    p->after_pump = [&](int pass) {
        if (stage == 0 && s.board.frame_counter >= 30) {
            p->xdotool("key F1");
            stage = 1;
        } else if (stage == 1 && p->debug_window_open() && s.debug.session) {
            opened_at = pass;
            stage = 2;
        } else if (stage == 2 && pass >= opened_at + 10) {
            regs_before_step = s.debug.session->debugger().registers_line(CpuId::Main);
            p->xdotool("type --delay 30 'regs main'");
            p->xdotool("key Return");
            stage = 3;
        } else if (stage == 3 && console_has(*s.debug.session, regs_before_step)) {
            // Up brings the last line back.
            p->xdotool("key Up Return");
            stage = 31;
        } else if (stage == 31 && std::count(s.debug.session->console().begin(), s.debug.session->console().end(), "> regs main") == 2) {
            p->xdotool("type --delay 30 'step main 5'");
            p->xdotool("key Return");
            stage = 4;
        } else if (stage == 4 && console_has(*s.debug.session, "> step main 5")) {
            inside_after_step = s.board.cursor.in_frame;
            p->xdotool("key F1");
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
