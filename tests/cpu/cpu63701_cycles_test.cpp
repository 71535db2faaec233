// Cycle count and instruction length of every HD63701 opcode, and the
// undefined opcodes doing nothing. The expected tables are typed here from
// the chip's opcode map, independently of the core's own table.
#include <gtest/gtest.h>

#include <array>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

// Cycles by opcode (row = high nibble). Undefined opcodes cost 2; the
// conditional branches 0x22-0x2F are listed as not taken (3), taken is 4.
constexpr std::array<int, 256> kExpectedCycles = {
  // 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     2,  2,  2,  2,  3,  3,  2,  2,  3,  3,  2,  2,  2,  2,  2,  2,  // 0_
     2,  2,  2,  2,  2,  2,  2,  2,  3,  2,  4,  2,  2,  2,  2,  2,  // 1_
     4,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  // 2_
     3,  3,  4,  4,  3,  3,  3,  3,  5,  5,  3, 12,  4, 10,  9, 12,  // 3_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // 4_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // 5_
     6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  4,  6,  6,  3,  6,  // 6_
     6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  4,  6,  6,  3,  6,  // 7_
     2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  4,  6,  3,  2,  // 8_
     3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  5,  5,  4,  4,  // 9_
     4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  6,  5,  5,  // A_
     4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  6,  6,  5,  5,  // B_
     2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  3,  2,  3,  2,  // C_
     3,  3,  3,  5,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  // D_
     4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  // E_
     4,  4,  4,  6,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  // F_
};

// Instruction length in bytes; 0 where the instruction sets PC itself
// (branches, jumps, calls, returns, SWI, WAI).
constexpr std::array<int, 256> kExpectedLength = {
  // 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 0_
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 1_
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 2_
     1,  1,  1,  1,  1,  1,  1,  1,  1,  0,  1,  0,  1,  1,  0,  0,  // 3_
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 4_
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 5_
     2,  3,  3,  2,  2,  3,  2,  2,  2,  2,  2,  3,  2,  2,  0,  2,  // 6_
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  0,  3,  // 7_
     2,  2,  2,  3,  2,  2,  2,  1,  2,  2,  2,  2,  3,  0,  3,  1,  // 8_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  // 9_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  // A_
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  0,  3,  3,  // B_
     2,  2,  2,  3,  2,  2,  2,  1,  2,  2,  2,  2,  3,  1,  3,  1,  // C_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // D_
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // E_
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  // F_
};

// The undefined opcodes of the map.
constexpr std::array<std::uint8_t, 26> kUndefined = {
    0x00, 0x02, 0x03, 0x12, 0x13, 0x14, 0x15, 0x1C, 0x1D, 0x1E, 0x1F, 0x41, 0x42,
    0x45, 0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x87, 0x8F, 0xC7, 0xCD, 0xCF,
};

// Sets a rig up to run `op` at 0x1000 with both operand bytes 0x40 (direct
// 0x40 is on-chip RAM, extended 0x4040 and X + 0x40 external RAM), I set so
// no interrupt intervenes.
void prepare(McuRig& rig, std::uint8_t op, std::uint8_t cc) {
    rig.load(0x1000, {op, 0x40, 0x40});
    rig.set_word(0xFFFA, 0x5000);
    rig.cpu.pc = 0x1000;
    rig.cpu.x = 0x2000;
    rig.cpu.sp = 0x3000;
    rig.cpu.cc = cc;
}

bool branch_taken(std::uint8_t op, std::uint8_t cc) {
    const bool n = cc & N, z = cc & Z, v = cc & V, c = cc & C;
    switch (op) {
    case 0x22: return !c && !z;
    case 0x23: return c || z;
    case 0x24: return !c;
    case 0x25: return c;
    case 0x26: return !z;
    case 0x27: return z;
    case 0x28: return !v;
    case 0x29: return v;
    case 0x2A: return !n;
    case 0x2B: return n;
    case 0x2C: return n == v;
    case 0x2D: return n != v;
    case 0x2E: return !z && n == v;
    case 0x2F: return z || n != v;
    }
    return false;
}

TEST(Cpu63701Cycles, EveryOpcodeCostsItsTableCountAndHasItsLength) {
    for (int op = 0; op < 256; ++op) {
        if (op >= 0x22 && op <= 0x2F) continue; // both outcomes below
        McuRig rig;
        prepare(rig, std::uint8_t(op), I);
        const int cycles = rig.cpu.step();
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op);
        EXPECT_EQ(cycles, kExpectedCycles[std::size_t(op)]);
        EXPECT_EQ(rig.cpu.total_cycles, std::uint64_t(kExpectedCycles[std::size_t(op)]));
        EXPECT_EQ(rig.cpu.counter, kExpectedCycles[std::size_t(op)]);
        if (kExpectedLength[std::size_t(op)] != 0) {
            EXPECT_EQ(rig.cpu.pc, 0x1000 + kExpectedLength[std::size_t(op)]);
        }
    }
}

TEST(Cpu63701Cycles, ConditionalBranchesCostThreeOrFourWhenTaken) {
    for (int op = 0x22; op <= 0x2F; ++op)
        for (int flags = 0; flags < 16; ++flags) {
            const std::uint8_t cc = std::uint8_t(I | flags);
            McuRig rig;
            prepare(rig, std::uint8_t(op), cc);
            const bool taken = branch_taken(std::uint8_t(op), cc);
            SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op << " cc 0x" << int(cc));
            EXPECT_EQ(rig.cpu.step(), taken ? 4 : 3);
            EXPECT_EQ(rig.cpu.pc, taken ? 0x1042 : 0x1002);
        }
}

TEST(Cpu63701Cycles, BraAndBrnIgnoreTheFlags) {
    for (int flags = 0; flags < 16; ++flags) {
        McuRig bra;
        prepare(bra, 0x20, std::uint8_t(I | flags));
        bra.load(0x1001, {0xFE}); // -2: back onto itself
        EXPECT_EQ(bra.cpu.step(), 4);
        EXPECT_EQ(bra.cpu.pc, 0x1000);
        McuRig brn;
        prepare(brn, 0x21, std::uint8_t(I | flags));
        EXPECT_EQ(brn.cpu.step(), 3);
        EXPECT_EQ(brn.cpu.pc, 0x1002);
    }
}

TEST(Cpu63701Cycles, UndefinedOpcodesTouchNothingButPc) {
    for (std::uint8_t op : kUndefined) {
        McuRig rig;
        prepare(rig, op, I | N | V);
        rig.cpu.a = 0x12;
        rig.cpu.b = 0x34;
        rig.ram.logging = true;
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(op));
        EXPECT_EQ(rig.cpu.step(), 2);
        EXPECT_EQ(rig.cpu.pc, 0x1001);
        EXPECT_EQ(rig.cpu.a, 0x12);
        EXPECT_EQ(rig.cpu.b, 0x34);
        EXPECT_EQ(rig.cpu.x, 0x2000);
        EXPECT_EQ(rig.cpu.sp, 0x3000);
        EXPECT_EQ(rig.cpu.cc, I | N | V);
        const std::vector<Access> only_fetch = {{'r', 0x1000, op}};
        EXPECT_EQ(rig.ram.log, only_fetch);
    }
}

} // namespace
} // namespace mw::mcu_test
