// The debug window: a small Dear ImGui window with the game's cheat
// switches ("Stage select", "Fast boot", "Invincible", "Untouchable"). It
// exists only while `Options.debug_menu` is set; F1 or the gamepad's
// right-stick click open and close it (the presenter decides). Each tick
// writes its `Options` field at once and marks the record dirty: there is
// no Apply. The presenter draws it last, over the picture and the play
// menu, and feeds it input events only while the play menu is closed.
// Panels set from outside (the debugger's) are drawn in the same context
// after it, with streaming textures for their pictures.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/debug_panel_host.h"
#include "platform/sdl_present.h"

struct ImGuiContext;
struct SDL_Texture;

namespace mw {

class DebugWindow final : public IDebugWindow, private IDebugTextures {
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
    void set_panels(IDebugPanels* panels) override { panels_ = panels; }
    void shutdown() override;

    ImGuiContext* context() const { return gui_; }
    int queued_events() const override;  // input events waiting for the next frame

    // Where the last frame put the window and its four check boxes, in
    // window coordinates (empty while the header is closed).
    RectF window_rect;
    std::array<RectF, 4> switch_rects{};

private:
    SDL_Renderer* renderer_ = nullptr;  // not owned
    ImGuiContext* gui_ = nullptr;       // owned
    bool close_requested_ = false;      // the title bar's close button was pressed
    IDebugPanels* panels_ = nullptr;    // not owned
    struct Texture {
        SDL_Texture* texture = nullptr; // owned
        int width = 0;
        int height = 0;
    };
    std::vector<Texture> textures_;     // by slot

    std::uint64_t picture(int slot, std::span<const std::uint32_t> argb, int width, int height) override;
};

std::unique_ptr<IDebugWindow> make_debug_window();

} // namespace mw
