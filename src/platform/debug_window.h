// The debug window: a small Dear ImGui window with the game's cheat
// switches ("Stage select", "Fast boot", "Invincible", "Untouchable"). It
// exists only while `Options.debug_menu` is set; F1 or the gamepad's
// right-stick click open and close it (the presenter decides). Each tick
// writes its `Options` field at once and marks the record dirty: there is
// no Apply. The presenter draws it last, over the picture and the play
// menu, and feeds it input events only while the play menu is closed.
#pragma once

#include <array>
#include <memory>

#include "platform/sdl_present.h"

struct ImGuiContext;

namespace mw {

class DebugWindow final : public IDebugWindow {
public:
    DebugWindow() = default;
    ~DebugWindow() override;
    DebugWindow(const DebugWindow&) = delete;
    DebugWindow& operator=(const DebugWindow&) = delete;

    // Dear ImGui with keyboard and gamepad navigation, no settings file, the
    // dark style, and its SDL3 and SDL_Renderer backends on the window.
    bool init(SDL_Window* window, SDL_Renderer* renderer) override;
    void process_event(const SDL_Event& event) override;
    void draw(Options* options) override;
    bool take_close_request() override;
    void shutdown() override;

    ImGuiContext* context() const { return gui_; }
    int queued_events() const;  // input events waiting for the next frame

    // Where the last frame put the window and its four check boxes, in
    // window coordinates (empty while the header is closed).
    RectF window_rect;
    std::array<RectF, 4> switch_rects{};

private:
    SDL_Renderer* renderer_ = nullptr;  // not owned
    ImGuiContext* gui_ = nullptr;       // owned
    bool close_requested_ = false;      // the title bar's close button was pressed
};

std::unique_ptr<IDebugWindow> make_debug_window();

} // namespace mw
