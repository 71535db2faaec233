// HD63701 reads without effects: peek against read_byte on the register
// page (where a read of TCSR, the counter or the compare register steps the
// flag clearing and a peek must not), the on-chip RAM, the internal ROM and
// the external bus; and the addresses a read keeps inside the chip.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

constexpr std::uint8_t kOcf = 0x40, kTof = 0x20, kEoci = 0x08;

struct PortPins {
    std::uint8_t p1 = 0xA5, p2 = 0x3C;
    std::uint8_t port1() { return p1; }
    std::uint8_t port2() { return p2; }
};

// A rig with the timer flags up, both ports partly driven and a 16-byte ROM.
struct PeekRig : McuRig {
    PortPins pins;
    std::array<std::uint8_t, 16> rom{};

    PeekRig() {
        cpu.set_port_inputs(PortReadCallback::bind<&PortPins::port1>(&pins), PortReadCallback::bind<&PortPins::port2>(&pins));
        for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = std::uint8_t(0xE0 + i);
        cpu.set_internal_rom(rom);
        cpu.tcsr = kOcf | kTof | kEoci;
        cpu.counter = 0x1234;
        cpu.output_compare = 0x5678;
        cpu.port1_ddr = 0x03;
        cpu.port1_data = 0x06;
        cpu.port2_ddr = 0xF0;
        cpu.port2_data = 0x5A;
        cpu.on_chip_ram[0x80] = 0x99;
        ram.mem[0x1234] = 0x42;
        ram.mem[0xF010] = 0x77; // past the short ROM: the bus answers
    }
};

TEST(Cpu63701Peek, GivesWhatAReadGivesWorkedOutByHand) {
    struct Case {
        std::uint16_t address;
        std::uint8_t value;
    };
    const Case cases[] = {
        {0x0000, 0x03}, // port 1 direction
        {0x0001, 0xA6}, // pins 0xA5 outside the driven bits 0-1, latch 0x06 inside them
        {0x0002, 0xF0},
        {0x0003, 0x5C}, // pins 0x3C low nibble, latch 0x5A high nibble
        {0x0008, kOcf | kTof | kEoci},
        {0x0009, 0x12},
        {0x000A, 0x34},
        {0x000B, 0x56},
        {0x000C, 0x78},
        {0x0080, 0x99},
        {0xF000, 0xE0},
        {0xF00F, 0xEF},
        {0xF010, 0x77},
        {0x1234, 0x42},
    };
    for (const Case& c : cases) {
        PeekRig peeked;
        PeekRig read;
        EXPECT_EQ(peeked.cpu.peek(c.address), c.value) << std::hex << c.address;
        EXPECT_EQ(read.cpu.read_byte(c.address), c.value) << std::hex << c.address;
    }
}

TEST(Cpu63701Peek, LeavesTheFlagClearingWhereAReadMovesIt) {
    PeekRig rig;
    // TCSR, then the counter's and the compare's low bytes: the whole
    // clearing sequence for both flags, peeked.
    for (const std::uint16_t a : {0x08, 0x0A, 0x0C}) rig.cpu.peek(a);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kTof | kEoci);
    EXPECT_FALSE(rig.cpu.ocf_armed);
    EXPECT_FALSE(rig.cpu.tof_armed);

    // Armed by a real TCSR read, a peek of either low byte does not finish it.
    rig.cpu.read_byte(0x08);
    EXPECT_TRUE(rig.cpu.ocf_armed);
    EXPECT_TRUE(rig.cpu.tof_armed);
    rig.cpu.peek(0x0A);
    rig.cpu.peek(0x0C);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kTof | kEoci);
    EXPECT_TRUE(rig.cpu.ocf_armed);
    EXPECT_TRUE(rig.cpu.tof_armed);

    // The reads do.
    rig.cpu.read_byte(0x0A);
    EXPECT_EQ(rig.cpu.tcsr, kOcf | kEoci);
    rig.cpu.read_byte(0x0C);
    EXPECT_EQ(rig.cpu.tcsr, kEoci);
}

TEST(Cpu63701Peek, ReadsOnChip) {
    struct Case {
        std::uint16_t address;
        bool on_chip; // with the rig's 16-byte ROM
    };
    const Case cases[] = {
        {0x0000, true}, {0x00FF, true}, {0x0100, false}, {0x1234, false}, {0xEFFF, false},
        {0xF000, true}, {0xF00F, true}, {0xF010, false}, {0xFFFF, false},
    };
    PeekRig rig;
    for (const Case& c : cases) EXPECT_EQ(rig.cpu.reads_on_chip(c.address), c.on_chip) << std::hex << c.address;

    std::array<std::uint8_t, 4096> full{};
    rig.cpu.set_internal_rom(full);
    EXPECT_TRUE(rig.cpu.reads_on_chip(0xFFFF));
    EXPECT_TRUE(rig.cpu.reads_on_chip(0xF010));
}

TEST(Cpu63701Peek, ExternalBytesComeFromTheBusOnce) {
    PeekRig rig;
    rig.ram.logging = true;
    EXPECT_EQ(rig.cpu.peek(0x1234), 0x42);
    EXPECT_EQ(rig.cpu.peek(0x0080), 0x99);
    EXPECT_EQ(rig.cpu.peek(0xF001), 0xE1);
    const std::vector<Access> expected = {{'r', 0x1234, 0x42}};
    EXPECT_EQ(rig.ram.log, expected);
}

} // namespace
} // namespace mw::mcu_test
