// The play menu drawn with Dear ImGui on a canvas texture, its mouse
// handling, and the system font it uses.
#include "platform/menu_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <SDL3/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_impl_sdlrenderer3.h>

#include "platform/sdl_input.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace mw {

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

ImU32 colour(std::uint32_t rgba) {
    return IM_COL32((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
}

bool read_file(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return false;
    }
    bytes.resize(std::size_t(size));
    in.seekg(0, std::ios::beg);
    return bool(in.read(bytes.data(), size));
}

// Height of the face's line (ascender to descender) per em. Dear ImGui's
// FreeType rasteriser sizes a face by that line height, the menu's sizes
// are em sizes, so every size is multiplied by this.
float line_per_em(const std::vector<char>& bytes) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return 1.0f;
    }
    float scale = 1.0f;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) ==
        0) {
        if (face->units_per_EM > 0 && face->ascender - face->descender > 0) {
            scale = float(face->ascender - face->descender) / float(face->units_per_EM);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return scale;
}

} // namespace

// ---------------------------------------------------------------- SDL sources

std::string SdlBindingLabels::key_label(int scancode, int language) const { return mw::key_label(scancode, language); }

std::string SdlBindingLabels::pad_label(int code, int language) const { return mw::pad_label(code, language); }

int SdlPadInfo::pad_count() {
    int count = 0;
    SDL_free(SDL_GetGamepads(&count));
    return count;
}

std::string SdlPadInfo::pad_name(int index) {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    std::string name;
    if (ids != nullptr && index >= 0 && index < count) {
        const char* n = SDL_GetGamepadNameForID(ids[index]);
        name = n != nullptr ? n : "";
    }
    SDL_free(ids);
    return name;
}

PadFamily SdlPadInfo::pad_family(int index) {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    SDL_GamepadType type = SDL_GAMEPAD_TYPE_UNKNOWN;
    if (ids != nullptr && index >= 0 && index < count) {
        type = SDL_GetGamepadTypeForID(ids[index]);
    }
    SDL_free(ids);
    switch (type) {
    case SDL_GAMEPAD_TYPE_PS3:
    case SDL_GAMEPAD_TYPE_PS4:
    case SDL_GAMEPAD_TYPE_PS5:
        return PadFamily::PlayStation;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return PadFamily::Nintendo;
    default:
        return PadFamily::Other;
    }
}

std::vector<std::string> menu_font_candidates() {
#ifdef _WIN32
    char folder[MAX_PATH] = "C:\\Windows";
    if (GetWindowsDirectoryA(folder, MAX_PATH) == 0) {
        std::snprintf(folder, sizeof folder, "%s", "C:\\Windows");
    }
    const std::string fonts = std::string(folder) + "\\Fonts\\";
    return {fonts + "segoeui.ttf", fonts + "arial.ttf", fonts + "tahoma.ttf"};
#else
    // DejaVu Sans from fonts-dejavu-core, else Liberation Sans (both layouts
    // of the fonts-liberation packages).
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};
#endif
}

ImFont* add_menu_face(float size, std::string* path, float* line_per_em_out) {
    ImGuiIO& io = ImGui::GetIO();
    for (const std::string& candidate : menu_font_candidates()) {
        std::vector<char> bytes;
        if (!read_file(candidate, bytes)) {
            continue;
        }
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the atlas keeps its own copy
        ImFont* font = io.Fonts->AddFontFromMemoryTTF(bytes.data(), int(bytes.size()), size, &config);
        if (font == nullptr) {
            continue;
        }
        if (path != nullptr) {
            *path = candidate;
        }
        if (line_per_em_out != nullptr) {
            *line_per_em_out = line_per_em(bytes);
        }
        return font;
    }
    return nullptr;
}

void destroy_renderer_gui(ImGuiContext* gui) {
    if (gui == nullptr) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui);
    if (ImGui::GetIO().BackendRendererUserData != nullptr) {
        ImGui_ImplSDLRenderer3_Shutdown();
    }
    ImGui::DestroyContext(gui);
    ImGui::SetCurrentContext(previous == gui ? nullptr : previous);
}

// ---------------------------------------------------------------- the menu

SdlPlayMenu::SdlPlayMenu() : menu_(labels_, pads_) {}

SdlPlayMenu::~SdlPlayMenu() { shutdown_menu(); }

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
    ImGuiContext* previous = ImGui::GetCurrentContext();
    gui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(float(kCanvasWidth), float(kCanvasHeight));
    const bool drawing = ImGui_ImplSDLRenderer3_Init(renderer);
    if (drawing && !load_font()) {
        std::fputs("Play menu font missing; text may not draw\n", stderr);
        font_ = io.Fonts->AddFontDefault();
        em_scale_ = 1.0f;
    }
    ImGui::SetCurrentContext(previous);
    if (!drawing) {
        std::fputs("Play menu drawing failed to start\n", stderr);
        shutdown_menu();
        return false;
    }
    menu_.load();
    last_ticks_ = SDL_GetTicksNS();
    return true;
}

bool SdlPlayMenu::load_font() {
    font_ = add_menu_face(18.0f, &font_path_, &em_scale_);
    return font_ != nullptr;
}

void SdlPlayMenu::shutdown_menu() {
    menu_.unload();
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

void SdlPlayMenu::handle_event(const SDL_Event& event) {
    if (!menu_.is_available() || !menu_.is_open() || menu_.is_capturing() || window_ == nullptr) {
        return;
    }
    // The pointer in window coordinates, onto the canvas.
    auto to_canvas = [&](float x, float y) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return ImVec2(x * float(kCanvasWidth) / float(std::max(w, 1)), y * float(kCanvasHeight) / float(std::max(h, 1)));
    };
    switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        if (event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        const ImVec2 p = to_canvas(event.button.x, event.button.y);
        const int element = layout_.hit(p.x, p.y);
        if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
            menu_.press(element);
        } else {
            menu_.release(element);
        }
        break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
        const ImVec2 p = to_canvas(event.wheel.mouse_x, event.wheel.mouse_y);
        if (p.x >= float(kCanvasWidth) - MenuLayout::kPanelWidth) {
            // Wheel away from the user (positive) scrolls up, unless the system flips it.
            const float y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            layout_.wheel(-y);
        }
        break;
    }
    default:
        break;
    }
}

void SdlPlayMenu::render_menu() {
    if (!menu_.is_available() || !menu_.is_open() || gui_ == nullptr || renderer_ == nullptr || canvas_ == nullptr) {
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
    io.DeltaTime = std::max(1e-4f, float(double(now - last_ticks_) * 1e-9));
    last_ticks_ = now;
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui::NewFrame();
    layout_.update(menu_);
    paint();
    ImGui::Render();

    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, canvas_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    SDL_SetRenderTarget(renderer_, target);
    ImGui::SetCurrentContext(previous);

    const SDL_FRect whole{0.0f, 0.0f, float(out_w), float(out_h)};
    SDL_RenderTexture(renderer_, canvas_, nullptr, &whole);
}

void SdlPlayMenu::paint() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(kCanvasWidth), float(kCanvasHeight)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("###play_menu", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    const MenuRect panel = layout_.boxes.empty() ? MenuRect{} : layout_.boxes.front().border;
    const float panel_right = layout_.scrollbar ? panel.x + panel.w - MenuLayout::kScrollbarWidth : panel.x + panel.w;
    dl->PushClipRect(ImVec2(panel.x, panel.y), ImVec2(panel.x + panel.w, panel.y + panel.h), false);

    for (const MenuBox& b : layout_.boxes) {
        const MenuRect r = layout_.on_canvas(b);
        const ImVec2 p0(r.x, r.y);
        const ImVec2 p1(r.x + r.w, r.y + r.h);
        const float bt = b.border_width[0], br = b.border_width[1], bb = b.border_width[2], bl = b.border_width[3];
        if (b.scrolls) {
            // Rows scroll under the panel's padding box, left of the scrollbar.
            dl->PushClipRect(ImVec2(panel.x + layout_.boxes.front().border_width[3], panel.y),
                             ImVec2(panel_right, panel.y + panel.h), true);
        }
        if (b.top_radius > 0) {
            // A tab: sides and top in one rounded shape, then the bottom edge
            // and the inside with the radius less the border.
            dl->AddRectFilled(p0, p1, colour(b.border_color[0]), b.top_radius, ImDrawFlags_RoundCornersTop);
            dl->AddRectFilled(ImVec2(p0.x, p1.y - bb), p1, colour(b.border_color[2]));
            dl->AddRectFilled(ImVec2(p0.x + bl, p0.y + bt), ImVec2(p1.x - br, p1.y - bb), colour(b.background),
                              std::max(0.0f, b.top_radius - bt), ImDrawFlags_RoundCornersTop);
        } else {
            if ((b.background & 0xFF) != 0) {
                dl->AddRectFilled(p0, p1, colour(b.background));
            }
            if (bt > 0) dl->AddRectFilled(p0, ImVec2(p1.x, p0.y + bt), colour(b.border_color[0]));
            if (bb > 0) dl->AddRectFilled(ImVec2(p0.x, p1.y - bb), p1, colour(b.border_color[2]));
            if (bl > 0) dl->AddRectFilled(ImVec2(p0.x, p0.y + bt), ImVec2(p0.x + bl, p1.y - bb), colour(b.border_color[3]));
            if (br > 0) dl->AddRectFilled(ImVec2(p1.x - br, p0.y + bt), ImVec2(p1.x, p1.y - bb), colour(b.border_color[1]));
        }
        if (!b.text.empty() && font_ != nullptr) {
            // Whole pixel sizes keep every glyph on the pixel grid (a one-pixel dot or
            // dash at a fractional offset can fall between pixel centres).
            const float size = std::round(b.font_size * em_scale_);
            const char* begin = b.text.data();
            const char* end = begin + b.text.size();
            const float width = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
            const float scroll = b.scrolls ? layout_.scroll : 0.0f;
            const float x = b.centred ? b.content.x + (b.content.w - width) * 0.5f : b.content.x;
            const float y = b.content.y - scroll + (b.line_height - size) * 0.5f;
            const ImVec4 clip(r.x + bl, r.y + bt, r.x + r.w - br, r.y + r.h - bb);
            dl->AddText(font_, size, ImVec2(std::round(x), std::round(y)), colour(b.color), begin, end, 0.0f, &clip);
        }
        if (b.scrolls) {
            dl->PopClipRect();
        }
    }

    if (layout_.scrollbar) {
        const MenuBox& s = layout_.scrollbar_box;
        const MenuRect r = s.border;
        dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), colour(s.background));
        dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + s.border_width[3], r.y + r.h), colour(s.border_color[3]));
        const MenuRect t = layout_.slider;
        dl->AddRectFilled(ImVec2(t.x, t.y), ImVec2(t.x + t.w, t.y + t.h), colour(layout_.slider_color));
    }
    dl->PopClipRect();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

std::unique_ptr<IPlayMenu> make_play_menu() { return std::make_unique<SdlPlayMenu>(); }

} // namespace mw
