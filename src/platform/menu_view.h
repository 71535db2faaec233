// The play menu on screen: the `PlayMenu` controller plugged into the
// presenter, drawn in Dear ImGui's immediate mode. Each frame while the menu
// is open it draws the options panel as one Dear ImGui window on a 1280 x 720
// canvas texture and stretches that canvas over the whole window, so the
// panel always covers the right 520/1280 of it.
//
// The menu has a Dear ImGui context of its own. Keys and gamepad buttons
// reach the controller through the presenter (its focus is the menu's own,
// drawn as a gold border); the mouse reaches Dear ImGui, whose buttons turn
// clicks into `PlayMenu::click`. The debug window keeps the other context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "ui/play_menu.h"

struct ImGuiContext;
struct ImFont;

namespace mw {

// Where a menu item was drawn on the canvas in the last frame, and the
// step its button gives (-1 and +1 the arrows, 0 the row itself).
struct MenuHit {
    MenuItem item;
    int step = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class SdlPlayMenu final : public IPlayMenu {
public:
    static constexpr int kCanvasWidth = 1280;
    static constexpr int kCanvasHeight = 720;
    static constexpr float kPanelWidth = 520;

    SdlPlayMenu();
    ~SdlPlayMenu() override;
    SdlPlayMenu(const SdlPlayMenu&) = delete;
    SdlPlayMenu& operator=(const SdlPlayMenu&) = delete;

    bool init(SDL_Window* window, SDL_Renderer* renderer) override;
    bool is_available() const override { return gui_ != nullptr; }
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
    std::vector<MenuCommand> take_commands() override { return menu_.take_commands(); }
    bool take_dropped() override { return menu_.take_dropped(); }
    void shutdown_menu() override;

    PlayMenu& controller() { return menu_; }
    const std::vector<MenuHit>& hits() const { return hits_; }
    const MenuHit* hit_of(const MenuItem& item, int step = 0) const;
    float scroll() const { return scroll_; }
    float max_scroll() const { return max_scroll_; }
    const std::string& font_path() const { return font_path_; }  // "" with the built-in face

private:
    void draw();
    void tab_bar();
    void row(const MenuItem& item);
    bool button(const MenuItem& item, int step, const char* text, float width, float height, float size,
                bool left_aligned = false);
    void remember(const MenuItem& item, int step);
    void follow_focus(const MenuItem& item, float top);
    float px(float em_size) const;

    SdlBindingLabels labels_;
    SdlPadInfo pads_;
    PlayMenu menu_;
    SDL_Window* window_ = nullptr;      // not owned
    SDL_Renderer* renderer_ = nullptr;  // not owned
    SDL_Texture* canvas_ = nullptr;     // owned; 1280 x 720 render target
    ImGuiContext* gui_ = nullptr;       // owned
    ImFont* font_ = nullptr;            // owned by the context's atlas
    float em_scale_ = 1.0f;             // the face's line height per em: Dear ImGui sizes by line height
    std::string font_path_;
    std::uint64_t last_ticks_ = 0;      // SDL_GetTicksNS of the last frame
    std::vector<MenuHit> hits_;
    float scroll_ = 0;
    float max_scroll_ = 0;
};

std::unique_ptr<IPlayMenu> make_play_menu();

} // namespace mw
