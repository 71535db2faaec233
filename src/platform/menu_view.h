// The play menu on screen: the `PlayMenu` controller plugged into the
// presenter, drawn with Dear ImGui. Each frame while the menu is open it
// lays out the options panel on a 1280 x 720 canvas texture (one
// undecorated Dear ImGui window, painted box by box with the panel's own
// sizes and colours) and stretches that canvas over the whole window, so
// the panel always covers the right 520/1280 of it.
//
// The menu has a Dear ImGui context of its own that never sees an input
// event: keys and gamepad buttons reach the controller through the
// presenter, and mouse clicks and the wheel are hit-tested against the
// layout here. The debug window keeps the other context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl_present.h"
#include "ui/menu_layout.h"
#include "ui/play_menu.h"

struct ImGuiContext;
struct ImFont;

namespace mw {

// Binding names through SDL: the scancode's name, the short pad names.
class SdlBindingLabels final : public IBindingLabels {
public:
    std::string key_label(int scancode, int language) const override;
    std::string pad_label(int code, int language) const override;
};

// The connected gamepads through SDL (needs the gamepad subsystem).
class SdlPadInfo final : public IPadInfo {
public:
    int pad_count() override;
    std::string pad_name(int index) override;
    PadFamily pad_family(int index) override;
};

// Where the menu's face comes from: the first file of the list that loads.
std::vector<std::string> menu_font_candidates();

// Adds the first candidate face that loads to the current Dear ImGui
// context's atlas at `size`; null when none does. `path` and `line_per_em`
// (the face's line height per em), when given, describe the face loaded.
ImFont* add_menu_face(float size, std::string* path = nullptr, float* line_per_em = nullptr);

// Ends a Dear ImGui context that draws through the SDL renderer backend
// (shutting the backend down when it started) and restores the context
// that was current, unless it was this one.
void destroy_renderer_gui(ImGuiContext* gui);

class SdlPlayMenu final : public IPlayMenu {
public:
    SdlPlayMenu();
    ~SdlPlayMenu() override;
    SdlPlayMenu(const SdlPlayMenu&) = delete;
    SdlPlayMenu& operator=(const SdlPlayMenu&) = delete;

    bool init(SDL_Window* window, SDL_Renderer* renderer) override;
    bool is_available() const override { return menu_.is_available(); }
    bool is_open() const override { return menu_.is_open(); }
    bool is_capturing() const override { return menu_.is_capturing(); }
    bool capturing_pad() const override { return menu_.capturing_pad(); }
    void cancel_capture() override { menu_.cancel_capture(); }
    void open_menu(Options& options) override { menu_.open_menu(options); }
    void close_menu() override { menu_.close_menu(); }
    void move_focus(int step) override { menu_.move_focus(step); }
    void adjust(int step) override { menu_.adjust(step); }
    void switch_tab(int step) override { menu_.switch_tab(step); }
    void activate() override { menu_.activate(); }
    void handle_event(const SDL_Event& event) override;
    void capture_key(int scancode, bool clear) override { menu_.capture_key(scancode, clear); }
    void capture_pad_button(int code) override { menu_.capture_pad_button(code); }
    int filter_preview() const override { return menu_.filter_preview(); }
    int gamepad_preview() const override { return menu_.gamepad_preview(); }
    void render_menu() override;
    void flush_applied(Options& options) override { menu_.flush_applied(options); }
    bool take_quit_request() override { return menu_.take_quit_request(); }
    bool take_restart_request() override { return menu_.take_restart_request(); }
    void shutdown_menu() override;

    PlayMenu& controller() { return menu_; }
    const MenuLayout& layout() const { return layout_; }
    const std::string& font_path() const { return font_path_; }  // "" with the built-in face

private:
    bool load_font();
    void paint();

    SdlBindingLabels labels_;
    SdlPadInfo pads_;
    PlayMenu menu_;
    MenuLayout layout_;
    SDL_Window* window_ = nullptr;      // not owned
    SDL_Renderer* renderer_ = nullptr;  // not owned
    SDL_Texture* canvas_ = nullptr;     // owned; 1280 x 720 render target
    ImGuiContext* gui_ = nullptr;       // owned
    ImFont* font_ = nullptr;            // owned by the context's atlas
    float em_scale_ = 1.0f;             // the face's line height per em: Dear ImGui sizes by line height
    std::string font_path_;
    std::uint64_t last_ticks_ = 0;      // SDL_GetTicksNS of the last frame
};

std::unique_ptr<IPlayMenu> make_play_menu();

} // namespace mw
