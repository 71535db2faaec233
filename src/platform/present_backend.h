// The presentation backend: window, image, menus and window events. The
// session's run loop (src/app) talks to it only through this interface: it
// presents each frame's picture, pumps the events and reads the menu's and
// the player keys' requests. SdlPresent (platform/sdl_present.h) is the
// window; headless runs get the do-nothing NullPresent, header-only and free
// of SDL.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mw {

class IDebugPanels;

// What the player asked for with the fixed player keys since the last call,
// and what is held now. The keys are ignored while a menu is open or a
// binding is being captured.
struct PlayerRequests {
    bool save_state = false;        // F5
    bool load_state = false;        // F7
    int slot_step = 0;              // F6: +1, Shift+F6: -1, summed over the presses
    bool toggle_pause = false;      // F9
    bool advance_frame = false;     // F10
    bool screenshot_game = false;   // F8: the game picture, 288 x 224
    bool screenshot_window = false; // Shift+F8: the window as shown
    bool movie_record = false;      // Insert, or the menu's Record movie: starts or stops a recording
    std::string movie_to_play{};    // Shift+Insert, or the menu's Play movie: the file chosen (UTF-8)
    bool save_clip = false;         // F4: the rewind history as a movie
    bool toggle_stats = false;      // Home: the statistics overlay on or off
    bool toggle_inputs = false;     // End: the input display on or off
    bool video_record = false;      // F3: starts or stops a video recording
    bool rewind_held = false;       // Backspace, held
    bool fast_forward_held = false; // ` (scancode 53), held
};

// What the statistics overlay shows, measured by the session's run loop.
struct FrameStats {
    static constexpr int kGraphFrames = 240; // about four seconds
    float speed_percent = 0;                 // emulated frames per second against the board's 60.606
    // The time from the start of one frame's pass to the next, in ms, oldest
    // first; `graph_count` of them are filled.
    std::array<float, kGraphFrames> frame_ms{};
    int graph_count = 0;
    float emulating_percent = 0;  // share of each frame interval spent emulating
    float audio_queued_ms = 0;    // sound waiting in the output queue
    float rate_correction = 0;    // the dynamic rate control's correction, percent
    float reruns_per_second = 0;  // frames run again for run-ahead
    float latency_ms = -1;        // key press to the picture computed with it; negative: no press yet
    int latency_presses = 0;      // presses in that average
    float frame_delay_ms = 0;     // how long each frame waits before it starts (the automatic delay)
};

// A shape drawn over the picture (a script's gui calls), in the picture's
// own 288 x 224 pixel coordinates from the top left; colours 0xAARRGGBB.
struct OverlayShape {
    enum class Kind : std::uint8_t { Text, Box, Line, Pixel } kind = Kind::Pixel;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // a box's or line's corners; text and pixels at (x1, y1)
    std::uint32_t colour = 0xFFFFFFFF;  // text, line, pixel; a box's outline
    std::uint32_t fill = 0;             // a box's fill
    std::string text;
};

class IPresentBackend {
public:
    virtual ~IPresentBackend() = default;
    // Creates the window and everything needed to present; false on failure.
    virtual bool init(const char* title, int scale) = 0;
    // Shows one image (0xAARRGGBB pixels) with any open menu drawn over it.
    virtual void present(std::span<const std::uint32_t> pixels, int width, int height) = 0;
    // Drains pending events; sets quit when the user asked to leave.
    // Returns !quit: true means keep running.
    virtual bool pump_events(bool& quit) = 0;
    // True while any menu overlay is open.
    virtual bool menu_open() = 0;
    // True once per restart a menu asked for; clears the request.
    virtual bool take_restart_request() = 0;
    virtual void set_vsync(bool on) = 0;
    virtual void set_fullscreen(bool on) = 0;
    // Releases everything init created.
    virtual void shutdown() = 0;

    // The player keys' requests since the last call (none by default).
    virtual PlayerRequests take_player_requests() { return {}; }
    // A short line (UTF-8) drawn over the game for about two seconds.
    virtual void show_message(const std::string& /*text*/) {}
    // A small mark kept over the game until replaced ("REC 120" while a
    // movie records); empty hides it.
    virtual void show_mark(const std::string& /*text*/) {}
    // The statistics overlay's figures, shown from now on; null hides it.
    virtual void show_stats(const FrameStats* /*stats*/) {}
    // The input display's actions held (bit i: action i, as held_actions
    // gives them), shown from now on; null hides it.
    virtual void show_inputs(const std::uint8_t* /*held*/) {}
    // Shapes drawn over the picture from now on, in place of the last ones.
    virtual void show_shapes(const std::vector<OverlayShape>& /*shapes*/) {}
    // How long ago (ns) the earliest key or button press since the last call
    // happened, or a negative value when there was none.
    virtual std::int64_t take_press_age_ns() { return -1; }
    // Whether presenting the same picture again would show anything new
    // (an event was handled, a message is showing): a paused game or an
    // open menu is drawn again only then.
    virtual bool wants_redraw() { return true; }
    // Writes the window as it is shown (filter and scale) as a PNG file;
    // false with a reason when it cannot.
    virtual bool save_window_picture(const std::filesystem::path& /*path*/, std::string& error) {
        error = "no window";
        return false;
    }
    // True while the debug window is open (menu_open is then true as well).
    virtual bool debug_window_open() { return false; }
    // Panels drawn inside the debug window from now on; null for none. The
    // caller keeps them alive until it sets others.
    virtual void set_debug_panels(IDebugPanels* /*panels*/) {}
};

class NullPresent : public IPresentBackend {
public:
    bool init(const char*, int) override { return true; }
    void present(std::span<const std::uint32_t>, int, int) override {}
    bool pump_events(bool& quit) override {
        quit = false;
        return true;
    }
    bool menu_open() override { return false; }
    bool take_restart_request() override { return false; }
    void set_vsync(bool) override {}
    void set_fullscreen(bool) override {}
    void shutdown() override {}
};

inline std::unique_ptr<IPresentBackend> make_null_present() { return std::make_unique<NullPresent>(); }

} // namespace mw
