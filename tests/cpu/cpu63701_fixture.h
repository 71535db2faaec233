// An HD63701 on a flat 64 KiB RAM bus (no internal ROM unless a test sets
// one), with an optional log of every external bus access. Shared by the
// MCU test files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/cpu63701.h"

namespace mw::mcu_test {

struct Access {
    char kind; // 'r' or 'w'
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const Access&) const = default;
};

struct McuRam {
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(0x10000, 0);
    bool logging = false;
    std::vector<Access> log;

    std::uint8_t read(std::uint16_t addr) {
        if (logging) log.push_back({'r', addr, mem[addr]});
        return mem[addr];
    }
    void write(std::uint16_t addr, std::uint8_t v) {
        if (logging) log.push_back({'w', addr, v});
        mem[addr] = v;
    }
};

// Condition-code bits, spelled out here rather than taken from the core.
inline constexpr std::uint8_t H = 0x20, I = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// The callbacks point at `ram`, so a rig is never copied or moved.
struct McuRig {
    McuRam ram;
    Cpu63701 cpu;

    McuRig() {
        cpu.set_bus(ReadCallback::bind<&McuRam::read>(&ram), WriteCallback::bind<&McuRam::write>(&ram));
    }
    McuRig(const McuRig&) = delete;
    McuRig& operator=(const McuRig&) = delete;

    void load(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t v : bytes) ram.mem[at++] = v;
    }
    std::uint16_t word(std::uint16_t at) const {
        return std::uint16_t(ram.mem[at] << 8 | ram.mem[std::uint16_t(at + 1)]);
    }
    void set_word(std::uint16_t at, std::uint16_t v) {
        ram.mem[at] = std::uint8_t(v >> 8);
        ram.mem[std::uint16_t(at + 1)] = std::uint8_t(v);
    }
    // Places `bytes` at `at`, points PC there and runs one step.
    int exec(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
        load(at, bytes);
        cpu.pc = at;
        return cpu.step();
    }
};

} // namespace mw::mcu_test
