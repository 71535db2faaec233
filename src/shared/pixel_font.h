// A hand-drawn 5 x 7 pixel font of ASCII letters in both cases, digits and
// punctuation: the demo set's letter tiles are drawn from it, and so is text
// burnt into a picture in board pixels (the statistics in a video). Each
// glyph is seven rows of five cells, '#' inked, '.' not.
#pragma once

#include <span>

namespace mw {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

struct Glyph {
    char ch;
    const char* rows[kGlyphHeight]; // top row first, leftmost cell first
};

// Every glyph of the font.
std::span<const Glyph> pixel_font();

// The glyph of `ch`, or null when the font has none (a space among them).
const Glyph* find_glyph(char ch);

// Whether the cell at column x, row y of `g` is inked; false outside the glyph.
inline bool glyph_pixel(const Glyph& g, int x, int y) {
    return x >= 0 && x < kGlyphWidth && y >= 0 && y < kGlyphHeight && g.rows[y][x] == '#';
}

} // namespace mw
