// Bank controller and physical map: window decoding, controller registers,
// the random chip and the mirrors.
#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "board/bank_mapper.h"
#include "board/memory_map.h"
#include "shared/error.h"
#include "sound/sound.h"
#include "video/video.h"

namespace mw {
namespace {

using Cpu = BankMapper::CpuId;

// The bank controller names the board's processors by the board's own type.
static_assert(std::is_same_v<BankMapper::CpuId, CpuId>);

// Runs a BankMapper over a MemoryMap that is joined to real Video, Sound and RandomChip objects,
// with the mapper's outgoing callbacks replaced by counters. A CPU access enters through the
// mapper, which turns a 16-bit address into a physical one using that CPU's eight 8 KiB windows;
// tests of the physical map call the memory directly and skip this step. Results are read back
// from the window table, the counters or the backing arrays. SetUp ends with a mapper reset, so a
// test starts from the reset windows with one hold call already counted.
struct MapFixture : ::testing::Test {
    Video video;
    Sound sound;
    RandomChip random;
    MemoryMap memory;
    BankMapper banks{&memory};
    int hold_calls = 0;
    bool last_hold = false;
    int sub_firq_calls = 0;
    int irq_acks[2] = {0, 0};
    int firq_acks[2] = {0, 0};

    void SetUp() override {
        video.reset();
        memory.video = &video;
        memory.sound = &sound;
        memory.random = &random;
        std::vector<std::uint8_t> rom(4194304);
        // Mixes the 8 KiB page number into each byte, so the same offset in neighbouring pages
        // reads differently and a wrong window shows up. Offset 0 of page 0 holds 0x00, while
        // offset 0 of page 1 (index 0x2000) holds 0x01.
        for (std::size_t i = 0; i < rom.size(); ++i) {
            rom[i] = std::uint8_t((i >> 13) ^ i);
        }
        memory.set_program_rom(std::move(rom));
        banks.hold_line = [this](bool h) {
            ++hold_calls;
            last_hold = h;
        };
        banks.sub_firq = [this] { ++sub_firq_calls; };
        banks.irq_ack = [this](Cpu c, bool) { ++irq_acks[int(c)]; };
        banks.firq_ack = [this](Cpu c, bool) { ++firq_acks[int(c)]; };
        // Has to follow the callback assignments: reset drives the hold line, and the first test
        // expects that call to be counted.
        banks.reset();
    }
    // Takes a physical address, not an index. It must be at least 0x400000, where the program ROM
    // begins, or the unsigned subtraction wraps. 0x7FFFFE gives index 0x3FFFFE.
    std::uint8_t rom_at(std::uint32_t phys) const { return memory.program_rom[phys - 0x400000]; }
};

TEST_F(MapFixture, ResetWindowsAndHoldLine) {
    EXPECT_EQ(hold_calls, 1);
    EXPECT_TRUE(last_hold);
    EXPECT_EQ(banks.hold_register, 0);
    // Physical base of each window. 0x300000 is work RAM, which the main CPU sees twice, and
    // 0x7FE000 is the last 8 KiB of program ROM, so both CPUs find their vectors there.
    const std::uint32_t main_expected[8] = {0x300000, 0x300000, 0, 0, 0, 0, 0, 0x7FE000};
    const std::uint32_t sub_expected[8] = {0x300000, 0, 0, 0, 0, 0, 0, 0x7FE000};
    for (int w = 0; w < 8; ++w) {
        EXPECT_EQ(banks.banks[0][w], main_expected[w]) << w;
        EXPECT_EQ(banks.banks[1][w], sub_expected[w]) << w;
    }
    memory.work_ram[0x123] = 0x5C;
    EXPECT_EQ(banks.read(Cpu::Main, 0x0123), 0x5C);
    EXPECT_EQ(banks.read(Cpu::Main, 0x2123), 0x5C);
    EXPECT_EQ(banks.read(Cpu::Sub, 0x0123), 0x5C);
    // The sub CPU's window 1 points at physical 0, which is unmapped and reads as 0, unlike the
    // main CPU's second view of work RAM.
    EXPECT_EQ(banks.read(Cpu::Sub, 0x2123), 0x00);
    EXPECT_EQ(banks.read(Cpu::Main, 0xFFFE), rom_at(0x7FFFFE));
}

// The base is (high & 3) << 21 | low << 13, and address bits 9-11 pick the window. For 0xE1FE with
// 0x02 and 0x33 that is window 0 at 0x400000 + 0x66000 = 0x466000. Forcing replaces the high part
// for certain main CPU windows only.
TEST_F(MapFixture, BankRegisterWritesAndForcedHighParts) {
    struct Case {
        Cpu cpu;
        std::uint16_t even_addr;
        std::uint8_t high;
        std::uint8_t low;
        int window;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {Cpu::Main, 0xE000, 0x00, 0x80, 0, 0x300000}, // high 0 forced to 1 on window 0
        {Cpu::Sub, 0xE000, 0x00, 0x80, 0, 0x100000},  // no forcing for the sub CPU
        {Cpu::Main, 0xEC00, 0x00, 0x00, 6, 0x600000}, // window 6 forced to 3
        {Cpu::Main, 0xEE00, 0x00, 0xFF, 7, 0x7FE000}, // window 7 forced to 3
        {Cpu::Main, 0xE200, 0x00, 0x10, 1, 0x020000}, // window 1 not forced
        {Cpu::Main, 0xE400, 0xFE, 0x01, 2, 0x402000}, // only two high bits kept
        {Cpu::Sub, 0xEE00, 0x00, 0x01, 7, 0x002000},
        {Cpu::Main, 0xE1FE, 0x02, 0x33, 0, 0x466000}, // registers repeat every 0x200
    };
    for (const Case& c : cases) {
        banks.reset();
        banks.write(c.cpu, c.even_addr, c.high);
        banks.write(c.cpu, std::uint16_t(c.even_addr | 1), c.low);
        EXPECT_EQ(banks.banks[int(c.cpu)][c.window], c.expected) << std::hex << c.even_addr;
    }
}

TEST_F(MapFixture, LowWriteKeepsHighAndHighWriteKeepsLow) {
    banks.write(Cpu::Main, 0xE201, 0x45);
    banks.write(Cpu::Main, 0xE200, 0x02);
    // Window 1 is used because its high part is not forced. The two values are 0x48A000 and, after
    // the second low write, 0x424000, so the bytes can arrive in either order without disturbing
    // each other.
    EXPECT_EQ(banks.banks[0][1], (2u << 21) | (0x45u << 13));
    banks.write(Cpu::Main, 0xE201, 0x12);
    EXPECT_EQ(banks.banks[0][1], (2u << 21) | (0x12u << 13));
}

TEST_F(MapFixture, ControllerRegistersAndMainOnlyRules) {
    hold_calls = 0;
    banks.write(Cpu::Main, 0xF000, 0x01);
    EXPECT_EQ(hold_calls, 1);
    EXPECT_FALSE(last_hold);
    EXPECT_EQ(banks.hold_register, 1);
    // Only bit 0 counts: 0xFE has it clear, so the line is held again and the register reads 0.
    // The address is the last one of the register's range.
    banks.write(Cpu::Main, 0xF1FF, 0xFE);
    EXPECT_TRUE(last_hold);
    EXPECT_EQ(banks.hold_register, 0);

    const auto sub7 = banks.banks[1][7];
    hold_calls = 0;
    // These three registers obey the main CPU alone. The same writes from the sub CPU must leave
    // the hold line, the FIRQ callback and its own window 7 as they were.
    banks.write(Cpu::Sub, 0xF000, 0x01);
    banks.write(Cpu::Sub, 0xFA00, 0x00);
    banks.write(Cpu::Sub, 0xFC00, 0x77);
    EXPECT_EQ(hold_calls, 0);
    EXPECT_EQ(sub_firq_calls, 0);
    EXPECT_EQ(banks.banks[1][7], sub7);

    banks.write(Cpu::Main, 0xFC00, 0x77);
    // The written byte is the low part and the high part is 3: 0x600000 + (0x77 << 13) = 0x6EE000.
    EXPECT_EQ(banks.banks[1][7], 0x6EE000u);
    banks.write(Cpu::Main, 0xFA00, 0);
    EXPECT_EQ(sub_firq_calls, 1);
    // Acknowledge registers work for both CPUs, and the callback receives the CPU that wrote, so
    // each counter moves only for its own processor.
    banks.write(Cpu::Main, 0xF600, 0);
    banks.write(Cpu::Sub, 0xF7FF, 0);
    banks.write(Cpu::Sub, 0xF800, 0);
    EXPECT_EQ(irq_acks[0], 1);
    EXPECT_EQ(irq_acks[1], 1);
    EXPECT_EQ(firq_acks[1], 1);
    // 0xF200-0xF5FF and 0xFE00-0xFFFF do nothing, and writes there never reach memory
    const auto before = banks.banks;
    banks.write(Cpu::Main, 0xF300, 0x55);
    banks.write(Cpu::Main, 0xFF00, 0x55);
    EXPECT_EQ(banks.banks, before);
    EXPECT_EQ(hold_calls, 0);
}

TEST_F(MapFixture, ControllerAreaReadsAsWindowSeven) {
    // Reads in the register area are not decoded as registers. They go through window 7, so 0xF000
    // becomes 0x7FE000 + 0x1000.
    EXPECT_EQ(banks.read(Cpu::Main, 0xF000), rom_at(0x7FF000));
    EXPECT_EQ(banks.read(Cpu::Sub, 0xE123), rom_at(0x7FE123));
}

TEST_F(MapFixture, PhysicalMapRangesAndMirrors) {
    // Shared RAM repeats after 0x800 bytes, so both addresses reach index 5.
    memory.write(0x2FF005, 0x77);
    EXPECT_EQ(memory.read(0x2FF805), 0x77);
    EXPECT_EQ(memory.shared_ram[5], 0x77);
    memory.write(0x2FE003, 0x31);
    EXPECT_EQ(memory.read(0x2FE403), 0x31);
    memory.write(0x2FC010, 0x12);
    EXPECT_EQ(memory.plain_ram[0x10], 0x12);
    memory.write(0x2FC810, 0x34);
    EXPECT_EQ(video.sprite_ram[0x10], 0x34);
    memory.write(0x2FD013, 0x56);
    EXPECT_EQ(video.tmap_control[0x13], 0x56);
    // The control registers repeat through their range: offset 0xFF3 keeps its low five bits and
    // lands on 0x13 again.
    EXPECT_EQ(memory.read(0x2FDFF3), 0x56);
    memory.write(0x2F1234, 0x9A);
    EXPECT_EQ(video.vram[0x1234], 0x9A);
    memory.write(0x2E0805, 0x44); // green of colour 5
    EXPECT_EQ(video.palette_g[5], 0x44);
    memory.write(0x307FFF, 0xAB);
    EXPECT_EQ(memory.work_ram[0x7FFF], 0xAB);
    // unmapped and read-only ranges
    for (std::uint32_t a : {0x000000u, 0x2DFFFFu, 0x2E8000u, 0x2FA000u, 0x308000u, 0x3FFFFFu}) {
        memory.write(a, 0xEE);
        EXPECT_EQ(memory.read(a), 0) << std::hex << a;
    }
    const std::uint8_t rom_byte = memory.read(0x400000);
    // Writing the complement guarantees a value that differs from the stored one, so a write that
    // got through could not go unnoticed.
    memory.write(0x400000, std::uint8_t(~rom_byte));
    EXPECT_EQ(memory.read(0x400000), rom_byte);
}

// Address bits 4-6 select the register. Each read of register 4 draws one number from the
// generator and returns its low 8 bits, so the oracle must be seeded alike and advanced once per
// read.
TEST_F(MapFixture, RandomRegisterFollowsMt19937) {
    random.reset(12648430u);
    std::mt19937 oracle(12648430u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(memory.read(0x2F8040), std::uint8_t(oracle() & 0xFF));
    }
    EXPECT_EQ(memory.read(0x2F8030), RandomChip::kFixedByte); // register 3
    EXPECT_EQ(memory.read(0x2F8000), 0);
    memory.write(0x2F8050, 0x99);
    EXPECT_EQ(random.regs[5], 0x99);
    EXPECT_EQ(memory.read(0x2F8050), 0); // write-only
    // This must match the oracle's fifth draw, which also proves that the reads of registers 3, 0
    // and 5 in between consumed nothing. 0x2F9FC0 has 4 in bits 4-6.
    EXPECT_EQ(memory.read(0x2F9FC0), std::uint8_t(oracle() & 0xFF)); // register 4 mirrored
}

TEST(MemoryMapTest, ProgramRomMustBeFourMiB) {
    MemoryMap m;
    // One byte short of 4 * 1024 * 1024, to pin the size check to the exact length.
    EXPECT_THROW(m.set_program_rom(std::vector<std::uint8_t>(4194303)), Error);
    try {
        m.set_program_rom(std::vector<std::uint8_t>(100));
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "mainrom.bin must be 4 MiB");
    }
    EXPECT_NO_THROW(m.set_program_rom(std::vector<std::uint8_t>(4194304)));
}

} // namespace
} // namespace mw
