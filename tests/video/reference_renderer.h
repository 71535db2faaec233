// A naive reference of the video composition, the oracle of the differential
// and golden tests. It reads only the raw public memories of a Video and works
// one screen pixel at a time straight from the hardware's formulas: no runs,
// no cached colours, no clipping rectangles, none of Video's helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "video/video.h"

namespace mw::reference {

std::uint32_t colour(const Video& v, std::size_t index);

// The tile maps over `frame`, recording levels in `levels` (both 64512 long).
void draw_tile_maps(const Video& v, std::vector<std::uint32_t>& frame, std::vector<std::uint8_t>& levels);

// The sprites over `frame`, tested against `levels`.
void draw_sprites(const Video& v, std::vector<std::uint32_t>& frame, const std::vector<std::uint8_t>& levels);

// The frame render_frame would produce from this state (activity rule and
// the previous picture included).
std::vector<std::uint32_t> compose(const Video& v);

} // namespace mw::reference
