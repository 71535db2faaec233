// The accesses an HD63701 step makes without its bus: reads and writes of
// its registers and RAM ($0000-$00FF), and reads of its internal ROM (from
// $F000; writes there go out on the bus). Worked out from the instruction
// at PC and the registers before the step, for the debugger's watchpoints,
// so that the processor's own step needs nothing for them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cpu/cpu63701.h"

namespace mw {

struct OnChipAccess {
    std::uint16_t address;
    bool write;
    bool fetch;          // an opcode or operand byte
    std::uint8_t value;  // a read's byte (as it stood before the step); a write's is filled in after it
};

// The on-chip accesses of the next step of `m`: fetches first, then data
// reads, data writes and stack accesses in the order the instruction makes
// them. `vector` is set when the step is an interrupt entry through it.
// `peek` reads a byte of the MCU's view without side effects.
std::vector<OnChipAccess> mcu_on_chip_accesses(const Cpu63701& m, std::optional<std::uint16_t> vector,
                                               const std::function<std::uint8_t(std::uint16_t)>& peek);

// Every access of the next step, on-chip or on the bus, in the same order.
std::vector<OnChipAccess> mcu_step_accesses(const Cpu63701& m, std::optional<std::uint16_t> vector,
                                            const std::function<std::uint8_t(std::uint16_t)>& peek);

// True for an address the MCU reads without its bus.
bool mcu_reads_on_chip(const Cpu63701& m, std::uint16_t address);

} // namespace mw
