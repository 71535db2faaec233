// The play menu's element tree: which rows show on which tab, focus order
// and wrap-around, tab changes, adjust and activate, mouse clicks, and the
// gamepad row with zero, one and two pads.
#include <algorithm>
#include <string>
#include <vector>

#include "play_menu_fixture.h"
#include "ui/ui_text.h"

namespace mw::test {
namespace {

using Ids = std::vector<std::string>;

// The position of a name here is the number that menu.tab() gives for that button, so kTabs[2] is
// the button of tab 2. The buttons lead the focus cycle on every tab, so the expected lists below
// start with these four.
const Ids kTabs = {"tab0", "tab1", "tab2", "tab3"};

// Takes the first list by value, so appending leaves kTabs, or a case's own rows, unchanged for
// the next use.
Ids with(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PlayMenuTest, EachTabShowsItsRowsInOrder) {
    struct Case {
        const char* tab;
        bool gamepad;
        Ids rows;
    };
    const Case cases[] = {
        {"tab0", false, with(kTabs, {"fullscreen", "scale", "stretch", "image_filter", "vsync", "run_ahead",
                                      "frame_delay_auto", "show_stats", "video_format", "video_scale"})},
        {"tab1", false, with(kTabs, {"volume", "mono_audio", "audio_resampler", "sound_output"})},
        {"tab2", false,
         with(kTabs, {"input_kind", "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7",
                      "reset_controls"})},
        {"tab2", true,
         with(kTabs, {"input_kind", "gamepad", "pad0", "pad1", "pad2", "pad3", "pad4", "pad5", "pad6", "pad7",
                      "reset_controls"})},
        {"tab3", false, with(kTabs, {"language", "uncap_fps", "restart", "quit", "rewind", "record_movie", "play_movie",
                                      "debug_menu", "competition_mode", "show_inputs", "video_overlays"})},
    };
    open();
    for (const Case& c : cases) {
        if (menu.gamepad_kind() != c.gamepad) {
            click("input_kind", 1);
        }
        click(c.tab);
        EXPECT_EQ(focus_ids(), c.rows) << c.tab << " gamepad " << c.gamepad;
        // With something pending, Apply joins the cycle at its end.
        click("mono_audio");
        EXPECT_EQ(focus_ids(), with(c.rows, {"apply"})) << c.tab;
        click("mono_audio");
    }
}

TEST_F(PlayMenuTest, TheControlsTabShowsTheBindingsOfTheKindShown) {
    open();
    click("tab2");
    EXPECT_EQ(text("key5"), "Jump");
    EXPECT_EQ(slot("key5"), "X");
    EXPECT_EQ(text("input_kind"), "Input: Keyboard");
    // With two kinds, a step back from the keyboard wraps round to the gamepad.
    click("input_kind", -1);
    EXPECT_EQ(text("input_kind"), "Input: Gamepad");
    EXPECT_EQ(text("pad5"), "Jump");
    EXPECT_EQ(slot("pad5"), "A");
    const Ids rows = row_ids();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "key5"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "pad5"), 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "fullscreen"), 0);  // rows of other tabs are not there
}

TEST_F(PlayMenuTest, TheSelectedTabCarriesOn) {
    open();
    for (int t = 0; t < 4; ++t) {
        click(kTabs[std::size_t(t)].c_str());
        EXPECT_EQ(menu.tab(), t);
        // A step of zero keeps the tab where the click put it. The tab number changes at once,
        // with no prepare_frame in between.
        menu.switch_tab(0);
        EXPECT_EQ(menu.tab(), t);
    }
}

// The tab buttons come first in the cycle, but opening passes over them and focuses the first row
// below. It also leaves a scroll request to the top, which can be taken once: the second call
// returns false.
TEST_F(PlayMenuTest, OpeningFocusesTheFirstRowOfTheTab) {
    open();
    EXPECT_EQ(focused_id(), "fullscreen");
    bool top = false;
    EXPECT_TRUE(menu.take_scroll_request(top));
    EXPECT_TRUE(top);
    EXPECT_FALSE(menu.take_scroll_request(top));
}

TEST_F(PlayMenuTest, FocusWrapsAroundInBothDirections) {
    struct Case {
        bool pending;
        const char* last;
    };
    for (const Case& c : {Case{false, "video_scale"}, Case{true, "apply"}}) {
        // A fresh menu for each case, so that the pending edit of one does not reach the other and
        // both start with the focus on "fullscreen".
        PlayMenu m{labels, pads};
        Options o;
                m.open_menu(o);
        if (c.pending) {
            m.click(item_named("fullscreen"), 0);
        }
        // 14 items when nothing is pending (4 tabs and 10 video rows), 15 with Apply. The count is
        // the length of the full round at the end.
        const std::vector<MenuItem> rows = m.focusable();
        bool top = true;
        // Up from the first row climbs through the tabs, then wraps to the end.
        m.move_focus(-1);
        EXPECT_EQ(item_name(m.focused()), "tab3");
        // From tab3 the four steps go to tab2, tab1, tab0 and then past the start to the last
        // item.
        for (int i = 0; i < 4; ++i) {
            m.move_focus(-1);
        }
        EXPECT_EQ(item_name(m.focused()), c.last) << c.pending;
        // None of the requests since the opening has been taken, and the answer is that of the
        // latest move: false after a step back, true after the step forward below.
        EXPECT_TRUE(m.take_scroll_request(top));
        EXPECT_FALSE(top);
        m.move_focus(+1);
        EXPECT_EQ(item_name(m.focused()), "tab0") << c.pending;
        EXPECT_TRUE(m.take_scroll_request(top));
        EXPECT_TRUE(top);
        // A full round comes back to the same row.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            m.move_focus(+1);
        }
        EXPECT_EQ(item_name(m.focused()), "tab0");
    }
}

TEST_F(PlayMenuTest, FocusOnAnIdleApplyMovesToTheFirstRow) {
    open();
    // A click does not move the focus, so it is still on "fullscreen" and one step back reaches
    // tab3, although the edit belongs to another tab.
    click("volume", -1);
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "tab3");
    for (int i = 0; i < 4; ++i) {
        menu.move_focus(-1);
    }
    ASSERT_EQ(focused_id(), "apply");
    menu.activate();  // applies; Apply goes idle but keeps the focus
    EXPECT_EQ(menu.pending(), 0);
    EXPECT_EQ(options.volume, 95);
    EXPECT_EQ(focused_id(), "apply");
    // An idle Apply is no longer in the focus cycle, so there is no position to step from. The
    // move then lands on the first row of the tab, not on tab0, where a wrap from the end would
    // go.
    menu.move_focus(+1);
    EXPECT_EQ(focused_id(), "fullscreen");
}

// A tab change has two stages: switch_tab sets the tab number at once, and the next prepare_frame
// moves the focus to the first row of the new tab. Until then focused() still names a row of the
// old tab.
TEST_F(PlayMenuTest, ChangingTabMovesTheFocusOnTheNextFrame) {
    open();
    menu.switch_tab(+1);
    EXPECT_EQ(menu.tab(), 1);
    EXPECT_EQ(focused_id(), "fullscreen");  // not yet
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "volume");
    // From tab 1 the two steps go to 0 and then wrap round to 3.
    menu.switch_tab(-1);
    menu.switch_tab(-1);
    EXPECT_EQ(menu.tab(), 3);
    EXPECT_EQ(std::string(ui_text(menu.language()).title), "Options");
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "language");
    // The focus move is done once per tab change; a further frame leaves the focus alone.
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "language");
    // Clicking a tab button works the same way.
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "tab3");
    // One more step back goes from tab3 to tab2, and activating that button changes the tab just
    // as switch_tab does, again with the focus following a frame later.
    menu.move_focus(-1);
    menu.activate();
    EXPECT_EQ(menu.tab(), 2);
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "input_kind");
}

TEST_F(PlayMenuTest, NavigationWaitsWhileClosedOrCapturing) {
        // The menu has not been opened yet, so neither call has an effect: the tab stays 0 and no
        // item has the focus.
        menu.switch_tab(+1);
    menu.move_focus(+1);
    EXPECT_EQ(menu.tab(), 0);
    EXPECT_EQ(menu.focused().kind, MenuItem::Kind::None);
    menu.open_menu(options);
    click("tab2");
    menu.prepare_frame();
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "key0");
    menu.activate();
    ASSERT_TRUE(menu.is_capturing());
    // A running capture holds the focus, the tab and the captured slot in place: these four calls
    // change none of them.
    menu.move_focus(+1);
    menu.switch_tab(+1);
    menu.adjust(+1);
    menu.activate();
    EXPECT_EQ(focused_id(), "key0");
    EXPECT_EQ(menu.tab(), 2);
    EXPECT_EQ(item_name(menu.captured()), "key0");
}

TEST_F(PlayMenuTest, AdjustClicksTheArrowsOfTheFocusedValueRow) {
    open();
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "scale");
    menu.adjust(+1);
    EXPECT_EQ(menu.edited().scale, 4);
    menu.adjust(-1);
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().scale, 2);
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "image_filter");
    // The filter wraps round: a step back from the first one gives 7, the last of the eight.
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().image_filter, 7);
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "stretch");
    menu.adjust(+1);  // not a value row
    EXPECT_FALSE(menu.edited().stretch);
    EXPECT_EQ(menu.edited().image_filter, 7);
    menu.move_focus(+1);
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "run_ahead");
    menu.adjust(+1);
    menu.adjust(+1);
    // run_ahead stops at its upper end, unlike the filter: the third step stays at 2 and does not
    // go round to 0.
    menu.adjust(+1);
    EXPECT_EQ(menu.edited().run_ahead, 2);
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().run_ahead, 1);
    menu.switch_tab(+1);
    // Needed before the adjust, because the focus is on run_ahead until the frame moves it to the
    // volume row.
    menu.prepare_frame();
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().volume, 95);
}

TEST_F(PlayMenuTest, ActivateStartsACaptureOfTheKindShown) {
    open();
    // Two steps back from tab 0 wrap round to tab 2, the controls.
    menu.switch_tab(-2);
    menu.prepare_frame();
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "key1");
    menu.activate();
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_FALSE(menu.capturing_pad());
    EXPECT_EQ(slot("key1"), "...");
    // The capture has to end first, since move_focus does nothing while one runs.
    menu.cancel_capture();
    menu.move_focus(-1);
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "input_kind");
    menu.adjust(+1);
    EXPECT_TRUE(menu.gamepad_kind());
    // Changing the kind put the "gamepad" row between input_kind and the bindings, so pad0 is now
    // two steps away where key0 was one.
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "gamepad");
    menu.move_focus(+1);
    menu.activate();
    EXPECT_TRUE(menu.capturing_pad());
    EXPECT_EQ(slot("pad0"), "...");
}

TEST_F(PlayMenuTest, ActivateClicksButtonsButNotValueRows) {
    open();
    menu.activate();  // "full"
    EXPECT_TRUE(menu.edited().fullscreen);
    menu.move_focus(+1);
    menu.activate();  // "scale_row": its arrows are reached with adjust
    EXPECT_EQ(menu.edited().scale, 3);
    menu.switch_tab(-1);
    menu.prepare_frame();
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "restart");
    menu.move_focus(+1);
    menu.activate();
    // The focus passed over "restart" on its way, and only the activated row left a command.
    EXPECT_EQ(menu.take_commands(), std::vector<MenuCommand>{MenuCommand::Quit});
}

TEST_F(PlayMenuTest, AMousePressFocusesAndAClickFiresTheArrowOrSlot) {
    open();
    menu.press(item("scale"));
    EXPECT_EQ(focused_id(), "scale");
    click("scale", +1);
    EXPECT_EQ(menu.edited().scale, 4);
    // A click alone leaves the focus: the press before it moved it.
    click("stretch");
    EXPECT_EQ(focused_id(), "scale");
    EXPECT_TRUE(menu.edited().stretch);
    click("tab2");
    menu.press(item("key6"));
    click("key6");
    EXPECT_EQ(focused_id(), "key6");
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_EQ(item_name(menu.captured()), "key6");
    // While capturing a press does not move the focus (the view passes no
    // mouse event on meanwhile).
    menu.press(item("tab0"));
    EXPECT_EQ(focused_id(), "key6");
}

TEST_F(PlayMenuTest, TabQuitAndAnIdleApplyFromAClick) {
    open();
    click("tab3");
    EXPECT_EQ(menu.tab(), 3);
    menu.prepare_frame();
    click("quit");
    EXPECT_EQ(menu.take_commands(), std::vector<MenuCommand>{MenuCommand::Quit});
    // Clicking an idle Apply does nothing.
    options.dirty = false;
    click("apply");
    EXPECT_FALSE(options.dirty);
}

// ---------------------------------------------------------------- pads

TEST_F(PlayMenuTest, NoPadReadsNoneAndHidesTheShoulderHints) {
    // The wanted pad is set before open(), which takes the options into the edited copy. With no
    // pad connected it reads as 0 there.
    options.gamepad = 3;
    open();
    EXPECT_EQ(menu.pad_count(), 0);
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(text("gamepad"), "Gamepad: None");
    EXPECT_EQ(menu.shoulder_left(), nullptr);
    EXPECT_EQ(menu.shoulder_right(), nullptr);
    click("gamepad", 1);  // nothing to choose from
    EXPECT_EQ(menu.edited().gamepad, 0);
}

TEST_F(PlayMenuTest, OnePadIsNamedWithoutAPosition) {
    pads.pads = {{"Xbox Series Controller", PadFamily::Other}};
    open();
    EXPECT_EQ(menu.pad_count() > 0, true);
    EXPECT_EQ(text("gamepad"), "Gamepad: Xbox Series Controller");
    EXPECT_EQ(std::string(menu.shoulder_left()), "LB");
    EXPECT_EQ(std::string(menu.shoulder_right()), "RB");
    // With a single pad the step comes back to the same index, so nothing becomes pending.
    click("gamepad", 1);
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(menu.pending(), 0);
}

TEST_F(PlayMenuTest, TwoPadsShowTheirPositionAndCycle) {
    pads.pads = {{"PS5 Pad", PadFamily::PlayStation}, {"Pro Controller", PadFamily::Nintendo}};
    open();
    EXPECT_EQ(text("gamepad"), "Gamepad: PS5 Pad (1/2)");
    EXPECT_EQ(std::string(menu.shoulder_left()), "L1");
    EXPECT_EQ(std::string(menu.shoulder_right()), "R1");
    click("gamepad", 1);
    // The index counts from 0 and the text from 1, so index 1 shows as (2/2). The preview and the
    // shoulder names follow the edited choice before Apply is used.
    EXPECT_EQ(menu.edited().gamepad, 1);
    EXPECT_EQ(menu.gamepad_preview(), 1);
    EXPECT_EQ(text("gamepad"), "Gamepad: Pro Controller (2/2)");
    EXPECT_EQ(std::string(menu.shoulder_left()), "L");
    EXPECT_EQ(std::string(menu.shoulder_right()), "R");
    EXPECT_EQ(menu.pending(), 1);
    click("gamepad", 1);
    EXPECT_EQ(text("gamepad"), "Gamepad: PS5 Pad (1/2)");
    click("gamepad", -1);
    EXPECT_EQ(text("gamepad"), "Gamepad: Pro Controller (2/2)");
    // The language edit shows at once too: the label changes while the pad name and position stay.
    click("language", 1);
    EXPECT_EQ(text("gamepad"), "Mando: Pro Controller (2/2)");
}

TEST_F(PlayMenuTest, AnUnnamedPadAndAWantedPadBeyondTheList) {
    pads.pads = {{"", PadFamily::Other}, {"Second", PadFamily::Other}};
    options.gamepad = 7;
    open();
    // A wanted index past the end is brought down to the last pad: 7 becomes 1 with two pads. A
    // pad with an empty name shows the generic word in its place.
    EXPECT_EQ(menu.edited().gamepad, 1);
    EXPECT_EQ(text("gamepad"), "Gamepad: Second (2/2)");
    click("gamepad", -1);
    EXPECT_EQ(text("gamepad"), "Gamepad: Gamepad (1/2)");
}

TEST_F(PlayMenuTest, APadPluggedInWhileOpenShowsOnTheNextFrame) {
    open();
    ASSERT_EQ(menu.pad_count() > 0, false);
    pads.pads = {{"Joy-Con (L/R)", PadFamily::Nintendo}};
    // The pad list is read again on each prepare_frame, so both plugging in and unplugging reach
    // the row text and the shoulder names only after that call.
    menu.prepare_frame();
    EXPECT_EQ(menu.pad_count() > 0, true);
    EXPECT_EQ(text("gamepad"), "Gamepad: Joy-Con (L/R)");
    EXPECT_EQ(std::string(menu.shoulder_left()), "L");
    pads.pads.clear();
    menu.prepare_frame();
    EXPECT_EQ(menu.shoulder_left(), nullptr);
    EXPECT_EQ(text("gamepad"), "Gamepad: None");
}

} // namespace
} // namespace mw::test
