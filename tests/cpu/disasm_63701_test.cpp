// The HD63701 disassembler against the assembler (every listing assembles
// back to its bytes) and against the interpreter (the length of every
// instruction is the number of bytes the MCU fetches for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/disasm.h"
#include "cpu63701_fixture.h"
#include "cpu6809_fixture.h"
#include "mwasm.h"

namespace mw::test {
namespace {

// Sweeps all 256 opcodes with each operand tail from three origins. Each instruction is checked
// twice: alone, and as part of one long listing whose addresses advance by the disassembler's own
// lengths, so a wrong length also shifts the instructions after it.
TEST(Disasm63701, EveryOpcodeAssemblesBack) {
    const std::vector<std::vector<std::uint8_t>> tails = {
        {0x12, 0x34, 0x56}, {0xFE, 0x80, 0x00}, {0x00, 0x00, 0x00}, {0x80, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF},
    };
    for (const std::uint16_t org : {0x0000, 0x7FFE, 0xFF00}) {
        std::string source = "        org $" + hex(org, 4) + "\n";
        std::vector<std::uint8_t> expected;
        unsigned address = org;
        for (const auto& tail : tails) {
            for (int op = 0; op < 256; ++op) {
                std::vector<std::uint8_t> bytes = {std::uint8_t(op)};
                bytes.insert(bytes.end(), tail.begin(), tail.end());
                const Disassembled d = disassemble_63701(std::uint16_t(address), bytes);
                // The length serves as an iterator offset below, so the test stops here on zero or
                // a negative value.
                ASSERT_GE(d.length, 1);
                // Each line alone too, so that a failure names it.
                const std::string one = "        org $" + hex(address & 0xFFFF, 4) + "\n        " + d.text + "\n";
                // Branches print absolute targets, so the lone line needs the same origin as in
                // the listing: 26 FE gives bne $F010 only at F010.
                const asmr::Assembly single = asmr::assemble(one, asmr::Isa::HD6301);
                ASSERT_TRUE(single.ok) << d.text << ": " << (single.errors.empty() ? "" : single.errors.front());
                ASSERT_EQ(single.chunks.size(), 1u) << d.text;
                // Only the first d.length bytes count; tail bytes that the instruction does not
                // use are dropped.
                EXPECT_EQ(single.chunks[0].bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + d.length))
                    << d.text;
                expected.insert(expected.end(), bytes.begin(), bytes.begin() + d.length);
                source += "        " + d.text + "\n";
                address += unsigned(d.length);
                // Stops before the address can pass FFFF. From FF00 this ends the sweep within the
                // first tail, so the higher opcodes are covered by the other two origins.
                if (address > 0xFFF0u) break;
            }
            if (address > 0xFFF0u) break;
        }
        const asmr::Assembly as = asmr::assemble(source, asmr::Isa::HD6301);
        ASSERT_TRUE(as.ok);
        std::vector<std::uint8_t> got;
        // The assembler may return several chunks, so they are joined in order before comparing.
        for (const asmr::Chunk& c : as.chunks) got.insert(got.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(Disasm63701, LengthIsWhatTheInterpreterFetches) {
    // Operand bytes 0x40 keep every data access away from the instruction:
    // direct addresses fall in the on-chip page, extended ones at 0x4040,
    // the index register and the stack point at 0x8000.
    for (int op = 0; op < 256; ++op) {
        // A fresh rig for each opcode keeps registers, memory and the log of one step from
        // affecting the next.
        mcu_test::McuRig rig;
        constexpr std::uint16_t at = 0x1000;
        rig.load(at, {std::uint8_t(op), 0x40, 0x40, 0x40, 0x40});
        rig.cpu.pc = at;
        rig.cpu.x = 0x8000;
        rig.cpu.sp = 0x8000;
        // The interrupt mask is set so that the step runs the opcode under test.
        rig.cpu.cc = mcu_test::I;
        rig.ram.logging = true;
        rig.cpu.step();
        int end = 0;
        // The highest read in the 16-byte window gives the length: reads at 1000 and 1001 make 2.
        // A taken branch with offset 40 goes to 1042, outside the window.
        for (const mcu_test::Access& a : rig.ram.log)
            if (a.kind == 'r' && a.address >= at && a.address < at + 16) end = std::max(end, a.address - at + 1);
        const std::vector<std::uint8_t> bytes = {std::uint8_t(op), 0x40, 0x40, 0x40, 0x40};
        const Disassembled d = disassemble_63701(at, bytes);
        EXPECT_EQ(d.length, end) << hex(unsigned(op)) << ": " << d.text;
    }
}

TEST(Disasm63701, TextOfTypicalLines) {
    struct Case {
        std::uint16_t address;
        std::vector<std::uint8_t> bytes;
        const char* text;
        bool call;
    };
    // A branch target counts from the next instruction: F010 + 2 - 2 = F010. The call flag is set
    // for bsr and swi but not for jmp.
    const Case cases[] = {
        {0xF000, {0x86, 0x12}, "ldaa  #$12", false},
        {0xF000, {0xCE, 0x12, 0x34}, "ldx   #$1234", false},
        {0xF000, {0x96, 0x80}, "ldaa  <$80", false},
        {0xF000, {0xE7, 0x05}, "stab  $05,x", false},
        {0xF000, {0x7E, 0xF0, 0x00}, "jmp   >$F000", false},
        {0xF010, {0x26, 0xFE}, "bne   $F010", false},
        {0xF000, {0x8D, 0x00}, "bsr   $F002", true},
        {0xF000, {0x71, 0xFE, 0x03}, "aim   #$FE,$03", false},
        {0xF000, {0x6B, 0x01, 0x10}, "tim   #$01,$10,x", false},
        {0xF000, {0x18}, "xgdx", false},
        {0xF000, {0x3F}, "swi", true},
        {0xF000, {0x87}, "fcb   $87 ; undefined: does nothing", false},
        {0xF000, {0xFD, 0x12}, "fcb   $FD,$12 ; incomplete instruction", false},
    };
    for (const Case& c : cases) {
        const Disassembled d = disassemble_63701(c.address, c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.call, c.call) << c.text;
        // Each case supplies exactly one instruction, so the length must equal the byte count,
        // even for the cut-off FD 12, which gives 2.
        EXPECT_EQ(d.length, int(c.bytes.size())) << c.text;
    }
}

} // namespace
} // namespace mw::test
