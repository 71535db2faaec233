// The windowed presenter: owns the SDL window and renderer, uploads each
// 288 x 224 frame, scales it into the window (integer fit or stretch)
// through the selected image filter, draws any menu over it and presents.
// It is also the one place that reads window and keyboard events (Escape,
// F11, the menu and debug keys, the player keys F5 to F10, Backspace and `) and, once per frame, a gamepad for menu
// navigation. It reads the live `Options` record every frame, so menu edits
// show at once.
//
// The play menu and the debug window plug in through `IPlayMenu` and
// `IDebugWindow`. Without a play menu Escape ends the program and F12 and
// the left-stick click do nothing; without a debug window F1 and the
// right-stick click open nothing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/filters.h"
#include "platform/present_backend.h"
#include "ui/options.h"
#include "ui/play_menu.h"
#include "ui/ui_text.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Gamepad;
union SDL_Event;
struct ImGuiContext;
struct ImFont;
struct ImDrawList;

namespace mw {

// What the presenter asks of the play menu and forwards to it.
class IPlayMenu {
public:
    virtual ~IPlayMenu() = default;
    virtual bool init(SDL_Window* window, SDL_Renderer* renderer) = 0;
    virtual bool is_available() const = 0;
    virtual bool is_open() const = 0;
    virtual bool is_capturing() const = 0;
    virtual bool capturing_pad() const = 0;  // the running capture is a gamepad slot
    virtual void cancel_capture() = 0;
    virtual void open_menu(Options& options) = 0;
    virtual void close_menu() = 0;
    virtual void move_focus(int step) = 0;   // -1 or +1
    virtual void adjust(int step) = 0;       // -1 or +1
    virtual void switch_tab(int step) = 0;   // -1 or +1
    virtual void activate() = 0;
    virtual void handle_event(const SDL_Event& event) = 0;
    virtual void capture_key(int scancode, bool clear) = 0;
    virtual void capture_pad_button(int code) = 0;  // 0..25, 100 left trigger, 101 right trigger
    virtual int filter_preview() const = 0;         // -1 when closed
    virtual int gamepad_preview() const = 0;        // -1 when closed
    virtual void render_menu() = 0;
    virtual std::vector<MenuCommand> take_commands() = 0;  // what the user asked of the session
    virtual bool take_dropped() { return false; }          // once after a close that dropped pending changes
    virtual void shutdown_menu() = 0;
};

// Where the message's box goes in an output: its left edge, the right edge
// it may reach and its bottom edge, in output pixels.
struct MessagePlace {
    float left = 0;
    float right = 0;
    float bottom = 0;
};

// The on-screen message: one short line over the picture for a while, drawn
// with a Dear ImGui context of its own (no input ever reaches it) in a size
// that follows the window, on a dark backing so it reads over any picture
// and filter.
class MessageOverlay {
public:
    static constexpr std::uint64_t kShownNs = 2'000'000'000;  // how long a message stays

    MessageOverlay() = default;
    ~MessageOverlay();
    MessageOverlay(const MessageOverlay&) = delete;
    MessageOverlay& operator=(const MessageOverlay&) = delete;

    // Sets up the context on the renderer; false leaves the overlay unused.
    bool init(SDL_Renderer* renderer);
    // Replaces the message; `now_ns` is the SDL tick count in nanoseconds.
    void show(const std::string& text, std::uint64_t now_ns);
    // Drops the message before its time.
    void hide_message() { text_.clear(); }
    // Whether a message is due at `now_ns`.
    bool active(std::uint64_t now_ns) const;
    // The text size in pixels for an output `out_h` pixels high.
    static float text_size(int out_h);
    // Where a message box `box_h` high goes, `pad` from the edges: under the
    // picture when the output has room there, else over its bottom left,
    // above the game's bottom line (its last 16 of 224 lines) when the
    // visible picture is tall enough.
    static MessagePlace place_message(const RectF& picture, int out_w, int out_h, float box_h, float pad);
    // The line as last drawn, cut to fit its room.
    const std::string& shown_text() const { return fitted_; }
    // Draws the message into the current target over `picture`, when due.
    void draw(const RectF& picture, std::uint64_t now_ns);
    void shutdown();

    const std::string& text() const { return text_; }
    // The mark kept in the top right corner until replaced; empty hides it.
    void set_mark(const std::string& text) { mark_ = text; }
    const std::string& mark() const { return mark_; }
    // The statistics drawn in the top left corner from now on; null hides them.
    void set_stats(const FrameStats* stats, int language) {
        stats_on_ = stats != nullptr;
        if (stats != nullptr) {
            stats_ = *stats;
        }
        stats_language_ = language;
    }
    bool stats_shown() const { return stats_on_; }
    // The input display in the bottom left corner from now on; null hides it.
    void set_inputs(const std::uint8_t* held) {
        inputs_on_ = held != nullptr;
        inputs_ = held != nullptr ? *held : 0;
    }
    // The shapes drawn over the picture from now on.
    void set_shapes(const std::vector<OverlayShape>& shapes) { shapes_ = shapes; }
    bool has_shapes() const { return !shapes_.empty(); }

private:
    SDL_Renderer* renderer_ = nullptr;  // not owned
    ImGuiContext* gui_ = nullptr;       // owned
    ImFont* font_ = nullptr;            // owned by the context's atlas
    std::string text_;
    std::string fitted_;            // text_ as cut for the room it was last drawn in
    std::string fitted_source_;
    float fitted_room_ = -1;
    float fitted_size_ = -1;
    std::string mark_;
    FrameStats stats_{};
    bool stats_on_ = false;
    std::vector<OverlayShape> shapes_;
    int stats_language_ = 0;
    bool inputs_on_ = false;
    std::uint8_t inputs_ = 0;
    std::uint64_t shown_at_ns_ = 0;
    std::uint64_t last_frame_ns_ = 0;
};

// The statistics overlay (stats_overlay.cpp): a dark box in the top left
// corner of the picture with the figures and a graph of the frame times.
void draw_stats(ImDrawList* dl, ImFont* font, float size, const RectF& picture, const FrameStats& stats,
                const UiText& text);

// Shapes in the picture's coordinates drawn over `picture` (stats_overlay.cpp).
void draw_shapes(ImDrawList* dl, ImFont* font, const RectF& picture, const std::vector<OverlayShape>& shapes);

// The debug window with its immediate-mode GUI context.
class IDebugWindow {
public:
    virtual ~IDebugWindow() = default;
    // Sets up the GUI context on the presenter's window; false leaves it unused.
    virtual bool init(SDL_Window* window, SDL_Renderer* renderer) = 0;
    virtual void process_event(const SDL_Event& event) = 0;
    virtual void draw(Options* options) = 0;
    // True once after the window's own close button was pressed in `draw`.
    virtual bool take_close_request() { return false; }
    // Panels drawn in the window's context after its own window; null for none.
    virtual void set_panels(IDebugPanels* /*panels*/) {}
    // Input events waiting for the next frame: Dear ImGui takes a burst of
    // typed keys over several frames.
    virtual int queued_events() const { return 0; }
    virtual void shutdown() = 0;
};

// The destination of the picture in an output of out_w x out_h pixels:
// the whole output when stretching, else the largest whole multiple of
// 288 x 224 that fits (at least 1x, centred, possibly cropped).
RectF fit_picture(int out_w, int out_h, bool stretch);

class SdlPresent final : public IPresentBackend {
public:
    SDL_Window* window = nullptr;          // owned
    SDL_Renderer* renderer = nullptr;      // owned
    SDL_Texture* game_texture = nullptr;   // owned; 288 x 224 ARGB8888 streaming
    Options* options = nullptr;            // the live record; may be null
    bool debug_open = false;
    bool debug_ready = false;              // the debug window's GUI context is set up
    bool prev_right_stick = false;         // previous gamepad states, for press edges
    bool prev_left_stick = false;
    bool restart_requested = false;        // the menu's Restart, until the session takes it
    // D-pad up, down, left, right, south, east, left shoulder, right shoulder.
    std::array<bool, 8> prev_nav{};
    std::unique_ptr<IPlayMenu> menu;       // may be null: no play menu
    std::unique_ptr<IDebugWindow> debug;   // may be null: no debug window
    SDL_Gamepad* nav_pad = nullptr;        // gamepad used for menu navigation
    bool nav_pad_owned = false;            // this presenter opened it
    std::uint32_t nav_pad_id = 0;          // its SDL joystick id, 0 = none
    int window_scale = 3;
    int applied_scale = -1;                // -1 = none applied
    SDL_Texture* mask_texture = nullptr;   // owned; 3 x 1, multiplying blend
    FilterStage filters;                   // scratch buffers and the HD texture
    std::array<bool, 26> prev_buttons{};   // while a gamepad binding is captured
    std::array<bool, 2> prev_triggers{};
    bool timer_period_raised = false;
    bool applied_fullscreen = false;
    bool menu_ready = false;               // a play menu exists and its init succeeded
    int last_filter = 0;                   // filter index used by the last present
    RectF last_destination;                // where the last present drew the picture
    FilterStage::Source last_source;       // what the last present drew, for the window picture
    PlayerRequests player_requests;        // the player keys' presses since the last take
    MessageOverlay overlay;
    bool overlay_ready = false;
    std::uint32_t movie_event = 0;         // the SDL event type that brings a chosen movie, 0 until registered
    std::filesystem::path movie_folder;    // where the movie dialog opens ("<data>/movies"); empty: SDL's choice
    // Presents still owed to the last event: Dear ImGui settles a change
    // (a focus moved, a window opened) over a frame or two.
    int redraws_owed = 1;
    std::uint64_t pending_press_ns = 0;    // SDL time of the first press not yet taken, 0 = none

    explicit SdlPresent(Options* live_options, std::unique_ptr<IPlayMenu> play_menu = nullptr,
                        std::unique_ptr<IDebugWindow> debug_window = nullptr);
    ~SdlPresent() override;
    SdlPresent(const SdlPresent&) = delete;
    SdlPresent& operator=(const SdlPresent&) = delete;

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
    bool wants_redraw() override;
    void show_stats(const FrameStats* stats) override;
    void show_inputs(const std::uint8_t* held) override;
    void show_shapes(const std::vector<OverlayShape>& shapes) override;
    std::int64_t take_press_age_ns() override;
    bool save_window_picture(const std::filesystem::path& path, std::string& error) override;
    bool debug_window_open() override { return debug_open; }
    void set_debug_panels(IDebugPanels* panels) override;

    // Handles one event as the pump does (routing, Escape, F1, F12, menu
    // keys, F11).
    void handle_event(const SDL_Event& event, bool& quit);
    // Reads back what the renderer shows, as 0xAARRGGBB rows; false when
    // there is nothing to read.
    bool read_output(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // Draws the last presented picture again, as shown but without menus or
    // message, into the back buffer and reads it back; false when there is
    // nothing to draw.
    bool read_window_picture(std::vector<std::uint32_t>& pixels, int& width, int& height);

private:
    bool play_menu_available() const;
    void apply_window_state();
    void gamepad_navigation();
    void player_key(const SDL_Event& event);
    // The play menu opened and closed by a key or a pad button.
    void open_play_menu();
    void close_play_menu();
    // After the menu closed with changes not applied: says so over the game.
    void tell_dropped_changes();
    // Opens the file dialog for a movie to play, in `movie_folder`; the
    // choice comes back as a `movie_event` in the pump.
    void choose_movie();
    // No dialog could be shown: the reason on standard error, and over the
    // game what to do instead.
    void movie_dialog_failed(const char* reason);
};

// The presenter with the play menu and the debug window plugged in; the
// movie dialog opens in `movie_folder`.
std::unique_ptr<IPresentBackend> make_sdl_present(Options* options, const std::filesystem::path& movie_folder = {});

} // namespace mw
