// The SDL presenter: window, renderer, filters, menus over the picture, the
// event pump and gamepad menu navigation.
#include "platform/sdl_present.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer3.h>

#include "platform/debug_window.h"
#include "platform/gui_font.h"
#include "platform/icon.h"
#include "platform/input_pad.h"
#include "platform/menu_view.h"
#include "platform/png_writer.h"
#include "ui/fit_line.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <timeapi.h>
#endif

namespace mw {

namespace {

// Shows game frames in a window and turns window, key and pad events into menu actions and
// requests for the caller. pump_events drains SDL's queue through handle_event, runs the menu's
// commands and then polls the pad; present draws the frame through the chosen filter and layers
// menu, messages and debug window over it. Key and menu requests gather in player_requests and
// restart_requested until the take methods hand them over and reset them. redraws_owed tells a
// caller whose picture stands still when to present again. init comes before drawing, and shutdown
// releases what it made.
constexpr int kFrameWidth = 288;
constexpr int kFrameHeight = 224;

// Keycodes (SDL3 SDLK_* values).
constexpr SDL_Keycode kKeyEscape = 27;
constexpr SDL_Keycode kKeyBackspace = 8;
constexpr SDL_Keycode kKeyDelete = 127;
constexpr SDL_Keycode kKeyTab = 9;
constexpr SDL_Keycode kKeyReturn = 13;
constexpr SDL_Keycode kKeySpace = 32;
constexpr SDL_Keycode kKeyE = 101;
constexpr SDL_Keycode kKeyQ = 113;
// For keys without a character SDL sets bit 30 and adds the scancode: F1 is scancode 58, or 0x3A,
// giving 0x4000003A.
constexpr SDL_Keycode kKeyF1 = 0x4000003A;
constexpr SDL_Keycode kKeyF11 = 0x40000044;
constexpr SDL_Keycode kKeyF12 = 0x40000045;
constexpr SDL_Keycode kKeyRight = 0x4000004F;
constexpr SDL_Keycode kKeyLeft = 0x40000050;
constexpr SDL_Keycode kKeyDown = 0x40000051;
constexpr SDL_Keycode kKeyUp = 0x40000052;
constexpr SDL_Keycode kKeyKeypadEnter = 0x40000058;

// The player keys, by SDL3 scancode: by position, so that the key left of 1
// fast-forwards on every layout.
constexpr int kScanBackspace = 42;  // rewind, held
constexpr int kScanGrave = 53;      // fast-forward, held
// F2 is the board's test switch (held, it clears a DIP bit), so the movie
// keys are elsewhere.
constexpr int kScanInsert = 73;     // movie recording on or off, Shift: play a movie
constexpr int kScanF3 = 60;         // video recording on or off
constexpr int kScanF4 = 61;         // the rewind history as a movie clip
constexpr int kScanF5 = 62;         // save state
constexpr int kScanF6 = 63;         // next slot, Shift: previous
constexpr int kScanF7 = 64;         // load state
constexpr int kScanF8 = 65;         // screenshot of the game, Shift: of the window
constexpr int kScanF9 = 66;         // pause
constexpr int kScanF10 = 67;        // one frame while paused
constexpr int kScanHome = 74;       // the statistics overlay
constexpr int kScanEnd = 77;        // the input display

// SDL3 gamepad buttons used for navigation, in the order of `prev_nav`.
constexpr std::array<int, 8> kNavButtons = {11, 12, 13, 14, 0, 1, 9, 10};
// The slots index both kNavButtons and prev_nav, so the two orders must stay in step: kNavSouth is
// slot 4, which holds button 0.
enum NavSlot { kNavUp, kNavDown, kNavLeft, kNavRight, kNavSouth, kNavEast, kNavLeftShoulder, kNavRightShoulder };
constexpr int kButtonLeftStick = 7;
constexpr int kButtonRightStick = 8;
// About a quarter of the trigger's 0 to 32767 range, lighter than the 12000 that counts as held
// during play.
constexpr int kCaptureTriggerThreshold = 8000;  // a trigger counts as pressed for capture above this

// The window icon: on Windows the program's icon resource 101 when it is
// there, else (and everywhere else) the drawn icon at every listed size.
void set_window_icon(SDL_Window* window) {
#ifdef _WIN32
    HWND hwnd = static_cast<HWND>(
        SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr));
    // The handle is null when the window does not belong to the Windows video driver; the drawn
    // icon is used then.
    if (hwnd != nullptr) {
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
        if (icon != nullptr) {
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            // LoadIconW returns a shared icon, so there is nothing to destroy before leaving.
            return;
        }
    }
#endif
    constexpr int kBase = 64;  // the 100 % display-scale image; the rest are alternates
    std::array<std::vector<std::uint32_t>, kIconSizes.size()> images;
    SDL_Surface* base = nullptr;
    std::array<SDL_Surface*, kIconSizes.size()> surfaces{};
    for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
        const int s = kIconSizes[i];
        images[i] = make_icon(s);
        // The surface borrows the pixels instead of copying them, so images must outlive surfaces.
        // The pitch is four bytes a pixel, 256 for the 64-pixel icon.
        surfaces[i] = SDL_CreateSurfaceFrom(s, s, SDL_PIXELFORMAT_ARGB8888, images[i].data(), s * 4);
        if (s == kBase) {
            base = surfaces[i];
        }
    }
    if (base != nullptr) {
        for (SDL_Surface* alt : surfaces) {
            if (alt != nullptr && alt != base) {
                // SDL takes its own reference to the alternate, so the loop below can still
                // destroy each surface once.
                SDL_AddSurfaceAlternateImage(base, alt);
            }
        }
        SDL_SetWindowIcon(window, base);
    }
    for (SDL_Surface* s : surfaces) {
        SDL_DestroySurface(s);  // the window keeps its own copy
    }
}

// Asks Windows for 1 ms timer resolution so that short sleeps end close to on time. The result
// must be kept: a successful call has to be paired with one lower_timer_period, and a failed one
// with none.
bool raise_timer_period() {
#ifdef _WIN32
    return timeBeginPeriod(1) == TIMERR_NOERROR;
#else
    return false;  // sleeps are already fine-grained here
#endif
}

void lower_timer_period() {
#ifdef _WIN32
    timeEndPeriod(1);
#endif
}

} // namespace

// Picks the largest whole multiple of 288x224 that fits and centres it, so game pixels stay square
// and equal in size. A 1000x700 output gives multiple 3: an 864x672 picture at (68, 14).
// Stretching ignores the proportions and fills the output.
RectF fit_picture(int out_w, int out_h, bool stretch) {
    if (stretch) {
        return RectF{0.0f, 0.0f, float(out_w), float(out_h)};
    }
    int m = 1;
    // An output smaller than the frame keeps multiple 1 and gets negative offsets: 200x200 gives
    // (-44, -12), a centred picture cut at the edges.
    if (out_w >= kFrameWidth && out_h >= kFrameHeight) {
        m = std::min(out_w / kFrameWidth, out_h / kFrameHeight);
    }
    const float w = float(m * kFrameWidth);
    const float h = float(m * kFrameHeight);
    return RectF{float(out_w - m * kFrameWidth) * 0.5f, float(out_h - m * kFrameHeight) * 0.5f, w, h};
}

// ---------------------------------------------------------------- messages

MessageOverlay::~MessageOverlay() { shutdown(); }

bool MessageOverlay::init(SDL_Renderer* renderer) {
    // Makes a second init start from nothing instead of leaking the first context.
    shutdown();
    renderer_ = renderer;
    // The overlay has an ImGui context of its own. The current one is put back before returning,
    // so that other ImGui users do not draw into this one.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    gui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    const bool drawing = ImGui_ImplSDLRenderer3_Init(renderer);
    if (drawing) {
        // The menu's face; each frame draws it at the size it asks for.
        font_ = add_menu_face(20.0f);
        if (font_ == nullptr) {
            font_ = io.Fonts->AddFontDefault();
        }
    }
    ImGui::SetCurrentContext(previous);
    // Cleanup waits until the caller's context is current again. With gui_ null afterwards, draw
    // returns at its first test.
    if (!drawing) {
        std::fputs("On-screen messages unavailable\n", stderr);
        shutdown();
        return false;
    }
    return true;
}

// A new message replaces the old one and restarts its time. The time must come from the clock that
// draw and active are given; the presenter uses SDL_GetTicksNS for all of them.
void MessageOverlay::show(const std::string& text, std::uint64_t now_ns) {
    text_ = text;
    shown_at_ns_ = now_ns;
}

bool MessageOverlay::active(std::uint64_t now_ns) const {
    // The middle test guards the unsigned subtraction: a time before shown_at_ns_ would wrap to a
    // huge age.
    return !text_.empty() && now_ns >= shown_at_ns_ && now_ns - shown_at_ns_ < kShownNs;
}

float MessageOverlay::text_size(int out_h) {
    // A twentieth of the height: 11 lines of the picture at any scale, never
    // below a size that still reads.
    return std::max(14.0f, std::round(float(out_h) / 20.0f));
}

MessagePlace MessageOverlay::place_message(const RectF& picture, int out_w, int out_h, float box_h, float pad) {
    const float picture_bottom = picture.y + picture.h;
    MessagePlace place;
    place.left = std::max(0.0f, picture.x) + pad;
    place.right = std::min(float(out_w), picture.x + picture.w) - pad;
    if (float(out_h) - picture_bottom >= box_h + 2.0f * pad) {
        place.bottom = picture_bottom + pad + box_h;
        return place;
    }
    // The game's last two rows of 8 lines hold its own bottom line.
    const float game_rows = picture.h * 16.0f / float(kFrameHeight);
    const float visible_bottom = std::min(float(out_h), picture_bottom);
    place.bottom = visible_bottom - pad;
    if (visible_bottom - game_rows - pad - box_h >= std::max(0.0f, picture.y)) {
        place.bottom = std::min(place.bottom, picture_bottom - game_rows - pad);
    }
    return place;
}

void MessageOverlay::draw(const RectF& picture, std::uint64_t now_ns) {
    const bool message = active(now_ns);
    if (gui_ == nullptr || renderer_ == nullptr || font_ == nullptr ||
        (!message && mark_.empty() && !stats_on_ && !inputs_on_ && shapes_.empty())) {
        return;
    }
    int out_w = 0, out_h = 0;
    if (!SDL_GetCurrentRenderOutputSize(renderer_, &out_w, &out_h) || out_w < 1 || out_h < 1) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(out_w), float(out_h));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    io.DeltaTime = last_frame_ns_ != 0 && now_ns > last_frame_ns_
                       ? std::max(1e-4f, float(double(now_ns - last_frame_ns_) * 1e-9))
                       : 1.0f / 60.0f;
    last_frame_ns_ = now_ns;
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui::NewFrame();

    const float size = text_size(out_h);
    const float pad = std::round(size * 0.4f);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // The shapes under everything else, scaled with the picture.
    if (!shapes_.empty()) {
        draw_shapes(dl, font_, picture, shapes_);
    }
    if (message) {
        // Bottom left, on a dark box: in the margin under the picture when
        // there is room, else over it, above the game's own bottom line.
        // The box: a line of text and half a pad above and below it.
        const float box_h = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, "A").y + pad;
        const MessagePlace place = place_message(picture, out_w, out_h, box_h, pad);
        const float left = place.left;
        const float bottom = place.bottom;
        // Cut to the room there, a long file name in its middle.
        const float room = place.right - left - 2.0f * pad;
        if (fitted_source_ != text_ || fitted_room_ != room || fitted_size_ != size) {
            fitted_ = fit_line(text_, room, [&](std::string_view s) {
                return font_->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
            });
            fitted_source_ = text_;
            fitted_room_ = room;
            fitted_size_ = size;
        }
        const char* begin = fitted_.data();
        const char* end = begin + fitted_.size();
        const ImVec2 extent = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
        // Half a pad above and below the line, a whole one left and right.
        const ImVec2 box0(left, bottom - extent.y - pad);
        const ImVec2 box1(left + extent.x + 2.0f * pad, bottom);
        dl->AddRectFilled(box0, box1, IM_COL32(0, 0, 0, 190), pad * 0.5f);
        dl->AddText(font_, size, ImVec2(std::round(box0.x + pad), std::round(box0.y + pad * 0.5f)),
                    IM_COL32(255, 255, 255, 255), begin, end);
    }
    if (!mark_.empty()) {
        // Top right, smaller, in red: out of the way of the game's score.
        const float small = std::round(size * 0.75f);
        const char* begin = mark_.data();
        const char* end = begin + mark_.size();
        const ImVec2 extent = font_->CalcTextSizeA(small, FLT_MAX, 0.0f, begin, end);
        const float right = std::min(float(out_w), picture.x + picture.w) - pad;
        const float top = std::max(0.0f, picture.y) + pad;
        const ImVec2 box0(right - extent.x - 2.0f * pad, top);
        const ImVec2 box1(right, top + extent.y + pad);
        dl->AddRectFilled(box0, box1, IM_COL32(0, 0, 0, 160), pad * 0.5f);
        dl->AddText(font_, small, ImVec2(std::round(box0.x + pad), std::round(box0.y + pad * 0.5f)),
                    IM_COL32(255, 80, 80, 255), begin, end);
    }
    if (stats_on_) {
        draw_stats(dl, font_, std::round(size * 0.6f), picture, stats_, ui_text(stats_language_));
    }
    if (inputs_on_) {
        // The pad's cells, in the picture's pixels scaled to the window.
        const float sx = picture.w / float(kScreenWidth);
        const float sy = picture.h / float(kScreenHeight);
        const auto rect = [&](const PadCell& c) {
            return std::pair(ImVec2(picture.x + float(c.x) * sx, picture.y + float(c.y) * sy),
                             ImVec2(picture.x + float(c.x + c.w) * sx, picture.y + float(c.y + c.h) * sy));
        };
        const auto colour = [](std::uint32_t argb) {
            return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255);
        };
        const auto [p0, p1] = rect(kPadPlate);
        dl->AddRectFilled(p0, p1, IM_COL32(0, 0, 0, 128));
        for (int i = 0; i < 8; ++i) {
            const auto [c0, c1] = rect(kPadCells[i]);
            dl->AddRectFilled(c0, c1, colour((inputs_ >> i) & 1u ? kPadLit : kPadUnlit));
        }
    }
    ImGui::Render();
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
    ImGui::SetCurrentContext(previous);
}

// Reached from init, the presenter's shutdown and the destructor, so it must bear being repeated.
// Text, mark and statistics are kept, and a later init shows them again if they still apply.
void MessageOverlay::shutdown() {
    destroy_renderer_gui(gui_);
    gui_ = nullptr;
    font_ = nullptr;
    renderer_ = nullptr;
    last_frame_ns_ = 0;
}

// ---------------------------------------------------------------- presenter

SdlPresent::SdlPresent(Options* live_options, std::unique_ptr<IPlayMenu> play_menu,
                       std::unique_ptr<IDebugWindow> debug_window)
    : options(live_options), menu(std::move(play_menu)), debug(std::move(debug_window)) {}

// The window, renderer and textures are released by shutdown, not here, so the owner has to call
// it first.
SdlPresent::~SdlPresent() = default;

// menu_ready is set in init for a menu that exists, so testing it first also guards the pointer.
bool SdlPresent::play_menu_available() const { return menu_ready && menu->is_available(); }

bool SdlPresent::init(const char* title, int scale) {
    window_scale = scale > 0 ? scale : 3;
    // Sound is the audio output's to start: a machine without a sound
    // device still gets its window (and "--no-sound" plays in it).
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        return false;
    }
    window = SDL_CreateWindow(title, kFrameWidth * window_scale, kFrameHeight * window_scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        return false;
    }
    set_window_icon(window);
    renderer = SDL_CreateRenderer(window, nullptr);
    if (renderer == nullptr) {
        return false;
    }
    SDL_SetRenderVSync(renderer, 1);

    if (debug) {
        debug_ready = debug->init(window, renderer);
    }
    timer_period_raised = raise_timer_period();

    game_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
    if (game_texture != nullptr) {
        SDL_SetTextureScaleMode(game_texture, SDL_SCALEMODE_NEAREST);
    }

    // The aperture mask: red, green, blue stripes; multiplied onto what is
    // drawn, destination alpha kept. In ABGR8888 0xFF6060FF is (255, 96, 96).
    mask_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 3, 1);
    if (mask_texture != nullptr) {
        const std::uint32_t stripes[3] = {0xFF6060FFu, 0xFF60FF60u, 0xFFFF6060u};
        SDL_UpdateTexture(mask_texture, nullptr, stripes, 12);
        const SDL_BlendMode multiply =
            SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ZERO, SDL_BLENDOPERATION_ADD,
                                       SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        if (!SDL_SetTextureBlendMode(mask_texture, multiply)) {
            // Renderers without custom blending (the software one) have the
            // fixed multiply mode, which is the same for an opaque mask.
            SDL_SetTextureBlendMode(mask_texture, SDL_BLENDMODE_MUL);
        }
        SDL_SetTextureScaleMode(mask_texture, SDL_SCALEMODE_NEAREST);
    }
    if (game_texture == nullptr) {
        return false;
    }

    overlay_ready = overlay.init(renderer);

    if (menu) {
        menu_ready = menu->init(window, renderer);
        if (!menu_ready) {
            std::fputs("Play menu unavailable. Escape closes the window.\n", stderr);
        }
    }
    return true;
}

// Compares the options with what was last applied, so SDL is called on a change and not per frame.
// It also means that a window resized by hand keeps its size until the scale option changes. The
// caller must have checked options and window for null.
void SdlPresent::apply_window_state() {
    if (options->fullscreen != applied_fullscreen) {
        applied_fullscreen = options->fullscreen;
        SDL_SetWindowFullscreen(window, applied_fullscreen);
    }
    if (options->fullscreen) {
        // No clamped scale equals -1, so the first windowed frame afterwards sets the size again.
        applied_scale = -1;  // the size is restored when fullscreen ends
        return;
    }
    // Keeps the scale within 1 to 6: 0 gives 1 and 9 gives 6.
    const int s = options->scale < 1 ? 1 : (options->scale > 6 ? 6 : options->scale);
    if (s != applied_scale) {
        SDL_SetWindowSize(window, kFrameWidth * s, kFrameHeight * s);
        applied_scale = s;
    }
}

void SdlPresent::present(std::span<const std::uint32_t> pixels, int width, int height) {
    // A frame larger than the game texture is not uploaded (nor drawn).
    if (game_texture == nullptr || renderer == nullptr || width <= 0 || height <= 0 || width > kFrameWidth ||
        height > kFrameHeight) {
        return;
    }
    // Counted after the size check, so a refused frame does not use up an owed redraw.
    if (redraws_owed > 0) {
        --redraws_owed;
    }
    int index = 0;
    // A preview of zero or more overrides the saved filter, so a choice can be seen in the menu
    // before it is stored; a negative value means no preview.
    const int preview = menu_ready ? menu->filter_preview() : -1;
    if (preview >= 0) {
        index = preview;
    } else if (options != nullptr) {
        index = options->image_filter;
    }
    index = clamp_filter_index(index);
    last_filter = index;

    // The stage returns the texture to draw and whether to smooth it. That texture depends on the
    // stage, so scale, blend and alpha are set on whatever came back.
    const FilterStage::Source src = filters.source(renderer, game_texture, pixels, width, height, index);
    SDL_SetTextureScaleMode(src.texture, src.linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    SDL_SetTextureBlendMode(src.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(src.texture, 255);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Clearing to black also paints the bars around a picture that does not fill the output.
    SDL_RenderClear(renderer);

    // Done before the output size is read, so a change already in effect is fitted in this same
    // frame.
    if (options != nullptr && window != nullptr) {
        apply_window_state();
    }
    int out_w = 0, out_h = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h);
    last_destination = fit_picture(out_w, out_h, options != nullptr && options->stretch);

    filters.draw(renderer, src, mask_texture, index, last_destination);
    // Kept with last_filter so that read_window_picture can redraw this frame without the caller's
    // pixels.
    last_source = src;

    // Later layers cover earlier ones: menu, then messages, then the debug window.
    if (menu_ready && menu->is_open()) {
        menu->render_menu();
    }
    if (overlay_ready) {
        overlay.draw(last_destination, SDL_GetTicksNS());
    }
    if (debug_open && debug_ready) {
        debug->draw(options);
        // Asked after drawing, so the debug window closes from the next frame on.
        if (debug->take_close_request()) {
            debug_open = false;
        }
    }
    SDL_RenderPresent(renderer);
}

void SdlPresent::handle_event(const SDL_Event& event, bool& quit) {
    const bool menu_is_open = menu_ready && menu->is_open();
    auto capturing = [&] { return menu_ready && menu->is_capturing(); };
    // Player keys count only while no menu is open and no binding waits for
    // a key; decided before the event can open or close anything.
    if (!menu_open() && !capturing()) {
        player_key(event);
    }

    if (menu_is_open && !capturing()) {
        menu->handle_event(event);
    } else if (!menu_is_open && debug_ready) {
        debug->process_event(event);
    }
    if (event.type == SDL_EVENT_QUIT) {
        quit = true;
    }
    if (event.type != SDL_EVENT_KEY_DOWN) {
        return;
    }
    const SDL_Keycode key = event.key.key;
    const bool repeat = event.key.repeat;

    if (key == kKeyEscape && !repeat) {
        if (debug_open) {
            debug_open = false;
        } else if (capturing()) {
            menu->cancel_capture();
        } else if (menu_ready && menu->is_open()) {
            close_play_menu();
        } else if (play_menu_available() && options != nullptr) {
            open_play_menu();
        } else {
            quit = true;
        }
    }

    // Whether this key belongs to a capture is decided once: a key that
    // completes the capture (Tab, say) must not also do its usual job.
    const bool captured = capturing();
    if (captured) {
        // Keys go to the binding being captured; F1, F12 and the menu keys
        // keep quiet meanwhile. Escape was handled above.
        if (!repeat && key != kKeyEscape) {
            menu->capture_key(int(event.key.scancode), key == kKeyBackspace || key == kKeyDelete);
        }
    } else if (key == kKeyF1 && !repeat) {
        if (debug_open) {
            debug_open = false;
        } else if (options != nullptr && options->debug_menu && debug_ready) {
            debug_open = true;
        }
    }

    if (key == kKeyF12 && !repeat && play_menu_available() && options != nullptr && !captured) {
        if (menu->is_open()) {
            close_play_menu();
        } else {
            open_play_menu();
        }
    }

    if (menu_ready && menu->is_open() && !captured) {
        const bool shift = (event.key.mod & (SDL_KMOD_LSHIFT | SDL_KMOD_RSHIFT)) != 0;
        if (key == kKeyUp) {
            menu->move_focus(-1);
        } else if (key == kKeyDown) {
            menu->move_focus(+1);
        } else if (key == kKeyLeft) {
            menu->adjust(-1);
        } else if (key == kKeyRight) {
            menu->adjust(+1);
        } else if (!repeat) {
            if (key == kKeyTab || key == kKeyE) {
                menu->switch_tab(shift ? -1 : +1);
            } else if (key == kKeyQ) {
                menu->switch_tab(-1);
            } else if (key == kKeyReturn || key == kKeyKeypadEnter || key == kKeySpace) {
                menu->activate();
            }
        }
    }

    // Fullscreen toggles on every key-down, auto-repeats included; the next
    // present applies it.
    if (key == kKeyF11 && options != nullptr) {
        options->fullscreen = !options->fullscreen;
        options->dirty = true;
    }
}

// The menu covers the game: a message about the game ("Resumed") is done
// with once it opens.
void SdlPresent::open_play_menu() {
    overlay.hide_message();
    menu->open_menu(*options);
}

void SdlPresent::close_play_menu() {
    menu->close_menu();
    tell_dropped_changes();
}

void SdlPresent::tell_dropped_changes() {
    if (menu_ready && menu->take_dropped()) {
        show_message(ui_text(options != nullptr ? options->language : 0).msg_not_applied);
    }
}

void SdlPresent::player_key(const SDL_Event& event) {
    if (event.type != SDL_EVENT_KEY_DOWN) {
        return;
    }
    const int code = int(event.key.scancode);
    const bool repeat = event.key.repeat;
    const bool shift = (event.key.mod & (SDL_KMOD_LSHIFT | SDL_KMOD_RSHIFT)) != 0;
    PlayerRequests& r = player_requests;
    switch (code) {
    case kScanF5:
        r.save_state = r.save_state || !repeat;
        break;
    case kScanF7:
        r.load_state = r.load_state || !repeat;
        break;
    case kScanF6:  // held, it keeps stepping like the menu's arrows
        r.slot_step += shift ? -1 : +1;
        break;
    case kScanF9:
        // Presses toggle; two within one frame cancel out.
        if (!repeat) {
            r.toggle_pause = !r.toggle_pause;
        }
        break;
    case kScanF10:  // held, it steps frame after frame
        r.advance_frame = true;
        break;
    case kScanHome:
        if (!repeat) {
            r.toggle_stats = !r.toggle_stats;
        }
        break;
    case kScanEnd:
        if (!repeat) {
            r.toggle_inputs = !r.toggle_inputs;
        }
        break;
    case kScanF8:
        if (!repeat) {
            (shift ? r.screenshot_window : r.screenshot_game) = true;
        }
        break;
    case kScanInsert:
        if (!repeat) {
            if (shift) {
                choose_movie();
            } else {
                r.movie_record = true;
            }
        }
        break;
    case kScanF4:
        r.save_clip = r.save_clip || !repeat;
        break;
    case kScanF3:
        r.video_record = r.video_record || !repeat;
        break;
    default:
        break;
    }
}

// The stored requests are reset even when the result is dropped, so presses from before a menu
// opened do not fire after it closes.
PlayerRequests SdlPresent::take_player_requests() {
    PlayerRequests r = player_requests;
    player_requests = PlayerRequests{};
    const bool free = !menu_open() && !(menu_ready && menu->is_capturing());
    int count = 0;
    // Rewind and fast-forward follow the live key state instead of events, so they end as soon as
    // a release has been pumped.
    const bool* keys = SDL_GetKeyboardState(&count);
    auto held = [&](int code) { return free && keys != nullptr && code < count && keys[code]; };
    r.rewind_held = held(kScanBackspace);
    r.fast_forward_held = held(kScanGrave);
    if (!free) {
        r = PlayerRequests{};  // a menu opened after the presses: they are dropped
    }
    return r;
}

void SdlPresent::show_message(const std::string& text) {
    // Asks for at least one redraw, so the message also appears over a paused picture; a larger
    // number already owed is kept.
    redraws_owed = std::max(redraws_owed, 1);
    if (overlay_ready) {
        overlay.show(text, SDL_GetTicksNS());
    }
}

void SdlPresent::show_mark(const std::string& text) {
    // Setting the same mark again, even once a frame, causes no redraw.
    if (text != overlay.mark()) {
        redraws_owed = std::max(redraws_owed, 1);
    }
    overlay.set_mark(text);
}

// Gives the age of the oldest press since the last call, or -1 without one. A press stamped
// 5,000,000 ns and read at 9,000,000 returns 4,000,000. Zero marks the field as empty.
std::int64_t SdlPresent::take_press_age_ns() {
    if (pending_press_ns == 0) {
        return -1;
    }
    const std::uint64_t now = SDL_GetTicksNS();
    // A timestamp not before now gives age 0, where the unsigned subtraction could wrap.
    const std::int64_t age = now > pending_press_ns ? std::int64_t(now - pending_press_ns) : 0;
    pending_press_ns = 0;
    return age;
}

void SdlPresent::show_shapes(const std::vector<OverlayShape>& shapes) {
    if (!shapes.empty() || overlay.has_shapes()) {
        redraws_owed = std::max(redraws_owed, 1);
    }
    overlay.set_shapes(shapes);
}

void SdlPresent::show_stats(const FrameStats* stats) {
    // Without options the statistics use language 0, English.
    overlay.set_stats(stats, options != nullptr ? options->language : 0);
}

void SdlPresent::show_inputs(const std::uint8_t* held) { overlay.set_inputs(held); }

bool SdlPresent::wants_redraw() {
    // A message fades out: drawn until it is gone, then once without it.
    if (overlay_ready && overlay.active(SDL_GetTicksNS())) {
        // Keeping one redraw owed while the message is visible makes the final present, the one
        // that erases it, happen after it expires.
        redraws_owed = std::max(redraws_owed, 1);
        return true;
    }
    // Keys typed into the debug window reach it over several frames.
    if (debug_open && debug_ready && debug->queued_events() > 0) {
        redraws_owed = std::max(redraws_owed, 1);
        return true;
    }
    // The pump sets this to 3 after an event and each accepted present takes one off.
    return redraws_owed > 0;
}

// Draws the last frame again with its filter but without menu, messages or debug window, and reads
// it back. Nothing is presented, so this picture is not put on screen by the call.
bool SdlPresent::read_window_picture(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    // No source texture means that nothing has been presented yet, or that shutdown has run.
    if (renderer == nullptr || last_source.texture == nullptr) {
        return false;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int out_w = 0, out_h = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h);
    // Worked out afresh because the output may have changed size since the last present.
    const RectF destination = fit_picture(out_w, out_h, options != nullptr && options->stretch);
    SDL_SetTextureScaleMode(last_source.texture, last_source.linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    SDL_SetTextureBlendMode(last_source.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(last_source.texture, 255);
    filters.draw(renderer, last_source, mask_texture, last_filter, destination);
    return read_output(pixels, width, height);
}

bool SdlPresent::save_window_picture(const std::filesystem::path& path, std::string& error) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!read_window_picture(pixels, width, height)) {
        // Without a renderer SDL was not asked, so its error text would say nothing about this
        // failure.
        error = renderer == nullptr ? "no window" : std::string("cannot read the window: ") + SDL_GetError();
        return false;
    }
    for (std::uint32_t& p : pixels) {
        p |= 0xFF000000u;  // the window is opaque whatever its buffer keeps in alpha
    }
    return write_png(path, pixels, width, height, error);
}

namespace {

// The file dialog answers on another thread or while events are pumped: it
// only hands the chosen path to the event queue, which is safe from any
// thread; the pump takes it from there.
// A dialog that could not be shown comes back with its reason in data2.
void SDLCALL movie_chosen(void* userdata, const char* const* files, int /*filter*/) {
    if (files != nullptr && files[0] == nullptr) {
        return; // cancelled
    }
    SDL_Event event{};
    event.type = Uint32(reinterpret_cast<std::uintptr_t>(userdata));
    if (files != nullptr) {
        event.user.data1 = SDL_strdup(files[0]);
    } else {
        event.user.data2 = SDL_strdup(SDL_GetError());
    }
    if (!SDL_PushEvent(&event)) {
        SDL_free(event.user.data1);
        SDL_free(event.user.data2);
    }
}

} // namespace

void SdlPresent::choose_movie() {
    if (movie_event == 0) {
        movie_event = SDL_RegisterEvents(1);
        if (movie_event == 0) {
            return;
        }
    }
    // The filters are read until the dialog answers: they stay for good.
    static const SDL_DialogFileFilter kFilters[] = {{"Mirewick movies", "mwmovie"}};
    // The dialog starts in the folder Insert records into; SDL copies the text.
    std::string start;
    if (!movie_folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(movie_folder, ec);
        const std::u8string text = (movie_folder / "").u8string();
        start.assign(text.begin(), text.end());
    }
    SDL_ShowOpenFileDialog(movie_chosen, reinterpret_cast<void*>(std::uintptr_t(movie_event)), window, kFilters,
                           1, start.empty() ? nullptr : start.c_str(), false);
}

void SdlPresent::movie_dialog_failed(const char* reason) {
    std::fprintf(stderr,
                 "Cannot show the file dialog: %s. Install zenity or a desktop portal, or start with "
                 "--play-movie PATH\n",
                 reason != nullptr ? reason : "no reason given");
    std::fflush(stderr);
    show_message(ui_text(options != nullptr ? options->language : 0).msg_no_file_dialog);
}

bool SdlPresent::pump_events(bool& quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        redraws_owed = 3;
        const bool press = (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat) ||
                           event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        if (press && pending_press_ns == 0) {
            pending_press_ns = event.common.timestamp;
        }
        if (movie_event != 0 && event.type == movie_event) {
            if (event.user.data1 != nullptr) {
                player_requests.movie_to_play = static_cast<const char*>(event.user.data1);
                SDL_free(event.user.data1);
            } else {
                movie_dialog_failed(static_cast<const char*>(event.user.data2));
                SDL_free(event.user.data2);
            }
            continue;
        }
        handle_event(event, quit);
    }
    for (const MenuCommand c : menu_ready ? menu->take_commands() : std::vector<MenuCommand>{}) {
        switch (c) {
        case MenuCommand::Restart: restart_requested = true; break;
        case MenuCommand::Quit: quit = true; break;
        case MenuCommand::RecordMovie: player_requests.movie_record = true; break;
        case MenuCommand::PlayMovie: choose_movie(); break;
        }
    }
    tell_dropped_changes(); // the menu's own buttons close it too
    gamepad_navigation();
    return !quit;
}

void SdlPresent::gamepad_navigation() {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    int wanted = 0;
    const int preview = menu_ready ? menu->gamepad_preview() : -1;
    if (preview >= 0) {
        wanted = preview;
    } else if (options != nullptr && options->gamepad > 0) {
        wanted = options->gamepad;
    }
    if (wanted >= count) {
        wanted = 0;
    }
    if (ids != nullptr && count > 0) {
        const SDL_JoystickID id = ids[wanted];
        if (id != nav_pad_id) {
            prev_buttons.fill(false);
            prev_triggers.fill(false);
            prev_right_stick = false;
            prev_left_stick = false;
            prev_nav.fill(false);
        }
        SDL_Gamepad* known = SDL_GetGamepadFromID(id);
        if (!(known != nullptr && id == nav_pad_id)) {
            if (nav_pad_owned && nav_pad != nullptr) {
                SDL_CloseGamepad(nav_pad);
            }
            nav_pad = SDL_OpenGamepad(id);
            nav_pad_owned = nav_pad != nullptr;
            nav_pad_id = nav_pad != nullptr ? id : 0;
            if (nav_pad == nullptr) {
                nav_pad = SDL_GetGamepadFromID(id);
            }
        }
    }
    SDL_free(ids);
    if (count <= 0 || nav_pad == nullptr) {
        prev_right_stick = false;
        return;
    }
    auto pressed = [&](int b) { return SDL_GetGamepadButton(nav_pad, SDL_GamepadButton(b)); };

    const bool right_stick = pressed(kButtonRightStick);
    if (right_stick && !prev_right_stick) {
        if (debug_open) {
            debug_open = false;
        } else if (options != nullptr && options->debug_menu && debug_ready) {
            debug_open = true;
        }
    }
    prev_right_stick = right_stick;

    const bool left_stick = pressed(kButtonLeftStick);
    if (left_stick && !prev_left_stick && play_menu_available() && options != nullptr) {
        if (menu->is_capturing()) {
            menu->cancel_capture();
        } else if (menu->is_open()) {
            close_play_menu();
        } else {
            open_play_menu();
        }
    }
    prev_left_stick = left_stick;

    // Binding capture of a pad control: any button's press edge, or a trigger
    // pushed past the capture threshold.
    const bool capturing_pad = menu_ready && menu->is_open() && menu->is_capturing() && menu->capturing_pad();
    for (int b = 0; b < int(prev_buttons.size()); ++b) {
        const bool now = pressed(b);
        if (capturing_pad && now && !prev_buttons[std::size_t(b)] && menu->is_capturing()) {
            menu->capture_pad_button(b);
        }
        prev_buttons[std::size_t(b)] = now;
    }
    const std::array<bool, 2> triggers = {
        SDL_GetGamepadAxis(nav_pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > kCaptureTriggerThreshold,
        SDL_GetGamepadAxis(nav_pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > kCaptureTriggerThreshold};
    if (capturing_pad) {
        if (triggers[0] && !prev_triggers[0] && menu->is_capturing()) {
            menu->capture_pad_button(100);
        }
        if (triggers[1] && !prev_triggers[1] && menu->is_capturing()) {
            menu->capture_pad_button(101);
        }
    }
    prev_triggers = triggers;

    std::array<bool, 8> nav{};
    for (std::size_t i = 0; i < nav.size(); ++i) {
        nav[i] = pressed(kNavButtons[i]);
    }
    if (capturing_pad && !menu->is_capturing()) {
        // The button that completed the capture must not also navigate.
        prev_nav = nav;
        return;
    }

    const bool open = menu_ready && menu->is_open();
    const bool capturing = menu_ready && menu->is_capturing();
    if (!open || capturing) {
        const bool east_edge = nav[kNavEast] && !prev_nav[kNavEast];
        if (capturing && !menu->capturing_pad()) {
            if (east_edge) {
                menu->cancel_capture();
            }
            // Remembered, so the press that cancelled does not also close the menu.
            prev_nav[kNavEast] = nav[kNavEast];
        } else if (!capturing) {
            prev_nav[kNavEast] = false;
        }
        for (NavSlot s : {kNavUp, kNavDown, kNavLeft, kNavRight, kNavSouth, kNavLeftShoulder, kNavRightShoulder}) {
            prev_nav[s] = false;
        }
        return;
    }

    auto edge = [&](NavSlot s) { return nav[s] && !prev_nav[s]; };
    if (edge(kNavUp)) menu->move_focus(-1);
    if (edge(kNavDown)) menu->move_focus(+1);
    if (edge(kNavLeft)) menu->adjust(-1);
    if (edge(kNavRight)) menu->adjust(+1);
    if (edge(kNavSouth)) menu->activate();
    if (edge(kNavEast)) close_play_menu();
    if (edge(kNavLeftShoulder)) menu->switch_tab(-1);
    if (edge(kNavRightShoulder)) menu->switch_tab(+1);
    prev_nav = nav;
}

void SdlPresent::set_debug_panels(IDebugPanels* panels) {
    if (debug) {
        debug->set_panels(panels);
    }
}

// The debug window counts as a menu, so it blocks the player keys as well.
bool SdlPresent::menu_open() { return debug_open || (menu_ready && menu->is_open()); }

// Reading clears the request, so one menu choice causes one restart.
bool SdlPresent::take_restart_request() {
    const bool r = restart_requested;
    restart_requested = false;
    return r;
}

void SdlPresent::set_vsync(bool on) {
    if (renderer != nullptr) {
        SDL_SetRenderVSync(renderer, on ? 1 : 0);
    }
}

void SdlPresent::set_fullscreen(bool on) {
    // Recorded as applied, so the next present compares the option with it: if the option
    // disagrees, the option wins.
    applied_fullscreen = on;
    if (window != nullptr) {
        SDL_SetWindowFullscreen(window, on);
    }
}

// Reads the renderer's current contents, so it has to be called after drawing and before
// SDL_RenderPresent, which invalidates them. The outputs are untouched on failure.
bool SdlPresent::read_output(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (renderer == nullptr) {
        return false;
    }
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    if (shot == nullptr) {
        return false;
    }
    // The format read back depends on the renderer; converting gives callers one fixed layout.
    SDL_Surface* argb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(shot);
    if (argb == nullptr) {
        return false;
    }
    width = argb->w;
    height = argb->h;
    pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Copies row by row because a surface's pitch may exceed width * 4, while the result is
        // packed without gaps.
        std::memcpy(pixels.data() + std::size_t(y) * std::size_t(width),
                    static_cast<const std::uint8_t*>(argb->pixels) + std::size_t(y) * std::size_t(argb->pitch),
                    std::size_t(width) * 4);
    }
    SDL_DestroySurface(argb);
    return true;
}

// The order follows the dependencies: users of the renderer go first, then the textures, the
// renderer and the window. Pointers and flags are reset, so it also copes with an init that
// stopped halfway.
void SdlPresent::shutdown() {
    if (menu) {
        menu->shutdown_menu();
    }
    menu_ready = false;
    if (debug_ready) {
        debug->shutdown();
        debug_ready = false;
    }
    debug_open = false;
    overlay.shutdown();
    overlay_ready = false;
    // Drops the borrowed texture before its owner frees it, so read_window_picture refuses instead
    // of drawing a dead texture.
    last_source = FilterStage::Source{};
    if (nav_pad_owned && nav_pad != nullptr) {
        SDL_CloseGamepad(nav_pad);
    }
    nav_pad = nullptr;
    nav_pad_owned = false;
    nav_pad_id = 0;
    if (mask_texture != nullptr) {
        SDL_DestroyTexture(mask_texture);
        mask_texture = nullptr;
    }
    filters.release();
    if (game_texture != nullptr) {
        SDL_DestroyTexture(game_texture);
        game_texture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (timer_period_raised) {
        lower_timer_period();
        timer_period_raised = false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<IPresentBackend> make_sdl_present(Options* options, const std::filesystem::path& movie_folder) {
    auto presenter = std::make_unique<SdlPresent>(options, make_play_menu(), make_debug_window());
    presenter->movie_folder = movie_folder;
    return presenter;
}

} // namespace mw
