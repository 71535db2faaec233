// The play menu's element tree: which rows show on which tab, focus order
// and wrap-around, tab changes, adjust and activate, mouse clicks, and the
// gamepad row with zero, one and two pads.
#include <string>
#include <vector>

#include "play_menu_fixture.h"

namespace mw::test {
namespace {

using Ids = std::vector<std::string>;

const Ids kTabs = {"tab0", "tab1", "tab2", "tab3"};

Ids with(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MenuDocument, IdsAreUniqueAndTheControllerFindsItsRows) {
    const auto& doc = menu_document();
    for (std::size_t i = 0; i < doc.size(); ++i) {
        for (std::size_t j = i + 1; j < doc.size(); ++j) {
            if (!doc[i].id.empty()) {
                EXPECT_NE(doc[i].id, doc[j].id) << i << " " << j;
            }
        }
        if (doc[i].parent >= 0) {
            EXPECT_LT(doc[i].parent, int(i));  // parents come first: document order
        }
    }
    for (const char* id : {"panel", "tab0", "tab3", "full", "scale_row", "scale_down", "scale_up", "fit", "filter_row",
                           "filter_down", "filter_up", "vsync", "vol_row", "vol_down", "vol_up", "mono", "map_row",
                           "map_down", "map_up", "pad_row", "pad_down", "pad_up", "bind0", "bind7", "binds_reset",
                           "lang_row", "lang_down", "lang_up", "uncap", "reset", "quit", "apply", "runahead_row",
                           "runahead_down", "runahead_up", "rewind"}) {
        EXPECT_GE(find_menu_element(id), 0) << id;
    }
    EXPECT_EQ(find_menu_element("bind8"), -1);
    EXPECT_EQ(find_menu_element(""), -1);
    const MenuElement& row = doc[std::size_t(find_menu_element("bind2"))];
    EXPECT_TRUE(has_written_class(row, "pair"));
    EXPECT_TRUE(has_written_class(row, "hit"));
    EXPECT_FALSE(has_written_class(row, "pai"));
    EXPECT_TRUE(has_written_class(doc[std::size_t(find_menu_element("tab1"))], "tab"));
    EXPECT_TRUE(has_written_class(doc[std::size_t(find_menu_element("apply"))], "apply"));
}

TEST_F(PlayMenuTest, EachTabShowsItsRowsInOrder) {
    struct Case {
        const char* event;
        int map_kind;
        Ids rows;
    };
    const Case cases[] = {
        {"tab0", 0, with(kTabs, {"full", "scale_row", "fit", "filter_row", "vsync", "runahead_row"})},
        {"tab1", 0, with(kTabs, {"vol_row", "mono"})},
        {"tab2", 0,
         with(kTabs, {"map_row", "bind0", "bind1", "bind2", "bind3", "bind4", "bind5", "bind6", "bind7",
                      "binds_reset"})},
        {"tab2", 1,
         with(kTabs, {"map_row", "pad_row", "bind0", "bind1", "bind2", "bind3", "bind4", "bind5", "bind6", "bind7",
                      "binds_reset"})},
        {"tab3", 0, with(kTabs, {"lang_row", "uncap", "reset", "quit", "rewind"})},
    };
    open();
    for (const Case& c : cases) {
        if (menu.map_kind() != c.map_kind) {
            ASSERT_TRUE(menu.fire("map_up"));
        }
        ASSERT_TRUE(menu.fire(c.event));
        EXPECT_EQ(focus_ids(), c.rows) << c.event << " map_kind " << c.map_kind;
        // With something pending, Apply joins the cycle at its end.
        ASSERT_TRUE(menu.fire("mono"));
        EXPECT_EQ(focus_ids(), with(c.rows, {"apply"})) << c.event;
        ASSERT_TRUE(menu.fire("mono"));
    }
}

TEST_F(PlayMenuTest, OnlyTheShownSlotOfEachBindingRowExists) {
    open();
    ASSERT_TRUE(menu.fire("tab2"));
    const auto& doc = menu_document();
    const int row = element("bind5");
    std::vector<int> slots;
    for (std::size_t c = 0; c < doc.size(); ++c) {
        if (doc[c].parent == row && has_written_class(doc[c], "slot")) {
            slots.push_back(int(c));
        }
    }
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_TRUE(menu.element_visible(slots[0]));
    EXPECT_FALSE(menu.element_visible(slots[1]));
    EXPECT_EQ(menu.element_text(slots[0]), "X");
    EXPECT_FALSE(menu.element_visible(element("pad_row")));
    ASSERT_TRUE(menu.fire("map_down"));
    EXPECT_FALSE(menu.element_visible(slots[0]));
    EXPECT_TRUE(menu.element_visible(slots[1]));
    EXPECT_EQ(menu.element_text(slots[1]), "A");
    EXPECT_TRUE(menu.element_visible(element("pad_row")));
    // Rows of other tabs do not exist meanwhile.
    EXPECT_FALSE(menu.element_visible(element("full")));
    EXPECT_FALSE(menu.element_visible(element("scale_up")));
}

TEST_F(PlayMenuTest, TheSelectedTabCarriesOn) {
    open();
    for (int t = 0; t < 4; ++t) {
        ASSERT_TRUE(menu.fire(kTabs[std::size_t(t)].c_str()));
        for (int u = 0; u < 4; ++u) {
            EXPECT_EQ(menu.element_has_class(element(kTabs[std::size_t(u)].c_str()), "on"), t == u) << t << " " << u;
        }
    }
}

TEST_F(PlayMenuTest, OpeningFocusesTheFirstRowOfTheTab) {
    open();
    EXPECT_EQ(focused_id(), "full");
    const ScrollRequest r = menu.take_scroll_request();
    EXPECT_EQ(r.element, element("full"));
    EXPECT_TRUE(r.align_top);
    EXPECT_EQ(menu.take_scroll_request().element, -1);
}

TEST_F(PlayMenuTest, FocusWrapsAroundInBothDirections) {
    struct Case {
        bool pending;
        const char* last;
    };
    for (const Case& c : {Case{false, "runahead_row"}, Case{true, "apply"}}) {
        PlayMenu m{labels, pads};
        Options o;
        m.load();
        m.open_menu(o);
        if (c.pending) {
            ASSERT_TRUE(m.fire("full"));
        }
        const std::vector<int> rows = m.focusable_rows();
        // Up from the first row climbs through the tabs, then wraps to the end.
        m.move_focus(-1);
        EXPECT_EQ(id_of(m.focused()), "tab3");
        for (int i = 0; i < 4; ++i) {
            m.move_focus(-1);
        }
        EXPECT_EQ(id_of(m.focused()), c.last) << c.pending;
        EXPECT_FALSE(m.take_scroll_request().align_top);
        m.move_focus(+1);
        EXPECT_EQ(id_of(m.focused()), "tab0") << c.pending;
        EXPECT_TRUE(m.take_scroll_request().align_top);
        // A full round comes back to the same row.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            m.move_focus(+1);
        }
        EXPECT_EQ(id_of(m.focused()), "tab0");
    }
}

TEST_F(PlayMenuTest, FocusOnAnIdleApplyMovesToTheFirstRow) {
    open();
    ASSERT_TRUE(menu.fire("vol_down"));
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
    menu.move_focus(+1);
    EXPECT_EQ(focused_id(), "full");
}

TEST_F(PlayMenuTest, ChangingTabMovesTheFocusOnTheNextFrame) {
    open();
    menu.switch_tab(+1);
    EXPECT_EQ(menu.edited().tab, 1);
    EXPECT_EQ(focused_id(), "full");  // not yet
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "vol_row");
    menu.switch_tab(-1);
    menu.switch_tab(-1);
    EXPECT_EQ(menu.edited().tab, 3);
    EXPECT_EQ(text("title"), "Options");
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "lang_row");
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "lang_row");
    // Clicking a tab button works the same way.
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "tab3");
    menu.move_focus(-1);
    menu.activate();
    EXPECT_EQ(menu.edited().tab, 2);
    menu.prepare_frame();
    EXPECT_EQ(focused_id(), "map_row");
}

TEST_F(PlayMenuTest, NavigationWaitsWhileClosedOrCapturing) {
    menu.load();
    menu.switch_tab(+1);
    menu.move_focus(+1);
    EXPECT_EQ(menu.edited().tab, 0);
    EXPECT_EQ(menu.focused(), -1);
    menu.open_menu(options);
    ASSERT_TRUE(menu.fire("tab2"));
    menu.prepare_frame();
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "bind0");
    menu.activate();
    ASSERT_TRUE(menu.is_capturing());
    menu.move_focus(+1);
    menu.switch_tab(+1);
    menu.adjust(+1);
    menu.activate();
    EXPECT_EQ(focused_id(), "bind0");
    EXPECT_EQ(menu.edited().tab, 2);
    EXPECT_EQ(menu.capture_slot(), 0);
}

TEST_F(PlayMenuTest, AdjustClicksTheArrowsOfTheFocusedValueRow) {
    open();
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "scale_row");
    menu.adjust(+1);
    EXPECT_EQ(menu.edited().scale, 4);
    menu.adjust(-1);
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().scale, 2);
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "filter_row");
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().image_filter, 7);
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "fit");
    menu.adjust(+1);  // not a value row
    EXPECT_FALSE(menu.edited().stretch);
    EXPECT_EQ(menu.edited().image_filter, 7);
    menu.move_focus(+1);
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "runahead_row");
    menu.adjust(+1);
    menu.adjust(+1);
    menu.adjust(+1);
    EXPECT_EQ(menu.edited().run_ahead, 2);
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().run_ahead, 1);
    menu.switch_tab(+1);
    menu.prepare_frame();
    menu.adjust(-1);
    EXPECT_EQ(menu.edited().volume, 95);
}

TEST_F(PlayMenuTest, ActivateStartsACaptureOfTheKindShown) {
    open();
    menu.switch_tab(-2);
    menu.prepare_frame();
    menu.move_focus(+1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "bind1");
    menu.activate();
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_FALSE(menu.capturing_pad());
    EXPECT_EQ(text("k1"), "...");
    menu.cancel_capture();
    menu.move_focus(-1);
    menu.move_focus(-1);
    ASSERT_EQ(focused_id(), "map_row");
    menu.adjust(+1);
    EXPECT_EQ(menu.map_kind(), 1);
    menu.move_focus(+1);
    ASSERT_EQ(focused_id(), "pad_row");
    menu.move_focus(+1);
    menu.activate();
    EXPECT_TRUE(menu.capturing_pad());
    EXPECT_EQ(text("p0"), "...");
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
    ASSERT_EQ(focused_id(), "reset");
    menu.move_focus(+1);
    menu.activate();
    EXPECT_TRUE(menu.take_quit_request());
}

TEST_F(PlayMenuTest, AMouseClickFocusesItsRowAndFiresTheArrowOrSlot) {
    open();
    const int up = element("scale_up");
    menu.press(up);
    EXPECT_EQ(focused_id(), "scale_row");
    const ScrollRequest r = menu.take_scroll_request();
    EXPECT_EQ(r.element, element("scale_row"));
    EXPECT_FALSE(r.align_top);
    menu.release(up);
    EXPECT_EQ(menu.edited().scale, 4);
    // Pressing the value between the arrows only focuses.
    const int value = up - 1;
    menu.press(value);
    menu.release(value);
    EXPECT_EQ(menu.edited().scale, 4);
    // Released somewhere else: no click.
    menu.press(element("scale_down"));
    menu.release(element("fit"));
    EXPECT_EQ(menu.edited().scale, 4);
    EXPECT_FALSE(menu.edited().stretch);
    // A binding row's name starts the capture like its slot.
    ASSERT_TRUE(menu.fire("tab2"));
    const int name = element("bind6") + 1;
    menu.press(name);
    menu.release(name);
    EXPECT_EQ(focused_id(), "bind6");
    EXPECT_TRUE(menu.is_capturing());
    EXPECT_EQ(menu.capture_slot(), 6);
    // While capturing the mouse does nothing.
    menu.press(element("tab0"));
    menu.release(element("tab0"));
    EXPECT_EQ(menu.edited().tab, 2);
    EXPECT_EQ(focused_id(), "bind6");
}

TEST_F(PlayMenuTest, TabAndBindingEventsWorkFromAClick) {
    open();
    menu.press(element("tab3"));
    menu.release(element("tab3"));
    EXPECT_EQ(menu.edited().tab, 3);
    menu.prepare_frame();
    menu.press(element("quit"));
    menu.release(element("quit"));
    EXPECT_TRUE(menu.take_quit_request());
    // Clicking an idle Apply does nothing.
    options.dirty = false;
    menu.press(element("apply"));
    menu.release(element("apply"));
    EXPECT_FALSE(options.dirty);
}

// ---------------------------------------------------------------- pads

TEST_F(PlayMenuTest, NoPadReadsNoneAndHidesTheShoulderHints) {
    options.gamepad = 3;
    open();
    EXPECT_EQ(menu.pad_on(), 0);
    EXPECT_EQ(menu.pad_count(), 0);
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(text("pad_label"), "Gamepad: None");
    const int bump = element("tab0") - 1;
    EXPECT_FALSE(menu.element_visible(bump));
    EXPECT_FALSE(menu.element_visible(element("tab3") + 1));
    ASSERT_TRUE(menu.fire("pad_up"));  // nothing to choose from
    EXPECT_EQ(menu.edited().gamepad, 0);
}

TEST_F(PlayMenuTest, OnePadIsNamedWithoutAPosition) {
    pads.pads = {{"Xbox Series Controller", PadFamily::Other}};
    open();
    EXPECT_EQ(menu.pad_on(), 1);
    EXPECT_EQ(text("pad_label"), "Gamepad: Xbox Series Controller");
    EXPECT_EQ(menu.shoulder_l(), "LB");
    EXPECT_EQ(menu.shoulder_r(), "RB");
    EXPECT_TRUE(menu.element_visible(element("tab0") - 1));
    EXPECT_EQ(menu.element_text(element("tab0") - 1), "LB");
    ASSERT_TRUE(menu.fire("pad_up"));
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(menu.pending(), 0);
}

TEST_F(PlayMenuTest, TwoPadsShowTheirPositionAndCycle) {
    pads.pads = {{"PS5 Pad", PadFamily::PlayStation}, {"Pro Controller", PadFamily::Nintendo}};
    open();
    EXPECT_EQ(text("pad_label"), "Gamepad: PS5 Pad (1/2)");
    EXPECT_EQ(menu.shoulder_l(), "L1");
    EXPECT_EQ(menu.shoulder_r(), "R1");
    ASSERT_TRUE(menu.fire("pad_up"));
    EXPECT_EQ(menu.edited().gamepad, 1);
    EXPECT_EQ(menu.gamepad_preview(), 1);
    EXPECT_EQ(text("pad_label"), "Gamepad: Pro Controller (2/2)");
    EXPECT_EQ(menu.shoulder_l(), "L");
    EXPECT_EQ(menu.shoulder_r(), "R");
    EXPECT_EQ(menu.pending(), 1);
    ASSERT_TRUE(menu.fire("pad_up"));
    EXPECT_EQ(text("pad_label"), "Gamepad: PS5 Pad (1/2)");
    ASSERT_TRUE(menu.fire("pad_down"));
    EXPECT_EQ(text("pad_label"), "Gamepad: Pro Controller (2/2)");
    ASSERT_TRUE(menu.fire("lang_up"));
    EXPECT_EQ(text("pad_label"), "Mando: Pro Controller (2/2)");
}

TEST_F(PlayMenuTest, AnUnnamedPadAndAWantedPadBeyondTheList) {
    pads.pads = {{"", PadFamily::Other}, {"Second", PadFamily::Other}};
    options.gamepad = 7;
    open();
    EXPECT_EQ(menu.edited().gamepad, 1);
    EXPECT_EQ(text("pad_label"), "Gamepad: Second (2/2)");
    ASSERT_TRUE(menu.fire("pad_down"));
    EXPECT_EQ(text("pad_label"), "Gamepad: Gamepad (1/2)");
}

TEST_F(PlayMenuTest, APadPluggedInWhileOpenShowsOnTheNextFrame) {
    open();
    ASSERT_EQ(menu.pad_on(), 0);
    pads.pads = {{"Joy-Con (L/R)", PadFamily::Nintendo}};
    menu.prepare_frame();
    EXPECT_EQ(menu.pad_on(), 1);
    EXPECT_EQ(text("pad_label"), "Gamepad: Joy-Con (L/R)");
    EXPECT_EQ(menu.shoulder_l(), "L");
    pads.pads.clear();
    menu.prepare_frame();
    EXPECT_EQ(menu.pad_on(), 0);
    EXPECT_EQ(menu.shoulder_l(), "L");  // kept, only hidden
    EXPECT_EQ(text("pad_label"), "Gamepad: None");
}

} // namespace
} // namespace mw::test
