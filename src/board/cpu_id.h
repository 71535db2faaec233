// The board's four processors, as the bank controller, the board's stepped
// frames and the tools above the board name them. Only the main and sub CPUs
// reach the physical space through the bank controller.
#pragma once

#include <cstdint>

namespace mw {

enum class CpuId : std::uint8_t { Main, Sub, Sound, Mcu };

} // namespace mw
