// Places the play menu's elements on its 1280 x 720 canvas and gives each
// its look. The panel always covers the right 520 pixels of the canvas; its
// rows flow top-down inside it and scroll when they are taller than the
// canvas. Every size, padding, border and colour of the panel lives here;
// the view only paints the boxes this produces.
//
// Box model, in canvas pixels: a border box holds the padding box, which
// holds the content box. Line boxes are round(1.2 x font size) high. Widths
// are fixed by the style, so no text needs measuring here; the painter
// centres text in its content box.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/play_menu.h"

namespace mw {

struct MenuRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// One drawn element. Colours are 0xRRGGBBAA; alpha 0 draws nothing.
struct MenuBox {
    int element = -1;
    MenuRect border;                       // border box, before scrolling
    MenuRect content;                      // content box, before scrolling
    std::uint32_t background = 0;
    std::array<float, 4> border_width{};   // top, right, bottom, left
    std::array<std::uint32_t, 4> border_color{};
    float top_radius = 0;                  // rounded top corners (tabs)
    float font_size = 18;
    float line_height = 22;
    std::uint32_t color = 0xF4EFE6FF;      // text colour
    bool centred = false;                  // text centred in the content box, else left
    std::string_view text;
    bool scrolls = true;                   // moves with the panel's scroll position
};

class MenuLayout {
public:
    static constexpr float kCanvasWidth = 1280;
    static constexpr float kCanvasHeight = 720;
    static constexpr float kPanelWidth = 520;
    static constexpr float kScrollbarWidth = 14;
    static constexpr float kWheelStep = 66;  // pixels per wheel notch: three 22-pixel lines

    std::vector<MenuBox> boxes;   // in document order; the panel first
    float content_height = 0;     // the panel's scrollable height, padding included
    float scroll = 0;             // pixels scrolled, 0..max_scroll
    float max_scroll = 0;
    bool scrollbar = false;       // shown while the rows do not fit
    MenuBox scrollbar_box;        // the bar's background and left border
    MenuRect slider;              // the thumb, on the canvas
    std::uint32_t slider_color = 0xE0B15AFF;

    // Lays out the menu as it stands, then takes the menu's scroll request
    // and keeps the scroll position in range.
    void update(PlayMenu& menu);
    // Mouse wheel: positive notches scroll down.
    void wheel(float notches);
    // The deepest element at a canvas point, -1 outside the panel or on the scrollbar.
    int hit(float x, float y) const;
    // A box's border rectangle on the canvas, scrolling applied.
    MenuRect on_canvas(const MenuBox& box) const;
    const MenuBox* box_of(int element) const;

private:
    void place_slider();
};

} // namespace mw
