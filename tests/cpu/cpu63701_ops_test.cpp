// HD63701 instruction details: register transfers and their flags, the bus
// accesses of each addressing mode (order and count), the 6301 bit
// operations, the stack instructions, calls and returns.
#include <gtest/gtest.h>

#include <vector>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

// PC is left out because the test derives its end value from the length of the code. The table
// fills these fields by position, so a change of their order would silently alter the rows.
struct Regs {
    std::uint8_t a, b;
    std::uint16_t x, sp;
    std::uint8_t cc;
};

// `out` lists the whole state, so a register that the instruction must leave alone is repeated
// there and a stray change fails the row.
struct RegCase {
    const char* name;
    std::vector<std::uint8_t> code; // at 0x1000
    Regs in, out;
};

// Each row runs one instruction and compares registers and flags as a whole, which also catches
// flags that should have been kept. SP points at the next free byte, so TSX gives SP + 1 and TXS
// gives X - 1. TPA reads bits 6 and 7 as ones: H | C is 0x21 and A becomes 0xE1. NEGA of 0x80
// yields 0x80 again, with V for the overflow and C for the borrow.
TEST(Cpu63701Ops, RegisterInstructions) {
    // Being a constant lets S + 1 and S - 1 stand inside the braces of the table, where narrowing
    // a run-time int to 16 bits would be ill-formed.
    constexpr std::uint16_t S = 0x0F00;
    const RegCase cases[] = {
        {"XGDX", {0x18}, {0x12, 0x34, 0xABCD, S, N | C}, {0xAB, 0xCD, 0x1234, S, N | C}},
        {"ABX", {0x3A}, {0, 0xFF, 0x1001, S, V}, {0, 0xFF, 0x1100, S, V}},
        {"ABX wraps", {0x3A}, {0, 0x02, 0xFFFF, S, 0}, {0, 0x02, 0x0001, S, 0}},
        {"TSX", {0x30}, {0, 0, 0, 0x0FFF, Z}, {0, 0, 0x1000, 0x0FFF, Z}},
        {"TXS", {0x35}, {0, 0, 0x1000, 0, Z}, {0, 0, 0x1000, 0x0FFF, Z}},
        {"TAP", {0x06}, {0xFF, 0, 0, S, 0}, {0xFF, 0, 0, S, 0x3F}},
        {"TAP drops bits 6-7", {0x06}, {0xC0, 0, 0, S, 0x3F}, {0xC0, 0, 0, S, 0}},
        {"TPA", {0x07}, {0, 0, 0, S, H | C}, {0xE1, 0, 0, S, H | C}},
        {"INX to zero sets Z only", {0x08}, {0, 0, 0xFFFF, S, N | V | C}, {0, 0, 0, S, N | Z | V | C}},
        {"INX clears Z only", {0x08}, {0, 0, 0x7FFF, S, Z | C}, {0, 0, 0x8000, S, C}},
        {"DEX to zero", {0x09}, {0, 0, 0x0001, S, 0}, {0, 0, 0, S, Z}},
        {"INS", {0x31}, {0, 0, 0, S, N | Z | V | C}, {0, 0, 0, S + 1, N | Z | V | C}},
        {"DES", {0x34}, {0, 0, 0, S, 0}, {0, 0, 0, S - 1, 0}},
        {"TAB", {0x16}, {0x80, 0, 0, S, V | C}, {0x80, 0x80, 0, S, N | C}},
        {"TBA", {0x17}, {5, 0, 0, S, N | V}, {0, 0, 0, S, Z}},
        {"CLV", {0x0A}, {0, 0, 0, S, 0x3F}, {0, 0, 0, S, 0x3D}},
        {"SEV", {0x0B}, {0, 0, 0, S, 0}, {0, 0, 0, S, V}},
        {"CLC", {0x0C}, {0, 0, 0, S, 0x3F}, {0, 0, 0, S, 0x3E}},
        {"SEC", {0x0D}, {0, 0, 0, S, 0}, {0, 0, 0, S, C}},
        {"CLI", {0x0E}, {0, 0, 0, S, 0x3F}, {0, 0, 0, S, 0x2F}},
        {"SEI", {0x0F}, {0, 0, 0, S, 0}, {0, 0, 0, S, I}},
        {"TSTA with C set clears C", {0x4D}, {0x42, 0, 0, S, V | C}, {0x42, 0, 0, S, 0}},
        {"TSTB negative", {0x5D}, {0, 0x80, 0, S, Z | C}, {0, 0x80, 0, S, N}},
        {"CLRA", {0x4F}, {0x55, 0, 0, S, N | V | C | H}, {0, 0, 0, S, Z | H}},
        {"NEGA 0x80", {0x40}, {0x80, 0, 0, S, 0}, {0x80, 0, 0, S, N | V | C}},
        {"ASRA 0x81", {0x47}, {0x81, 0, 0, S, 0}, {0xC0, 0, 0, S, N | C}},
        {"LDAA # clears V keeps C", {0x86, 0x00}, {0x55, 0, 0, S, V | C}, {0, 0, 0, S, Z | C}},
        {"LDX #", {0xCE, 0x80, 0x01}, {0, 0, 0, S, V}, {0, 0, 0x8001, S, N}},
        {"LDD #", {0xCC, 0x00, 0x00}, {1, 2, 0, S, N | V}, {0, 0, 0, S, Z}},
        {"LDS #", {0x8E, 0x0F, 0xF0}, {0, 0, 0, S, Z | V | C}, {0, 0, 0, 0x0FF0, C}},
        {"SLP", {0x1A}, {1, 2, 3, S, 0x2A}, {1, 2, 3, S, 0x2A}},
        {"NOP", {0x01}, {1, 2, 3, S, 0x15}, {1, 2, 3, S, 0x15}},
    };
    for (const RegCase& c : cases) {
        // A new rig per row keeps registers, flags and memory of one case from leaking into the
        // next.
        McuRig rig;
        std::uint16_t at = 0x1000;
        for (std::uint8_t v : c.code) rig.ram.mem[at++] = v;
        Cpu63701& cpu = rig.cpu;
        cpu.pc = 0x1000;
        cpu.a = c.in.a;
        cpu.b = c.in.b;
        cpu.x = c.in.x;
        cpu.sp = c.in.sp;
        cpu.cc = c.in.cc;
        cpu.step();
        EXPECT_EQ(cpu.a, c.out.a) << c.name;
        EXPECT_EQ(cpu.b, c.out.b) << c.name;
        EXPECT_EQ(cpu.x, c.out.x) << c.name;
        EXPECT_EQ(cpu.sp, c.out.sp) << c.name;
        EXPECT_EQ(cpu.cc, c.out.cc) << c.name;
        // The table holds no jumps, so PC must end right behind the code: LDX # has three bytes
        // and ends at 0x1003. SLP, too, just moves on by its one byte here.
        EXPECT_EQ(cpu.pc, 0x1000 + c.code.size()) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Bus accesses

struct BusCase {
    const char* name;
    std::vector<std::uint8_t> code; // at 0x1000, X = 0x4000, D = 0x1234, SP = 0x0F00
    // Compared in full and in order, so a dummy read or a doubled write by the core fails the row
    // just as a wrong value does.
    std::vector<Access> after_fetch; // external accesses after the opcode and operand bytes
};

// 16-bit loads read the low byte first, while stores write the high byte first. The order matters
// to programs: a timer handler that reads the output compare register with LDD relies on the low
// byte coming first to clear OCF. The indexed offset is unsigned, so 0xFF on X = 0x4000 reaches
// 0x40FF.
TEST(Cpu63701Ops, AddressingModesTouchEachByteOnceInOrder) {
    const BusCase cases[] = {
        {"LDD ext: low byte first", {0xFC, 0x40, 0x00}, {{'r', 0x4001, 0x22}, {'r', 0x4000, 0x11}}},
        {"LDX idx: low byte first", {0xEE, 0x10}, {{'r', 0x4011, 0x00}, {'r', 0x4010, 0x5A}}},
        {"CPX ext: low byte first", {0xBC, 0x40, 0x00}, {{'r', 0x4001, 0x22}, {'r', 0x4000, 0x11}}},
        {"ADDD ext", {0xF3, 0x40, 0x00}, {{'r', 0x4001, 0x22}, {'r', 0x4000, 0x11}}},
        {"STD ext: high byte first", {0xFD, 0x40, 0x00}, {{'w', 0x4000, 0x12}, {'w', 0x4001, 0x34}}},
        {"STX idx", {0xEF, 0x02}, {{'w', 0x4002, 0x40}, {'w', 0x4003, 0x00}}},
        {"STS ext", {0xBF, 0x40, 0x00}, {{'w', 0x4000, 0x0F}, {'w', 0x4001, 0x00}}},
        {"INC ext: one read, one write", {0x7C, 0x40, 0x00}, {{'r', 0x4000, 0x11}, {'w', 0x4000, 0x12}}},
        {"ROL idx", {0x69, 0x10}, {{'r', 0x4010, 0x5A}, {'w', 0x4010, 0xB4}}},
        {"CLR ext: write only", {0x7F, 0x40, 0x00}, {{'w', 0x4000, 0x00}}},
        {"CLR idx: write only", {0x6F, 0x00}, {{'w', 0x4000, 0x00}}},
        {"TST ext: read only", {0x7D, 0x40, 0x00}, {{'r', 0x4000, 0x11}}},
        {"STAA ext", {0xB7, 0x40, 0x05}, {{'w', 0x4005, 0x12}}},
        {"LDAB idx, unsigned offset", {0xE6, 0xFF}, {{'r', 0x40FF, 0x00}}},
        {"AIM idx: mask, offset", {0x61, 0xF0, 0x10}, {{'r', 0x4010, 0x5A}, {'w', 0x4010, 0x50}}},
        {"OIM idx", {0x62, 0x0F, 0x10}, {{'r', 0x4010, 0x5A}, {'w', 0x4010, 0x5F}}},
        {"EIM idx", {0x65, 0xFF, 0x10}, {{'r', 0x4010, 0x5A}, {'w', 0x4010, 0xA5}}},
        {"TIM idx: no write", {0x6B, 0xFF, 0x10}, {{'r', 0x4010, 0x5A}}},
        {"PSHX: low byte at SP", {0x3C}, {{'w', 0x0F00, 0x00}, {'w', 0x0EFF, 0x40}}},
        {"PULX: high byte first", {0x38}, {{'r', 0x0F01, 0xAA}, {'r', 0x0F02, 0xBB}}},
        {"JSR ext: return low byte first", {0xBD, 0x50, 0x00}, {{'w', 0x0F00, 0x03}, {'w', 0x0EFF, 0x10}}},
        {"JSR idx", {0xAD, 0x20}, {{'w', 0x0F00, 0x02}, {'w', 0x0EFF, 0x10}}},
        {"BSR", {0x8D, 0x10}, {{'w', 0x0F00, 0x02}, {'w', 0x0EFF, 0x10}}},
        {"RTS", {0x39}, {{'r', 0x0F01, 0xAA}, {'r', 0x0F02, 0xBB}}},
    };
    for (const BusCase& c : cases) {
        McuRig rig;
        // The seeded bytes differ from each other, so swapped accesses show up in the log. The
        // pair at 0x0F01 lies just above SP, where PULX and RTS pull from.
        rig.load(0x4000, {0x11, 0x22});
        rig.ram.mem[0x4010] = 0x5A;
        rig.ram.mem[0x0F01] = 0xAA;
        rig.ram.mem[0x0F02] = 0xBB;
        std::uint16_t at = 0x1000;
        for (std::uint8_t v : c.code) rig.ram.mem[at++] = v;
        rig.cpu.pc = 0x1000;
        rig.cpu.x = 0x4000;
        rig.cpu.set_d(0x1234);
        rig.cpu.sp = 0x0F00;
        rig.cpu.cc = I;
        rig.ram.logging = true;
        rig.cpu.step();
        std::vector<Access> expected;
        // The fetches come first, one read per code byte in address order. For AIM idx that is
        // opcode, mask, offset, and then the read and write of 0x4010. A prefetch of the byte
        // after the instruction would fail the comparison.
        for (std::size_t i = 0; i < c.code.size(); ++i)
            expected.push_back({'r', std::uint16_t(0x1000 + i), c.code[i]});
        expected.insert(expected.end(), c.after_fetch.begin(), c.after_fetch.end());
        EXPECT_EQ(rig.ram.log, expected) << c.name;
    }
}

// The final 16-bit address decides between on-chip RAM and the bus, not the addressing mode, so
// direct, extended and wrapped indexed accesses to 0x0040 or 0x0041 must all land on the chip.
TEST(Cpu63701Ops, DirectAndLowAddressesReachTheOnChipPage) {
    McuRig rig;
    rig.ram.mem[0x0040] = 0xEE; // hidden behind on-chip RAM
    rig.cpu.on_chip_ram[0x40] = 0x12;
    rig.cpu.on_chip_ram[0x41] = 0x34;
    rig.ram.mem[0x0100] = 0x56;
    rig.cpu.on_chip_ram[0xFF] = 0x78;
    rig.exec(0x1000, {0x96, 0x40}); // LDAA $40
    EXPECT_EQ(rig.cpu.a, 0x12);
    rig.exec(0x1000, {0xB6, 0x00, 0x41}); // LDAA $0041 extended
    EXPECT_EQ(rig.cpu.a, 0x34);
    // The second byte does not wrap within the page: A gets 0x78 from on-chip 0xFF and B gets 0x56
    // from the bus.
    rig.exec(0x1000, {0xDC, 0xFF}); // LDD $FF: 0x0100 is external
    EXPECT_EQ(rig.cpu.d(), 0x7856);
    rig.cpu.x = 0xFFF0;
    rig.exec(0x1000, {0xA6, 0x50}); // X + 0x50 wraps to 0x0040
    EXPECT_EQ(rig.cpu.a, 0x12);
    // The indexed load before this replaced A with 0x12, while B still holds the 0x56 of the LDD.
    rig.exec(0x1000, {0xDD, 0x80}); // STD $80 with D = 0x1256
    EXPECT_EQ(rig.cpu.on_chip_ram[0x80], 0x12);
    EXPECT_EQ(rig.cpu.on_chip_ram[0x81], 0x56);
    // A store to the on-chip page must not write through to the external RAM behind it.
    EXPECT_EQ(rig.ram.mem[0x0080], 0);
}

// N and Z follow the result of the operation, even for TIM, which drops it: 0xF5 & 0x0A is 0, so Z
// is set while memory keeps 0xF5. The mask comes before the address in the code.
TEST(Cpu63701Ops, BitOperationsSetNZClearVKeepC) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> code; // on on-chip RAM 0x40 holding 0xF5
        // Both flag bytes omit I; the loop adds it on either side and so also checks that it
        // survives.
        std::uint8_t cc_in, memory_after, cc_out;
    };
    const Case cases[] = {
        {"AIM #$0F,$40", {0x71, 0x0F, 0x40}, V | C, 0x05, C},
        {"AIM #$0A,$40", {0x71, 0x0A, 0x40}, N, 0x00, Z},
        {"OIM #$0A,$40", {0x72, 0x0A, 0x40}, Z | V, 0xFF, N},
        {"EIM #$F5,$40", {0x75, 0xF5, 0x40}, C, 0x00, Z | C},
        {"EIM #$05,$40", {0x75, 0x05, 0x40}, 0, 0xF0, N},
        {"TIM #$0A,$40", {0x7B, 0x0A, 0x40}, V | C, 0xF5, Z | C},
        {"TIM #$80,$40", {0x7B, 0x80, 0x40}, 0, 0xF5, N},
    };
    for (const Case& c : cases) {
        McuRig rig;
        rig.cpu.on_chip_ram[0x40] = 0xF5;
        rig.cpu.cc = std::uint8_t(I | c.cc_in);
        std::uint16_t at = 0x1000;
        for (std::uint8_t v : c.code) rig.ram.mem[at++] = v;
        rig.cpu.pc = 0x1000;
        rig.cpu.step();
        EXPECT_EQ(rig.cpu.on_chip_ram[0x40], c.memory_after) << c.name;
        EXPECT_EQ(rig.cpu.cc, I | c.cc_out) << c.name;
        EXPECT_EQ(rig.cpu.pc, 0x1003) << c.name;
    }
}

// The memory form must set the same flags as NEGA: 0 - 0x80 borrows, and +128 does not fit in a
// signed byte.
TEST(Cpu63701Ops, NegOnIndexedOperand0x80SetsVAndC) {
    McuRig rig;
    rig.ram.mem[0x4010] = 0x80;
    rig.cpu.x = 0x4000;
    rig.cpu.cc = 0;
    EXPECT_EQ(rig.exec(0x1000, {0x60, 0x10}), 6);
    EXPECT_EQ(rig.ram.mem[0x4010], 0x80);
    EXPECT_EQ(rig.cpu.cc, N | V | C);
}

TEST(Cpu63701Ops, StackRoundTrips) {
    McuRig rig;
    // PSHA PSHB PSHX ; CLRA CLRB LDX #0 ; PULX PULB PULA
    rig.load(0x1000, {0x36, 0x37, 0x3C, 0x4F, 0x5F, 0xCE, 0x00, 0x00, 0x38, 0x33, 0x32});
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.a = 0x11;
    rig.cpu.b = 0x22;
    rig.cpu.x = 0x3344;
    for (int i = 0; i < 3; ++i) rig.cpu.step();
    // Two single bytes and one pair take four bytes, leaving SP on the next free one. X lies with
    // its high byte at the lower address.
    EXPECT_EQ(rig.cpu.sp, 0x0EFC);
    EXPECT_EQ(rig.ram.mem[0x0F00], 0x11);
    EXPECT_EQ(rig.ram.mem[0x0EFF], 0x22);
    EXPECT_EQ(rig.ram.mem[0x0EFE], 0x44);
    EXPECT_EQ(rig.ram.mem[0x0EFD], 0x33);
    // Three clears come before the three pulls, so the values checked below can only come from the
    // stack. The pulls run in reverse order of the pushes.
    for (int i = 0; i < 6; ++i) rig.cpu.step();
    EXPECT_EQ(rig.cpu.sp, 0x0F00);
    EXPECT_EQ(rig.cpu.a, 0x11);
    EXPECT_EQ(rig.cpu.b, 0x22);
    EXPECT_EQ(rig.cpu.x, 0x3344);
}

// The return address is that of the instruction after the call. Branch offsets are signed and
// count from there: 0x1002 + 0x10 is 0x1012, and 0xFC is -4, giving 0x0FFE.
TEST(Cpu63701Ops, CallsAndReturns) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> code; // at 0x1000, X = 0x4000
        std::uint16_t target, return_address;
    };
    const Case cases[] = {
        {"JSR ext", {0xBD, 0x50, 0x00}, 0x5000, 0x1003},
        {"JSR dir", {0x9D, 0x80}, 0x0080, 0x1002},
        {"JSR idx", {0xAD, 0x20}, 0x4020, 0x1002},
        {"BSR forward", {0x8D, 0x10}, 0x1012, 0x1002},
        {"BSR backward", {0x8D, 0xFC}, 0x0FFE, 0x1002},
    };
    for (const Case& c : cases) {
        McuRig rig;
        std::uint16_t at = 0x1000;
        for (std::uint8_t v : c.code) rig.ram.mem[at++] = v;
        rig.cpu.x = 0x4000;
        rig.cpu.sp = 0x0F00;
        rig.cpu.pc = 0x1000;
        rig.cpu.step();
        EXPECT_EQ(rig.cpu.pc, c.target) << c.name;
        EXPECT_EQ(rig.cpu.sp, 0x0EFE) << c.name;
        EXPECT_EQ(rig.word(0x0EFF), c.return_address) << c.name;
        // RTS from wherever the call went.
        rig.cpu.pc = 0x6000;
        // RTS takes its target from the stack alone, so one fixed place serves each row, including
        // JSR dir, whose target lies in the on-chip page.
        rig.ram.mem[0x6000] = 0x39;
        EXPECT_EQ(rig.cpu.step(), 5);
        EXPECT_EQ(rig.cpu.pc, c.return_address) << c.name;
        EXPECT_EQ(rig.cpu.sp, 0x0F00) << c.name;
    }
}

// The offset 0x80 is added as unsigned, giving 0x4080; taken as signed it would give 0x3F80.
TEST(Cpu63701Ops, Jumps) {
    McuRig rig;
    rig.cpu.x = 0x4000;
    rig.exec(0x1000, {0x6E, 0x80});
    EXPECT_EQ(rig.cpu.pc, 0x4080);
    rig.exec(0x1000, {0x7E, 0x12, 0x34});
    EXPECT_EQ(rig.cpu.pc, 0x1234);
}

} // namespace
} // namespace mw::mcu_test
