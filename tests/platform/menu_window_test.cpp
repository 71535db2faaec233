// The play menu and the debug window in a real window on a private Xvfb
// server, driven by real X key and mouse events (xdotool): Escape opens the
// menu, the filter row previews its value, Escape closes without applying,
// Apply reaches "options.cfg" on the next pass, "Quit" ends the run, F1
// opens the debug window only when allowed, and ticking "Invincible"
// rewrites the file. The player keys (F5 to F10, Backspace and ` held)
// become requests only while no menu is open; a message shows over the
// picture; the window picture holds the picture as shown. A pass here is what the run loop does each frame:
// pump the events, save the options when dirty, present a frame.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/debug_window.h"
#include "platform/menu_view.h"
#include "../menu_names.h"
#include "platform/sdl_present.h"
#include "png_read.h"
#include "shared/types.h"
#include "ui/options.h"
#include "xvfb.h"

namespace fs = std::filesystem;

namespace mw {
namespace {

using Pixels = std::vector<std::uint32_t>;

// A plain mid-grey picture, so the panel's tint over it can be measured.
Pixels grey_frame() { return Pixels(kFramePixels, 0xFF808080u); }

class MenuWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::Xvfb();
        start_error = server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(start_error.empty()) << start_error;
        folder = fs::temp_directory_path() /
                 ("mw_menu_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        cfg = folder / "options.cfg";
        options = load_options(cfg);  // creates the file with the defaults
        presenter = std::make_unique<SdlPresent>(&options, make_play_menu(), make_debug_window());
        ASSERT_TRUE(presenter->init("Mirewick", 3)) << SDL_GetError();
        ASSERT_TRUE(presenter->menu_ready);
        ASSERT_TRUE(presenter->debug_ready);
        menu = dynamic_cast<SdlPlayMenu*>(presenter->menu.get());
        ASSERT_NE(menu, nullptr);
        SDL_AddEventWatch(count_releases, this);
        pass();
        settle(150);
    }
    void TearDown() override {
        SDL_RemoveEventWatch(count_releases, this);
        if (presenter) {
            presenter->shutdown();
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // One pass of the run loop; false once the run should end.
    bool pass() {
        bool quit = false;
        const bool keep = presenter->pump_events(quit);
        if (options.dirty && save_options(cfg, options)) {
            options.dirty = false;
        }
        presenter->present(frame, kScreenWidth, kScreenHeight);
        return keep && !quit;
    }
    void settle(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            running = pass() && running;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Passes until `done` holds or three seconds have gone by.
    template <class Done>
    bool until(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            running = pass() && running;
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    long long window_id() const {
        return SDL_GetNumberProperty(SDL_GetWindowProperties(presenter->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    }
    // Real key presses through the X server, one key at a time: each is sent,
    // then passes run until SDL has queued its release, and a few more so
    // the menu draws between keys.
    void keys(const std::string& names) {
        std::istringstream in(names);
        std::string key;
        while (in >> key) {
            const int before = releases;
            const std::string cmd =
                "xdotool windowfocus --sync " + std::to_string(window_id()) + " key " + key + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            ASSERT_TRUE(until([&] { return releases > before; })) << key;
            settle(20);
        }
    }
    void click(int x, int y) {
        const int before = releases;
        const std::string cmd = "xdotool windowfocus --sync " + std::to_string(window_id()) + " mousemove --window " +
                                std::to_string(window_id()) + " " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1 >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(until([&] { return releases > before; }));
        settle(60);  // Dear ImGui spreads a press and its release over two frames
    }
    // Counts key and mouse-button releases as SDL queues them.
    static bool count_releases(void* self, SDL_Event* event) {
        if (event->type == SDL_EVENT_KEY_UP || event->type == SDL_EVENT_MOUSE_BUTTON_UP) {
            ++static_cast<MenuWindowTest*>(self)->releases;
        }
        return true;
    }
    std::string file_text() const {
        std::ifstream in(cfg);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string focused_id() {
        return test::item_name(menu->controller().focused());
    }

    static test::Xvfb* server;
    static std::string start_error;
    fs::path folder;
    fs::path cfg;
    Options options;
    std::unique_ptr<SdlPresent> presenter;
    SdlPlayMenu* menu = nullptr;
    Pixels frame = grey_frame();
    bool running = true;
    int releases = 0;
};

test::Xvfb* MenuWindowTest::server = nullptr;
std::string MenuWindowTest::start_error;

TEST_F(MenuWindowTest, TheMenuFindsASystemFace) {
    EXPECT_FALSE(menu->font_path().empty());  // fonts-dejavu-core is part of the set-up
}

TEST_F(MenuWindowTest, FilterRowPreviewsAndEscapeClosesWithoutApplying) {
    keys("Escape");
    ASSERT_TRUE(until([&] { return presenter->menu_open(); }));
    EXPECT_EQ(focused_id(), "fullscreen");
    keys("Down Down Down");
    ASSERT_EQ(focused_id(), "image_filter");
    keys("Right");
    // The new filter shows at once; the live record keeps the old one.
    EXPECT_EQ(menu->filter_preview(), 1);
    EXPECT_EQ(presenter->last_filter, 1);
    EXPECT_EQ(options.image_filter, 0);

    // The panel is drawn over the picture: its colour, 0xEE opaque, over grey.
    std::vector<std::uint32_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(presenter->read_output(out, w, h));
    ASSERT_EQ(w, 864);
    ASSERT_EQ(h, 672);
    const std::uint32_t panel = out[std::size_t(660) * std::size_t(w) + 700];  // below the rows
    const auto near = [](int v, int want) { return v >= want - 3 && v <= want + 3; };
    // 0x14 x 0xEE/0xFF + 0x80 x 0x11/0xFF = 27, and so on.
    EXPECT_TRUE(near(int((panel >> 16) & 0xFF), 27)) << std::hex << panel;
    EXPECT_TRUE(near(int((panel >> 8) & 0xFF), 20)) << std::hex << panel;
    EXPECT_TRUE(near(int(panel & 0xFF), 23)) << std::hex << panel;
    const std::uint32_t picture = out[std::size_t(300) * std::size_t(w) + 200];  // left of the panel
    EXPECT_EQ(picture & 0xFFFFFF, 0x808080u);

    keys("Escape");
    ASSERT_TRUE(until([&] { return !presenter->menu_open(); }));
    EXPECT_EQ(presenter->last_filter, 0);
    EXPECT_EQ(options.image_filter, 0);
    EXPECT_FALSE(options.dirty);
    EXPECT_NE(file_text().find("image_filter=0\n"), std::string::npos);
}

TEST_F(MenuWindowTest, ApplyRewritesTheFileOnTheNextPass) {
    keys("Escape Tab");
    ASSERT_EQ(menu->controller().tab(), 1);
    ASSERT_EQ(focused_id(), "volume");
    keys("Left Left");
    EXPECT_EQ(menu->controller().edited().volume, 90);
    EXPECT_EQ(options.volume, 100);
    EXPECT_NE(file_text().find("volume=100\n"), std::string::npos);
    keys("Down Down Down Down");
    ASSERT_EQ(focused_id(), "apply");
    keys("Return");
    EXPECT_EQ(options.volume, 90);
    EXPECT_FALSE(options.dirty);  // saved by the pass
    EXPECT_NE(file_text().find("volume=90\n"), std::string::npos);
    EXPECT_TRUE(presenter->menu_open());
}

TEST_F(MenuWindowTest, QuitRowEndsTheRun) {
    keys("Escape q");
    ASSERT_EQ(menu->controller().tab(), 3);
    keys("Down Down Down");
    ASSERT_EQ(focused_id(), "quit");
    EXPECT_TRUE(running);
    keys("Return");
    EXPECT_FALSE(running);
}

TEST_F(MenuWindowTest, F1DoesNothingWithoutTheDebugSwitch) {
    keys("F1");
    EXPECT_FALSE(presenter->debug_open);
    EXPECT_FALSE(presenter->menu_open());
}

TEST_F(MenuWindowTest, DebugWindowTickWritesTheFile) {
    options.debug_menu = true;
    keys("F1");
    ASSERT_TRUE(until([&] { return presenter->debug_open; }));
    EXPECT_TRUE(presenter->menu_open());  // the run loop pauses for it too
    settle(100);

    // Where Dear ImGui put the window, and the third check box inside it.
    auto* debug = dynamic_cast<DebugWindow*>(presenter->debug.get());
    ASSERT_NE(debug, nullptr);
    EXPECT_NEAR(debug->window_rect.x + debug->window_rect.w * 0.5f, 432.0f, 1.0f);  // centred in 864 x 672
    EXPECT_NEAR(debug->window_rect.y + debug->window_rect.h * 0.5f, 336.0f, 1.0f);
    EXPECT_EQ(debug->window_rect.w, 440.0f);
    const RectF box = debug->switch_rects[2];
    ASSERT_GT(box.w, 0.0f);
    const float x = box.x + box.h * 0.5f;  // the square at the left of the label
    const float y = box.y + box.h * 0.5f;

    EXPECT_FALSE(options.invincible);
    click(int(x), int(y));
    // On a loaded machine the click's frames can come a few passes late.
    EXPECT_TRUE(until([&] { return options.invincible; }));
    EXPECT_FALSE(options.stage_select);
    EXPECT_FALSE(options.untouchable);
    EXPECT_TRUE(until([&] { return file_text().find("invincible=1\n") != std::string::npos; })) << file_text();

    keys("Escape");  // closes the debug window before anything else
    EXPECT_FALSE(presenter->debug_open);
    EXPECT_FALSE(presenter->menu_open());
}

TEST_F(MenuWindowTest, AClosedDebugWindowDoesNotHoardEvents) {
    auto* debug = dynamic_cast<DebugWindow*>(presenter->debug.get());
    ASSERT_NE(debug, nullptr);
    bool quit = false;
    for (int i = 0; i < 3000; ++i) {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = SDL_GetWindowID(presenter->window);
        e.motion.x = float(i % 800);
        e.motion.y = float(i % 600);
        presenter->handle_event(e, quit);
    }
    EXPECT_GT(debug->queued_events(), 0);
    EXPECT_LE(debug->queued_events(), 513);
    EXPECT_FALSE(quit);
}

TEST_F(MenuWindowTest, AMouseClickOnARowFiresIt) {
    keys("Escape");
    ASSERT_TRUE(presenter->menu_open());
    // The "fit" row sits at canvas (791..1231, 230..274); the canvas of
    // 1280 x 720 is stretched over 864 x 672.
    click(int(1000 * 864.0 / 1280), int(250 * 672.0 / 720));
    EXPECT_EQ(focused_id(), "stretch");
    EXPECT_TRUE(menu->controller().edited().stretch);
    EXPECT_FALSE(options.stretch);
    // The right arrow of the scale row (canvas 1174..1230, 177..221).
    click(int(1200 * 864.0 / 1280), int(200 * 672.0 / 720));
    EXPECT_EQ(focused_id(), "scale");
    EXPECT_EQ(menu->controller().edited().scale, 4);
}

TEST_F(MenuWindowTest, CapturingAKeyThroughTheWindow) {
    keys("Escape Tab Tab");
    ASSERT_EQ(menu->controller().tab(), 2);
    keys("Down Down Down Down Down");  // map_row, then attack is the fifth binding row
    ASSERT_EQ(focused_id(), "key4");
    keys("Return");
    ASSERT_TRUE(menu->is_capturing());
    keys("F12");  // keeps its own meaning: neither bound nor closing the menu
    EXPECT_TRUE(menu->is_capturing());
    EXPECT_TRUE(presenter->menu_open());
    keys("x");
    EXPECT_FALSE(menu->is_capturing());
    EXPECT_EQ(menu->controller().message(), "X already on Jump.");
    keys("Return BackSpace");
    EXPECT_EQ(menu->controller().edited().keys[4], 0);
    EXPECT_EQ(menu->controller().slot_text(test::item_named("key4")), "None");
    keys("Escape");  // closes the menu, dropping the edits
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_EQ(options.keys[4], 29);
}

// Attack rebound to C and the menu closed with Escape: the change is gone,
// and the window says so over the game.
TEST_F(MenuWindowTest, EscapeWithChangesNotAppliedSaysSo) {
    keys("Escape Tab Tab Down Down Down Down Down");
    ASSERT_EQ(focused_id(), "key4");
    keys("Return c");
    ASSERT_EQ(menu->controller().slot_text(test::item_named("key4")), "C");
    keys("Escape");
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_EQ(options.keys[4], 29);
    EXPECT_EQ(presenter->overlay.text(), "Changes not applied");
    EXPECT_TRUE(presenter->overlay.active(SDL_GetTicksNS()));
    // Opened and closed again with nothing changed: the line goes and nothing replaces it.
    keys("Escape");
    EXPECT_EQ(presenter->overlay.text(), "");
    keys("Escape");
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_EQ(presenter->overlay.text(), "");
}

// ---- the player keys, messages and window pictures ------------------------------

// A picture with a different colour in every 8 x 8 block, so any misplaced
// or misscaled pixel shows.
Pixels block_frame() {
    Pixels f(kFramePixels);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::uint32_t bx = std::uint32_t(x / 8), by = std::uint32_t(y / 8);
            f[std::size_t(y * kScreenWidth + x)] = 0xFF000000u | (bx * 7 % 256) << 16 | (by * 9 % 256) << 8 | 0x40u;
        }
    }
    return f;
}

// Whether the renderer's output has this size (the window system may take
// a few passes to resize the window).
bool output_is(SdlPresent& presenter, int width, int height) {
    int w = 0, h = 0;
    SDL_GetCurrentRenderOutputSize(presenter.renderer, &w, &h);
    return w == width && h == height;
}

bool bright(std::uint32_t p) { return ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) > 0xD0; }

TEST_F(MenuWindowTest, PlayerKeysBecomeRequests) {
    EXPECT_EQ(presenter->take_player_requests().slot_step, 0);
    keys("F5 F7 F6 F6 F6 shift+F6 F9 F10 F8 shift+F8");
    const PlayerRequests r = presenter->take_player_requests();
    EXPECT_TRUE(r.save_state);
    EXPECT_TRUE(r.load_state);
    EXPECT_EQ(r.slot_step, 2);
    EXPECT_TRUE(r.toggle_pause);
    EXPECT_TRUE(r.advance_frame);
    EXPECT_TRUE(r.screenshot_game);
    EXPECT_TRUE(r.screenshot_window);
    EXPECT_FALSE(r.rewind_held);
    EXPECT_FALSE(r.fast_forward_held);
    // Taken once: the next take is empty.
    const PlayerRequests again = presenter->take_player_requests();
    EXPECT_FALSE(again.save_state || again.load_state || again.toggle_pause || again.advance_frame ||
                 again.screenshot_game || again.screenshot_window);
    EXPECT_EQ(again.slot_step, 0);
    // One at a time, each sets only its own request; two F9 cancel out.
    keys("shift+F8");
    const PlayerRequests window_only = presenter->take_player_requests();
    EXPECT_TRUE(window_only.screenshot_window);
    EXPECT_FALSE(window_only.screenshot_game);
    keys("F9 F9");
    EXPECT_FALSE(presenter->take_player_requests().toggle_pause);
    // None of them opens a menu or changes a setting.
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_FALSE(options.fullscreen);
    EXPECT_FALSE(options.dirty);
}

TEST_F(MenuWindowTest, HeldKeysShowWhileDown) {
    struct Case {
        const char* key;
        bool PlayerRequests::*held;
    };
    for (const Case& c : {Case{"BackSpace", &PlayerRequests::rewind_held},
                          Case{"grave", &PlayerRequests::fast_forward_held}}) {
        const std::string focus = "xdotool windowfocus --sync " + std::to_string(window_id());
        ASSERT_EQ(std::system((focus + " keydown " + c.key + " >/dev/null 2>&1").c_str()), 0);
        EXPECT_TRUE(until([&] { return presenter->take_player_requests().*c.held; })) << c.key;
        const PlayerRequests down = presenter->take_player_requests();
        EXPECT_NE(down.rewind_held, down.fast_forward_held) << c.key;  // only its own
        const int before = releases;
        ASSERT_EQ(std::system((focus + " keyup " + c.key + " >/dev/null 2>&1").c_str()), 0);
        ASSERT_TRUE(until([&] { return releases > before; })) << c.key;
        EXPECT_FALSE(presenter->take_player_requests().*c.held) << c.key;
    }
    EXPECT_FALSE(presenter->menu_open());
}

TEST_F(MenuWindowTest, PlayerKeysAreIgnoredWhileAMenuIsOpen) {
    keys("Escape");
    ASSERT_TRUE(presenter->menu_open());
    keys("F5 F7 F6 F9 F10 F8 shift+F8");
    const std::string focus = "xdotool windowfocus --sync " + std::to_string(window_id());
    ASSERT_EQ(std::system((focus + " keydown grave >/dev/null 2>&1").c_str()), 0);
    settle(100);
    PlayerRequests r = presenter->take_player_requests();
    EXPECT_FALSE(r.save_state || r.load_state || r.toggle_pause || r.advance_frame || r.screenshot_game ||
                 r.screenshot_window || r.fast_forward_held || r.rewind_held);
    EXPECT_EQ(r.slot_step, 0);
    ASSERT_EQ(std::system((focus + " keyup grave >/dev/null 2>&1").c_str()), 0);
    settle(50);
    EXPECT_TRUE(presenter->menu_open());

    // While a binding waits for a key, the player keys neither bind nor count.
    keys("Tab Tab Down Down");
    ASSERT_EQ(focused_id(), "key1");
    keys("Return");
    ASSERT_TRUE(menu->is_capturing());
    keys("F5 F9 grave");
    EXPECT_TRUE(menu->is_capturing());
    EXPECT_EQ(menu->controller().edited().keys[1], 81);
    r = presenter->take_player_requests();
    EXPECT_FALSE(r.save_state || r.toggle_pause);
    keys("Escape Escape");
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_FALSE(presenter->take_player_requests().save_state);

    // The debug window counts as a menu too.
    options.debug_menu = true;
    keys("F1");
    ASSERT_TRUE(until([&] { return presenter->debug_open; }));
    keys("F5");
    EXPECT_FALSE(presenter->take_player_requests().save_state);
    keys("F1 F5");
    EXPECT_FALSE(presenter->debug_open);
    EXPECT_TRUE(presenter->take_player_requests().save_state);
}

TEST_F(MenuWindowTest, F11AndF12KeepTheirJobsBesideThePlayerKeys) {
    keys("F5 F11");
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(presenter->take_player_requests().save_state);
    keys("F11 F9 F12");
    EXPECT_FALSE(options.fullscreen);
    EXPECT_TRUE(presenter->menu_open());
    // A request still untaken when a menu opens is dropped with it.
    EXPECT_FALSE(presenter->take_player_requests().toggle_pause);
}

// The message box: its backing darkens the picture at the bottom left and
// its text is bright, at every scale and filter; an expired message draws
// nothing.
TEST_F(MenuWindowTest, AMessageShowsOverThePicture) {
    struct Case {
        int scale;
        int filter;
        bool stretch;
    };
    frame = Pixels(kFramePixels, 0xFF808080u);
    for (const Case& c : {Case{1, 0, false}, Case{3, 0, false}, Case{2, 3, false}, Case{3, 4, false},
                          Case{4, 7, false}, Case{3, 2, true}}) {
        options.scale = c.scale;
        options.image_filter = c.filter;
        options.stretch = c.stretch;
        ASSERT_TRUE(until([&] { return output_is(*presenter, 288 * c.scale, 224 * c.scale); })) << c.scale;
        presenter->show_message("State 3 saved");
        ASSERT_TRUE(presenter->overlay.active(SDL_GetTicksNS()));
        pass();
        std::vector<std::uint32_t> out;
        int w = 0, h = 0;
        ASSERT_TRUE(presenter->read_output(out, w, h));
        const RectF pic = presenter->last_destination;
        // The bottom-left quarter of the picture: where the message goes.
        int text = 0, top = h, bottom = -1;
        int dark = 0;
        for (int y = int(pic.y + pic.h * 0.75f); y < int(pic.y + pic.h) && y < h; ++y) {
            for (int x = std::max(0, int(pic.x)); x < int(pic.x + pic.w * 0.5f) && x < w; ++x) {
                const std::uint32_t p = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                if (bright(p)) {
                    ++text;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else if (((p >> 8) & 0xFF) < 0x30) {
                    ++dark;
                }
            }
        }
        const std::string what = "scale " + std::to_string(c.scale) + " filter " + std::to_string(c.filter);
        EXPECT_GT(text, 20) << what;
        EXPECT_GT(dark, text) << what;
        // The letters grow with the window: at least two thirds of the size asked for.
        EXPECT_GE(bottom - top + 1, int(MessageOverlay::text_size(h) * 2 / 3)) << what;
        // Nowhere else: the top half of the picture is untouched by it.
        int elsewhere = 0;
        for (int y = std::max(0, int(pic.y)); y < int(pic.y + pic.h * 0.5f) && y < h; ++y) {
            for (int x = std::max(0, int(pic.x)); x < int(pic.x + pic.w) && x < w; ++x) {
                elsewhere += bright(out[std::size_t(y) * std::size_t(w) + std::size_t(x)]) ? 1 : 0;
            }
        }
        EXPECT_EQ(elsewhere, 0) << what;

        // The same message shown long enough ago is gone.
        presenter->overlay.show("State 3 saved", SDL_GetTicksNS() - MessageOverlay::kShownNs - 1);
        pass();
        ASSERT_TRUE(presenter->read_output(out, w, h));
        int left = 0;
        for (std::uint32_t p : out) {
            left += bright(p) ? 1 : 0;
        }
        EXPECT_EQ(left, 0) << what;
    }
}

// A long file name at scales 2 and 3: the line is cut to the window, its
// end kept, and the game's bottom line (the last 16 of 224 lines) stays
// clear; in a window taller than the picture the line goes under it.
TEST_F(MenuWindowTest, ALongMessageFitsTheWindowAndLeavesTheBottomLine) {
    const std::string saved = "Movie saved: 375 frames, movies/gloamrot-20270104-212048.mwmovie";
    frame = Pixels(kFramePixels, 0xFF808080u);
    auto grey = [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0x808080u; };
    for (const int scale : {2, 3}) {
        options.scale = scale;
        ASSERT_TRUE(until([&] { return output_is(*presenter, 288 * scale, 224 * scale); })) << scale;
        presenter->show_message(saved);
        pass();
        std::vector<std::uint32_t> out;
        int w = 0, h = 0;
        ASSERT_TRUE(presenter->read_output(out, w, h));
        const std::string shown = presenter->overlay.shown_text();
        EXPECT_NE(shown, saved) << scale;
        EXPECT_EQ(shown.rfind("Movie saved: 375 frames, movies/", 0), 0u) << shown;
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 8), ".mwmovie") << shown;
        // The box ends a pad short of the right edge; the bottom line is untouched.
        const int pad = int(std::round(MessageOverlay::text_size(h) * 0.4f));
        int right_edge = 0, bottom_line = 0, text = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                right_edge += x >= w - pad && !grey(p) ? 1 : 0;
                bottom_line += y >= h - 16 * scale && !grey(p) ? 1 : 0;
                text += bright(p) ? 1 : 0;
            }
        }
        EXPECT_EQ(right_edge, 0) << scale;
        EXPECT_EQ(bottom_line, 0) << scale;
        EXPECT_GT(text, 200) << scale;
    }

    // A window 950 high: the 3x picture leaves 139 lines under it.
    SDL_SetWindowSize(presenter->window, 864, 950);
    ASSERT_TRUE(until([&] { return output_is(*presenter, 864, 950); }));
    presenter->show_message("Slot 4");
    pass();
    std::vector<std::uint32_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(presenter->read_output(out, w, h));
    const RectF pic = presenter->last_destination;
    ASSERT_EQ(pic.h, 672.0f);
    int over = 0, under = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            if (y >= int(pic.y) && y < int(pic.y + pic.h)) {
                over += grey(p) ? 0 : 1;
            } else if (y >= int(pic.y + pic.h)) {
                under += bright(p) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(over, 0);
    EXPECT_GT(under, 20);
}

// Without a desktop portal or zenity (no dialog driver at all here) Shift+Insert
// and System, Play movie say on the screen what to do instead, and the
// reason goes to standard error.
TEST_F(MenuWindowTest, WithoutAFileDialogTheWindowSaysWhatToDoInstead) {
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    const std::string said = "No file dialog: start with --play-movie PATH";
    ::testing::internal::CaptureStderr();
    keys("shift+Insert");
    const bool shown = until([&] { return presenter->overlay.text() == said; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown) << presenter->overlay.text();
    EXPECT_NE(err.find("Cannot show the file dialog: "), std::string::npos) << err;
    EXPECT_NE(err.find("Install zenity or a desktop portal, or start with --play-movie PATH\n"), std::string::npos)
        << err;
    EXPECT_TRUE(presenter->take_player_requests().movie_to_play.empty());

    presenter->overlay.hide_message();
    options.language = 1;
    keys("Escape Tab Tab Tab Down Down Down Down Down Down");
    ASSERT_EQ(focused_id(), "play_movie");
    ::testing::internal::CaptureStderr();
    keys("Return");
    EXPECT_TRUE(until([&] { return presenter->overlay.text() == "Sin dialogo de archivos: inicia con --play-movie RUTA"; }))
        << presenter->overlay.text();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(presenter->menu_open());
}

// With zenity (a stand-in script here) the dialog starts in the movie
// folder and the file picked there is the one asked to play.
TEST_F(MenuWindowTest, TheMovieDialogStartsInTheMovieFolder) {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    const fs::path args = folder / "zenity-args.txt";
    {
        std::ofstream script(bin / "zenity");
        script << "#!/bin/sh\n"
                  "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                  "printf '%s\\n' \"$@\" > '" << args.string() << "'\n"
                  "echo /picked/run.mwmovie\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");
    presenter->movie_folder = folder / "data" / "movies";
    std::string picked;
    {
        // SDL 3.2 never frees the record of the detached thread its dialog
        // runs on (it looks at the record's state after marking it invalid):
        // the leak check is told to pass over what is allocated meanwhile.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler sdl_leaks_its_dialog_thread;
#endif
        keys("shift+Insert");
        EXPECT_TRUE(until([&] {
            picked += presenter->take_player_requests().movie_to_play;
            return !picked.empty();
        }));
    }
    EXPECT_EQ(picked, "/picked/run.mwmovie");
    EXPECT_TRUE(fs::is_directory(folder / "data" / "movies")); // made for the dialog
    std::ifstream in(args);
    std::vector<std::string> given;
    for (std::string line; std::getline(in, line);) {
        given.push_back(line);
    }
    const auto at = std::find(given.begin(), given.end(), "--filename");
    ASSERT_NE(at, given.end());
    ASSERT_NE(at + 1, given.end());
    EXPECT_EQ(*(at + 1), (folder / "data" / "movies" / "").string());
}

// Where the box goes, worked out by hand: 16 of 224 lines are the game's
// bottom line (32 at 2x), a margin under the picture takes the box.
TEST(MessageOverlay, PlacedUnderThePictureOrAboveItsBottomLine) {
    struct Case {
        const char* name;
        RectF picture;
        int out_w, out_h;
        float box_h, pad;
        MessagePlace place;
    };
    const Case cases[] = {
        // 448 - 32 - 9 = 407.
        {"2x, no margin", {0, 0, 576, 448}, 576, 448, 30, 9, {9, 567, 407}},
        // 224 - 16 - 6 = 202.
        {"1x", {0, 0, 288, 224}, 288, 224, 24, 6, {6, 282, 202}},
        // 128 lines under the picture: 772 + 9 + 30 = 811.
        {"3x, margin", {0, 100, 864, 672}, 864, 900, 30, 9, {9, 855, 811}},
        // A margin of 40 is less than 30 + 2 * 9 = 48: over the picture, 896 - 64 - 9 = 823.
        {"4x, a thin margin", {0, 0, 1152, 896}, 1152, 936, 30, 9, {9, 1143, 823}},
        // Cropped: the game's bottom line is out of sight, the box at the
        // output's bottom, 224 - 6 = 218.
        {"cropped", {-144, -112, 576, 448}, 288, 224, 24, 6, {6, 282, 218}},
        // 28 lines: lifted over its 2-line bottom line the box (26) would
        // leave the picture, so it stays at the bottom, 28 - 2 = 26.
        {"short", {0, 0, 288, 28}, 288, 28, 26, 2, {2, 286, 26}},
    };
    for (const Case& c : cases) {
        const MessagePlace p = MessageOverlay::place_message(c.picture, c.out_w, c.out_h, c.box_h, c.pad);
        EXPECT_EQ(p.left, c.place.left) << c.name;
        EXPECT_EQ(p.right, c.place.right) << c.name;
        EXPECT_EQ(p.bottom, c.place.bottom) << c.name;
    }
}

TEST(MessageOverlay, LastsTwoSecondsAndGrowsWithTheWindow) {
    MessageOverlay overlay;
    const std::uint64_t t0 = 5'000'000'000;
    EXPECT_FALSE(overlay.active(t0));
    overlay.show("Slot 4", t0);
    EXPECT_EQ(overlay.text(), "Slot 4");
    EXPECT_TRUE(overlay.active(t0));
    EXPECT_TRUE(overlay.active(t0 + 1'999'999'999));
    EXPECT_FALSE(overlay.active(t0 + 2'000'000'000));
    EXPECT_FALSE(overlay.active(t0 - 1));  // a clock that went back shows nothing
    overlay.show("Paused", t0 + 1'500'000'000);  // a new message starts its own two seconds
    EXPECT_TRUE(overlay.active(t0 + 3'000'000'000));
    EXPECT_EQ(overlay.text(), "Paused");
    overlay.show("", t0 + 3'000'000'000);
    EXPECT_FALSE(overlay.active(t0 + 3'000'000'000));
    EXPECT_EQ(MessageOverlay::text_size(224), 14.0f);
    EXPECT_EQ(MessageOverlay::text_size(672), 34.0f);
    EXPECT_EQ(MessageOverlay::text_size(1344), 67.0f);
}

// The window picture: the picture as shown, scaled and filtered, without the
// message over it, and the same pixels the window shows.
TEST_F(MenuWindowTest, TheWindowPictureIsTheScaledPicture) {
    frame = block_frame();
    options.scale = 3;
    options.image_filter = 0;  // Sharp: every window pixel is a frame pixel
    ASSERT_TRUE(until([&] { return output_is(*presenter, 864, 672); }));
    presenter->show_message("Slot 4");
    pass();
    const fs::path png = folder / "window.png";
    std::string error;
    ASSERT_TRUE(presenter->save_window_picture(png, error)) << error;
    test::PngPicture shot;
    ASSERT_TRUE(test::read_png_file(png, shot, error)) << error;
    ASSERT_EQ(shot.width, 864);
    ASSERT_EQ(shot.height, 672);
    EXPECT_FALSE(shot.has_alpha);
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t want = frame[std::size_t((y / 3) * kScreenWidth + x / 3)];
            wrong += shot.argb[std::size_t(y * shot.width + x)] != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);

    // A filter with passes: the file holds what the window shows.
    options.image_filter = 3;  // CRT mask
    options.scale = 2;
    ASSERT_TRUE(until([&] { return output_is(*presenter, 576, 448); }));
    ASSERT_TRUE(presenter->save_window_picture(png, error)) << error;
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(presenter->read_window_picture(shown, w, h));
    ASSERT_TRUE(test::read_png_file(png, shot, error)) << error;
    ASSERT_EQ(shot.width, 576);
    ASSERT_EQ(shot.height, 448);
    ASSERT_EQ(shot.argb.size(), shown.size());
    for (std::uint32_t& p : shown) {
        p |= 0xFF000000u;
    }
    EXPECT_TRUE(shot.argb == shown);
    EXPECT_FALSE(fs::exists(folder / "window.png.tmp"));

    // A folder that is not there: false with a reason, nothing written.
    EXPECT_FALSE(presenter->save_window_picture(folder / "missing" / "w.png", error));
    EXPECT_FALSE(error.empty());
}

TEST(WindowPicture, NothingToSaveWithoutAWindow) {
    Options options;
    SdlPresent presenter(&options);
    std::string error;
    EXPECT_FALSE(presenter.save_window_picture("never.png", error));
    EXPECT_EQ(error, "no window");
    EXPECT_FALSE(fs::exists("never.png"));
    NullPresent null;
    error.clear();
    EXPECT_FALSE(null.save_window_picture("never.png", error));
    EXPECT_FALSE(error.empty());
}

// ---- a virtual gamepad ---------------------------------------------------------

class MenuPadTest : public MenuWindowTest {
protected:
    void SetUp() override {
        MenuWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Mirewick Test Pad";
        pad_id = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(pad_id, 0u) << SDL_GetError();
        joystick = SDL_OpenJoystick(pad_id);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        settle(50);
    }
    void TearDown() override {
        if (joystick != nullptr) {
            SDL_CloseJoystick(joystick);
        }
        if (pad_id != 0) {
            SDL_DetachVirtualJoystick(pad_id);
        }
        MenuWindowTest::TearDown();
    }
    // A press and a release, with passes between so each edge is seen.
    void press(SDL_GamepadButton button) {
        SDL_SetJoystickVirtualButton(joystick, button, true);
        settle(40);
        SDL_SetJoystickVirtualButton(joystick, button, false);
        settle(40);
    }

    SDL_JoystickID pad_id = 0;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(MenuPadTest, NavigateAndBindAPadButton) {
    press(SDL_GAMEPAD_BUTTON_LEFT_STICK);  // opens the menu
    ASSERT_TRUE(presenter->menu_open());
    PlayMenu& m = menu->controller();
    EXPECT_EQ(m.pad_count(), 1);
    EXPECT_EQ(m.text(test::item_named("gamepad")), "Gamepad: Mirewick Test Pad");
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    ASSERT_EQ(m.tab(), 2);
    ASSERT_EQ(focused_id(), "input_kind");
    press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);  // gamepad bindings
    EXPECT_TRUE(m.gamepad_kind());
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    ASSERT_EQ(focused_id(), "pad0");
    press(SDL_GAMEPAD_BUTTON_SOUTH);  // starts the capture; the release does not end it
    ASSERT_TRUE(m.is_capturing());
    ASSERT_TRUE(m.capturing_pad());
    // South completes the capture without also activating the row, which
    // would start a new capture at once.
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    EXPECT_FALSE(m.is_capturing());
    EXPECT_EQ(m.edited().pads[0], 0);
    EXPECT_EQ(m.slot_text(test::item_named("pad0")), "A");
    EXPECT_EQ(focused_id(), "pad0");
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    ASSERT_TRUE(m.is_capturing());
    // A D-pad button completes it without also moving the focus.
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    EXPECT_FALSE(m.is_capturing());
    EXPECT_EQ(m.edited().pads[0], 12);
    EXPECT_EQ(m.slot_text(test::item_named("pad0")), "D-pad down");
    EXPECT_EQ(focused_id(), "pad0");
    press(SDL_GAMEPAD_BUTTON_EAST);  // closes without applying
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_EQ(options.pads[0], 11);
}

TEST_F(MenuPadTest, EastCancelsAKeyCaptureAndLeavesTheMenuOpen) {
    press(SDL_GAMEPAD_BUTTON_LEFT_STICK);
    ASSERT_TRUE(presenter->menu_open());
    PlayMenu& m = menu->controller();
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    ASSERT_EQ(m.tab(), 2);
    ASSERT_FALSE(m.gamepad_kind());  // keyboard bindings shown
    ASSERT_EQ(focused_id(), "input_kind");
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    ASSERT_EQ(focused_id(), "key0");
    const int key_before = m.edited().keys[0];
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    ASSERT_TRUE(m.is_capturing());
    ASSERT_FALSE(m.capturing_pad());
    press(SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_FALSE(m.is_capturing());
    EXPECT_EQ(m.edited().keys[0], key_before);
    settle(100);  // nor does its press close the menu once the capture has ended
    EXPECT_TRUE(presenter->menu_open());
    EXPECT_EQ(focused_id(), "key0");
    press(SDL_GAMEPAD_BUTTON_EAST);  // without a capture, east closes the menu
    EXPECT_FALSE(presenter->menu_open());
}

} // namespace
} // namespace mw
