// HD63701 interrupts: priority of IRQ, output compare and overflow, the
// stacked bytes and their order, SWI and RTI, timer interrupts taken between
// the passes of WAI's loop, and the level-sensitive IRQ line.
#include <gtest/gtest.h>

#include <vector>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

constexpr std::uint8_t kOcf = 0x40, kTof = 0x20, kEoci = 0x08, kEtoi = 0x04;

// Vectors of the rig: IRQ -> 0x2000, OCF -> 0x3000, TOF -> 0x4000, SWI -> 0x5000.
void set_vectors(McuRig& rig) {
    rig.set_word(0xFFF8, 0x2000);
    rig.set_word(0xFFF4, 0x3000);
    rig.set_word(0xFFF2, 0x4000);
    rig.set_word(0xFFFA, 0x5000);
}

std::vector<Access> writes_of(const std::vector<Access>& log) {
    std::vector<Access> w;
    for (const Access& a : log)
        if (a.kind == 'w') w.push_back(a);
    return w;
}

TEST(Cpu63701Interrupts, PriorityAndMasking) {
    struct Case {
        bool i_flag, irq;
        std::uint8_t tcsr;
        std::uint16_t pc_after; // 0x1001: the NOP ran instead
    };
    const Case cases[] = {
        {false, true, 0, 0x2000},
        {false, true, kOcf | kEoci | kTof | kEtoi, 0x2000},
        {false, false, kOcf | kEoci | kTof | kEtoi, 0x3000},
        {false, false, kOcf | kEoci, 0x3000},
        {false, false, kTof | kEtoi, 0x4000},
        {false, false, kOcf | kTof | kEtoi, 0x4000}, // OCF without its enable
        {false, false, kOcf | kTof | kEoci, 0x3000},
        {false, false, kOcf | kTof, 0x1001},
        {false, false, kEoci | kEtoi, 0x1001},
        {false, false, kOcf | kEtoi, 0x1001}, // flags and enables crossed
        {false, false, kTof | kEoci, 0x1001},
        {true, true, kOcf | kEoci | kTof | kEtoi, 0x1001},
        {true, true, 0, 0x1001},
    };
    for (const Case& c : cases) {
        McuRig rig;
        set_vectors(rig);
        rig.load(0x1000, {0x01});
        rig.cpu.pc = 0x1000;
        rig.cpu.sp = 0x0F00;
        rig.cpu.cc = c.i_flag ? I : 0;
        rig.cpu.set_irq(c.irq);
        rig.cpu.tcsr = c.tcsr;
        rig.cpu.output_compare = 0x8000;
        const int cycles = rig.cpu.step();
        const bool taken = c.pc_after != 0x1001;
        EXPECT_EQ(rig.cpu.pc, c.pc_after) << "I " << c.i_flag << " irq " << c.irq << " tcsr " << int(c.tcsr);
        EXPECT_EQ(cycles, taken ? 12 : 2);
        EXPECT_EQ(rig.cpu.sp, taken ? 0x0EF9 : 0x0F00);
        // The core never clears the line or the flags itself.
        EXPECT_EQ(rig.cpu.irq_line, c.irq);
        EXPECT_EQ(rig.cpu.tcsr, c.tcsr);
    }
}

TEST(Cpu63701Interrupts, EntryStacksPcXABAndCcThenTakesTheVector) {
    McuRig rig;
    set_vectors(rig);
    Cpu63701& cpu = rig.cpu;
    cpu.pc = 0x1234;
    cpu.x = 0x5678;
    cpu.a = 0x9A;
    cpu.b = 0xBC;
    cpu.sp = 0x0F00;
    cpu.cc = H | Z | C;
    cpu.counter = 0x0100;
    cpu.set_irq(true);
    rig.ram.logging = true;
    EXPECT_EQ(cpu.step(), 12);
    const std::vector<Access> expected = {
        {'w', 0x0F00, 0x34}, {'w', 0x0EFF, 0x12}, // PC, low byte first
        {'w', 0x0EFE, 0x78}, {'w', 0x0EFD, 0x56}, // X, low byte first
        {'w', 0x0EFC, 0x9A}, {'w', 0x0EFB, 0xBC}, // A, B
        {'w', 0x0EFA, 0xC0 | H | Z | C},          // CC with bits 6 and 7 set
    };
    EXPECT_EQ(writes_of(rig.ram.log), expected);
    EXPECT_EQ(cpu.sp, 0x0EF9);
    EXPECT_EQ(cpu.cc, I | H | Z | C);
    EXPECT_EQ(cpu.pc, 0x2000);
    EXPECT_EQ(cpu.total_cycles, 12u);
    EXPECT_EQ(cpu.counter, 0x010C);
}

TEST(Cpu63701Interrupts, RtiRestoresEverythingStacked) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x2000, {0x4F, 0x5F, 0xCE, 0x00, 0x00, 0x3B}); // CLRA CLRB LDX #0 RTI
    Cpu63701& cpu = rig.cpu;
    cpu.pc = 0x1234;
    cpu.x = 0x5678;
    cpu.a = 0x9A;
    cpu.b = 0xBC;
    cpu.sp = 0x0F00;
    cpu.cc = H | N | V;
    cpu.set_irq(true);
    cpu.step();
    cpu.set_irq(false);
    cpu.step();
    cpu.step();
    cpu.step();
    EXPECT_EQ(cpu.step(), 12);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.x, 0x5678);
    EXPECT_EQ(cpu.a, 0x9A);
    EXPECT_EQ(cpu.b, 0xBC);
    EXPECT_EQ(cpu.sp, 0x0F00);
    EXPECT_EQ(cpu.cc, H | N | V); // bits 6 and 7 of the stacked byte are dropped
}

TEST(Cpu63701Interrupts, SwiStacksLikeAnInterruptWithThePcAfterIt) {
    McuRig rig;
    set_vectors(rig);
    Cpu63701& cpu = rig.cpu;
    cpu.x = 0x0102;
    cpu.a = 0x03;
    cpu.b = 0x04;
    cpu.sp = 0x0F00;
    cpu.cc = 0;
    rig.ram.logging = true;
    EXPECT_EQ(rig.exec(0x1000, {0x3F}), 12);
    const std::vector<Access> expected = {{'w', 0x0F00, 0x01}, {'w', 0x0EFF, 0x10}, {'w', 0x0EFE, 0x02},
                                          {'w', 0x0EFD, 0x01}, {'w', 0x0EFC, 0x03}, {'w', 0x0EFB, 0x04},
                                          {'w', 0x0EFA, 0xC0}};
    EXPECT_EQ(writes_of(rig.ram.log), expected);
    EXPECT_EQ(cpu.pc, 0x5000);
    EXPECT_EQ(cpu.cc, I);
}

TEST(Cpu63701Interrupts, TimerMatchRaisesTheInterruptOnTheNextStep) {
    McuRig rig;
    set_vectors(rig);
    rig.cpu.pc = 0x1000; // zeroed RAM: 2-cycle undefined opcodes
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = 0;
    rig.cpu.tcsr = kEoci;
    rig.cpu.output_compare = 0x0006;
    rig.cpu.step();
    rig.cpu.step();
    EXPECT_EQ(rig.cpu.tcsr, kEoci);
    rig.cpu.step(); // counter 4 -> 6: match
    EXPECT_EQ(rig.cpu.tcsr, kEoci | kOcf);
    EXPECT_EQ(rig.cpu.pc, 0x1003);
    EXPECT_EQ(rig.cpu.step(), 12);
    EXPECT_EQ(rig.cpu.pc, 0x3000);
    EXPECT_EQ(rig.word(0x0EFF), 0x1003);
}

TEST(Cpu63701Interrupts, OverflowInterrupt) {
    McuRig rig;
    set_vectors(rig);
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = 0;
    rig.cpu.tcsr = kEtoi;
    rig.cpu.output_compare = 0x8000;
    rig.cpu.counter = 0xFFFF;
    rig.cpu.step();
    EXPECT_EQ(rig.cpu.step(), 12);
    EXPECT_EQ(rig.cpu.pc, 0x4000);
}

TEST(Cpu63701Interrupts, IrqLineIsLevelSensitive) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x2000, {0x3B}); // RTI
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = 0;
    rig.cpu.set_irq(true);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(rig.cpu.step(), 12);
        EXPECT_EQ(rig.cpu.pc, 0x2000);
        rig.cpu.step(); // RTI back to 0x1000 with I clear: taken again
        EXPECT_EQ(rig.cpu.pc, 0x1000);
    }
    rig.cpu.set_irq(false);
    rig.cpu.step();
    EXPECT_EQ(rig.cpu.pc, 0x1001);
}

// ---------------------------------------------------------------------------
// WAI

TEST(Cpu63701Interrupts, WaiWithISetNeverCompletes) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x3E});
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = I;
    rig.cpu.set_irq(true);
    rig.ram.logging = true;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(rig.cpu.step(), 9);
        EXPECT_EQ(rig.cpu.pc, 0x1000);
    }
    EXPECT_EQ(rig.cpu.sp, 0x0F00);
    EXPECT_TRUE(writes_of(rig.ram.log).empty()); // WAI stacks nothing
    EXPECT_EQ(rig.cpu.total_cycles, 450u);
}

TEST(Cpu63701Interrupts, WaiCompletesWhenTheIrqArrivesAndTheIrqFollows) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x3E});
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.cpu.step(), 9);
        EXPECT_EQ(rig.cpu.pc, 0x1000);
    }
    rig.cpu.set_irq(true);
    EXPECT_EQ(rig.cpu.step(), 12); // the line is seen before WAI runs again
    EXPECT_EQ(rig.cpu.pc, 0x2000);
    EXPECT_EQ(rig.word(0x0EFF), 0x1000); // and returns to the WAI
}

TEST(Cpu63701Interrupts, CliBeforeWaiLetsTheIrqInFirst) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x0E, 0x3E}); // CLI ; WAI
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = I;
    rig.cpu.set_irq(true);
    EXPECT_EQ(rig.cpu.step(), 2);
    EXPECT_EQ(rig.cpu.step(), 12);
    EXPECT_EQ(rig.word(0x0EFF), 0x1001); // the WAI runs after the handler returns
}

// WAI itself only sees the line high with I clear when the line rises during
// its own step; here the bus raises it as the opcode is fetched.
TEST(Cpu63701Interrupts, WaiRunWithTheLineHighCompletesThenTheIrqIsTaken) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x3E, 0x01});
    Cpu63701& cpu = rig.cpu;
    cpu.set_bus(ReadCallback::make([&rig](std::uint16_t addr) {
                    if (addr == 0x1000) rig.cpu.irq_line = true;
                    return rig.ram.mem[addr];
                }),
                WriteCallback::bind<&McuRam::write>(&rig.ram));
    cpu.pc = 0x1000;
    cpu.sp = 0x0F00;
    cpu.cc = 0;
    EXPECT_EQ(cpu.step(), 9);
    EXPECT_EQ(cpu.pc, 0x1001);
    EXPECT_EQ(cpu.sp, 0x0F00);
    EXPECT_EQ(cpu.step(), 12);
    EXPECT_EQ(cpu.pc, 0x2000);
    EXPECT_EQ(rig.word(0x0EFF), 0x1001);
}

TEST(Cpu63701Interrupts, OutputCompareInterruptsBetweenWaiPasses) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x3E}); // WAI
    // Handler: LDAA $08 (arm) ; LDD $0B (reads 0x0C first: clears OCF) ;
    // ADDD #100 ; STD $0B ; INC $0080 ; RTI
    rig.load(0x3000, {0x96, 0x08, 0xDC, 0x0B, 0xC3, 0x00, 0x64, 0xDD, 0x0B, 0x7C, 0x00, 0x80, 0x3B});
    Cpu63701& cpu = rig.cpu;
    cpu.pc = 0x1000;
    cpu.sp = 0x0F00;
    cpu.cc = 0;
    cpu.tcsr = kEoci;
    cpu.output_compare = 100;
    int entries = 0;
    while (cpu.total_cycles < 1000) {
        const std::uint16_t before = cpu.pc;
        const int n = cpu.step();
        if (cpu.pc == 0x3000) { // entered the handler (RTI also costs 12)
            ++entries;
            EXPECT_EQ(n, 12);
            EXPECT_EQ(before, 0x1000);
            EXPECT_EQ(rig.word(0x0EFF), 0x1000); // returns to the WAI
        }
    }
    EXPECT_GE(entries, 9);
    EXPECT_LE(entries, 10);
    EXPECT_EQ(cpu.on_chip_ram[0x80], entries);
    EXPECT_EQ(cpu.output_compare, 100 * (entries + 1));
    EXPECT_EQ(cpu.sp, 0x0F00);
}


// The decision the core exposes, next to what a step then does, and the
// vector it names for each kind.
TEST(Cpu63701Interrupts, PendingInterruptNamesWhatTheStepTakes) {
    using K = Cpu63701::Interrupt;
    struct Case {
        bool i_flag, irq;
        std::uint8_t tcsr;
        K due;
        std::uint16_t pc_after; // 0x1001: the NOP ran instead
    };
    const Case cases[] = {
        {false, false, 0, K::None, 0x1001},
        {false, true, 0, K::Irq, 0x2000},
        {false, true, kOcf | kEoci | kTof | kEtoi, K::Irq, 0x2000},
        {false, false, kOcf | kEoci | kTof | kEtoi, K::Ocf, 0x3000},
        {false, false, kTof | kEtoi, K::Tof, 0x4000},
        {false, false, kOcf | kTof | kEtoi, K::Tof, 0x4000}, // OCF without its enable
        {false, false, kOcf | kTof, K::None, 0x1001},
        {false, false, kOcf | kEtoi, K::None, 0x1001},       // flags and enables crossed
        {false, false, kTof | kEoci, K::None, 0x1001},
        {true, true, kOcf | kEoci | kTof | kEtoi, K::None, 0x1001},
    };
    for (const Case& c : cases) {
        McuRig rig;
        set_vectors(rig);
        rig.load(0x1000, {0x01});
        rig.cpu.pc = 0x1000;
        rig.cpu.sp = 0x0F00;
        rig.cpu.cc = c.i_flag ? I : 0;
        rig.cpu.set_irq(c.irq);
        rig.cpu.tcsr = c.tcsr;
        rig.cpu.output_compare = 0x8000;
        const auto what = ::testing::Message() << "I " << c.i_flag << " irq " << c.irq << " tcsr " << int(c.tcsr);
        EXPECT_EQ(rig.cpu.pending_interrupt(), c.due) << what;
        rig.cpu.step();
        EXPECT_EQ(rig.cpu.pc, c.pc_after) << what;
        // Entry sets I: nothing is due after it.
        EXPECT_EQ(rig.cpu.pending_interrupt(), K::None) << what;
    }
    EXPECT_EQ(Cpu63701::vector_of(K::Irq), 0xFFF8);
    EXPECT_EQ(Cpu63701::vector_of(K::Ocf), 0xFFF4);
    EXPECT_EQ(Cpu63701::vector_of(K::Tof), 0xFFF2);
}

// The stacked frame: seven bytes above SP, the return address in the last
// two, CC with bits 6 and 7 set.
TEST(Cpu63701Interrupts, NamedFrame) {
    McuRig rig;
    set_vectors(rig);
    rig.load(0x1000, {0x01});
    rig.cpu.pc = 0x1000;
    rig.cpu.sp = 0x0F00;
    rig.cpu.cc = 0;
    rig.cpu.set_irq(true);
    rig.cpu.step();
    EXPECT_EQ(Cpu63701::kInterruptFrameBytes, 7);
    EXPECT_EQ(0x0F00 - rig.cpu.sp, Cpu63701::kInterruptFrameBytes);
    EXPECT_EQ(rig.word(std::uint16_t(rig.cpu.sp + Cpu63701::kInterruptFrameBytes - 1)), 0x1000);
    EXPECT_EQ(rig.ram.mem[std::uint16_t(rig.cpu.sp + 1)], Cpu63701::kCcHighBits);
    EXPECT_EQ(Cpu63701::kCcHighBits, 0xC0);
}

} // namespace
} // namespace mw::mcu_test
