// Edges of the board that the broader tests pass over: the random chip's
// seeds against known generator outputs, the exact slice of the sound CPU's
// interrupt, writes into the unmapped parts of the sound CPU's and the MCU's
// maps, and the probe's diagnostic lines with their conditions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;

// ---- random chip seeds ---------------------------------------------------------

// Low bytes of the first outputs of the standard MT19937 seeded with 5489
// (0xD091BB5C, 0x22AE9EF6, 0xE7E1FAEE, 0xD5C31F79, 0x2082352C) and with
// 12648430 (0x92AA1674, 0x8CA45CD9, 0xD0B09F67, 0x24685469, 0xED048E20,
// 0xA65FA9FB, 0x17F57CC4, 0x9F5AD868), worked out with another MT19937
// implementation.
constexpr std::uint8_t kSeed5489[] = {0x5C, 0xF6, 0xEE, 0x79, 0x2C};
constexpr std::uint8_t kSeedC0ffee[] = {0x74, 0xD9, 0x67, 0x69, 0x20, 0xFB, 0xC4, 0x68};

template <std::size_t N>
std::vector<std::uint8_t> random_reads(Board& m) {
    std::vector<std::uint8_t> got;
    for (std::size_t i = 0; i < N; ++i) {
        got.push_back(m.memory.read(0x2F8040));  // register 4
    }
    return got;
}

TEST(RandomChipSeeds, ConstructionSeeds5489AndEveryResetSeedsC0ffee) {
    Board m;
    m.load(test::make_set(BoardPrograms{}));  // links the chip into the map; no reset yet
    EXPECT_EQ(random_reads<5>(m), std::vector<std::uint8_t>(std::begin(kSeed5489), std::end(kSeed5489)));

    const std::vector<std::uint8_t> after_reset(std::begin(kSeedC0ffee), std::end(kSeedC0ffee));
    m.reset(false);
    EXPECT_EQ(random_reads<8>(m), after_reset);
    m.reset(true);
    EXPECT_EQ(random_reads<8>(m), after_reset);
    // The sub CPU's reads go through the same chip.
    m.reset(false);
    m.banks.banks[1][2] = 0x2F8000;  // sub CPU window 2 on the random chip
    EXPECT_EQ(m.banks.read(BankMapper::CpuId::Sub, 0x4040), kSeedC0ffee[0]);
    EXPECT_EQ(m.memory.read(0x2F8040), kSeedC0ffee[1]);
}

// ---- sound CPU interrupt slice -------------------------------------------------

// Blocks of LDD (6 cycles), ADDD (4) and STD (6) extended: exactly one
// 16-cycle slice each, so the count at 0x8000 is the number of slices the
// sound CPU has run. The interrupt handler keeps that count at 0x8002 and
// counts its own entries at 0x8004.
std::string slice_counting_sound_program() {
    std::string s = "  org $C000\nsstart: bra sstart\nblocks:\n";
    for (int i = 0; i < 300; ++i) {
        s += "  ldd $8000\n  addd #1\n  std $8000\n";
    }
    s += "sdone: bra sdone\n"
         "irq: ldd $8000\n  std $8002\n  inc $8004\n  sta $E000\nshold: bra shold\n"
         "  org $FFF8\n  fdb irq\n  org $FFFE\n  fdb sstart\n";
    return s;
}

TEST(SoundIrqSlice, RaisedAtTheStartOfTheSliceHoldingCycle3840) {
    BoardPrograms p;
    p.main = test::kReleasingMain;
    p.sound = slice_counting_sound_program();
    auto m = make_board(p);
    m->run_frame();  // releases the hold line; the sound CPU idles at its vector
    ASSERT_FALSE(m->sound_held);

    // Start counting at the first slice of the next frame.
    m->sound_cpu.pc = 0xC002;  // blocks
    m->sound_cycle_debt = 0;
    m->sound_cpu.cc = std::uint8_t(m->sound_cpu.cc & ~0x10);  // I clear
    m->sound_cpu.irq_line = false;
    std::fill(m->sound_ram.begin(), m->sound_ram.begin() + 8, std::uint8_t(0));
    m->run_frame();

    EXPECT_EQ(m->sound_ram[4], 1);  // one interrupt in the frame
    // 3840 / 16 = 240: slices 0 to 239 ran before the interrupt, which the
    // CPU takes at its first instruction of slice 240.
    const unsigned slices_before = m->sound_ram[2] * 256u + m->sound_ram[3];
    EXPECT_EQ(slices_before, 240u);
}

// ---- writes into unmapped parts of the sound CPU's and MCU's maps --------------

// Everything a write through either map could reach.
struct MapState {
    std::vector<std::uint8_t> shared, sound_ram, mcu_ram, wave;
    std::array<std::uint8_t, 2> dac{};
    std::uint8_t dac_gain = 0, sound_rom_bank = 0, voice_bank_register = 0, mcu_patch = 0;
    std::int32_t voice_bank_offset = 0;
    bool sound_irq = false, mcu_irq = false;
    std::uint64_t rendered = 0;  // moves when a write reaches a sound chip
    bool operator==(const MapState&) const = default;
};

MapState map_state(Board& m) {
    MapState s;
    s.shared = m.memory.shared_ram;
    s.sound_ram = m.sound_ram;
    s.mcu_ram.assign(m.mcu_ram.begin(), m.mcu_ram.end());
    for (std::uint32_t a = 0; a < 0x400; ++a) {
        s.wave.push_back(m.sound.wave_read(a));
    }
    s.dac = m.sound.dac;
    s.dac_gain = m.sound.dac_gain;
    s.sound_rom_bank = m.sound_rom_bank;
    s.voice_bank_register = m.voice_bank_register;
    s.mcu_patch = m.mcu_patch;
    s.voice_bank_offset = m.voice_bank_offset;
    s.sound_irq = m.sound_cpu.irq_line;
    s.mcu_irq = m.mcu.irq_line;
    s.rendered = m.sound.rendered;
    return s;
}

// A board in the middle of a frame: the sound block open and its "now" at
// stereo frame 100, so any chip write renders up to there first; both
// interrupt lines up, so an acknowledge shows.
std::unique_ptr<Board> mid_frame_board() {
    auto m = make_board(BoardPrograms{});
    m->sound.begin_frame(std::span<float>(m->samples.data(), m->samples.size()));
    m->sound.advance_to(100);
    m->sound_cpu.irq_line = true;
    m->mcu.irq_line = true;
    return m;
}

struct WriteCase {
    std::uint16_t address;
    bool reaches;  // a chip, a memory, a register or a line changes
};

TEST(MapWrites, SoundCpuIgnoredRangesReachNothing) {
    const WriteCase cases[] = {
        {0x0000, false}, {0x3FFF, false},  // banked ROM window
        {0x4000, true},  {0x4001, true},   // FM chip
        {0x4002, false}, {0x4FFF, false},
        {0x5000, true},  {0x5FFF, true},   // wavetable chip
        {0x6000, false}, {0x6FFF, false},
        {0x7000, true},  {0x7FFF, true},   // shared RAM
        {0x8000, true},  {0x9FFF, true},   // sound RAM
        {0xA000, false}, {0xBFFF, false},
        {0xC000, true},  {0xC001, true},   // ROM bank
        {0xC002, false}, {0xDFFF, false},
        {0xE000, true},                    // interrupt acknowledge
        {0xE001, false}, {0xFFFF, false},
    };
    for (const WriteCase& c : cases) {
        auto m = mid_frame_board();
        const MapState before = map_state(*m);
        m->sound_write(c.address, 0x35);
        EXPECT_EQ(!(map_state(*m) == before), c.reaches) << std::hex << c.address;
    }
}

TEST(MapWrites, McuIgnoredRangesReachNothing) {
    const WriteCase cases[] = {
        {0x0000, false}, {0x0FFF, false},
        {0x1000, false}, {0x1003, false},  // DIP switches are read-only
        {0x1004, false}, {0x13FF, false},
        {0x1400, false}, {0x1401, false},  // inputs are read-only
        {0x1402, false}, {0x3FFF, false},
        {0x4000, false}, {0xBFFF, false},  // voice window is read-only
        {0xC000, true},  {0xC7FF, true},   // shared RAM
        {0xC800, true},  {0xCFFF, true},   // MCU RAM
        {0xD000, true},                    // DAC 0
        {0xD001, false}, {0xD3FF, false},
        {0xD400, true},                    // DAC 1
        {0xD401, false}, {0xD7FF, false},
        {0xD800, true},                    // voice bank
        {0xD801, false}, {0xEFFF, false},
        {0xF000, true},                    // interrupt acknowledge
        {0xF001, false}, {0xFFFF, false},
    };
    for (const WriteCase& c : cases) {
        auto m = mid_frame_board();
        const MapState before = map_state(*m);
        m->mcu_write(c.address, 0x35);
        EXPECT_EQ(!(map_state(*m) == before), c.reaches) << std::hex << c.address;
    }
}

// ---- probe diagnostic lines ----------------------------------------------------

// Prints the board's diagnostic lines, as the probe does.
struct PrintingLog final : BoardLog {
    void line(const char* text) override { std::fputs(text, stdout); }
};
PrintingLog printing_log;

std::unique_ptr<Board> probe_board(bool probe, const BoardPrograms& p = BoardPrograms{}) {
    auto m = make_board(p);
    m->log = probe ? &printing_log : nullptr;
    return m;
}

TEST(ProbeLines, HoldLineChangesPrintSubres) {
    struct Case {
        bool probe;
        std::uint64_t frame;
        bool hold;  // the new state of the line
        const char* expected;
    };
    const Case cases[] = {
        {true, 5, false, "SUBRES RUN f=5 tri0=3C main=F000 S=1234\n"},
        {true, 599, false, "SUBRES RUN f=599 tri0=3C main=F000 S=1234\n"},
        {true, 600, false, ""},  // a release is reported only before frame 600
        {true, 5, true, "SUBRES HOLD f=5 tri0=3C main=F000 S=1234\n"},
        {true, 9000, true, "SUBRES HOLD f=9000 tri0=3C main=F000 S=1234\n"},
        {false, 5, false, ""},
        {false, 5, true, ""},
    };
    for (const Case& c : cases) {
        auto m = probe_board(c.probe);
        if (c.hold) {
            ::testing::internal::CaptureStdout();
            m->banks.write(BankMapper::CpuId::Main, 0xF000, 1);  // release first
            ::testing::internal::GetCapturedStdout();
        }
        m->frame_counter = c.frame;
        m->memory.shared_ram[0] = 0x3C;
        m->main_cpu.s = 0x1234;
        ::testing::internal::CaptureStdout();
        m->banks.write(BankMapper::CpuId::Main, 0xF000, c.hold ? 0 : 1);
        m->banks.write(BankMapper::CpuId::Main, 0xF000, c.hold ? 0 : 1);  // no change: no second line
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.probe << " " << c.frame << " " << c.hold;
    }
}

TEST(ProbeLines, McuStoringA6PrintsOnce) {
    for (const bool probe : {true, false}) {
        auto m = probe_board(probe);
        m->mcu.pc = 0xF0A3;
        m->frame_counter = 77;
        ::testing::internal::CaptureStdout();
        m->mcu_write(0xC000, 0x12);
        m->mcu_write(0xC000, 0xA6);
        m->mcu_write(0xC000, 0xA6);  // dropped by the shared-byte rule
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), probe ? "mcu_patch: A6 @ mcu=F0A3 frame=77\n" : "")
            << probe;
    }
}

TEST(ProbeLines, BootReplacementPrintsItsLineOnce) {
    BoardPrograms p;
    p.main = test::kBootingMain;
    for (const bool probe : {true, false}) {
        auto m = probe_board(probe, p);
        ::testing::internal::CaptureStdout();
        m->run_frame();
        m->run_frame();
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(m->patches.boot_done);
        // The sub CPU has just been reset from its vector, 0xF000.
        const std::string line = "E00A-HLE \xE2\x86\x92 E05D (IRQ on) f=0 sub=F000\n";
        const std::size_t at = out.find(line);
        if (probe) {
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_TRUE(at == 0 || out[at - 1] == '\n') << out;
            EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST(ProbeLines, EndOfFrameTraceAndSummaryLines) {
    const std::string trace_of = "pc=E123 S=1F00 CC=50 b6=1FE b7=1FF dp02=11 dp2A=2A dp2B=2B t0=A6\n";
    const std::string summary_of = "main=E123 S=1F00 vram=3 spr=2 dp2A=2A dp2B=2B sub=F00D sb7=177 b6=1FE\n";
    struct Case {
        bool boot_code_seen;
        std::uint64_t frame;
        bool trace, summary;
    };
    const Case cases[] = {
        {true, 0, true, true},       {true, 30, true, false},   {true, 45, false, false},
        {true, 60, true, true},      {true, 3990, true, false}, {true, 4020, false, true},
        {false, 30, false, false},   {false, 60, false, true},  {false, 0, false, true},
    };
    for (const Case& c : cases) {
        auto m = probe_board(true);
        m->patches.boot_code_seen = c.boot_code_seen;
        m->frame_counter = c.frame;
        m->main_cpu.pc = 0xE123;
        m->main_cpu.s = 0x1F00;
        m->main_cpu.cc = 0x50;
        m->banks.banks[0][6] = 0x7FC000;  // bits 13-21: 0x1FE
        m->banks.banks[0][7] = 0x7FE000;  // 0x1FF
        m->banks.banks[1][7] = 0x6EE000;  // 0x177
        m->memory.work_ram[0x0002] = 0x11;
        m->memory.work_ram[0x002A] = 0x2A;
        m->memory.work_ram[0x002B] = 0x2B;
        m->memory.shared_ram[0] = 0xA6;
        m->sub_cpu.pc = 0xF00D;
        m->video.vram[0x0010] = 1;
        m->video.vram[0x4000] = 2;
        m->video.vram[0x7FFF] = 3;
        m->video.sprite_ram[0x005] = 1;
        m->video.sprite_ram[0x7F0] = 2;
        std::string expected;
        if (c.trace) {
            expected += "trace f=" + std::to_string(c.frame) + " " + trace_of;
        }
        if (c.summary) {
            expected += "f=" + std::to_string(c.frame) + " " + summary_of;
        }
        ::testing::internal::CaptureStdout();
        m->diagnostic_frame_lines();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected) << c.boot_code_seen << " " << c.frame;
    }
}

TEST(ProbeLines, NothingOutsideProbeMode) {
    for (const bool probe : {true, false}) {
        auto m = probe_board(probe);
        ::testing::internal::CaptureStdout();
        m->run_frame();  // frame 0: the summary line's frame
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (probe) {
            EXPECT_EQ(out.rfind("f=0 main=F000 ", 0), 0u) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

} // namespace
} // namespace mw
