// The program's window icon, drawn procedurally: a will-o'-the-wisp flame
// over dark marsh water on a rounded tile. The drawing code is the icon's
// source; any size can be made, the window gets the listed ones.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mw {

// The sizes a window icon is offered in, in pixels.
constexpr std::array<int, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// A size x size icon, row by row, 0xAARRGGBB with a real alpha channel
// (transparent outside the rounded tile).
std::vector<std::uint32_t> make_icon(int size);

} // namespace mw
