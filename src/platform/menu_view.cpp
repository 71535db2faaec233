// The play menu drawn with Dear ImGui on a canvas texture, and its mouse
// handling.
#include "platform/menu_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer3.h>

#include "platform/gui_font.h"
#include "platform/sdl_input.h"
#include "ui/ui_text.h"

namespace mw {

namespace {

// The canvas has a fixed size, so layout, hit rectangles and mouse positions all use 1280 x 720
// coordinates whatever the window measures. Only the final copy to the output scales them.
constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

// Unpacks 0xRRGGBBAA into Dear ImGui's own channel order: 0x140C10EE gives red 20, green 12, blue
// 16, alpha 238. The constants below have to pass through here, as their byte order is not the one
// an ImU32 uses.
ImU32 colour(std::uint32_t rgba) {
    return IM_COL32((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
}

} // namespace

// ---------------------------------------------------------------- the menu

namespace {

// The panel's colours (0xRRGGBBAA).
constexpr std::uint32_t kHeading = 0xF3E6C8FF;
constexpr std::uint32_t kText = 0xF4EFE6FF;
constexpr std::uint32_t kMuted = 0xB5A398FF;       // lead and hint
constexpr std::uint32_t kGold = 0xE0B15AFF;        // focus border, selected tab, shoulder hints, slider
constexpr std::uint32_t kPanelBack = 0x140C10EE;
constexpr std::uint32_t kTan = 0xC4A574FF;         // panel edge, tab bar line, tab borders
constexpr std::uint32_t kRowBack = 0x22161CFF;
constexpr std::uint32_t kRowBorder = 0x3A2A30FF;
constexpr std::uint32_t kTabBack = 0x4A3040FF;
// The panel's colour made opaque, so that it can paint over the tan bar line beneath an unselected
// tab.
constexpr std::uint32_t kTabBottom = 0x140C10FF;
constexpr std::uint32_t kTabOnBorder = 0xFFF1CCFF;
constexpr std::uint32_t kTabOnText = 0x1A100CFF;
constexpr std::uint32_t kControlBack = 0x3A2832FF;  // arrows and slots
constexpr std::uint32_t kApplyBack = 0x8F1D24FF;
constexpr std::uint32_t kIdleBack = 0x3A2426FF;
constexpr std::uint32_t kIdleText = 0x776862FF;
constexpr std::uint32_t kScrollBack = 0x1C1216FF;

// Panel frame: 3-pixel left edge, padding 24 above and below, 28 at the
// sides; every block is 440 wide. Line boxes are round(1.2 x font size).
constexpr float kEdge = 3;
constexpr float kPadTop = 24;
constexpr float kPadSide = 28;
constexpr float kBlock = 440;
constexpr float kRowGap = 8;
constexpr float kArrowWidth = 56;
// The control beside the name gets what is left inside the row's two border pixels: 440 - 2 - 147
// = 291.
constexpr float kNameWidth = 147;

// Size 18 gives 21.6, rounded to 22; size 15 gives 18 and size 30 gives 36. Row heights build on
// these boxes, not on the loaded face, so the layout is the same with any font.
float line_height(float size) { return std::round(size * 1.2f); }

ImVec4 colour4(std::uint32_t rgba) { return ImGui::ColorConvertU32ToFloat4(colour(rgba)); }

// Item spacing is set to zero in init(), so these empty items make the vertical space between
// blocks, and they count towards the scrollable height.
void gap(float height) { ImGui::Dummy(ImVec2(kBlock, height)); }

} // namespace

SdlPlayMenu::SdlPlayMenu() : menu_(labels_, pads_) {}

SdlPlayMenu::~SdlPlayMenu() { shutdown_menu(); }

// Builds the canvas first, then a separate Dear ImGui context, its renderer backend and last the
// font. A false return leaves gui_ without a context made here, and handle_event() and
// render_menu() do nothing while it is null.
bool SdlPlayMenu::init(SDL_Window* window, SDL_Renderer* renderer) {
    window_ = window;
    renderer_ = renderer;
    canvas_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, kCanvasWidth,
                                kCanvasHeight);
    if (canvas_ == nullptr) {
        std::fprintf(stderr, "Play menu canvas failed: %s\n", SDL_GetError());
        return false;
    }
    // Drawn into with ordinary blending from a transparent start, the canvas
    // holds premultiplied colour, and is put on the picture as such.
    SDL_SetTextureBlendMode(canvas_, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    SDL_SetTextureScaleMode(canvas_, SDL_SCALEMODE_LINEAR);

    IMGUI_CHECKVERSION();
    // Other parts of the program have contexts of their own, so the current one is kept here and
    // put back once this one is set up. CreateContext does not replace a context that is already
    // current, hence the explicit switch.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    gui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep Dear ImGui from writing its settings and log files to disk.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(float(kCanvasWidth), float(kCanvasHeight));
    ImGuiStyle& style = ImGui::GetStyle();
    // The left padding includes the 3-pixel edge strip, so content starts 31 pixels in, clear of
    // the strip that draw() paints.
    style.WindowPadding = ImVec2(kEdge + kPadSide, kPadTop);
    style.WindowBorderSize = 0;
    style.WindowRounding = 0;
    style.ItemSpacing = ImVec2(0, 0);
    style.FramePadding = ImVec2(0, 0);
    style.FrameRounding = 0;
    // This border is why the button heights in draw() and row() begin with "2 +": one pixel above
    // and one below.
    style.FrameBorderSize = 1;
    style.ScrollbarSize = 14;
    style.ScrollbarRounding = 0;
    style.Colors[ImGuiCol_WindowBg] = colour4(kPanelBack);
    style.Colors[ImGuiCol_Text] = colour4(kText);
    style.Colors[ImGuiCol_ScrollbarBg] = colour4(kScrollBack);
    for (ImGuiCol c : {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive}) {
        style.Colors[c] = colour4(kGold);
    }
    const bool drawing = ImGui_ImplSDLRenderer3_Init(renderer);
    if (drawing) {
        font_ = add_menu_face(18.0f, &font_path_, &em_scale_);
        // add_menu_face() leaves em_scale_ untouched when no candidate loads, so the built-in font
        // gets a plain factor of 1 here.
        if (font_ == nullptr) {
            std::fputs("Play menu font missing; text may not draw\n", stderr);
            font_ = io.Fonts->AddFontDefault();
            em_scale_ = 1.0f;
        }
    }
    // This has to come before shutdown_menu() on the failure path. destroy_renderer_gui() restores
    // whatever context is current, and if that were still gui_ it would leave none, losing the
    // caller's.
    ImGui::SetCurrentContext(previous);
    if (!drawing) {
        std::fputs("Play menu drawing failed to start\n", stderr);
        shutdown_menu();
        return false;
    }
    last_ticks_ = SDL_GetTicksNS();
    return true;
}

// Can run after a failed init() and again from the destructor, since each pointer is tested and
// then cleared. It must run while the renderer still exists: the backend's textures and the canvas
// belong to it, and SDL frees a renderer's textures along with the renderer.
void SdlPlayMenu::shutdown_menu() {
    menu_.close_menu();
    destroy_renderer_gui(gui_);
    gui_ = nullptr;
    font_ = nullptr;
    if (canvas_ != nullptr) {
        SDL_DestroyTexture(canvas_);
        canvas_ = nullptr;
    }
    renderer_ = nullptr;
    window_ = nullptr;
}

// Looks up where the last draw() put a widget, in canvas pixels. `step` tells apart the parts of
// one row: -1 and +1 for the arrows, 0 for the value or slot, 1 for a binding's name. The result
// is null for an item that was not drawn, and the pointer holds only until the next draw() clears
// the list.
const MenuHit* SdlPlayMenu::hit_of(const MenuItem& item, int step) const {
    for (const MenuHit& h : hits_) {
        if (h.item == item && h.step == step) {
            return &h;
        }
    }
    return nullptr;
}

// Only queues mouse input for Dear ImGui. A press or click takes effect in the next render_menu(),
// when draw() submits the widgets and they report it.
void SdlPlayMenu::handle_event(const SDL_Event& event) {
    if (gui_ == nullptr || !menu_.is_open() || menu_.is_capturing() || window_ == nullptr) {
        return;
    }
    // The pointer in window coordinates, onto the canvas.
    auto to_canvas = [&](float x, float y) {
        // Each axis is scaled on its own, matching the stretched copy in render_menu(). In a 1920
        // x 1080 window the point (1500, 540) becomes (1000, 360). The lower limit of 1 avoids
        // dividing by zero when the window has no size.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return ImVec2(x * float(kCanvasWidth) / float(std::max(w, 1)), y * float(kCanvasHeight) / float(std::max(h, 1)));
    };
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_EVENT_MOUSE_MOTION: {
        const ImVec2 p = to_canvas(event.motion.x, event.motion.y);
        io.AddMousePosEvent(p.x, p.y);
        break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            const ImVec2 p = to_canvas(event.button.x, event.button.y);
            // The position is queued ahead of the button, so the press lands under the pointer
            // even when no motion event came first.
            io.AddMousePosEvent(p.x, p.y);
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, event.type == SDL_EVENT_MOUSE_BUTTON_DOWN);
        }
        break;
    case SDL_EVENT_MOUSE_WHEEL: {
        const ImVec2 p = to_canvas(event.wheel.mouse_x, event.wheel.mouse_y);
        io.AddMousePosEvent(p.x, p.y);
        // Wheel away from the user (positive) scrolls up, unless the system flips it.
        io.AddMouseWheelEvent(0, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
    }
    default:
        break;
    }
    ImGui::SetCurrentContext(previous);
}

// Advances the menu, lays it out with draw(), renders the result into the canvas and then copies
// the canvas over the current picture. Clicks are acted on during draw(), in the middle of the
// layout.
void SdlPlayMenu::render_menu() {
    if (gui_ == nullptr || !menu_.is_open() || renderer_ == nullptr || canvas_ == nullptr) {
        return;
    }
    int out_w = 0, out_h = 0;
    if (!SDL_GetCurrentRenderOutputSize(renderer_, &out_w, &out_h) || out_w < 1 || out_h < 1) {
        return;
    }
    menu_.prepare_frame();

    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(kCanvasWidth), float(kCanvasHeight));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    const std::uint64_t now = SDL_GetTicksNS();
    // Dear ImGui requires a time step above zero, and two calls can fall on the same tick, so the
    // step is at least 0.1 ms. A frame of 16,666,667 ns gives about 0.0167 s.
    io.DeltaTime = std::max(1e-4f, float(double(now - last_ticks_) * 1e-9));
    last_ticks_ = now;
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();

    // The caller may be drawing into a texture of its own, so its target is remembered and the
    // canvas is copied there instead of straight to the window.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, canvas_);
    // Alpha must be 0 here: the canvas covers the whole output, and whatever the panel leaves
    // untouched has to let the picture show through.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    SDL_SetRenderTarget(renderer_, target);
    ImGui::SetCurrentContext(previous);

    // The canvas is stretched to the full output without keeping its proportions. Changing this
    // rectangle means changing the mapping in handle_event() too, or clicks will miss the widgets.
    const SDL_FRect whole{0.0f, 0.0f, float(out_w), float(out_h)};
    SDL_RenderTexture(renderer_, canvas_, nullptr, &whole);
}

// Whole pixel sizes keep every glyph on the pixel grid.
float SdlPlayMenu::px(float em_size) const { return std::round(em_size * em_scale_); }

// Reads Dear ImGui's "last item", so it must directly follow the widget it records. Activation
// happens as the mouse button goes down, so press() comes first and the click is reported on
// release.
void SdlPlayMenu::remember(const MenuItem& item, int step) {
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    hits_.push_back({item, step, a.x, a.y, b.x, b.y});
    if (ImGui::IsItemActivated()) {
        menu_.press(item);
    }
}

// One of the menu's buttons: text in its own size, centred unless asked.
bool SdlPlayMenu::button(const MenuItem& item, int step, const char* text, float width, float height, float size,
                         bool left_aligned) {
    // Rows share labels such as the arrows, so the ID has to come from the item. For index 2 the
    // steps -1, 0 and +1 add 8, 9 and 10 to the kind's thousand. IDs stay distinct while the index
    // is below 250 and the step within -1..2.
    ImGui::PushID(int(item.kind) * 1000 + item.index * 4 + step + 1);
    ImGui::PushFont(font_, px(size));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(left_aligned ? 0.0f : 0.5f, 0.5f));
    const bool clicked = ImGui::Button(text, ImVec2(width, height));
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImGui::PopID();
    remember(item, step);
    return clicked;
}

void SdlPlayMenu::draw() {
    hits_.clear();
    ImGui::SetNextWindowPos(ImVec2(float(kCanvasWidth) - kPanelWidth, 0));
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, float(kCanvasHeight)));
    ImGui::Begin("###play_menu", nullptr,
                 (ImGuiWindowFlags_NoDecoration & ~ImGuiWindowFlags_NoScrollbar) | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
    const ImVec2 origin = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + kEdge, origin.y + float(kCanvasHeight)),
                                              colour(kTan));
    const UiText& t = ui_text(menu_.language());

    ImGui::PushFont(font_, px(30));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(kHeading));
    const float title_y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(title_y + (line_height(30) - px(30)) * 0.5f);
    ImGui::TextUnformatted(t.title);
    ImGui::SetCursorPosY(title_y + line_height(30));
    ImGui::PopStyleColor();
    ImGui::PopFont();
    gap(6);
    if (t.lead[0] != '\0') {
        ImGui::PushFont(font_, px(15));
        ImGui::PushStyleColor(ImGuiCol_Text, colour(kMuted));
        ImGui::TextUnformatted(t.lead);
        ImGui::PopStyleColor();
        ImGui::PopFont();
        gap(10);
    }
    tab_bar();
    gap(18);

    const std::vector<MenuItem> rows = menu_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        row(rows[i]);
        gap(kRowGap);
    }

    // Apply, idle while nothing is pending, with a wider gap above.
    gap(12 - kRowGap);
    const MenuItem apply{MenuItem::Kind::Apply, 0};
    const bool pending = menu_.pending();
    ImGui::PushStyleColor(ImGuiCol_Button, colour(pending ? kApplyBack : kIdleBack));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(pending ? kApplyBack : kIdleBack));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(pending ? kApplyBack : kIdleBack));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(pending ? kText : kIdleText));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(pending && menu_.focused() == apply ? kGold : kRowBorder));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(13, 0));
    if (button(apply, 0, t.apply, kBlock, 2 + 20 + line_height(18), 18, true) && pending) {
        menu_.click(apply, 0);
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(5);
    follow_focus(apply, ImGui::GetItemRectMin().y);

    const std::string hint = menu_.hint();
    if (!hint.empty()) {
        gap(16);
        ImGui::PushFont(font_, px(15));
        ImGui::PushStyleColor(ImGuiCol_Text, colour(kMuted));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kBlock); // a conflict names two long labels
        ImGui::TextUnformatted(hint.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    } else {
        gap(kRowGap);
    }
    bool unused = true;
    menu_.take_scroll_request(unused);  // the focused item was not drawn: nothing to follow
    scroll_ = ImGui::GetScrollY();
    max_scroll_ = ImGui::GetScrollMaxY();
    ImGui::End();
}

void SdlPlayMenu::tab_bar() {
    // Tabs share the bar's width, less the shoulder names while a pad is
    // connected; a 2-pixel line runs under them and they hang into it.
    const char* left = menu_.shoulder_left();
    const char* right = menu_.shoulder_right();
    const float bump = left != nullptr ? 36.0f : 0.0f;
    const float tab_w = (kBlock - 2 * bump - 4 * 4) / 4;
    const float tab_h = 2 + 8 + line_height(15) + 10 + 2;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 bar = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(ImVec2(bar.x, bar.y + tab_h - 2), ImVec2(bar.x + kBlock, bar.y + tab_h), colour(kTan));
    auto shoulder = [&](const char* text) {
        ImGui::PushFont(font_, px(14));
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float w = ImGui::CalcTextSize(text).x;
        dl->AddText(ImVec2(std::round(p.x + (bump - w) * 0.5f), p.y + (line_height(14) - px(14)) * 0.5f), colour(kGold),
                    text);
        ImGui::PopFont();
        ImGui::Dummy(ImVec2(bump, tab_h));
        ImGui::SameLine(0, 0);
    };
    if (left != nullptr) {
        shoulder(left);
    }
    const UiText& t = ui_text(menu_.language());
    for (int i = 0; i < kMenuTabs; ++i) {
        const MenuItem item{MenuItem::Kind::Tab, i};
        const float w = tab_w;
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("tab", ImVec2(w, tab_h))) {
            menu_.click(item, 0);
        }
        ImGui::PopID();
        remember(item, 0);
        follow_focus(item, ImGui::GetItemRectMin().y);
        const ImVec2 a = ImGui::GetItemRectMin();
        const ImVec2 b = ImGui::GetItemRectMax();
        const bool on = menu_.tab() == i;
        const bool has_focus = menu_.focused() == item;
        const bool focused = !on && has_focus;
        const std::uint32_t edge = on ? kTabOnBorder : focused ? kGold : kTan;
        // Sides and top in one rounded shape, then the bottom edge and the
        // inside with the radius less the border.
        dl->AddRectFilled(a, b, colour(edge), 10, ImDrawFlags_RoundCornersTop);
        dl->AddRectFilled(ImVec2(a.x, b.y - 2), b, colour(on ? kGold : focused ? kGold : kTabBottom));
        dl->AddRectFilled(ImVec2(a.x + 2, a.y + 2), ImVec2(b.x - 2, b.y - 2), colour(on ? kGold : kTabBack), 8,
                          ImDrawFlags_RoundCornersTop);
        if (on && has_focus) {
            // The selected tab is gold already: its focus is a dark ring inside.
            dl->AddRect(ImVec2(a.x + 5, a.y + 5), ImVec2(b.x - 5, b.y - 5), colour(kTabOnText), 6,
                        ImDrawFlags_RoundCornersTop, 2.0f);
        }
        const char* const names[kMenuTabs] = {t.tab_video, t.tab_audio, t.tab_controls, t.tab_system};
        ImGui::PushFont(font_, px(15));
        const float text_w = ImGui::CalcTextSize(names[i]).x;
        dl->AddText(ImVec2(std::round(a.x + (w - text_w) * 0.5f), a.y + 10 + (line_height(15) - px(15)) * 0.5f),
                    colour(on ? kTabOnText : kText), names[i]);
        ImGui::PopFont();
        if (i < kMenuTabs - 1) {
            ImGui::SameLine(0, 4);
        }
    }
    if (right != nullptr) {
        ImGui::SameLine(0, 4);
        shoulder(right);
        ImGui::NewLine();
    }
    ImGui::SetCursorScreenPos(ImVec2(bar.x, bar.y + tab_h));
    ImGui::Dummy(ImVec2(0, 0));
}

// Draws one of three layouts: a full-width button, 44 pixels high; arrow, value, arrow, 46 high;
// or a binding's name and slot, 37 high. The last two are one hand-drawn box with borderless
// buttons inside.
void SdlPlayMenu::row(const MenuItem& item) {
    const bool focused = menu_.focused() == item;
    const std::string text = menu_.text(item);
    const Setting* s = item.setting();
    const bool binding = s != nullptr && (s->kind == SettingKind::Key || s->kind == SettingKind::Pad);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::PushStyleColor(ImGuiCol_Border, colour(focused ? kGold : kRowBorder));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(kText));
    if (!item.has_arrows() && !binding) {
        // A button row: text on the left.
        for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
            ImGui::PushStyleColor(c, colour(kRowBack));
        }
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(13, 0));
        if (button(item, 0, text.c_str(), kBlock, 2 + 20 + line_height(18), 18, true)) {
            menu_.click(item, 0);
        }
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
    } else {
        // Arrow, value, arrow; or the action's name and its control.
        const float inner = binding ? 16 + line_height(16) : 20 + line_height(20);
        dl->AddRectFilled(top, ImVec2(top.x + kBlock, top.y + inner + 2), colour(kRowBack));
        // One pixel in from the box on each side, leaving room for the outline that is drawn last,
        // over the buttons.
        ImGui::SetCursorScreenPos(ImVec2(top.x + 1, top.y + 1));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        auto colours = [](std::uint32_t c) {
            for (ImGuiCol i : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
                ImGui::PushStyleColor(i, colour(c));
            }
        };
        if (binding) {
            // Colour 0 is fully transparent, so the row's background shows through, also while
            // hovered or held.
            colours(0);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 0));
            const bool name = button(item, 1, text.c_str(), kNameWidth, inner, 16, true);
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(3);
            ImGui::SameLine(0, 0);
            colours(kControlBack);
            // Both results are stored before either is tested, so both buttons are drawn. Name and
            // slot have different steps for their IDs and hit rectangles but cause the same click.
            const bool slot = button(item, 0, menu_.slot_text(item).c_str(), kBlock - 2 - kNameWidth, inner, 16);
            ImGui::PopStyleColor(3);
            if (name || slot) {
                menu_.click(item, 0);
            }
        } else {
            colours(kControlBack);
            const bool down = button(item, -1, "\xE2\x86\x90", kArrowWidth, inner, 20);  // U+2190
            ImGui::PopStyleColor(3);
            ImGui::SameLine(0, 0);
            colours(0);
            // The click result is ignored, as only the arrows change the value. The button still
            // matters: through remember() it reports the press and records the rectangle. Its
            // width is 440 - 2 - 112 = 326.
            button(item, 0, text.c_str(), kBlock - 2 - 2 * kArrowWidth, inner, 16);
            ImGui::PopStyleColor(3);
            ImGui::SameLine(0, 0);
            colours(kControlBack);
            const bool up = button(item, +1, "\xE2\x86\x92", kArrowWidth, inner, 20);  // U+2192
            ImGui::PopStyleColor(3);
            if (down || up) {
                menu_.click(item, down ? -1 : +1);
            }
        }
        ImGui::PopStyleVar();
        dl->AddRect(top, ImVec2(top.x + kBlock, top.y + inner + 2), colour(focused ? kGold : kRowBorder));
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + inner + 2));
        // This empty item sits at the row's lower edge and becomes the last item, which is where
        // follow_focus() reads the bottom from.
        ImGui::Dummy(ImVec2(kBlock, 0));
    }
    ImGui::PopStyleColor(2);
    follow_focus(item, top.y);
}

// Scrolls the item just drawn (its top at `top`, its bottom the last
// widget's) into view when the focus moved to it by a key: its top to the
// panel's top going down the list, its bottom to the bottom going up.
void SdlPlayMenu::follow_focus(const MenuItem& item, float top) {
    bool align_top = true;
    if (menu_.focused() == item && menu_.take_scroll_request(align_top)) {
        // The tabs and a tab's first row keep the heading above them in view.
        const std::vector<MenuItem> rows = menu_.rows();
        if (align_top && (item.kind == MenuItem::Kind::Tab || (!rows.empty() && item == rows.front()))) {
            ImGui::SetScrollY(0.0f);
            return;
        }
        const float y = align_top ? top : ImGui::GetItemRectMax().y;
        ImGui::SetScrollFromPosY(y - ImGui::GetWindowPos().y, align_top ? 0.0f : 1.0f);
    }
}

std::unique_ptr<IPlayMenu> make_play_menu() { return std::make_unique<SdlPlayMenu>(); }

} // namespace mw
