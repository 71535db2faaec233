// The options panel's layout and look.
#include "ui/menu_layout.h"

#include <algorithm>
#include <cmath>

namespace mw {

namespace {

// The panel's colours (0xRRGGBBAA).
constexpr std::uint32_t kHeading = 0xF3E6C8FF;
constexpr std::uint32_t kMuted = 0xB5A398FF;       // lead and hint
constexpr std::uint32_t kGold = 0xE0B15AFF;        // focus border, selected tab, shoulder hints, slider
constexpr std::uint32_t kPanelBack = 0x140C10EE;
constexpr std::uint32_t kTan = 0xC4A574FF;         // panel edge, tab bar line, tab borders
constexpr std::uint32_t kRowBack = 0x22161CFF;
constexpr std::uint32_t kRowBorder = 0x3A2A30FF;
constexpr std::uint32_t kTabBack = 0x4A3040FF;
constexpr std::uint32_t kTabBottom = 0x140C10FF;
constexpr std::uint32_t kTabOnBorder = 0xFFF1CCFF;
constexpr std::uint32_t kTabOnText = 0x1A100CFF;
constexpr std::uint32_t kControlBack = 0x3A2832FF;  // arrows and slots
constexpr std::uint32_t kApplyBack = 0x8F1D24FF;
constexpr std::uint32_t kIdleBack = 0x3A2426FF;
constexpr std::uint32_t kIdleText = 0x776862FF;
constexpr std::uint32_t kScrollBack = 0x1C1216FF;

// Panel frame: 3-pixel left border, padding 24 above and below, 28 at the sides.
constexpr float kPanelBorder = 3;
constexpr float kPanelPadTop = 24;
constexpr float kPanelPadBottom = 24;
constexpr float kPanelPadSide = 28;
// Narrower than the panel's content box, which is 520 - 3 - 28 - 28 = 461 wide. Blocks run from x
// = 791 to 1231 and so stay clear of the scrollbar, which starts at 1266.
constexpr float kBlockWidth = 440;  // h1, lead, tab bar, rows, hint

struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
};

// Rounding keeps text rows on whole pixels: size 15 gives 18, size 16 gives 19 (from 19.2) and
// size 18 gives 22 (from 21.6).
float line_height(float font_size) { return std::round(font_size * 1.2f); }

// Fills a box's rectangles from its border box, padding and border widths.
void frame(MenuBox& b, MenuRect border, Edges padding, Edges widths) {
    b.border = border;
    b.border_width = {widths.top, widths.right, widths.bottom, widths.left};
    // Nothing is clamped here, so a border box smaller than its padding and borders would get a
    // negative content size.
    b.content = MenuRect{border.x + widths.left + padding.left, border.y + widths.top + padding.top,
                         border.w - widths.left - widths.right - padding.left - padding.right,
                         border.h - widths.top - widths.bottom - padding.top - padding.bottom};
}

void uniform_border(MenuBox& b, std::uint32_t colour) { b.border_color = {colour, colour, colour, colour}; }

// Sets both values together so that the line height always follows the font size.
void set_font(MenuBox& b, float size) {
    b.font_size = size;
    b.line_height = line_height(size);
}

// One item of a flex row: its box (sized later), basis, growth, margins, padding.
struct FlexItem {
    MenuBox box;
    float basis = 0;
    float grow = 0;
    float margin_right = 0;
    float margin_bottom = 0;
    Edges padding;
    Edges widths;
    float height = 0;  // border-box height before stretching
};

} // namespace

// Only the border box is shifted. The content box stays in unscrolled coordinates, so a caller
// that needs it must apply the same offset.
MenuRect MenuLayout::on_canvas(const MenuBox& box) const {
    MenuRect r = box.border;
    if (box.scrolls) {
        r.y -= scroll;
    }
    return r;
}

// Hidden elements and the per-tab groups have no box and give null. The pointer goes into `boxes`,
// so the next `update` invalidates it.
const MenuBox* MenuLayout::box_of(int element) const {
    for (const MenuBox& b : boxes) {
        if (b.element == element) {
            return &b;
        }
    }
    return nullptr;
}

// Rebuilds every box from the current menu state. Blocks are stacked in document order in
// unscrolled coordinates, and the scroll position is settled last, because it needs the final
// heights.
void MenuLayout::update(PlayMenu& menu) {
    boxes.clear();
    const auto& doc = menu_document();
    const int focused = menu.focused();
    // Focus may rest on an element that is hidden at the moment; it then gets no highlight.
    auto is_focused = [&](int e) { return e == focused && menu.element_visible(e); };

    // The panel, fixed to the right edge; it does not scroll itself.
    const float panel_x = kCanvasWidth - kPanelWidth;
    MenuBox panel;
    panel.element = find_menu_element("panel");
    frame(panel, MenuRect{panel_x, 0, kPanelWidth, kCanvasHeight},
          Edges{kPanelPadTop, kPanelPadSide, kPanelPadBottom, kPanelPadSide}, Edges{0, 0, 0, kPanelBorder});
    panel.background = kPanelBack;
    panel.border_color = {0, 0, 0, kTan};
    panel.scrolls = false;
    // `hit` reads the first box as the panel, so this push must stay ahead of the others.
    boxes.push_back(panel);

    const float left = panel.content.x;
    float y = kPanelPadTop;   // bottom of the last block's border box
    float last_margin = 0;    // its bottom margin, collapsed with the next top margin

    // Neighbouring margins collapse to the larger one. The title occupies y 24 to 60 and leaves a
    // margin of 6, so a lead with top margin 0 starts at 66. The caller must set `last_margin`
    // afterwards.
    auto place = [&](float margin_top, float height) {
        const float top = y + std::max(last_margin, margin_top);
        y = top + height;
        return top;
    };

    // A flex row of items inside a container whose inner area starts at
    // (x, top) and is `inner_w` wide; returns the inner height.
    auto flex_row = [&](std::vector<FlexItem>& items, float x, float top, float inner_w) {
        float used = 0, grow = 0, shrink_basis = 0;
        for (const FlexItem& it : items) {
            used += it.basis + it.margin_right;
            grow += it.grow;
            shrink_basis += it.basis;
        }
        // Positive when there is room to share out. Four tabs without shoulder hints use 4 x 4 =
        // 16 pixels of margins, leaving 424, so each becomes 106 wide; with both hints shown, 352
        // remain and each tab is 88.
        const float free = inner_w - used;
        float inner_h = 0;
        for (FlexItem& it : items) {
            // A negative bottom margin lowers an item's share of the row height: a 40-pixel tab
            // with margin -2 counts as 38.
            inner_h = std::max(inner_h, it.height + it.margin_bottom);
        }
        for (FlexItem& it : items) {
            float w = it.basis;
            if (free > 0 && grow > 0) {
                w += free * it.grow / grow;
            } else if (free < 0 && shrink_basis > 0) {
                w += free * it.basis / shrink_basis;  // every item shrinks in proportion to its basis
            }
            // Items are stretched to the row height less their own bottom margin. In a 38-pixel
            // tab row, a tab is 40 high and a shoulder hint 30.
            frame(it.box, MenuRect{x, top, w, inner_h - it.margin_bottom}, it.padding, it.widths);
            x += w + it.margin_right;
            boxes.push_back(it.box);
        }
        return inner_h;
    };

    for (std::size_t i = 0; i < doc.size(); ++i) {
        const int e = int(i);
        const MenuElement& el = doc[i];
        if (el.parent < 0 || !menu.element_visible(e)) {
            continue;
        }
        const MenuElement& parent = doc[std::size_t(el.parent)];
        // These children are pushed by the branch that handles their parent; going on here would
        // place them a second time as blocks.
        if (has_written_class(parent, "tabs") || has_written_class(parent, "pair")) {
            continue;  // placed with their flex row
        }
        MenuBox b;
        b.element = e;
        b.text = menu.element_text(e);

        if (el.tag == MenuTag::H1) {
            set_font(b, 30);
            b.color = kHeading;
            const float top = place(0, b.line_height);
            frame(b, MenuRect{left, top, kBlockWidth, b.line_height}, {}, {});
            last_margin = 6;
            boxes.push_back(b);
        } else if (has_written_class(el, "lead") || has_written_class(el, "hint")) {
            const bool hint = has_written_class(el, "hint");
            set_font(b, 15);
            b.color = kMuted;
            const float top = place(hint ? 16 : 0, b.line_height);
            frame(b, MenuRect{left, top, kBlockWidth, b.line_height}, {}, {});
            last_margin = hint ? 0 : 16;
            boxes.push_back(b);
        } else if (has_written_class(el, "tabs")) {
            // Bar with a 2-pixel bottom line; the tabs hang 2 pixels into it.
            MenuBox bar = b;
            std::vector<FlexItem> items;
            // Relies on the children following their parent without a gap in the document.
            for (std::size_t c = i + 1; c < doc.size() && doc[c].parent == e; ++c) {
                const int ce = int(c);
                if (!menu.element_visible(ce)) {
                    continue;
                }
                FlexItem it;
                it.box.element = ce;
                it.box.text = menu.element_text(ce);
                it.box.centred = true;
                if (has_written_class(doc[c], "bump")) {
                    set_font(it.box, 14);
                    it.box.color = kGold;
                    it.basis = 36;
                    it.margin_bottom = 8;
                    it.height = it.box.line_height;
                } else {
                    set_font(it.box, 15);
                    it.grow = 1;
                    it.margin_right = 4;
                    it.margin_bottom = -2;
                    it.padding = Edges{8, 2, 10, 2};
                    it.widths = Edges{2, 2, 2, 2};
                    it.height = 2 + 8 + it.box.line_height + 10 + 2;
                    it.box.top_radius = 10;
                    // "on" is a toggled class, not part of the written list, so the menu has to be
                    // asked for it.
                    if (menu.element_has_class(ce, "on")) {
                        it.box.background = kGold;
                        // The bottom border matches the gold background, so the selected tab shows
                        // no line along its lower edge.
                        it.box.border_color = {kTabOnBorder, kTabOnBorder, kGold, kTabOnBorder};
                        it.box.color = kTabOnText;
                    } else {
                        it.box.background = kTabBack;
                        it.box.border_color = {kTan, kTan, kTabBottom, kTan};
                        if (is_focused(ce)) {
                            uniform_border(it.box, kGold);
                        }
                    }
                }
                items.push_back(it);
            }
            // Called with height 0 just to find the top. The height is known after `flex_row`, and
            // `y` is corrected below.
            const float top = place(0, 0);
            const float inner_h = flex_row(items, left, top, kBlockWidth);
            frame(bar, MenuRect{left, top, kBlockWidth, inner_h + 2}, {}, Edges{0, 0, 2, 0});
            bar.border_color = {0, 0, kTan, 0};
            y = top + inner_h + 2;
            last_margin = 18;
            // `flex_row` has already pushed one box per item, so stepping back by the item count
            // lands just before the first tab.
            boxes.insert(boxes.end() - std::ptrdiff_t(items.size()), bar);  // the bar under its tabs
        } else if (has_written_class(el, "pair")) {
            // A value row (arrow, value, arrow) or a binding row (name, slot).
            b.background = kRowBack;
            uniform_border(b, is_focused(e) ? kGold : kRowBorder);
            std::vector<FlexItem> items;
            for (std::size_t c = i + 1; c < doc.size() && doc[c].parent == e; ++c) {
                const int ce = int(c);
                if (!menu.element_visible(ce)) {
                    continue;
                }
                FlexItem it;
                it.box.element = ce;
                it.box.text = menu.element_text(ce);
                if (has_written_class(doc[c], "arrow")) {
                    set_font(it.box, 20);
                    it.box.background = kControlBack;
                    it.box.centred = true;
                    it.basis = 56;
                    it.padding = Edges{10, 0, 10, 0};
                } else if (has_written_class(doc[c], "value")) {
                    set_font(it.box, 16);
                    it.box.centred = true;
                    // The value takes what the two arrows leave: 438 - 2 x 56 = 326 pixels.
                    it.grow = 1;
                    it.padding = Edges{10, 8, 10, 8};
                } else if (has_written_class(doc[c], "slot")) {
                    set_font(it.box, 16);
                    it.box.background = kControlBack;
                    it.box.centred = true;
                    // With the name's 148 this makes 440, two more than the 438 inside the
                    // borders. The shrink step takes about 1.3 pixels from the slot and 0.7 from
                    // the name.
                    it.basis = 292;
                    it.padding = Edges{8, 6, 8, 6};
                } else {  // name
                    set_font(it.box, 16);
                    it.basis = 148;
                    it.padding = Edges{8, 10, 8, 10};
                }
                // An arrow comes to 10 + 24 + 10 = 44 and a value to 39, so the arrows set the
                // height of a value row.
                it.height = it.padding.top + it.box.line_height + it.padding.bottom;
                items.push_back(it);
            }
            const float top = place(0, 0);
            // Kept as an index, not a pointer, because the pushes inside `flex_row` may reallocate
            // `boxes`.
            const std::size_t first = boxes.size();
            // The row goes in before its children so that it lies under them and `hit` finds the
            // children first. Its frame is filled in once the height is known.
            boxes.push_back(b);
            const float inner_h = flex_row(items, left + 1, top + 1, kBlockWidth - 2);
            frame(boxes[first], MenuRect{left, top, kBlockWidth, inner_h + 2}, {}, Edges{1, 1, 1, 1});
            y = top + inner_h + 2;
            last_margin = 8;
        } else if (has_written_class(el, "hit")) {
            // A button row; Apply has its own colours and a wider gap above.
            set_font(b, 18);
            b.background = kRowBack;
            uniform_border(b, is_focused(e) ? kGold : kRowBorder);
            float margin_top = 0;
            if (has_written_class(el, "apply")) {
                // Margins collapse, so the gap above Apply is 12 after a row that leaves 8, not
                // 20.
                margin_top = 12;
                b.background = kApplyBack;
                if (menu.element_has_class(e, "idle")) {
                    b.background = kIdleBack;
                    b.color = kIdleText;
                    // Replaces the gold border set above, so an idle Apply does not show focus.
                    uniform_border(b, kRowBorder);
                }
            }
            // Border, padding, text line, padding, border: 44 pixels at font size 18.
            const float height = 1 + 10 + b.line_height + 10 + 1;
            const float top = place(margin_top, height);
            frame(b, MenuRect{left, top, kBlockWidth, height}, Edges{10, 12, 10, 12}, Edges{1, 1, 1, 1});
            last_margin = 8;
            boxes.push_back(b);
        }
        // Unstyled blocks (the per-tab groups) only hold rows.
    }

    // The last block's bottom margin counts as well, so it adds to the padding below the content.
    content_height = y + last_margin + kPanelPadBottom;
    max_scroll = std::max(0.0f, content_height - kCanvasHeight);
    scrollbar = max_scroll > 0;

    // Taken after the boxes are built, so the target's position matches the current rows. A
    // request for an element without a box leaves the scroll position as it was.
    const ScrollRequest request = menu.take_scroll_request();
    if (const MenuBox* target = request.element >= 0 ? box_of(request.element) : nullptr) {
        // Either the target's top meets the canvas top or its bottom meets the canvas bottom: a
        // row at y = 700 that is 44 high needs a scroll of 24.
        scroll = request.align_top ? target->border.y : target->border.y + target->border.h - kCanvasHeight;
    }
    // Also needed without a request: switching to a shorter tab can leave the old position beyond
    // the new maximum.
    scroll = std::clamp(scroll, 0.0f, max_scroll);
    place_slider();
}

void MenuLayout::place_slider() {
    scrollbar_box = MenuBox{};
    slider = MenuRect{};
    // Returning here also keeps the division by `max_scroll` below from meeting zero.
    if (!scrollbar) {
        return;
    }
    frame(scrollbar_box, MenuRect{kCanvasWidth - kScrollbarWidth, 0, kScrollbarWidth, kCanvasHeight}, {},
          Edges{0, 0, 0, 1});
    scrollbar_box.background = kScrollBack;
    scrollbar_box.border_color = {0, 0, 0, kRowBorder};
    scrollbar_box.scrolls = false;
    // The thumb keeps a 2-pixel margin inside the track; its length is the
    // visible share of the content.
    const MenuRect track = scrollbar_box.content;
    // For content 1440 high, the length is 716 x 720 / 1440 = 358. The minimum of 16 keeps the
    // thumb visible when the content is very long.
    const float length = std::max(16.0f, (track.h - 4) * kCanvasHeight / content_height);
    const float travel = track.h - 4 - length;
    // In that example `max_scroll` is 720 and travel is 358, so a scroll of 360 puts the thumb's
    // top at 2 + 179 = 181.
    slider = MenuRect{track.x + 2, track.y + 2 + travel * (scroll / max_scroll), track.w - 4, length};
}

void MenuLayout::wheel(float notches) {
    // Uses the range from the last `update`. With a maximum of 80, two notches ask for 132 and
    // stop at 80.
    scroll = std::clamp(scroll + notches * kWheelStep, 0.0f, max_scroll);
    place_slider();
}

int MenuLayout::hit(float x, float y) const {
    // `boxes` is empty until the first `update`. The panel's own box does not scroll, so rows
    // scrolled off the canvas cannot be hit.
    if (boxes.empty() || !boxes.front().border.contains(x, y)) {
        return -1;
    }
    if (scrollbar && scrollbar_box.border.contains(x, y)) {
        return -1;
    }
    int found = -1;
    // The scan runs to the end because the last match wins. A point between rows gives the panel's
    // index, not -1.
    for (const MenuBox& b : boxes) {
        if (on_canvas(b).contains(x, y)) {
            found = b.element;  // later boxes are children or later siblings
        }
    }
    return found;
}

} // namespace mw
