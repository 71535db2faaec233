// Addresses a core reports before it steps there: one bit per address of a
// processor's own 64 KiB view, in a table the marker owns and keeps alive
// while the core points at it. A core with no table runs as it always has;
// with one, its `run` calls the marker before every step that starts on a
// marked address (an instruction there, or an interrupt entered from
// there), the steps a stepped frame would stop before. Marks are not state:
// they change nothing the processor does.
#pragma once

#include <array>
#include <cstdint>

namespace mw {

struct ExecMarks {
    std::array<std::uint8_t, 0x10000 / 8> bits{}; // bit (a & 7) of byte a >> 3

    void set(std::uint16_t a) { bits[a >> 3] = std::uint8_t(bits[a >> 3] | (1u << (a & 7))); }
    void clear() { bits.fill(0); }
    bool has(std::uint16_t a) const { return (bits[a >> 3] >> (a & 7)) & 1u; }
};

} // namespace mw
