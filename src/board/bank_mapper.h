// The bank controller: gives the main and sub CPUs eight 8 KiB windows each
// into the 23-bit physical space, and a block of write-only controller
// registers at logical 0xE000 and above (bank registers, the hold line of the
// sub CPU, sound CPU and MCU, interrupt acknowledges, the sub CPU's FIRQ and
// boot bank).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/cpu_id.h"
#include "board/memory_map.h"
#include "cpu/bus.h"

namespace mw {

class BankMapper {
public:
    // Main or Sub: the two processors with windows here.
    using CpuId = mw::CpuId;

    //  bank value (32 bits)
    //  31        23 22 21 20            13 12           0
    //  +----------+-----+----------------+--------------+
    //  |    0     | high|      low       |      0       |
    //  +----------+-----+----------------+--------------+
    static constexpr std::uint32_t bank_high(std::uint32_t bank) { return (bank >> 21) & 3; }
    static constexpr std::uint32_t bank_low(std::uint32_t bank) { return (bank >> 13) & 0xFF; }
    // High and low part together, as a 9-bit number (bits 13-21).
    static constexpr std::uint32_t bank_bits(std::uint32_t bank) { return (bank >> 13) & 0x1FF; }
    static constexpr std::uint32_t make_bank(std::uint32_t high, std::uint32_t low) {
        return ((high & 3) << 21) | ((low & 0xFF) << 13);
    }

    MemoryMap* memory = nullptr;                          // not owned
    std::array<std::array<std::uint32_t, 8>, 2> banks{};  // [cpu][window] bank values
    std::uint8_t hold_register = 0;                       // bit 0 of the last hold write
    std::function<void(CpuId, bool)> irq_ack;             // clears the CPU's IRQ line
    std::function<void(CpuId, bool)> firq_ack;            // clears the CPU's FIRQ line
    std::function<void(bool)> hold_line;                  // true: hold sub, sound and MCU
    std::function<void()> sub_firq;                       // raises the sub CPU's FIRQ
    std::array<DirectPages*, 2> pages{};                  // not owned: the CPUs' direct pages, kept in step

    explicit BankMapper(MemoryMap* map = nullptr) : memory(map) {}

    std::uint32_t physical(CpuId cpu, std::uint16_t address) const {
        return (banks[static_cast<int>(cpu)][address >> 13] | (address & 0x1FFFu)) & (MemoryMap::kSize - 1);
    }
    std::uint8_t read(CpuId cpu, std::uint16_t address) { return memory->read(physical(cpu, address)); }
    void write(CpuId cpu, std::uint16_t address, std::uint8_t value) {
        if (address >= 0xE000) {
            control_write(cpu, address, value);
        } else {
            memory->write(physical(cpu, address), value);
        }
    }
    void reset();
    // Fills both CPUs' direct pages from the bank registers and the memory
    // map as they stand (bank writes keep them up to date by themselves).
    void refresh_pages();

    // Bus entry points for the two CPUs.
    std::uint8_t main_read(std::uint16_t a) { return read(CpuId::Main, a); }
    void main_write(std::uint16_t a, std::uint8_t v) { write(CpuId::Main, a, v); }
    std::uint8_t sub_read(std::uint16_t a) { return read(CpuId::Sub, a); }
    void sub_write(std::uint16_t a, std::uint8_t v) { write(CpuId::Sub, a, v); }

private:
    void control_write(CpuId cpu, std::uint16_t address, std::uint8_t value);
    void refresh_window(int cpu, int window);
};

} // namespace mw
