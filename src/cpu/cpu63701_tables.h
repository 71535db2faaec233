// Cycle table of the HD63701 core. The board runs the MCU in 16-cycle slices
// and its free-running timer advances by these counts, so they are behaviour:
// the MCU program's speech playback and timer interrupts are paced by them.
#pragma once

#include <array>
#include <cstdint>

namespace mw::cpu63701 {

// Cycles by opcode (row = high nibble, column = low nibble). Undefined
// opcodes cost 2 and do nothing. Conditional branches (0x22-0x2F) cost 3 here;
// the decoder adds 1 when the branch is taken. WAI costs 9 on every pass of
// its re-execution loop; an interrupt entry costs 12 and has no opcode.
inline constexpr std::array<std::uint8_t, 256> kCycles = {
  // _0  _1  _2  _3  _4  _5  _6  _7  _8  _9  _A  _B  _C  _D  _E  _F
      2,  2,  2,  2,  3,  3,  2,  2,  3,  3,  2,  2,  2,  2,  2,  2,  // 0_ inherent
      2,  2,  2,  2,  2,  2,  2,  2,  3,  2,  4,  2,  2,  2,  2,  2,  // 1_ inherent
      4,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  // 2_ branches
      3,  3,  4,  4,  3,  3,  3,  3,  5,  5,  3, 12,  4, 10,  9, 12,  // 3_ stack, control
      2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // 4_ accumulator A
      2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // 5_ accumulator B
      6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  4,  6,  6,  3,  6,  // 6_ indexed
      6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  4,  6,  6,  3,  6,  // 7_ extended (bit ops direct)
      2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  4,  6,  3,  2,  // 8_ A immediate
      3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  5,  5,  4,  4,  // 9_ A direct
      4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  6,  5,  5,  // A_ A indexed
      4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  6,  5,  5,  // B_ A extended
      2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  3,  2,  3,  2,  // C_ B immediate
      3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  // D_ B direct
      4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  // E_ B indexed
      4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  // F_ B extended
};

// Cycles of an interrupt entry (IRQ, output compare, overflow).
inline constexpr int kInterruptCycles = 12;

} // namespace mw::cpu63701
