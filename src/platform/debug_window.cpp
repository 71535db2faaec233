// The debug window's Dear ImGui frame.
#include "platform/debug_window.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "ui/ui_text.h"

namespace mw {

namespace {

// Dear ImGui queues input events until its next frame, and frames only run
// while the window is open; a closed window lets the queue go only this far.
constexpr int kMaxQueuedEvents = 512;

} // namespace

// An explicit shutdown() beforehand does no harm, because it leaves gui_ null and a second call
// returns at once.
DebugWindow::~DebugWindow() { shutdown(); }

bool DebugWindow::init(SDL_Window* window, SDL_Renderer* renderer) {
    IMGUI_CHECKVERSION();
    // The caller may have a Dear ImGui context of its own current, so each method that switches
    // contexts remembers it and puts it back before returning.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    gui_ = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one has to be selected
    // before its style, flags and backends are set up.
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.IniFilename = nullptr;  // no settings file is ever written
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);
    renderer_ = renderer;
    ImGui::SetCurrentContext(previous);
    return true;
}

void DebugWindow::process_event(const SDL_Event& event) {
    if (gui_ == nullptr) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    ImGui_ImplSDL3_ProcessEvent(&event);
    // The size is checked after the event has been queued, so no more than 512 entries remain when
    // this returns.
    if (gui_->InputEventsQueue.Size > kMaxQueuedEvents) {
        gui_->InputEventsQueue.resize(0);  // whole presses are dropped, so no key is left held
    }
    ImGui::SetCurrentContext(previous);
}

void DebugWindow::draw(Options* options) {
    if (gui_ == nullptr || renderer_ == nullptr) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    // Both backends start their frame before Dear ImGui does: the SDL3 one fills in the display
    // size, elapsed time and mouse state that NewFrame reads.
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();

    // Without options the window still draws, with language 0 and every box unticked, and clicks
    // change nothing.
    const UiText& t = ui_text(options != nullptr ? options->language : 0);
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of one half centres the window on the point: on a 1280 by 720 display its middle
    // lands at 640, 360. The condition applies this only when the window appears, so dragging it
    // afterwards works.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A height of zero lets Dear ImGui fit that axis to the contents.
    ImGui::SetNextWindowSize(ImVec2(440.0f, 0.0f), ImGuiCond_Appearing);
    // "###" fixes the identifiers, so position, size and the header's state
    // survive a change of language.
    char title[96];
    std::snprintf(title, sizeof title, "%s###mw_debug", t.debug_title);
    bool open = true;
    // Cleared on each frame, so a collapsed window or closed header leaves no stale rectangles
    // behind.
    switch_rects = {};
    if (ImGui::Begin(title, &open)) {
        char header[64];
        std::snprintf(header, sizeof header, "%s###dbg_game", t.debug_game);
        if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
            struct Switch {
                const char* label;
                bool Options::*field;
            };
            // The order here is the order of switch_rects, whose four places must grow along with
            // this list.
            const Switch switches[] = {
                {t.stage_select_label, &Options::stage_select},
                {t.fast_boot_label, &Options::skip_checksum},
                {t.invincible_label, &Options::invincible},
                {t.untouchable_label, &Options::untouchable},
            };
            for (std::size_t i = 0; i < std::size(switches); ++i) {
                const Switch& s = switches[i];
                bool value = options != nullptr && options->*s.field;
                // Checkbox edits the local copy and returns true only on the frame it is toggled,
                // so dirty is set by a real change and not by drawing.
                if (ImGui::Checkbox(s.label, &value) && options != nullptr) {
                    options->*s.field = value;
                    options->dirty = true;
                }
                const ImVec2 lo = ImGui::GetItemRectMin();
                const ImVec2 hi = ImGui::GetItemRectMax();
                switch_rects[i] = RectF{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
            }
        }
    }
    // Position and size belong to the current window, so they are read before End.
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    window_rect = RectF{pos.x, pos.y, size.x, size.y};
    // Dear ImGui needs End even when Begin returned false, hence its place outside the block.
    ImGui::End();
    if (!open) {
        // The request stays set over later frames until take_close_request() collects it.
        close_requested_ = true;
    }
    if (panels_ != nullptr) {
        // The panels run after End and before Render, so their windows are separate ones yet part
        // of the same frame.
        panels_->draw(*this);
    }
    ImGui::Render();
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    ImGui::SetCurrentContext(previous);
}

std::uint64_t DebugWindow::picture(int slot, std::span<const std::uint32_t> argb, int width, int height) {
    if (renderer_ == nullptr || slot < 0 || width <= 0 || height <= 0 ||
        argb.size() < std::size_t(width) * std::size_t(height)) {
        return 0;
    }
    // Slots appear on first use with a null texture; a high number also adds the empty slots below
    // it.
    if (std::size_t(slot) >= textures_.size()) {
        textures_.resize(std::size_t(slot) + 1);
    }
    Texture& t = textures_[std::size_t(slot)];
    if (t.texture == nullptr || t.width != width || t.height != height) {
        if (t.texture != nullptr) {
            SDL_DestroyTexture(t.texture);
        }
        t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        t.width = width;
        t.height = height;
        // After a failure the texture stays null, so the next call for this slot tries again
        // despite the matching size.
        if (t.texture == nullptr) {
            return 0;
        }
        // Tiles and swatches stay sharp at any zoom.
        SDL_SetTextureScaleMode(t.texture, SDL_SCALEMODE_NEAREST);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
    // The pitch is four bytes per pixel. Drawing waits until the frame's end, so a slot can show
    // only one picture per frame: a second call replaces the first one's pixels.
    SDL_UpdateTexture(t.texture, nullptr, argb.data(), width * 4);
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(t.texture));
}

int DebugWindow::queued_events() const { return gui_ != nullptr ? gui_->InputEventsQueue.Size : 0; }

bool DebugWindow::take_close_request() {
    const bool c = close_requested_;
    close_requested_ = false;
    return c;
}

void DebugWindow::shutdown() {
    if (gui_ == nullptr) {
        return;
    }
    // SDL frees a renderer's textures along with it, so shutdown must run while the renderer still
    // exists.
    for (Texture& t : textures_) {
        if (t.texture != nullptr) {
            SDL_DestroyTexture(t.texture);
        }
    }
    textures_.clear();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext(gui_);
    // If this context was the current one it has just been destroyed, and restoring it would leave
    // a dangling pointer.
    ImGui::SetCurrentContext(previous == gui_ ? nullptr : previous);
    gui_ = nullptr;
    renderer_ = nullptr;
    close_requested_ = false;
}

std::unique_ptr<IDebugWindow> make_debug_window() { return std::make_unique<DebugWindow>(); }

} // namespace mw
