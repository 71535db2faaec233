// The options panel on its 1280 x 720 canvas: where the rows land, the tab
// bar, the looks that depend on state (focus, selected tab, idle Apply),
// scrolling and hit testing. Positions are worked out by hand from the box
// model: panel at x 760 with a 3-pixel left border and 28-pixel side
// padding puts every block at x 791, 440 wide; line boxes are
// round(1.2 x font size).
#include "play_menu_fixture.h"
#include "ui/menu_layout.h"

namespace mw::test {
namespace {

class MenuLayoutTest : public PlayMenuTest {
protected:
    MenuLayout layout;

    const MenuBox& box(const char* id) {
        const MenuBox* b = layout.box_of(element(id));
        EXPECT_NE(b, nullptr) << id;
        static const MenuBox none;
        return b != nullptr ? *b : none;
    }
};

TEST_F(MenuLayoutTest, ThePanelCoversTheRightOfTheCanvas) {
    open();
    layout.update(menu);
    const MenuBox& panel = layout.boxes.front();
    EXPECT_EQ(panel.element, element("panel"));
    EXPECT_EQ(panel.border.x, 760);
    EXPECT_EQ(panel.border.w, 520);
    EXPECT_EQ(panel.border.h, 720);
    EXPECT_EQ(panel.background, 0x140C10EEu);
    EXPECT_EQ(panel.border_width[3], 3);
    EXPECT_EQ(panel.border_color[3], 0xC4A574FFu);
    EXPECT_FALSE(panel.scrolls);
}

TEST_F(MenuLayoutTest, VideoTabRowsStackWithTheirGaps) {
    open();
    layout.update(menu);
    struct Row {
        const char* id;
        float y, h;
    };
    // h1 24..60 (+6), tab bar 66..106 (+18), rows of 44 (buttons) and 46
    // (value rows) with 8 between, Apply 12 below the last row.
    const Row rows[] = {{"full", 124, 44},  {"scale_row", 176, 46}, {"fit", 230, 44},
                        {"filter_row", 282, 46}, {"vsync", 336, 44}, {"runahead_row", 388, 46},
                        {"apply", 446, 44}};
    for (const Row& r : rows) {
        const MenuBox& b = box(r.id);
        EXPECT_EQ(b.border.x, 791) << r.id;
        EXPECT_EQ(b.border.w, 440) << r.id;
        EXPECT_EQ(b.border.y, r.y) << r.id;
        EXPECT_EQ(b.border.h, r.h) << r.id;
    }
    // Text sits inside the 1-pixel border and the padding of 10 by 12.
    EXPECT_EQ(box("full").content.x, 791 + 13);
    EXPECT_EQ(box("full").content.y, 124 + 11);
    EXPECT_EQ(box("full").font_size, 18);
    EXPECT_EQ(box("full").text, "Fullscreen: Off");
    EXPECT_FALSE(layout.scrollbar);
    EXPECT_EQ(layout.content_height, 490 + 8 + 24);
}

TEST_F(MenuLayoutTest, ValueRowsHoldTwoArrowsAroundTheValue) {
    open();
    layout.update(menu);
    const MenuBox& down = box("scale_down");
    const MenuBox& up = box("scale_up");
    const MenuBox* value = layout.box_of(element("scale_down") + 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(down.border.x, 792);
    EXPECT_EQ(down.border.w, 56);
    EXPECT_EQ(down.border.h, 44);
    EXPECT_EQ(value->border.x, 848);
    EXPECT_EQ(value->border.w, 438 - 112);
    EXPECT_EQ(value->border.h, 44);  // stretched to the arrows' height
    EXPECT_TRUE(value->centred);
    EXPECT_EQ(value->text, "Scale: 3x");
    EXPECT_EQ(up.border.x, 848 + 326);
    EXPECT_EQ(down.text, "\xE2\x86\x90");
    EXPECT_EQ(up.text, "\xE2\x86\x92");
    EXPECT_EQ(down.background, 0x3A2832FFu);
}

TEST_F(MenuLayoutTest, TabsShareTheBarAndShrinkForTheShoulderHints) {
    open();
    layout.update(menu);
    // No pad: four tabs of (440 - 4 x 4) / 4 = 106.
    EXPECT_EQ(box("tab0").border.x, 791);
    EXPECT_EQ(box("tab0").border.w, 106);
    EXPECT_EQ(box("tab1").border.x, 791 + 110);
    EXPECT_EQ(box("tab0").border.y, 66);
    EXPECT_EQ(box("tab0").border.h, 40);  // hangs 2 pixels into the bar's bottom line
    EXPECT_EQ(box("tab0").top_radius, 10);
    pads.pads = {{"Pad", PadFamily::PlayStation}};
    menu.prepare_frame();
    layout.update(menu);
    // Two 36-pixel hints: (440 - 72 - 16) / 4 = 88.
    const MenuBox* bump = layout.box_of(element("tab0") - 1);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->border.w, 36);
    EXPECT_EQ(bump->text, "L1");
    EXPECT_EQ(bump->color, 0xE0B15AFFu);
    EXPECT_EQ(box("tab0").border.x, 791 + 36);
    EXPECT_EQ(box("tab0").border.w, 88);
    EXPECT_EQ(box("tab3").border.x, 791 + 36 + 3 * 92);
}

TEST_F(MenuLayoutTest, SelectedAndFocusedLooks) {
    open();
    layout.update(menu);
    const MenuBox& on = box("tab0");
    EXPECT_EQ(on.background, 0xE0B15AFFu);
    EXPECT_EQ(on.border_color[0], 0xFFF1CCFFu);
    EXPECT_EQ(on.border_color[2], 0xE0B15AFFu);
    EXPECT_EQ(on.color, 0x1A100CFFu);
    const MenuBox& off = box("tab1");
    EXPECT_EQ(off.background, 0x4A3040FFu);
    EXPECT_EQ(off.border_color[0], 0xC4A574FFu);
    EXPECT_EQ(off.border_color[2], 0x140C10FFu);
    EXPECT_EQ(box("full").border_color[0], 0xE0B15AFFu);  // focused
    EXPECT_EQ(box("fit").border_color[0], 0x3A2A30FFu);
    const MenuBox& idle = box("apply");
    EXPECT_EQ(idle.background, 0x3A2426FFu);
    EXPECT_EQ(idle.color, 0x776862FFu);
    menu.move_focus(-1);
    menu.move_focus(-1);
    ASSERT_TRUE(menu.fire("vsync"));
    layout.update(menu);
    EXPECT_EQ(box("tab2").border_color[2], 0xE0B15AFFu);  // focused tab: every side
    EXPECT_EQ(box("full").border_color[0], 0x3A2A30FFu);
    EXPECT_EQ(box("apply").background, 0x8F1D24FFu);
    EXPECT_EQ(box("apply").color, 0xF4EFE6FFu);
}

TEST_F(MenuLayoutTest, HiddenParagraphsTakeNoRoom) {
    open();
    layout.update(menu);
    EXPECT_EQ(layout.box_of(element("apply") + 1), nullptr);  // hint, empty
    ASSERT_TRUE(menu.fire("b0k"));
    layout.update(menu);
    const MenuBox* hint = layout.box_of(element("apply") + 1);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->border.y, 490 + 16);
    EXPECT_EQ(hint->border.h, 18);
    EXPECT_EQ(hint->color, 0xB5A398FFu);
    EXPECT_EQ(hint->text, "Press a key. Backspace clears. Escape cancels.");
}

TEST_F(MenuLayoutTest, ControlsWithTheGamepadRowScrollAndFollowTheFocus) {
    pads.pads = {{"Pad", PadFamily::Other}};
    open();
    ASSERT_TRUE(menu.fire("tab2"));
    ASSERT_TRUE(menu.fire("map_up"));
    menu.prepare_frame();
    layout.update(menu);
    // map_row 124, pad_row 178, binding rows of 37 from 232 (45 apart),
    // binds_reset 592, Apply 648..692; content ends 8 + 24 lower.
    EXPECT_EQ(box("pad_row").border.y, 178);
    EXPECT_EQ(box("bind0").border.y, 232);
    EXPECT_EQ(box("bind0").border.h, 37);
    EXPECT_EQ(box("bind7").border.y, 232 + 7 * 45);
    EXPECT_EQ(box("binds_reset").border.y, 592);
    EXPECT_EQ(box("apply").border.y, 648);
    EXPECT_EQ(layout.content_height, 724);
    EXPECT_TRUE(layout.scrollbar);
    EXPECT_EQ(layout.max_scroll, 4);
    EXPECT_EQ(layout.scroll, 0);
    // Down aligns the newly focused row with the top, as far as it goes.
    menu.move_focus(+1);
    layout.update(menu);
    EXPECT_EQ(layout.scroll, 4);
    EXPECT_EQ(layout.on_canvas(box("pad_row")).y, 174);
    EXPECT_EQ(layout.on_canvas(layout.boxes.front()).y, 0);  // the panel stays
    // Up aligns the row with the bottom, which here means no scroll at all.
    menu.move_focus(-1);
    layout.update(menu);
    EXPECT_EQ(layout.scroll, 0);
    // The scrollbar: 14 wide at the right edge, thumb inside a 2-pixel margin.
    EXPECT_EQ(layout.scrollbar_box.border.x, 1266);
    EXPECT_EQ(layout.scrollbar_box.background, 0x1C1216FFu);
    EXPECT_EQ(layout.slider.x, 1269);
    EXPECT_EQ(layout.slider.y, 2);
    EXPECT_NEAR(layout.slider.h, 716.0f * 720 / 724, 0.01);
}

TEST_F(MenuLayoutTest, TheWheelScrollsWithinRange) {
    pads.pads = {{"Pad", PadFamily::Other}};
    open();
    ASSERT_TRUE(menu.fire("tab2"));
    ASSERT_TRUE(menu.fire("map_up"));
    ASSERT_TRUE(menu.fire("b7p"));  // the prompt below Apply: 708..726, then the padding
    layout.update(menu);
    EXPECT_EQ(layout.content_height, 750);
    EXPECT_EQ(layout.max_scroll, 30);
    layout.wheel(-1);
    EXPECT_EQ(layout.scroll, 0);
    layout.wheel(+1);
    EXPECT_EQ(layout.scroll, 30);
    layout.wheel(-0.25f);
    EXPECT_NEAR(layout.scroll, 30 - 16.5f, 0.01);
}

TEST_F(MenuLayoutTest, HitTestingFindsTheDeepestElement) {
    open();
    layout.update(menu);
    struct Probe {
        float x, y;
        const char* id;  // nullptr: no element with an id (checked apart)
    };
    const Probe probes[] = {
        {800, 130, "full"},        {795, 190, "scale_down"}, {1225, 190, "scale_up"},
        {850, 66, "tab0"},         {1220, 100, "tab3"},      {1000, 460, "apply"},
        {795, 400, "runahead_down"}, {1225, 400, "runahead_up"},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(id_of(layout.hit(p.x, p.y)), p.id) << p.x << "," << p.y;
    }
    EXPECT_EQ(layout.hit(1000, 190), element("scale_down") + 1);  // the value
    EXPECT_EQ(layout.hit(759, 130), -1);                         // left of the panel
    EXPECT_EQ(layout.hit(1000, 700), element("panel"));          // empty panel
    EXPECT_EQ(layout.hit(1000, 171), element("panel"));          // the gap between rows
}

TEST_F(MenuLayoutTest, HitTestingFollowsTheScroll) {
    pads.pads = {{"Pad", PadFamily::Other}};
    open();
    ASSERT_TRUE(menu.fire("tab2"));
    ASSERT_TRUE(menu.fire("map_up"));
    ASSERT_TRUE(menu.fire("b7p"));
    layout.update(menu);
    layout.wheel(+1);
    ASSERT_EQ(layout.scroll, 30);
    EXPECT_EQ(id_of(layout.hit(800, 648 - 30 + 5)), "apply");
    EXPECT_EQ(layout.hit(800, 690), element("apply") + 1);  // the hint: 720 in the content
    EXPECT_EQ(id_of(layout.hit(800, 700)), "panel");
    EXPECT_EQ(layout.hit(1270, 300), -1);  // the scrollbar
}

} // namespace
} // namespace mw::test
