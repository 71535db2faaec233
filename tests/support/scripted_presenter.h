// The presenter the session tests hand the run loop: it answers from a
// script (the player's requests, the menu and the debug window open, the
// restarts and the quit, by pass) and keeps what it was given (presents,
// messages, marks, statistics, script shapes, vsync calls, window pictures,
// debug panels).
// With a real window behind it (`inner`, the SDL presenter) the window
// answers and the script only watches. With a fake clock it also plays a
// display: each pass costs time, and a present either costs its own or
// waits for the next refresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/present_backend.h"
#include "support/fake_time.h"

namespace mw::test {

class ScriptedPresenter final : public IPresentBackend {
public:
    using Picture = std::vector<std::uint32_t>;
    static constexpr std::int64_t kRefreshNs = 16'666'667; // a 60 Hz display

    // ---- what it answers, by pass (the loop's passes from 0) ----------------
    // The window to forward to; when set, it answers instead of the script.
    std::unique_ptr<IPresentBackend> inner;
    std::function<PlayerRequests(int pass)> requests = [](int) { return PlayerRequests{}; };
    std::function<bool(int pass)> menu = [](int) { return false; };
    // The debug window open; the menu counts as open then too.
    std::function<bool(int pass)> debug_window = [](int) { return false; };
    std::vector<int> restarts; // passes that ask for a restart
    int quit_at = -1;          // the pass that asks to quit
    bool redraw = true;        // what wants_redraw says
    // A key pressed press_age_ns before every press_every-th pass.
    std::int64_t press_age_ns = -1;
    int press_every = 1;
    bool keep_pictures = false; // keep every picture presented in `shown`, and the figures in `stats_kept`

    // ---- the display, against a fake clock -----------------------------------
    FakeTime* time = nullptr;
    std::int64_t work_ns = 0;   // each pass's cost
    std::int64_t render_ns = 0; // a present's own cost, where it does not wait
    bool vsync_blocks = false;  // a present waits for the next refresh

    // ---- called as the loop goes ---------------------------------------------
    std::function<void(int pass)> on_pump;          // after the events of a pass
    std::function<void(int presents)> on_present;   // after each present, with the count so far
    std::function<void(const std::string&)> on_message;
    std::function<void()> on_shutdown;              // before the window goes

    // ---- what it was given -----------------------------------------------------
    int inits = 0;
    int pumps = 0;
    int passes = 0; // passes begun: pumped, or (headless) asked for requests
    int presents = 0;
    int shutdowns = 0;
    Picture last_shown;
    std::vector<Picture> shown; // with keep_pictures
    std::vector<std::int64_t> present_times; // with a fake clock
    std::vector<std::string> messages;
    std::vector<std::string> marks;
    std::vector<OverlayShape> last_shapes; // the shapes last handed over
    std::vector<bool> vsync_calls;
    std::vector<bool> stats_calls; // true: figures handed over, false: hidden
    std::vector<int> inputs_calls; // the input display's held actions, -1: hidden
    FrameStats last_stats;
    std::vector<FrameStats> stats_kept; // with keep_pictures: every set of figures handed over
    std::vector<std::filesystem::path> window_pictures;
    IDebugPanels* panels = nullptr;

    // The pass now running.
    int pass() const { return passes - 1; }

    bool init(const char* title, int scale) override;
    void present(std::span<const std::uint32_t> pixels, int width, int height) override;
    bool pump_events(bool& quit) override;
    bool menu_open() override;
    bool take_restart_request() override;
    void set_vsync(bool on) override;
    void set_fullscreen(bool on) override;
    void shutdown() override;
    PlayerRequests take_player_requests() override;
    void show_message(const std::string& text) override;
    void show_mark(const std::string& text) override;
    void show_stats(const FrameStats* stats) override;
    void show_inputs(const std::uint8_t* held) override { inputs_calls.push_back(held != nullptr ? *held : -1); }
    void show_shapes(const std::vector<OverlayShape>& shapes) override;
    std::int64_t take_press_age_ns() override;
    bool wants_redraw() override;
    bool save_window_picture(const std::filesystem::path& path, std::string& error) override;
    bool debug_window_open() override;
    void set_debug_panels(IDebugPanels* p) override;

private:
    void begin_pass();
    bool pumped_ = false; // this pass began with its events
};

} // namespace mw::test
