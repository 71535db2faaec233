// The Windows icon file of the program (src/platform/mirewick.ico, compiled
// into the executable as icon group 101): the drawn icon at the seven window
// icon sizes, each stored as a 32-bit PNG with its alpha channel.
#pragma once

#include <cstdint>
#include <vector>

namespace mw::icon_tool {

// A PNG (8-bit RGBA, no interlace, filter "none" on every row, zlib at its
// best compression) of `size` x `size` pixels given as 0xAARRGGBB.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint32_t>& argb, int size);

// An .ico file holding one PNG image per size of kIconSizes, in that order.
std::vector<std::uint8_t> make_ico_file();

} // namespace mw::icon_tool
