// Rebinding in the play menu: keyboard and gamepad capture, shared
// bindings with the conflict message, ignored keys and buttons, clearing,
// cancelling.
#include "play_menu_fixture.h"

namespace mw::test {
namespace {

constexpr int kX = 27;          // SDL3 scancodes
constexpr int kA = 4;
constexpr int kEscape = 41;
constexpr int kBackspace = 42;
constexpr int kF1 = 58;
constexpr int kF11 = 68;
constexpr int kF12 = 69;
// The player keys: ` and F5 to F10.
constexpr int kGrave = 53;
constexpr int kF5 = 62;
constexpr int kF10 = 67;

// Each language gets its own menu and Options, so the second pass starts from default bindings
// with nothing left over from the first.
TEST_F(PlayMenuTest, StartingACaptureShowsTheSlotWaitingAndThePrompt) {
    for (int language : {0, 1}) {
        PlayMenu m{labels, pads};
        Options o;
        o.language = language;
                m.open_menu(o);
        m.click(item_named("key3"), 0);
        EXPECT_TRUE(m.is_capturing());
        EXPECT_FALSE(m.capturing_pad());
        EXPECT_EQ(item_name(m.captured()), "key3");
        EXPECT_EQ(m.slot_text(item_named("key3")), "...");
        EXPECT_EQ(m.slot_text(item_named("pad3")), language == 1 ? "Cruz der." : "D-pad right");
        EXPECT_EQ(m.hint(), language == 1 ? "Pulsa una tecla. Retroceso borra. Escape cancela."
                                                                 : "Press a key. Backspace clears. Escape cancels.");
        // Clicking another slot moves the waiting capture there without a cancel in between.
        // Nothing was captured for key3, so it shows its old binding again, 79, which is "Right".
        m.click(item_named("pad3"), 0);
        EXPECT_TRUE(m.capturing_pad());
        EXPECT_EQ(m.slot_text(item_named("key3")), "Right");
        EXPECT_EQ(m.slot_text(item_named("pad3")), "...");
        EXPECT_EQ(m.hint(), language == 1 ? "Pulsa un boton. Retroceso borra. Escape cancela."
                                                                 : "Press a button. Backspace clears. Escape cancels.");
    }
}

// In the default bindings index 4 (attack) holds 29 and index 5 (jump) holds 27. Capturing 27 for
// attack therefore meets jump's binding. The menu accepts it and reports the sharing instead of
// refusing the key or taking it from jump.
TEST_F(PlayMenuTest, AKeyAlreadyBoundIsSharedAndNamed) {
    struct Case {
        int language;
        const char* message;
    };
    for (const Case& c : {Case{0, "X already on Jump."}, Case{1, "X ya esta en Salto."}}) {
        PlayMenu m{labels, pads};
        Options o;
        o.language = c.language;
                m.open_menu(o);
        m.click(item_named("key4"), 0);  // attack
        m.capture_key(kX, false);
        EXPECT_FALSE(m.is_capturing());
        EXPECT_EQ(m.edited().keys[4], kX);
        EXPECT_EQ(m.edited().keys[5], kX);  // jump keeps it too
        EXPECT_EQ(m.message(), c.message);
        // Once no capture is waiting, the hint shows the message in place of the prompt.
        EXPECT_EQ(m.hint(), c.message);
        EXPECT_EQ(m.slot_text(item_named("key4")), "X");
        EXPECT_EQ(o.keys[4], 29);  // nothing reaches the options before Apply
    }
}

TEST_F(PlayMenuTest, TheFirstOtherActionInOrderIsNamed) {
    // Code 4 sits at indices 0 (up), 2 (left) and 5 (jump), so the search for another holder has
    // several candidates and its order matters.
    options.keys = {kA, 81, kA, 79, 29, kA, 30, 34};
    open();
    click("key5");
    menu.capture_key(kA, false);  // jump already has it; up is the first other
    EXPECT_EQ(menu.message(), "A already on Up.");
    click("key0");
    // A waiting capture puts its prompt in the hint, ahead of the message left by the previous
    // binding.
    EXPECT_EQ(menu.hint(), "Press a key. Backspace clears. Escape cancels.");
    // The search skips the slot being bound (0), passes index 1, which holds 81, and stops at
    // index 2, which holds 4.
    menu.capture_key(kA, false);  // up keeps its own key: left is named
    EXPECT_EQ(menu.message(), "A already on Left.");
}

TEST_F(PlayMenuTest, AFreeKeyBindsAndClearsTheMessage) {
    open();
    click("key4");
    menu.capture_key(kX, false);
    ASSERT_FALSE(menu.message().empty());
    click("key6");
    menu.capture_key(kA, false);
    EXPECT_EQ(menu.edited().keys[6], kA);
    EXPECT_EQ(menu.message(), "");
    EXPECT_EQ(menu.hint(), "Tab, Q, E: tabs. Enter: choose. Escape: close.");  // the menu's keys again
    EXPECT_EQ(slot("key6"), "A");
}

TEST_F(PlayMenuTest, ALongControlNameIsCutTo159Characters) {
    // Code 300 has a label of 200 W's. The message begins with the label, so the cut at 159 falls
    // inside it and the "already on" part is lost entirely.
    options.keys[2] = 300;
    open();
    click("key1");
    menu.capture_key(300, false);
    EXPECT_EQ(menu.message().size(), 159u);
    EXPECT_EQ(menu.message(), std::string(159, 'W'));
}

TEST_F(PlayMenuTest, MenuKeysDoNotBindAndTheCaptureKeepsWaiting) {
    open();
    click("key4");
    // The slot is clicked only once before the loop, so each ignored key has to leave the same
    // capture waiting for the next one. Escape is in the list too: passed to capture_key it does
    // not end the capture, which is the work of cancel_capture.
    for (int key : {kEscape, kF1, kF11, kF12, kGrave, kF5, 63, 64, 65, 66, kF10}) {
        menu.capture_key(key, false);
        EXPECT_TRUE(menu.is_capturing()) << key;
        EXPECT_EQ(menu.edited().keys[4], 29) << key;
        EXPECT_EQ(slot("key4"), "...") << key;
    }
    menu.capture_key(kA, false);
    EXPECT_EQ(menu.edited().keys[4], kA);
}

TEST_F(PlayMenuTest, BackspaceClearsTheSlotOfEitherKind) {
    for (int language : {0, 1}) {
        PlayMenu m{labels, pads};
        Options o;
        o.language = language;
                m.open_menu(o);
        m.click(item_named("key4"), 0);
        m.capture_key(kX, false);  // leaves a conflict message behind
        m.click(item_named("key4"), 0);
        // Backspace empties the slot instead of binding 42, and it also removes the message that
        // the earlier X left.
        m.capture_key(kBackspace, true);
        EXPECT_FALSE(m.is_capturing());
        EXPECT_EQ(m.edited().keys[4], 0);
        EXPECT_EQ(m.slot_text(item_named("key4")), language == 1 ? "Ninguna" : "None");
        EXPECT_EQ(m.message(), "");
        m.click(item_named("pad4"), 0);
        // A pad slot is cleared from the keyboard as well, so Backspace has to get through
        // capture_key even though other keys are ignored during a pad capture.
        m.capture_key(kBackspace, true);
        // The empty value differs by kind: 0 for a key, but -1 for a pad control, because pad code
        // 0 is a real button, labelled "A".
        EXPECT_EQ(m.edited().pads[4], -1);
        EXPECT_EQ(m.edited().keys[4], 0);
        EXPECT_EQ(m.slot_text(item_named("pad4")), language == 1 ? "Ninguno" : "None");
    }
}

TEST_F(PlayMenuTest, KeysAreIgnoredWhileAPadSlotIsCaptured) {
    open();
    click("pad4");
    for (int key : {kA, kX, 29, kF12}) {
        menu.capture_key(key, false);
        EXPECT_TRUE(menu.is_capturing()) << key;
    }
    // Both arrays are compared whole, so a key that landed in any slot of either kind would show
    // up.
    EXPECT_EQ(menu.edited().keys, options.keys);
    EXPECT_EQ(menu.edited().pads, options.pads);
}

TEST_F(PlayMenuTest, PadButtonsAreIgnoredWhileAKeySlotIsCaptured) {
    open();
    click("key4");
    // Attack's pad binding is 2 by default, so a button 3 that got through would change the array
    // compared below.
    menu.capture_pad_button(3);
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_EQ(menu.edited().pads, options.pads);
}

TEST_F(PlayMenuTest, GuideAndLeftStickDoNotBind) {
    open();
    click("pad6");
    // Codes 5 and 7 are refused one after the other within one capture, and the slot keeps its
    // default of 6.
    menu.capture_pad_button(5);
    menu.capture_pad_button(7);
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_EQ(menu.edited().pads[6], 6);
    // Code 100, labelled "LT", goes through the same call as the buttons and ends the capture. No
    // default binding uses it, so no message appears.
    menu.capture_pad_button(100);
    EXPECT_FALSE(menu.is_capturing());
    EXPECT_EQ(menu.edited().pads[6], 100);
    EXPECT_EQ(slot("pad6"), "LT");
    EXPECT_EQ(menu.message(), "");
}

TEST_F(PlayMenuTest, APadControlAlreadyBoundIsSharedAndNamed) {
    open(1);
    click("pad4");  // attack; south (0) is jump's
    menu.capture_pad_button(0);
    EXPECT_EQ(menu.edited().pads[4], 0);
    EXPECT_EQ(menu.edited().pads[5], 0);
    EXPECT_EQ(menu.message(), "A ya esta en Salto.");
    // This switches the edited language from Spanish back to English without Apply. The next
    // message is already in English, so messages follow the edited settings and not the options.
    click("language", 1);
    click("pad7");
    menu.capture_pad_button(11);  // D-pad up belongs to up
    EXPECT_EQ(menu.message(), "D-pad up already on Up.");
}

TEST_F(PlayMenuTest, CancellingKeepsTheBindingAndTheMessage) {
    open();
    click("key4");
    menu.capture_key(kX, false);
    // The message is copied before the next capture starts, to compare it with what remains after
    // the cancel.
    const std::string message = menu.message();
    click("key2");
    menu.cancel_capture();
    EXPECT_FALSE(menu.is_capturing());
    EXPECT_EQ(menu.edited().keys[2], 80);
    EXPECT_EQ(slot("key2"), "Left");
    EXPECT_EQ(menu.message(), message);
    EXPECT_EQ(menu.hint(), message);
}

// Three actions end a waiting capture without binding anything: switching the kind of input,
// resetting the controls and closing the menu. The slot is clicked again before each one so that a
// capture is really waiting.
TEST_F(PlayMenuTest, SwitchingTheKindOrResettingCancelsTheCapture) {
    open();
    click("key1");
    click("input_kind", 1);
    EXPECT_FALSE(menu.is_capturing());
    EXPECT_TRUE(menu.gamepad_kind());
    EXPECT_EQ(text("input_kind"), "Input: Gamepad");
    EXPECT_EQ(slot("key1"), "Down");
    click("pad1");
    click("reset_controls");
    EXPECT_FALSE(menu.is_capturing());
    EXPECT_EQ(slot("pad1"), "D-pad down");
    click("pad1");
    menu.close_menu();
    EXPECT_FALSE(menu.is_capturing());
    // With no capture waiting, captured() returns an item of kind None.
    EXPECT_EQ(menu.captured().kind, MenuItem::Kind::None);
}

TEST_F(PlayMenuTest, CaptureNeedsAnOpenMenu) {
    open();
    click("key0");
    menu.close_menu();
    // The key arrives after the menu has closed on a waiting capture. Opening again copies the
    // options, so 82 at index 0 shows that the late key did not reach them.
    menu.capture_key(kA, false);
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().keys[0], 82);
}

} // namespace
} // namespace mw::test
