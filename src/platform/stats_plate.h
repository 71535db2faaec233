// The statistics overlay in board pixels, for a video that asks for its
// overlays: the same lines the window shows (stats_overlay.cpp draws them
// with Dear ImGui), written with the pixel font on a dark plate in the top
// left corner of a copy of the 288 x 224 picture, with the frame-time graph
// below them. The board's own frame buffer is never drawn into.
//
// The plate starts 4 pixels in from the corner; inside it, 3 pixels from
// its edges, the seven lines 9 pixels apart (7 rows of glyphs, 2 blank),
// glyphs 6 pixels apart (5 columns, 1 blank), then 3 blank rows and the
// graph, 17 rows high and as wide as the longest line (60 pixels at least).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/present_backend.h"
#include "shared/types.h"
#include "ui/ui_text.h"

namespace mw {

// The overlay's lines, a label and a figure each: speed, emulating, audio
// queue, rate control, run-ahead re-runs, input latency, frame delay.
using StatsLines = std::array<std::string, 7>;
StatsLines stats_lines(const FrameStats& s, const UiText& t);

// A rectangle in the picture's pixels (288 x 224, scale 1).
struct PictureBox {
    int x, y, w, h;
};

// The board's frame period, the graph's middle: a block of sound at the board's rate.
inline constexpr float kBoardPeriodMs = 1000.0f * float(kFramesPerBlock) / float(kSampleRate); // 16.5 ms

inline constexpr std::uint32_t kStatsText = 0xFFE6E6E6;       // light grey
inline constexpr std::uint32_t kStatsPeriodLine = 0xFF78C878; // green, across the graph at one board period
inline constexpr std::uint32_t kStatsFrameLine = 0xFFFFDC5A;  // amber, the frame times

// The plate's pixel over a picture pixel: the picture at a quarter of its
// brightness (Dear ImGui's black at 170/255 leaves a third).
constexpr std::uint32_t stats_plate_over(std::uint32_t argb) { return 0xFF000000u | ((argb >> 2) & 0x003F3F3Fu); }

// Writes `text` in `colour` with its first glyph's top-left cell at (x, y);
// a character the font has no glyph for (the space) leaves its place blank.
// Nothing is drawn at or right of column `right`, nor outside the picture.
void draw_pixel_text(std::span<std::uint32_t> picture, int x, int y, std::string_view text, std::uint32_t colour,
                     int right = kScreenWidth);

// The plate the lines take: as wide as the longest line or the graph's
// least width, and at most up to 4 pixels from the picture's right edge
// (longer lines are cut there).
PictureBox stats_plate(const StatsLines& lines);

// Draws the statistics over a 288 x 224 picture of 0xAARRGGBB pixels.
void draw_stats_plate(std::span<std::uint32_t> picture, const FrameStats& s, const UiText& t);

} // namespace mw
