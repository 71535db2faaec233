// The board's schedule: reset and the hold line, slices and interrupts, the
// sound CPU's debt, input injection, the sound CPU and MCU maps.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "shared/error.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;
using test::kReleasingMain;

TEST(Board, HeldProcessorsWaitForTheHoldLine) {
    auto m = make_board(BoardPrograms{});
    EXPECT_TRUE(m->sub_held && m->sound_held && m->mcu_held);
    const auto sub_pc = m->sub_cpu.pc, sound_pc = m->sound_cpu.pc, mcu_pc = m->mcu.pc;
    for (int i = 0; i < 3; ++i) {
        m->run_frame();
    }
    EXPECT_EQ(m->sub_cpu.pc, sub_pc);
    EXPECT_EQ(m->sound_cpu.pc, sound_pc);
    EXPECT_EQ(m->mcu.pc, mcu_pc);
    EXPECT_EQ(m->main_cpu.pc, 0xF000); // idle loop at its reset vector
    EXPECT_EQ(m->frame_counter, 3u);
}

TEST(Board, ReleaseResetsTheOtherProcessorsFromTheirVectors) {
    BoardPrograms p;
    p.main = kReleasingMain;
    // Each marks its own RAM once (a counter could wrap back to 0 by the end of a frame).
    p.sub = "  org $F000\nsubstart: lda #$51\n  sta $0200\nsidle: bra sidle\n  org $FFFE\n  fdb substart\n";
    p.sound = "  org $C000\nsstart: lda #$52\n  sta $8000\nsnidle: bra snidle\n  org $FFFE\n  fdb sstart\n";
    p.mcu = "  org $F000\nmstart: ldaa #$53\n  staa $C800\nmidle: bra midle\n  org $FFFE\n  fdb mstart\n";
    auto m = make_board(p);
    m->run_frame();
    EXPECT_FALSE(m->sub_held || m->sound_held || m->mcu_held);
    EXPECT_EQ(m->banks.hold_register, 1);
    EXPECT_GT(m->memory.work_ram[0x0100], 0);
    EXPECT_EQ(m->memory.work_ram[0x0200], 0x51); // sub CPU ran its own code
    EXPECT_EQ(m->sound_ram[0], 0x52);
    EXPECT_EQ(m->mcu_ram[0], 0x53);
    EXPECT_EQ(m->banks.banks[1][7], 0x6EE000u);
}

TEST(Board, SoundIrqOncePerFrameAtCycle3840) {
    BoardPrograms p;
    p.main = kReleasingMain;
    // Count loop passes in X; the IRQ handler snapshots X and counts entries.
    p.sound = R"(
  org $C000
sstart: lds #$9F00
        ldx #0
        andcc #$EF
sloop:  leax 1,x
        bra sloop
irq:    stx $8000
        inc $8002
        sta $E000
        rti
  org $FFF8
  fdb irq
  org $FFFE
  fdb sstart
)";
    auto m = make_board(p);
    m->run_frame();
    ASSERT_EQ(m->sound_ram[2], 1);
    const unsigned first = m->sound_ram[0] * 256u + m->sound_ram[1];
    m->run_frame();
    ASSERT_EQ(m->sound_ram[2], 2);
    const unsigned second = m->sound_ram[0] * 256u + m->sound_ram[1];
    for (int i = 0; i < 4; ++i) {
        m->run_frame();
    }
    EXPECT_EQ(m->sound_ram[2], 6);
    // The first IRQ comes 3840 cycles into the frame in which the CPU started;
    // later ones a whole frame apart.
    const double ratio = double(first) / double(second - first);
    EXPECT_NEAR(ratio, 3840.0 / 25344.0, 0.004);
}

TEST(Board, SoundIrqNotRaisedWhileHeld) {
    auto m = make_board(BoardPrograms{});
    m->run_frame();
    EXPECT_FALSE(m->sound_cpu.irq_line);
    EXPECT_FALSE(m->sub_cpu.irq_line);
    EXPECT_FALSE(m->mcu.irq_line);
    EXPECT_TRUE(m->main_cpu.irq_line); // the main CPU's vertical blank
}

TEST(Board, SoundDebtCarriesOverruns) {
    auto m = make_board(BoardPrograms{});
    m->sound_held = false;
    m->sound_cpu.set_reset_hold(false);
    m->sound_cpu.reset();
    // The idle loop is one 3-cycle BRA: a 16-cycle budget runs 18 cycles.
    m->sound_cycle_debt = 0;
    const std::uint64_t before = m->sound_cpu.total_cycles;
    m->run_frame();
    const std::uint64_t ran = m->sound_cpu.total_cycles - before;
    // Over a frame the debt keeps the sound CPU within one instruction of the main CPU.
    EXPECT_GE(ran, 25344u - 3);
    EXPECT_LE(ran, 25344u + 3);
    EXPECT_GE(m->sound_cycle_debt, 0);
    EXPECT_LT(m->sound_cycle_debt, 3);
}

TEST(Board, SoftResetKeepsMcuRamHardResetClearsIt) {
    auto m = make_board(BoardPrograms{});
    m->mcu_ram[5] = 0x42;
    m->sound_ram[5] = 0x42;
    m->reset(true);
    EXPECT_EQ(m->mcu_ram[5], 0x42);
    EXPECT_EQ(m->sound_ram[5], 0);
    m->reset(false);
    EXPECT_EQ(m->mcu_ram[5], 0);
}

TEST(Board, TwoResetsGiveTheSameRandomSequence) {
    auto m = make_board(BoardPrograms{});
    std::vector<std::uint8_t> first, second;
    for (int i = 0; i < 8; ++i) first.push_back(m->memory.read(0x2F8040));
    m->reset(false);
    for (int i = 0; i < 8; ++i) second.push_back(m->memory.read(0x2F8040));
    EXPECT_EQ(first, second);
}

TEST(Board, McuImageCutTo4096Bytes) {
    auto set = test::make_set(BoardPrograms{});
    set.mcu_rom.resize(8192, 0xAB);
    Board m;
    m.load(set);
    EXPECT_EQ(m.mcu_program.size(), 4096u);
}

TEST(Board, LoadRefusesAWrongMainImage) {
    auto set = test::make_set(BoardPrograms{});
    set.main_rom.resize(1000);
    Board m;
    EXPECT_THROW(m.load(set), Error);
}

TEST(SoundMap, BanksMirrorsAndUnmapped) {
    auto m = make_board(BoardPrograms{});
    for (std::size_t i = 0; i < m->sound_program.size(); ++i) {
        m->sound_program[i] = std::uint8_t(i >> 14); // 16 KiB bank number
    }
    m->sound_program[0x3FF0] = 0x5A;
    m->sound_write(0xC000, 0x30);
    EXPECT_EQ(m->sound_read(0x0000), 3);
    m->sound_write(0xC001, 0x80); // only bits 4-6 count
    EXPECT_EQ(m->sound_read(0x0000), 0);
    m->sound_write(0xC000, 0x70);
    EXPECT_EQ(m->sound_read(0x0000), 7);
    EXPECT_EQ(m->sound_read(0xFFF0), 0x5A); // fixed window: first 16 KiB
    EXPECT_EQ(m->sound_read(0xCFF0), 0x00);
    EXPECT_EQ(m->sound_read(0x4002), 0xFF);
    EXPECT_EQ(m->sound_read(0x6000), 0xFF);
    EXPECT_EQ(m->sound_read(0xA000), 0xFF);
    m->sound_write(0x7000, 0x77);
    EXPECT_EQ(m->memory.shared_ram[0], 0x77);
    EXPECT_EQ(m->mcu_read(0xC000), 0x77);
    m->memory.shared_ram[0] = 0x21;
    EXPECT_EQ(m->sound_read(0x7800), 0x21);
    m->sound_write(0x5123, 0x9C);
    EXPECT_EQ(m->sound_read(0x5523), 0x9C);
    m->sound_write(0x8010, 0x66);
    EXPECT_EQ(m->sound_ram[0x10], 0x66);
    m->sound_cpu.irq_line = true;
    m->sound_write(0xE000, 0);
    EXPECT_FALSE(m->sound_cpu.irq_line);
    // a short image reads 0xFF beyond its end in both windows
    m->sound_program.resize(0x100);
    EXPECT_EQ(m->sound_read(0xC100), 0xFF);
    m->sound_write(0xC000, 0x00);
    EXPECT_EQ(m->sound_read(0x0200), 0xFF);
}

TEST(McuMap, DipNibblesInputsAndVoiceBanks) {
    auto m = make_board(BoardPrograms{});
    m->input.bytes = {0x5E, 0xFF, 0xFB, 0xEF, 0x00};
    EXPECT_EQ(m->mcu_read(0x1000), 0xFB);
    EXPECT_EQ(m->mcu_read(0x1001), 0xFB);
    EXPECT_EQ(m->mcu_read(0x1002), 0xFF);
    EXPECT_EQ(m->mcu_read(0x1003), 0xFF);
    EXPECT_EQ(m->mcu_read(0x1400), 0x5E);
    EXPECT_EQ(m->mcu_read(0x1401), 0xFF);
    EXPECT_EQ(m->mcu_read(0x0800), 0xFF);
    EXPECT_EQ(m->mcu_read(0xD000), 0xFF);

    struct Case {
        std::uint8_t value;
        std::int32_t offset;
    };
    const Case cases[] = {{0xF8, 65536}, {0xFA, 0},      {0xF9, 98304},  {0xF5, 163840},
                          {0x7F, 753664}, {0x00, 0},     {0xEC, 262144}, {0xDD, 425984},
                          {0xBE, 589824}, {0x03, 98304}};
    for (const Case& c : cases) {
        EXPECT_EQ(Board::voice_bank_offset_for(c.value), c.offset) << int(c.value);
    }
    m->mcu_write(0xD800, 0xEC);
    EXPECT_EQ(m->voice_bank_register, 0xEC);
    EXPECT_EQ(m->mcu_read(0x4000), 262144 / 32768); // fixture: bank number in every byte
    m->mcu_write(0xD800, 0x7F); // offset 753664 lies beyond the 512 KiB image
    EXPECT_EQ(m->mcu_read(0x4000), 0xFF);
}

TEST(McuMap, SharedByteZeroRule) {
    auto m = make_board(BoardPrograms{});
    m->mcu_write(0xC000, 0x11);
    EXPECT_EQ(m->memory.shared_ram[0], 0x11);
    m->mcu_write(0xC000, 0xA6);
    EXPECT_EQ(m->mcu_patch, 0xA6);
    m->mcu_write(0xC000, 0x22); // dropped
    EXPECT_EQ(m->memory.shared_ram[0], 0xA6);
    m->mcu_write(0xC001, 0x33);
    EXPECT_EQ(m->memory.shared_ram[1], 0x33);
    m->memory.shared_ram[0] = 0x44; // other processors are not bound by the rule
    EXPECT_EQ(m->mcu_read(0xC000), 0x44);
    m->reset(false);
    m->mcu_write(0xC000, 0x55);
    EXPECT_EQ(m->memory.shared_ram[0], 0x55);
}

TEST(McuMap, RamDacsAndAcknowledge) {
    auto m = make_board(BoardPrograms{});
    m->mcu_write(0xC812, 0x3C);
    EXPECT_EQ(m->mcu_read(0xC812), 0x3C);
    EXPECT_EQ(m->mcu_ram[0x12], 0x3C);
    m->mcu_write(0xD000, 0x90);
    m->mcu_write(0xD400, 0x70);
    EXPECT_EQ(m->sound.dac[0], 0x90);
    EXPECT_EQ(m->sound.dac[1], 0x70);
    m->mcu.irq_line = true;
    m->mcu_write(0xF000, 0);
    EXPECT_FALSE(m->mcu.irq_line);
}

TEST(McuMap, PortsWiredToInputsAndDacGain) {
    BoardPrograms p;
    p.main = kReleasingMain;
    // Reads port 1 into on-chip RAM, drives port 2 with 0x0B.
    p.mcu = R"(
  org $F000
mstart: ldaa #$FF
        staa $02
        ldaa $01
        staa $80
        ldaa #$0B
        staa $03
mloop:  bra mloop
  org $FFFE
  fdb mstart
)";
    auto m = make_board(p);
    m->input.bytes[3] = 0xE8; // bits 0-2 read as 1 on the port
    m->run_frame();
    EXPECT_EQ(m->mcu.on_chip_ram[0x80], 0xEF);
    EXPECT_EQ(m->sound.dac_gain, 0x0B);
}

} // namespace
} // namespace mw
