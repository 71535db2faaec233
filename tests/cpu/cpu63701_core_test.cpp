// HD63701 core outside the instruction set: construction and reset, the
// memory map with the internal ROM window, the ports, the timer registers
// with the flag-clearing sequence, the timer itself, and the cycle balance
// of `run`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

// Bits of `tcsr`. The first two are flags that the timer raises and that a write to the register
// can't change; the other two are among the low five bits that a write does store.
constexpr std::uint8_t kOcf = 0x40, kTof = 0x20, kEoci = 0x08, kEtoi = 0x04;

// Construction is not a reset: `x`, `sp` and `output_compare` are 0 here, while `reset` sets them
// to 0xFFFF, 0x00FF and 0xFFFF.
TEST(Cpu63701Core, NewCoreIsZeroWithInterruptsMasked) {
    const Cpu63701 cpu;
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.a, 0);
    EXPECT_EQ(cpu.b, 0);
    EXPECT_EQ(cpu.x, 0);
    EXPECT_EQ(cpu.sp, 0);
    EXPECT_EQ(cpu.cc, I);
    EXPECT_EQ(cpu.total_cycles, 0u);
    EXPECT_FALSE(cpu.read);
    EXPECT_FALSE(cpu.write);
    EXPECT_FALSE(cpu.port1_in);
    EXPECT_FALSE(cpu.port2_out);
    EXPECT_TRUE(cpu.internal_rom.empty());
    for (std::uint8_t v : cpu.on_chip_ram) EXPECT_EQ(v, 0);
    // The OR is 0 only if all five registers are 0.
    EXPECT_EQ(cpu.port1_ddr | cpu.port2_ddr | cpu.port1_data | cpu.port2_data | cpu.tcsr, 0);
    EXPECT_EQ(cpu.counter, 0);
    EXPECT_EQ(cpu.output_compare, 0);
    EXPECT_FALSE(cpu.ocf_armed);
    EXPECT_FALSE(cpu.tof_armed);
    EXPECT_EQ(cpu.cycle_balance, 0);
    EXPECT_FALSE(cpu.irq_line);
}

// Fields that `reset` must set are first given other values, so one it forgets shows up. The ports
// and the RAM get values that must survive it.
TEST(Cpu63701Core, ResetTakesTheVectorFromInternalRomAndKeepsPortsAndRam) {
    McuRig rig;
    std::vector<std::uint8_t> rom(4096, 0);
    // A ROM of 4096 bytes fills 0xF000 to 0xFFFF, so its last two bytes are the reset vector at
    // 0xFFFE, high byte first: F0 00 gives 0xF000.
    rom[4094] = 0xF0;
    rom[4095] = 0x00;
    rig.set_word(0xFFFE, 0x1234); // external bytes behind the ROM are not used
    rig.cpu.set_internal_rom(rom);
    Cpu63701& cpu = rig.cpu;
    cpu.a = 1;
    cpu.b = 2;
    cpu.x = 3;
    cpu.sp = 4;
    cpu.cc = 0x2F;
    cpu.total_cycles = 99;
    cpu.irq_line = true;
    cpu.counter = 0x4321;
    cpu.output_compare = 0x0102;
    cpu.tcsr = 0x6C;
    cpu.ocf_armed = cpu.tof_armed = true;
    cpu.cycle_balance = 7;
    cpu.port1_ddr = 0x05;
    cpu.port2_ddr = 0x81;
    cpu.port1_data = 0x11;
    cpu.port2_data = 0x22;
    cpu.on_chip_ram[0x80] = 0x99;

    cpu.reset();

    EXPECT_EQ(cpu.pc, 0xF000);
    EXPECT_EQ(cpu.sp, 0x00FF);
    EXPECT_EQ(cpu.cc, I);
    EXPECT_EQ(cpu.a, 0);
    EXPECT_EQ(cpu.b, 0);
    EXPECT_EQ(cpu.x, 0xFFFF);
    EXPECT_EQ(cpu.total_cycles, 0u);
    EXPECT_FALSE(cpu.irq_line);
    EXPECT_EQ(cpu.counter, 0);
    EXPECT_EQ(cpu.output_compare, 0xFFFF);
    EXPECT_EQ(cpu.tcsr, 0);
    EXPECT_FALSE(cpu.ocf_armed);
    EXPECT_FALSE(cpu.tof_armed);
    EXPECT_EQ(cpu.cycle_balance, 0);
    EXPECT_EQ(cpu.port1_ddr, 0x05);
    EXPECT_EQ(cpu.port2_ddr, 0x81);
    EXPECT_EQ(cpu.port1_data, 0x11);
    EXPECT_EQ(cpu.port2_data, 0x22);
    EXPECT_EQ(cpu.on_chip_ram[0x80], 0x99);
}

TEST(Cpu63701Core, ResetWithoutRomReadsTheVectorFromTheExternalBus) {
    McuRig rig;
    rig.set_word(0xFFFE, 0x1234);
    rig.cpu.reset();
    EXPECT_EQ(rig.cpu.pc, 0x1234);
}

TEST(Cpu63701Core, UnsetCallbacksReadFFAndDropWrites) {
    Cpu63701 cpu;
    cpu.reset();
    // Both vector bytes read as 0xFF from the empty bus.
    EXPECT_EQ(cpu.pc, 0xFFFF);
    EXPECT_EQ(cpu.read_byte(0x1000), 0xFF);
    EXPECT_EQ(cpu.read_byte(0xF000), 0xFF);
    EXPECT_EQ(cpu.read_byte(0x01), 0xFF); // port 1 pins, all inputs
    EXPECT_EQ(cpu.read_byte(0x03), 0xFF);
    cpu.write_byte(0x1000, 0x12);
    cpu.write_byte(0x01, 0x34);
    cpu.write_byte(0x03, 0x56);
    // With no callback set there is nowhere to drive the value, but the data latches still take
    // it.
    EXPECT_EQ(cpu.port1_data, 0x34);
    EXPECT_EQ(cpu.port2_data, 0x56);
    // An instruction on the empty bus: 0xFF is STX extended to 0xFFFF.
    cpu.pc = 0x2000;
    // One opcode and two address bytes, so pc moves by 3. The store goes to the empty bus and is
    // dropped.
    EXPECT_EQ(cpu.step(), 5);
    EXPECT_EQ(cpu.pc, 0x2003);
}

TEST(Cpu63701Core, InternalRomWindowCoversItsLengthOnly) {
    McuRig rig;
    std::vector<std::uint8_t> rom(0x800);
    // The top bit is set in all ROM bytes, so none can be mistaken for the 0x11 outside. The last
    // one, i = 0x7FF, is 0xFF.
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = std::uint8_t(0x80 | (i & 0x7F));
    rig.cpu.set_internal_rom(rom);
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (unsigned a = 0xEFF0; a <= 0xFFFF; ++a) rig.ram.mem[a] = 0x11;
    struct Case {
        std::uint16_t addr;
        std::uint8_t expected;
    };
    // The window starts at 0xF000 whatever the ROM's length, so 0x800 bytes end at 0xF7FF. The
    // cases sit on both sides of each edge; past the end the external bus answers, even at the
    // vectors.
    const Case cases[] = {{0xEFFF, 0x11}, {0xF000, 0x80}, {0xF001, 0x81}, {0xF7FF, 0xFF},
                          {0xF800, 0x11}, {0xFFFF, 0x11}, {0x0100, 0x00}};
    for (const Case& c : cases) EXPECT_EQ(rig.cpu.read_byte(c.addr), c.expected) << std::hex << c.addr;
    // Writes to the ROM window reach the external bus; the ROM still reads.
    rig.cpu.write_byte(0xF000, 0x42);
    EXPECT_EQ(rig.ram.mem[0xF000], 0x42);
    EXPECT_EQ(rig.cpu.read_byte(0xF000), 0x80);
}

TEST(Cpu63701Core, RegisterPageIsNotOnTheExternalBus) {
    McuRig rig;
    // With logging on, the rig notes bus accesses. The empty log at the end shows that neither the
    // writes nor the reads left the chip.
    rig.ram.logging = true;
    rig.cpu.write_byte(0x80, 0x5A);
    rig.cpu.write_byte(0xFF, 0xA5);
    rig.cpu.write_byte(0x04, 0x77); // unused register numbers are RAM
    EXPECT_EQ(rig.cpu.read_byte(0x80), 0x5A);
    EXPECT_EQ(rig.cpu.read_byte(0xFF), 0xA5);
    EXPECT_EQ(rig.cpu.read_byte(0x04), 0x77);
    EXPECT_EQ(rig.cpu.on_chip_ram[0x80], 0x5A);
    EXPECT_TRUE(rig.ram.log.empty());
    EXPECT_EQ(rig.ram.mem[0x80], 0);
}

// ---------------------------------------------------------------------------
// Ports

TEST(Cpu63701Core, PortReadsMixLatchAndPinsByDirection) {
    struct Case {
        int port;
        std::uint8_t ddr, data, pins, expected;
    };
    // Bits set as outputs come from the latch, the others from the pins. For port 2 with direction
    // 0xF0, data 0xA5 and pins 0x3C: 0xA0 | 0x0C = 0xAC. For port 1 with direction 0xFF the mask
    // is only 0x07: 0xA5 gives 0x05, 0x5A gives 0x58, together 0x5D.
    const Case cases[] = {
        {1, 0xFF, 0x00, 0xFF, 0xF8}, // only bits 0-2 of port 1 drive: latch there, pins above
        {1, 0xFF, 0xA5, 0x5A, 0x5D},
        {1, 0x00, 0xFF, 0x12, 0x12},
        {1, 0x05, 0x02, 0xFF, 0xFA},
        {1, 0xF8, 0x00, 0x3C, 0x3C}, // upper direction bits have no effect on reads
        {2, 0xF0, 0xA5, 0x3C, 0xAC},
        {2, 0xFF, 0x81, 0x00, 0x81},
        {2, 0x00, 0xFF, 0x42, 0x42},
    };
    for (const Case& c : cases) {
        McuRig rig;
        std::uint8_t pins = c.pins;
        const auto pin_reader = PortReadCallback::make([&pins] { return pins; });
        // The other port reads all ones, so mixing up the two readers shows in the cases whose
        // pins are not 0xFF.
        const auto ones = PortReadCallback::make([] { return std::uint8_t(0xFF); });
        if (c.port == 1)
            rig.cpu.set_port_inputs(pin_reader, ones);
        else
            rig.cpu.set_port_inputs(ones, pin_reader);
        // The direction registers are 0x00 and 0x02, with the data register of the same port right
        // after each.
        const std::uint16_t ddr_reg = c.port == 1 ? 0x00 : 0x02;
        rig.cpu.write_byte(ddr_reg, c.ddr);
        rig.cpu.write_byte(std::uint16_t(ddr_reg + 1), c.data);
        // The direction register reads back in full, even the upper bits of port 1 that have no
        // effect on reading its pins.
        EXPECT_EQ(rig.cpu.read_byte(ddr_reg), c.ddr);
        EXPECT_EQ(rig.cpu.read_byte(std::uint16_t(ddr_reg + 1)), c.expected)
            << "port " << c.port << " ddr " << int(c.ddr) << " data " << int(c.data) << " pins " << int(c.pins);
    }
}

// A data write drives the value masked by the direction register, while the latch keeps all of it.
// Port 1 gives 0xAB & 0x0F = 0x0B, so here bit 3 counts, unlike in the port reads above.
TEST(Cpu63701Core, PortWritesLatchAndDriveDataAndDirection) {
    McuRig rig;
    std::vector<int> out1, out2;
    rig.cpu.set_port_outputs(PortWriteCallback::make([&out1](std::uint8_t v) { out1.push_back(v); }),
                             PortWriteCallback::make([&out2](std::uint8_t v) { out2.push_back(v); }));
    rig.cpu.write_byte(0x00, 0x0F);
    rig.cpu.write_byte(0x02, 0xFF);
    rig.cpu.write_byte(0x01, 0xAB);
    rig.cpu.write_byte(0x03, 0xCD);
    rig.cpu.write_byte(0x02, 0x3C); // a direction change alone drives nothing
    // The new direction takes effect with this write: 0xFF & 0x3C = 0x3C.
    rig.cpu.write_byte(0x03, 0xFF);
    EXPECT_EQ(out1, std::vector<int>({0x0B}));
    EXPECT_EQ(out2, std::vector<int>({0xCD, 0x3C}));
    EXPECT_EQ(rig.cpu.port1_data, 0xAB);
    EXPECT_EQ(rig.cpu.port2_data, 0xFF);
}

// ---------------------------------------------------------------------------
// Timer registers

TEST(Cpu63701Core, CounterAndCompareRegisters) {
    McuRig rig;
    Cpu63701& cpu = rig.cpu;
    cpu.counter = 0xBEEF;
    EXPECT_EQ(cpu.read_byte(0x09), 0xBE);
    EXPECT_EQ(cpu.read_byte(0x0A), 0xEF);
    cpu.write_byte(0x0A, 0x00); // low byte is read-only
    EXPECT_EQ(cpu.counter, 0xBEEF);
    // Writing the high byte clears the whole counter, whatever the value. The counter is set to
    // 0x1234 again each time so that the clearing can be seen.
    for (std::uint8_t v : {0x00, 0x55, 0xFF}) {
        cpu.counter = 0x1234;
        cpu.write_byte(0x09, v);
        EXPECT_EQ(cpu.counter, 0) << "value " << int(v);
    }
    cpu.output_compare = 0xFFFF;
    // Each half takes effect at once, so between the two writes the register holds a mixed value,
    // here 0x12FF.
    cpu.write_byte(0x0B, 0x12);
    EXPECT_EQ(cpu.output_compare, 0x12FF);
    cpu.write_byte(0x0C, 0x34);
    EXPECT_EQ(cpu.output_compare, 0x1234);
    EXPECT_EQ(cpu.read_byte(0x0B), 0x12);
    EXPECT_EQ(cpu.read_byte(0x0C), 0x34);
}

TEST(Cpu63701Core, TcsrWritesOnlyTheLowFiveBits) {
    McuRig rig;
    rig.cpu.tcsr = kOcf | kTof;
    // 0xFF would set all eight bits, but only 0x1F is stored; the two flags stay as they were.
    rig.cpu.write_byte(0x08, 0xFF);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kTof | 0x1F);
    // The low five bits are cleared, yet the zeros written over the flags don't clear them. That
    // takes the read sequence tested below.
    rig.cpu.write_byte(0x08, 0x80);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kTof);
    rig.cpu.tcsr = 0;
    // The other direction: a write can't raise a flag either.
    rig.cpu.write_byte(0x08, 0xE0);
    EXPECT_EQ(rig.cpu.tcsr, 0);
}

// Register accesses in order, then the expected OCF/TOF state. "set ocf"
// raises the flag the way the timer would, between accesses.
TEST(Cpu63701Core, FlagClearingNeedsTheTcsrReadFirst) {
    struct Case {
        std::uint8_t flags_before;
        std::vector<std::string> steps;
        std::uint8_t flags_after;
    };
    // Reading 0x08 arms the flags that are set at that moment. An armed OCF is cleared by a write
    // to 0x0B or 0x0C or a read of 0x0C, an armed TOF by a read of 0x0A. The two are armed apart,
    // so after one read of 0x08 both can be cleared, in either order.
    const Case cases[] = {
        {kOcf, {"r08", "w0B"}, 0},
        {kOcf, {"r08", "w0C"}, 0},
        {kOcf, {"r08", "r0C"}, 0},
        {kOcf, {"w0B"}, kOcf},
        {kOcf, {"w0C"}, kOcf},
        {kOcf, {"r08", "r0B"}, kOcf},
        {kOcf, {"r08", "w0B", "set ocf", "w0C"}, kOcf}, // one read arms one clearing
        {0, {"r08", "set ocf", "w0B"}, kOcf},           // the read saw OCF clear
        {kTof, {"r08", "r0A"}, 0},
        {kTof, {"r0A"}, kTof},
        {kTof, {"r08", "r09"}, kTof},
        {kTof, {"r08", "w0B"}, kTof},
        {kOcf | kTof, {"r08", "r0A"}, kOcf},
        {kOcf | kTof, {"r08", "r0A", "w0C"}, 0},
        {kOcf | kTof, {"r08", "w0B", "r0A"}, 0},
    };
    for (const Case& c : cases) {
        McuRig rig;
        // `kEoci` is set in all cases to show that clearing a flag leaves the enable bits alone.
        rig.cpu.tcsr = std::uint8_t(c.flags_before | kEoci);
        std::string trace;
        for (const std::string& s : c.steps) {
            trace += s + " ";
            // Must be tested first, or the step would fall through to the write branch. The other
            // steps are r or w and a hex address: "w0B" writes to register 0x0B.
            if (s == "set ocf")
                rig.cpu.tcsr |= kOcf;
            else if (s[0] == 'r')
                rig.cpu.read_byte(std::uint16_t(std::stoi(s.substr(1), nullptr, 16)));
            else
                rig.cpu.write_byte(std::uint16_t(std::stoi(s.substr(1), nullptr, 16)), 0x77);
        }
        EXPECT_EQ(rig.cpu.tcsr, c.flags_after | kEoci) << "flags " << int(c.flags_before) << ": " << trace;
    }
}

// The same sequence as a program does it: LDAA $08 then STAA $0C.
TEST(Cpu63701Core, FlagClearingByInstructions) {
    McuRig rig;
    rig.load(0x1000, {0x96, 0x08, 0x97, 0x0C}); // LDAA $08 ; STAA $0C
    rig.cpu.pc = 0x1000;
    rig.cpu.tcsr = kOcf;
    rig.cpu.output_compare = 0x8000;
    // The load reads `tcsr` through the normal register path, so the instruction arms the clearing
    // just as a direct `read_byte` does.
    rig.cpu.step();
    EXPECT_EQ(rig.cpu.a, kOcf);
    EXPECT_TRUE(rig.cpu.ocf_armed);
    rig.cpu.step();
    EXPECT_EQ(rig.cpu.tcsr & kOcf, 0);
    // A still holds 0x40 from the load and goes into the low byte: 0x8000 becomes 0x8040. The
    // counter started at 0 and is far from that, so the timer can't raise OCF again here.
    EXPECT_EQ(rig.cpu.output_compare, 0x8040);
}

// ---------------------------------------------------------------------------
// Timer

TEST(Cpu63701Core, TimerAdvancesAfterEveryStep) {
    struct Case {
        std::uint16_t counter, compare;
        std::uint8_t opcode; // NOP 2, INX 3, SLP 4, MUL 10
        std::uint16_t counter_after;
        std::uint8_t flags;
    };
    // A match counts if the compare value lies after the old count and no later than the new one.
    // INX from 0xFFFE passes 0xFFFF, 0x0000 and 0x0001: compare 0x0000 matches, and passing 0 sets
    // TOF. From 0xFFFC it stops at 0xFFFF, so there is no overflow yet.
    const Case cases[] = {
        {0xFFFE, 0x8000, 0x08, 0x0001, kTof},
        {0xFFFE, 0x0000, 0x08, 0x0001, kTof | kOcf},
        {0x1000, 0x1000, 0x08, 0x1003, 0},    // compare equal to the count before: no match
        {0x1000, 0x1001, 0x08, 0x1003, kOcf},
        {0x1000, 0x1003, 0x08, 0x1003, kOcf}, // last value reached in the step
        {0x1000, 0x1004, 0x08, 0x1003, 0},
        {0xFFFF, 0x0000, 0x01, 0x0001, kTof | kOcf},
        {0xFFFD, 0x8000, 0x08, 0x0000, kTof},
        {0xFFFC, 0x8000, 0x08, 0xFFFF, 0},
        {0x0000, 0x0004, 0x1A, 0x0004, kOcf},
        {0x7FF8, 0x8000, 0x3D, 0x8002, kOcf},
        {0x7FF8, 0x8003, 0x3D, 0x8002, 0},
    };
    for (const Case& c : cases) {
        McuRig rig;
        rig.load(0x1000, {c.opcode});
        rig.cpu.pc = 0x1000;
        rig.cpu.counter = c.counter;
        rig.cpu.output_compare = c.compare;
        rig.cpu.step();
        EXPECT_EQ(rig.cpu.counter, c.counter_after) << std::hex << c.counter << " " << c.compare;
        // Compares the whole register, so a flag raised without cause fails as well.
        EXPECT_EQ(rig.cpu.tcsr, c.flags) << std::hex << c.counter << " " << c.compare;
    }
}

TEST(Cpu63701Core, TimerFlagsStaySetUntilCleared) {
    McuRig rig;
    rig.cpu.pc = 0x1000;
    rig.cpu.counter = 0xFFF0;
    rig.cpu.output_compare = 0xFFF4;
    // 40 cycles take the counter from 0xFFF0 to 0x0018. OCF comes in the second step and TOF in
    // the eighth, and the twelve steps after that must leave both set.
    for (int i = 0; i < 20; ++i) rig.cpu.step(); // zeroed RAM: opcode 0x00, 2 cycles each
    EXPECT_EQ(rig.cpu.counter, 0x0018);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kTof);
}

// The counter counts the cycles of the writing instruction after the write.
TEST(Cpu63701Core, CounterWriteByInstruction) {
    McuRig rig;
    rig.cpu.counter = 0x1234;
    // The write clears the counter first, then the instruction's 3 cycles are added. The other way
    // round the result would be 0.
    EXPECT_EQ(rig.exec(0x1000, {0x97, 0x09}), 3); // STAA $09
    EXPECT_EQ(rig.cpu.counter, 3);
}

// ---------------------------------------------------------------------------
// run and the cycle balance

TEST(Cpu63701Core, RunCarriesTheOvershootIntoTheNextCall) {
    McuRig rig;
    for (unsigned a = 0x1000; a < 0x1100; ++a) rig.ram.mem[a] = 0x08; // INX, 3 cycles
    rig.cpu.pc = 0x1000;
    // Cycles that an earlier call ran too many. They come off the budget, so 100 - 3 = 97 are left
    // to run; 33 * 3 = 99 goes 2 past that, and those 2 are the new balance.
    rig.cpu.cycle_balance = 3;
    const int ran = rig.cpu.run(100);
    EXPECT_EQ(ran, 99); // 33 instructions: the first count reaching 97
    EXPECT_EQ(rig.cpu.cycle_balance, 2);
    EXPECT_EQ(rig.cpu.pc, 0x1000 + 33);
    EXPECT_EQ(rig.cpu.total_cycles, 99u);
}

TEST(Cpu63701Core, RunSequenceOfSlices) {
    McuRig rig;
    for (unsigned a = 0x1000; a < 0x1100; ++a) rig.ram.mem[a] = 0x3D; // MUL, 10 cycles
    rig.cpu.pc = 0x1000;
    struct Slice {
        int ran, balance_after;
    };
    // The new balance is the old one plus the cycles run minus 16. From 0, two MULs make 20 and
    // leave 4; then 4 + 20 - 16 = 8; with 8 already paid, one MUL is enough and leaves 2. After
    // the fifth slice the balance is 0 and the pattern starts again.
    const Slice slices[] = {{20, 4}, {20, 8}, {10, 2}, {20, 6}, {10, 0}, {20, 4}};
    for (const Slice& s : slices) {
        EXPECT_EQ(rig.cpu.run(16), s.ran);
        EXPECT_EQ(rig.cpu.cycle_balance, s.balance_after);
    }
    // Six budgets of 16 make 96; the other 4 are the balance still owed.
    EXPECT_EQ(rig.cpu.total_cycles, 100u);
}

TEST(Cpu63701Core, RunWithBalanceAtBudgetExecutesNothing) {
    McuRig rig;
    rig.cpu.pc = 0x1000;
    // The debt is larger than the budget, so the call only pays off 16 of it and leaves 4.
    rig.cpu.cycle_balance = 20;
    EXPECT_EQ(rig.cpu.run(16), 0);
    EXPECT_EQ(rig.cpu.cycle_balance, 4);
    EXPECT_EQ(rig.cpu.pc, 0x1000);
    EXPECT_EQ(rig.cpu.total_cycles, 0u);
    // A debt equal to the budget also runs nothing: the loop needs at least one cycle left to
    // start an instruction.
    rig.cpu.cycle_balance = 16;
    EXPECT_EQ(rig.cpu.run(16), 0);
    EXPECT_EQ(rig.cpu.cycle_balance, 0);
}

TEST(Cpu63701Core, NegativeBalanceLengthensTheSlice) {
    McuRig rig;
    rig.cpu.pc = 0x1000; // undefined 0x00 opcodes, 2 cycles each
    // A credit of 5 cycles raises the 16 to 21. Eleven instructions make 22, one too many, and
    // that one is the new balance.
    rig.cpu.cycle_balance = -5;
    EXPECT_EQ(rig.cpu.run(16), 22);
    EXPECT_EQ(rig.cpu.cycle_balance, 1);
}

TEST(Cpu63701Core, ResetClearsTheBalance) {
    McuRig rig;
    rig.cpu.cycle_balance = 9;
    // Without this, a debt from before the reset would shorten the first slice after it.
    rig.cpu.reset();
    EXPECT_EQ(rig.cpu.cycle_balance, 0);
}

} // namespace
} // namespace mw::mcu_test
