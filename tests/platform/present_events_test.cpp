// The presenter's event rules with a stand-in play menu and debug window
// plugged into its hooks: Escape, F1, F12, the menu keys, binding capture
// and event routing. Events are handed to `handle_event` directly, as the
// pump does; no window is needed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/sdl_present.h"

namespace mw {
namespace {

// Checks how SdlPresent reacts to events by letting it call a fake menu and a fake debug window
// that write their calls to one shared MenuLog. The PresentEvents fixture owns the log, the
// options and the presenter, and keeps a raw pointer to the menu so that tests can set its state.
// A test sends a key through key() or an event straight to the presenter, then compares the joined
// log with the expected text. An empty string means that no call of interest was made.
struct MenuLog {
    std::vector<std::string> calls;
    std::string joined() const {
        std::string s;
        for (const auto& c : calls) {
            s += (s.empty() ? "" : " ") + c;
        }
        return s;
    }
};

class FakeMenu final : public IPlayMenu {
public:
    explicit FakeMenu(MenuLog* log) : log_(log) {}
    bool available = true;
    bool open = false;
    bool capturing = false;
    bool pad_slot = false;
    int preview = -1;
    bool quit_request = false;
    bool init_result = true;
    bool pending = false;  // the next close drops changes
    bool dropped = false;

    bool init(SDL_Window*, SDL_Renderer*) override { return init_result; }
    bool is_available() const override { return available; }
    bool is_open() const override { return open; }
    bool is_capturing() const override { return capturing; }
    bool capturing_pad() const override { return pad_slot; }
    void cancel_capture() override {
        capturing = false;
        note("cancel_capture");
    }
    void open_menu(Options&) override {
        open = true;
        note("open_menu");
    }
    void close_menu() override {
        dropped = open && pending;
        open = false;
        note("close_menu");
    }
    bool take_dropped() override { return std::exchange(dropped, false); }
    void move_focus(int step) override { note("move_focus " + std::to_string(step)); }
    void adjust(int step) override { note("adjust " + std::to_string(step)); }
    void switch_tab(int step) override { note("switch_tab " + std::to_string(step)); }
    void activate() override { note("activate"); }
    void handle_event(const SDL_Event&) override { note("handle_event"); }
    void capture_key(int scancode, bool clear) override {
        // Like the menu: F1, F11, F12 keep the capture waiting, others end it.
        if (clear || (scancode != 58 && scancode != 68 && scancode != 69)) {
            capturing = false;
        }
        note("capture_key " + std::to_string(scancode) + (clear ? " clear" : ""));
    }
    void capture_pad_button(int code) override { note("capture_pad_button " + std::to_string(code)); }
    int filter_preview() const override { return open ? preview : -1; }
    int gamepad_preview() const override { return -1; }
    void render_menu() override { note("render_menu"); }
    std::vector<MenuCommand> take_commands() override {
        std::vector<MenuCommand> c;
        if (quit_request) {
            c.push_back(MenuCommand::Quit);
        }
        quit_request = false;
        return c;
    }
    void shutdown_menu() override {}

private:
    void note(const std::string& s) { log_->calls.push_back(s); }
    // Not owned; the log must outlive the presenter that holds this fake.
    MenuLog* log_;
};

// Records the events and draws it receives; init always succeeds.
class FakeDebug final : public IDebugWindow {
public:
    explicit FakeDebug(MenuLog* log) : log_(log) {}
    bool init(SDL_Window*, SDL_Renderer*) override { return true; }
    void process_event(const SDL_Event&) override { log_->calls.push_back("debug_event"); }
    void draw(Options*) override { log_->calls.push_back("debug_draw"); }
    void shutdown() override {}

private:
    MenuLog* log_;
};

class PresentEvents : public ::testing::Test {
protected:
    PresentEvents() {
        auto m = std::make_unique<FakeMenu>(&log);
        // Taken before the move empties m; the menu itself stays at the same address.
        menu = m.get();
        // The presenter gets the address of options, so tests can change a setting later and read
        // back what a key changed.
        presenter = std::make_unique<SdlPresent>(&options, std::move(m), std::make_unique<FakeDebug>(&log));
        // As after a successful init of both hooks.
        presenter->menu_ready = true;
        presenter->debug_ready = true;
    }

    // Sends one key-down and returns what reached the menu (routing aside).
    std::string key(SDL_Keycode k, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, bool repeat = false,
                    SDL_Keymod mod = SDL_KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.key = k;
        e.key.scancode = sc;
        e.key.repeat = repeat;
        e.key.mod = mod;
        e.key.down = true;
        // Drops the calls of earlier keys, so the result describes this key alone.
        log.calls.clear();
        // quit is the fixture's member and key() does not reset it, so a test that expects a
        // second quit must clear it first.
        presenter->handle_event(e, quit);
        // Key events are also routed as plain events; those two names are left out so that
        // expectations name just the action taken.
        std::vector<std::string> kept;
        for (const auto& c : log.calls) {
            if (c != "handle_event" && c != "debug_event") {
                kept.push_back(c);
            }
        }
        log.calls = kept;
        return log.joined();
    }

    // log and options are declared before presenter, so they are destroyed after it and its
    // pointers to them stay valid to the end.
    MenuLog log;
    Options options;
    FakeMenu* menu = nullptr;
    std::unique_ptr<SdlPresent> presenter;
    bool quit = false;
};

// The fake's open flag carries over from one key to the next, so the order of these lines matters.
TEST_F(PresentEvents, EscapeAndF12OpenAndCloseThePlayMenu) {
    EXPECT_EQ(key(SDLK_ESCAPE), "open_menu");
    EXPECT_TRUE(presenter->menu_open());
    EXPECT_EQ(key(SDLK_ESCAPE), "close_menu");
    EXPECT_EQ(key(SDLK_F12), "open_menu");
    // The menu is open here, so a held F12 that counted as a new press would close it again.
    EXPECT_EQ(key(SDLK_F12, SDL_SCANCODE_UNKNOWN, true), "");  // auto-repeat: nothing
    EXPECT_EQ(key(SDLK_F12), "close_menu");
    EXPECT_EQ(key(SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, true), "");
    EXPECT_FALSE(quit);
}

// A message about the game ("Resumed") does not stay over the menu.
TEST_F(PresentEvents, OpeningTheMenuDropsTheMessage) {
    for (const SDL_Keycode k : {SDLK_ESCAPE, SDLK_F12}) {
        presenter->overlay.show("Resumed", 1000);
        ASSERT_TRUE(presenter->overlay.active(1001));
        EXPECT_EQ(key(k), "open_menu") << k;
        EXPECT_EQ(presenter->overlay.text(), "") << k;
        EXPECT_FALSE(presenter->overlay.active(1002)) << k;
        // A message shown while the menu is open is kept for when it closes.
        presenter->overlay.show("Slot 2", 2000);
        EXPECT_EQ(key(k), "close_menu") << k;
        EXPECT_EQ(presenter->overlay.text(), "Slot 2") << k;
    }
}

// Closing with changes not applied says so, in the player's language.
TEST_F(PresentEvents, ClosingWithChangesNotAppliedSaysSo) {
    struct Case {
        SDL_Keycode close_key;
        int language;
        bool pending;
        const char* message;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 0, true, "Changes not applied"},
        {SDLK_F12, 0, true, "Changes not applied"},
        {SDLK_ESCAPE, 1, true, "Cambios no aplicados"},
        {SDLK_ESCAPE, 0, false, ""},
    };
    presenter->overlay_ready = true;  // show() needs no renderer
    for (const Case& c : cases) {
        options.language = c.language;
        EXPECT_EQ(key(SDLK_ESCAPE), "open_menu");
        menu->pending = c.pending;
        EXPECT_EQ(key(c.close_key), "close_menu");
        EXPECT_EQ(presenter->overlay.text(), c.message) << c.close_key << " " << c.language;
        menu->pending = false;
    }
}

// Covers both ways to have no menu: the presenter's ready flag is off, or the menu itself says it
// is unavailable.
TEST_F(PresentEvents, WithoutAUsableMenuEscapeQuitsAndF12DoesNothing) {
    presenter->menu_ready = false;  // its init failed
    EXPECT_EQ(key(SDLK_F12), "");
    EXPECT_FALSE(quit);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);

    quit = false;
    presenter->menu_ready = true;
    menu->available = false;
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(PresentEvents, MenuKeysNavigateOnlyWhileOpen) {
    EXPECT_EQ(key(SDLK_UP), "");
    menu->open = true;
    // Arrows act on auto-repeat, while Tab and Space do not. Either Shift key reverses Tab and E,
    // and the last row is a key with no action.
    const struct {
        SDL_Keycode key;
        bool repeat;
        SDL_Keymod mod;
        const char* expected;
    } cases[] = {
        {SDLK_UP, false, SDL_KMOD_NONE, "move_focus -1"},
        {SDLK_UP, true, SDL_KMOD_NONE, "move_focus -1"},
        {SDLK_DOWN, true, SDL_KMOD_NONE, "move_focus 1"},
        {SDLK_LEFT, false, SDL_KMOD_NONE, "adjust -1"},
        {SDLK_RIGHT, true, SDL_KMOD_NONE, "adjust 1"},
        {SDLK_TAB, false, SDL_KMOD_NONE, "switch_tab 1"},
        {SDLK_TAB, false, SDL_KMOD_LSHIFT, "switch_tab -1"},
        {SDLK_E, false, SDL_KMOD_RSHIFT, "switch_tab -1"},
        {SDLK_E, false, SDL_KMOD_NONE, "switch_tab 1"},
        {SDLK_Q, false, SDL_KMOD_NONE, "switch_tab -1"},
        {SDLK_TAB, true, SDL_KMOD_NONE, ""},
        {SDLK_RETURN, false, SDL_KMOD_NONE, "activate"},
        {SDLK_KP_ENTER, false, SDL_KMOD_NONE, "activate"},
        {SDLK_SPACE, false, SDL_KMOD_NONE, "activate"},
        {SDLK_SPACE, true, SDL_KMOD_NONE, ""},
        {SDLK_A, false, SDL_KMOD_NONE, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key(c.key, SDL_SCANCODE_UNKNOWN, c.repeat, c.mod), c.expected) << c.key << " repeat " << c.repeat;
    }
}

TEST_F(PresentEvents, CapturedKeysGoToTheCaptureRules) {
    menu->open = true;
    // The numbers are SDL scancodes, as the fake logs them. Backspace and Delete add the clear
    // flag, and Escape cancels instead of being captured.
    const struct {
        SDL_Keycode key;
        SDL_Scancode scancode;
        const char* expected;
    } cases[] = {
        {SDLK_TAB, SDL_SCANCODE_TAB, "capture_key 43"},  // ends the capture, does not switch tabs
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, "capture_key 42 clear"},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, "capture_key 76 clear"},
        {SDLK_F1, SDL_SCANCODE_F1, "capture_key 58"},    // no debug window
        {SDLK_F12, SDL_SCANCODE_F12, "capture_key 69"},  // the menu stays open
        {SDLK_RETURN, SDL_SCANCODE_RETURN, "capture_key 40"},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, "cancel_capture"},
    };
    // With the debug window allowed, F1 would open it if the capture did not take the key first.
    options.debug_menu = true;
    for (const auto& c : cases) {
        // Set again for each row, since most of these keys end the capture.
        menu->capturing = true;
        EXPECT_EQ(key(c.key, c.scancode), c.expected) << c.key;
        // Holds for Escape and F12 as well: during a capture neither closes the menu.
        EXPECT_TRUE(menu->open) << c.key;
        EXPECT_FALSE(presenter->debug_open) << c.key;
    }
    // Auto-repeats are not captured.
    menu->capturing = true;
    // The ignored repeat leaves the capture waiting, which the F11 check below depends on.
    EXPECT_EQ(key(SDLK_Z, SDL_SCANCODE_Z, true), "");
    // F11 still toggles fullscreen while capturing.
    EXPECT_EQ(key(SDLK_F11, SDL_SCANCODE_F11), "capture_key 68");
    EXPECT_TRUE(options.fullscreen);
}

TEST_F(PresentEvents, EventsAreRoutedToTheOpenMenuOrToTheDebugWindow) {
    // Mouse motion triggers no key rule, so the unfiltered log shows the routing alone.
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    auto routed = [&] {
        log.calls.clear();
        presenter->handle_event(e, quit);
        return log.joined();
    };
    // debug_open was not set, so being ready is enough for the debug window to get events.
    EXPECT_EQ(routed(), "debug_event");
    menu->open = true;
    EXPECT_EQ(routed(), "handle_event");
    menu->capturing = true;
    // During a capture neither window sees the event.
    EXPECT_EQ(routed(), "");
    presenter->debug_ready = false;
    menu->open = false;
    menu->capturing = false;
    // With the menu closed and the debug window not ready, the event reaches nobody.
    EXPECT_EQ(routed(), "");
}

TEST_F(PresentEvents, F1OpensTheDebugWindowOnlyWhenAllowed) {
    key(SDLK_F1);
    EXPECT_FALSE(presenter->debug_open);
    options.debug_menu = true;
    key(SDLK_F1);
    EXPECT_TRUE(presenter->debug_open);
    EXPECT_TRUE(presenter->menu_open());  // the runner pauses for it
    // A repeat taken as a new press would close the window that was just opened.
    key(SDLK_F1, SDL_SCANCODE_UNKNOWN, true);
    EXPECT_TRUE(presenter->debug_open);
    // Escape closes the debug window first; the play menu stays shut.
    EXPECT_EQ(key(SDLK_ESCAPE), "");
    EXPECT_FALSE(presenter->debug_open);
    EXPECT_FALSE(menu->open);
    // The first press opens the window and the second closes it.
    key(SDLK_F1);
    key(SDLK_F1);
    EXPECT_FALSE(presenter->debug_open);
    // Without a debug window F1 opens nothing.
    presenter->debug_ready = false;
    key(SDLK_F1);
    EXPECT_FALSE(presenter->debug_open);
}

TEST_F(PresentEvents, QuitButtonOfTheMenuEndsThePump) {
    // No event is sent: the pump collects the command from the menu, sets quit and returns false.
    menu->quit_request = true;
    EXPECT_FALSE(presenter->pump_events(quit));
    EXPECT_TRUE(quit);
}

} // namespace
} // namespace mw
