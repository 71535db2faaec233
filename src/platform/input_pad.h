// The input display: a small pad diagram in the bottom-left corner of the
// picture with the eight actions lit while the input the board got holds
// them. The presenter draws it over the window's picture; a video that asks
// for its overlays gets it drawn into a copy of the picture it records. The
// board's own frame buffer is never drawn into.
#pragma once

#include <cstdint>
#include <span>

#include "shared/types.h"

namespace mw {

// A rectangle in the board's picture pixels (288 x 224, scale 1).
struct PadCell {
    int x, y, w, h;
};

// The plate behind the buttons, 4 pixels in from the bottom-left corner.
inline constexpr PadCell kPadPlate = {4, 224 - 4 - 19, 37, 19};

// The actions' cells, in the order of the actions (up, down, left, right,
// attack, jump, start, coin), in picture pixels: the cross on the left, the
// two buttons on the right, start and coin as bars above them.
constexpr PadCell pad_cell(int dx, int dy, int w, int h) { return {kPadPlate.x + dx, kPadPlate.y + dy, w, h}; }
inline constexpr PadCell kPadCells[8] = {
    pad_cell(7, 2, 5, 5),  pad_cell(7, 12, 5, 5),  pad_cell(2, 7, 5, 5), pad_cell(12, 7, 5, 5),
    pad_cell(20, 10, 6, 6), pad_cell(29, 10, 6, 6), pad_cell(20, 3, 6, 3), pad_cell(29, 3, 6, 3),
};

inline constexpr std::uint32_t kPadLit = 0xFFFFD040;   // amber
inline constexpr std::uint32_t kPadUnlit = 0xFF585858; // grey

// The actions an input holds: bit i for action i (the bytes are active-low).
std::uint8_t held_actions(const InputState& in);

// The plate's pixel over a picture pixel: the picture at half its brightness.
constexpr std::uint32_t pad_plate_over(std::uint32_t argb) { return 0xFF000000u | ((argb >> 1) & 0x007F7F7Fu); }

// Draws the pad over a 288 x 224 picture of 0xAARRGGBB pixels.
void draw_input_pad(std::span<std::uint32_t> picture, std::uint8_t held);

} // namespace mw
