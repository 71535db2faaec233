// The open play menu on each tab in both languages, read back from a real
// 1280 x 720 window on a private Xvfb server (canvas pixels one to one):
// the panel's edge and colours, the focus border, the selected tab, and
// text where the labels are. When MW_MENU_SHOTS names a folder, each
// picture is also written there as a PNG (docs/menu holds the committed
// set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/debug_window.h"
#include "platform/menu_view.h"
#include "platform/sdl_present.h"
#include "png_writer.h"
#include "shared/types.h"
#include "xvfb.h"

namespace mw {
namespace {

using Pixels = std::vector<std::uint32_t>;

// A dusk-coloured stand-in for the game picture: vertical gradient with a
// few hills, so the panel's translucency shows.
Pixels scene() {
    Pixels f(kFramePixels);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int hill = 150 + int(20 * ((x / 24) % 3)) - (x % 24) / 3;
            std::uint32_t c = 0xFF000000u | (std::uint32_t(40 + y / 3) << 16) | (std::uint32_t(30 + y / 4) << 8) |
                              std::uint32_t(90 - y / 4);
            if (y > hill) {
                c = 0xFF203018u + std::uint32_t((y - hill) / 4) * 0x010100u;
            }
            f[std::size_t(y) * kScreenWidth + std::size_t(x)] = c;
        }
    }
    return f;
}

class MenuShotTest : public ::testing::Test {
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
        presenter = std::make_unique<SdlPresent>(&options, make_play_menu(), make_debug_window());
        ASSERT_TRUE(presenter->init("Mirewick", 3)) << SDL_GetError();
        menu = dynamic_cast<SdlPlayMenu*>(presenter->menu.get());
        ASSERT_NE(menu, nullptr);
        presenter->present(frame, kScreenWidth, kScreenHeight);  // sizes the window from the options once
        SDL_SetWindowSize(presenter->window, 1280, 720);
        SDL_SyncWindow(presenter->window);
    }
    void TearDown() override {
        if (presenter) {
            presenter->shutdown();
        }
    }

    Pixels shot(const std::string& name, int& w, int& h) {
        presenter->present(frame, kScreenWidth, kScreenHeight);
        presenter->present(frame, kScreenWidth, kScreenHeight);  // after the refocus of a tab change
        Pixels out;
        EXPECT_TRUE(presenter->read_output(out, w, h));
        const char* dir = std::getenv("MW_MENU_SHOTS");
        if (dir != nullptr && dir[0] != 0) {
            const std::string path = std::string(dir) + "/" + name + ".png";
            EXPECT_TRUE(test::write_png(path, out, w, h, false)) << path;
        }
        return out;
    }

    static test::Xvfb* server;
    static std::string start_error;
    Options options;
    std::unique_ptr<SdlPresent> presenter;
    SdlPlayMenu* menu = nullptr;
    Pixels frame = scene();
};

test::Xvfb* MenuShotTest::server = nullptr;
std::string MenuShotTest::start_error;

std::uint32_t at(const Pixels& p, int w, int x, int y) { return p[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF; }

// Pixels within a rectangle that are close to a colour.
int count_near(const Pixels& p, int w, int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t c = at(p, w, x, y);
            const int dr = int((c >> 16) & 0xFF) - int((rgb >> 16) & 0xFF);
            const int dg = int((c >> 8) & 0xFF) - int((rgb >> 8) & 0xFF);
            const int db = int(c & 0xFF) - int(rgb & 0xFF);
            n += (std::abs(dr) <= tolerance && std::abs(dg) <= tolerance && std::abs(db) <= tolerance) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(MenuShotTest, EachTabInBothLanguages) {
    static const char* const kTabNames[] = {"video", "audio", "controls", "system"};
    std::vector<Pixels> titles;
    for (int language : {0, 1}) {
        options.language = language;
        presenter->menu->open_menu(options);
        for (int tab = 0; tab < 4; ++tab) {
            menu->controller().click({MenuItem::Kind::Tab, tab}, 0);
            int w = 0, h = 0;
            const std::string name = std::string(language == 1 ? "es_" : "en_") + kTabNames[tab];
            const Pixels out = shot(name, w, h);
            ASSERT_EQ(w, 1280);
            ASSERT_EQ(h, 720);
            // The panel's 3-pixel left edge at x 760..762, the picture left of it.
            EXPECT_EQ(at(out, w, 761, 700), 0xC4A574u) << name;
            EXPECT_NE(at(out, w, 759, 700), 0xC4A574u) << name;
            // The focused first row of the tab has the gold border.
            EXPECT_EQ(at(out, w, 791, 140), 0xE0B15Au) << name;
            EXPECT_EQ(at(out, w, 1000, 124), 0xE0B15Au) << name;
            // The selected tab is gold with dark text on it.
            const int tab_x = 791 + 110 * tab;
            EXPECT_EQ(at(out, w, tab_x + 6, 100), 0xE0B15Au) << name;
            EXPECT_GT(count_near(out, w, tab_x + 4, 72, tab_x + 102, 100, 0x1A100C, 40), 20) << name;
            // The title in its light colour.
            EXPECT_GT(count_near(out, w, 791, 24, 1231, 60, 0xF3E6C8, 24), 80) << name;
            if (tab == 0) {
                titles.push_back(Pixels(out.begin() + 24 * w, out.begin() + 60 * w));
            }
        }
        presenter->menu->close_menu();
    }
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NE(titles[0], titles[1]);  // "Options" and "Opciones"
}

TEST_F(MenuShotTest, GamepadBindingsAndACapturePrompt) {
    presenter->menu->open_menu(options);
    PlayMenu& m = menu->controller();
    auto setting = [](const char* key) { return MenuItem{MenuItem::Kind::Setting, int(find_setting(key) - kSettings)}; };
    m.click({MenuItem::Kind::Tab, 2}, 0);
    m.click({MenuItem::Kind::Button, int(MenuButton::InputKind)}, +1);
    m.click(setting("volume"), -1);  // something pending: Apply is live
    m.click(setting("pad4"), 0);
    ASSERT_TRUE(m.capturing_pad());
    int w = 0, h = 0;
    const Pixels out = shot("en_controls_gamepad_capture", w, h);
    // Apply in its live red, and the prompt below it in the muted colour.
    const MenuHit* apply = menu->hit_of({MenuItem::Kind::Apply, 0});
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(at(out, w, 795, int(apply->y0) + 3), 0x8F1D24u);
    EXPECT_GT(menu->max_scroll(), 0.0f);
    EXPECT_GT(count_near(out, w, 1269, 0, 1278, 720, 0xE0B15A, 2), 1000);  // the slider
}

// The focus on the tab bar shows on the selected tab too: a dark ring
// inside its gold, there only while it has the focus.
TEST_F(MenuShotTest, TheFocusOnTheSelectedTabShows) {
    presenter->menu->open_menu(options);
    PlayMenu& m = menu->controller();
    m.click({MenuItem::Kind::Tab, 0}, 0);  // as a player's tab change: the first row takes the focus
    int w = 0, h = 0;
    const Pixels on_row = shot("en_focus_row", w, h);
    for (int i = 0; i < 4; ++i) {
        m.move_focus(-1);  // back past the other three tabs to the first
    }
    ASSERT_EQ(m.focused(), (MenuItem{MenuItem::Kind::Tab, 0}));
    ASSERT_EQ(m.tab(), 0);
    const Pixels on_tab = shot("en_focus_tab", w, h);
    const MenuHit* tab = menu->hit_of({MenuItem::Kind::Tab, 0});
    ASSERT_NE(tab, nullptr);
    const int x = int(tab->x0) + 6;
    const int y = int((tab->y0 + tab->y1) * 0.5f);
    EXPECT_EQ(at(on_row, w, x, y), 0xE0B15Au);  // plain gold
    EXPECT_EQ(at(on_tab, w, x, y), 0x1A100Cu);  // the ring
    EXPECT_EQ(at(on_tab, w, int(tab->x1) - 7, y), 0x1A100Cu);
    // The first row lost its gold border.
    EXPECT_EQ(at(on_row, w, 791, 140), 0xE0B15Au);
    EXPECT_NE(at(on_tab, w, 791, 140), 0xE0B15Au);
}

// The Controls tab with the gamepad row is taller than the canvas: the
// panel scrolls so that the focused row is whole on the canvas, down to the
// bottom and back to the top.
TEST_F(MenuShotTest, TheFocusedRowIsScrolledIntoView) {
    presenter->menu->open_menu(options);
    PlayMenu& m = menu->controller();
    m.click({MenuItem::Kind::Tab, 2}, 0);
    m.click({MenuItem::Kind::Button, int(MenuButton::InputKind)}, +1);
    m.click({MenuItem::Kind::Setting, int(find_setting("volume") - kSettings)}, -1);  // Apply joins the rows
    auto draw = [&] {
        presenter->present(frame, kScreenWidth, kScreenHeight);
        presenter->present(frame, kScreenWidth, kScreenHeight);
    };
    draw();
    EXPECT_EQ(menu->scroll(), 0.0f);
    ASSERT_GT(menu->max_scroll(), 0.0f);
    auto whole_on_canvas = [&] {
        const MenuHit* hit = menu->hit_of(m.focused(), m.focused().has_arrows() ? -1 : 0);
        return hit != nullptr && hit->y0 >= 0 && hit->y1 <= 720;
    };
    for (int i = 0; i < 11; ++i) {  // gamepad, eight pads, reset, Apply
        m.move_focus(+1);
        draw();
        EXPECT_TRUE(whole_on_canvas()) << i;
    }
    ASSERT_EQ(m.focused().kind, MenuItem::Kind::Apply);
    EXPECT_GT(menu->scroll(), 0.0f);
    m.move_focus(+1);  // round to the first tab, back at the top
    draw();
    EXPECT_TRUE(whole_on_canvas());
}

} // namespace
} // namespace mw
