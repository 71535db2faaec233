// A 6809 on a flat 64 KiB RAM bus, with an optional log of every bus access,
// shared by the 6809 test files.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/cpu6809.h"
#include "mwasm.h"

namespace mw::test {

struct BusAccess {
    char kind;             // 'r' or 'w'
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const BusAccess&) const = default;
};

struct FlatRam {
    std::array<std::uint8_t, 0x10000> mem{};
    bool logging = false;
    std::vector<BusAccess> log;

    std::uint8_t read(std::uint16_t addr) {
        if (logging) log.push_back({'r', addr, mem[addr]});
        return mem[addr];
    }
    void write(std::uint16_t addr, std::uint8_t v) {
        if (logging) log.push_back({'w', addr, v});
        mem[addr] = v;
    }
};

// The callbacks point at `ram`, so a rig is never copied or moved.
struct Rig {
    FlatRam ram;
    Cpu6809 cpu;

    Rig() {
        cpu.set_bus(ReadCallback::bind<&FlatRam::read>(&ram), WriteCallback::bind<&FlatRam::write>(&ram));
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void load(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t v : bytes) ram.mem[at++] = v;
    }
    void load(std::uint16_t at, const std::vector<std::uint8_t>& bytes) {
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

// Assembles 6809 source into the rig's RAM; fails the test on any error.
inline asmr::Assembly assemble_into(Rig& rig, const std::string& source) {
    asmr::Assembly out = asmr::assemble(source, asmr::Isa::M6809);
    std::string errors;
    for (const std::string& e : out.errors) errors += e + "\n";
    EXPECT_TRUE(out.ok) << errors;
    out.copy_to(rig.ram.mem);
    return out;
}

inline std::string hex(unsigned v, int digits = 2) {
    static const char* const k = "0123456789ABCDEF";
    std::string s(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[std::size_t(i)] = k[v & 15];
    return s;
}

} // namespace mw::test
