// An edit of the gamepad bindings alone is an edit like any other: it makes
// something pending, puts Apply in the focus cycle, and Apply writes the new
// bindings into the options record and marks it dirty.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "play_menu_fixture.h"

namespace mw {
namespace {

using test::PlayMenuTest;

TEST_F(PlayMenuTest, AGamepadBindingAloneIsPendingAndApplied) {
    open();
    const Options defaults;
    const MenuItem apply = item("apply");
    ASSERT_EQ(menu.pending(), 0);
    auto rows = menu.focusable();
    ASSERT_EQ(std::count(rows.begin(), rows.end(), apply), 0);

    click("pad4");  // attack's gamepad slot
    ASSERT_TRUE(menu.capturing_pad());
    menu.capture_pad_button(3);  // Y, bound to nothing else
    ASSERT_FALSE(menu.is_capturing());
    EXPECT_EQ(menu.edited().pads[4], 3);
    EXPECT_EQ(menu.edited().keys, defaults.keys);

    EXPECT_EQ(menu.pending(), 1);
    rows = menu.focusable();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), apply), 1);

    // Up from the first row climbs the tabs and wraps round to Apply.
    for (std::size_t i = 0; i < rows.size() && !(menu.focused() == apply); ++i) {
        menu.move_focus(-1);
    }
    ASSERT_EQ(focused_id(), "apply");
    options.dirty = false;
    menu.activate();
    std::array<std::int32_t, kActionCount> wanted = defaults.pads;
    wanted[4] = 3;
    EXPECT_EQ(options.pads, wanted);
    EXPECT_EQ(options.keys, defaults.keys);
    EXPECT_TRUE(options.dirty);
    EXPECT_EQ(menu.pending(), 0);
}

} // namespace
} // namespace mw
