// The demo set running on the board, frame by frame in this process: what
// each of the four programs does, read from the board's own state.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "board/board.h"
#include "demo/demo_set.h"
#include "demo/demo_sources.h"
#include "mwasm.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace mw {
namespace {

using test::TempFolder;

// The demo set written, prepared and loaded once per process.
const PreparedSet& demo_set() {
    static const PreparedSet set = [] {
        TempFolder t;
        demo::write_demo_set(t / "mame");
        prepare_set(scan_rom_folder(t / "mame"), t / "rom", false);
        return load_prepared_set(t / "rom");
    }();
    return set;
}

int main_symbol(const char* name) {
    static const asmr::Assembly as = asmr::assemble(demo::demo_sources().main, asmr::Isa::M6809);
    return as.symbol(name);
}

std::unique_ptr<Board> demo_machine() {
    auto m = std::make_unique<Board>();
    m->load(demo_set());
    m->reset(false);
    return m;
}

void run(Board& m, int frames) {
    for (int i = 0; i < frames; ++i) {
        m.run_frame();
    }
}

// A cell of fixed map 4: 16-bit, high byte first, 36 cells a row from 0x7010.
int fixed_cell(const Board& m, int row, int col) {
    const std::size_t at = 0x7010 + std::size_t(row) * 72 + std::size_t(col) * 2;
    return m.video.vram[at] << 8 | m.video.vram[at + 1];
}

std::string fixed_text(const Board& m, int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += char(fixed_cell(m, row, col + i) & 0xFF);
    }
    return s;
}

// Latched X of sprite entry n: bits 0-7 in byte 13, bit 8 in byte 12.
int latched_x(const Board& m, int n) {
    const std::size_t e = std::size_t(n) * 16;
    return (m.video.sprite_ram[e + 12] & 1) << 8 | m.video.sprite_ram[e + 13];
}

constexpr int kPlayer = 41; // sprite entry of the player

TEST(DemoBoard, SubCpuRunsItsOwnProgramThroughItsOwnWindows) {
    auto m = demo_machine();
    run(*m, 3);
    ASSERT_FALSE(m->sub_held);
    EXPECT_EQ(m->banks.banks[1][7], 0x600000u | std::uint32_t(main_symbol("SUB_WIN7")) << 13);
    EXPECT_EQ(m->banks.banks[1][0], 0x302000u); // its own work RAM
    EXPECT_EQ(m->banks.banks[1][1], 0x2E2000u); // the tile-map half of the palette
    EXPECT_GE(m->sub_cpu.pc, 0xE000);
}

// The sub CPU's colour cycle: one of the four marquee bulb colours (fixed
// map bank 2, offsets 16-19, colour 0xA10 on) is lit, and the lit one moves
// on every fourth frame.
TEST(DemoBoard, SubCpuChasesTheMarqueeLights) {
    auto m = demo_machine();
    run(*m, 20);
    std::vector<int> lit;
    for (int f = 0; f < 17; ++f) {
        run(*m, 1);
        int which = -1, count = 0;
        for (int k = 0; k < 4; ++k) {
            if (m->video.palette_r[0xA10 + std::size_t(k)] == 0xFF) {
                which = k;
                ++count;
            }
        }
        ASSERT_EQ(count, 1) << "frame " << f;
        lit.push_back(which);
    }
    int changes = 0;
    for (std::size_t i = 1; i < lit.size(); ++i) {
        if (lit[i] != lit[i - 1]) {
            EXPECT_EQ(lit[i], (lit[i - 1] + 1) % 4);
            ++changes;
        }
    }
    EXPECT_EQ(changes, 4);
}

TEST(DemoBoard, TwoMapsScrollAtDifferentSpeedsInTheGamesScreenMode) {
    auto m = demo_machine();
    run(*m, 60);
    auto scroll_x = [&](int map) {
        return m->video.tmap_control[std::size_t(4 * map)] << 8 | m->video.tmap_control[std::size_t(4 * map + 1)];
    };
    const int map0 = scroll_x(0), map1 = scroll_x(1);
    run(*m, 60);
    EXPECT_EQ((map0 - scroll_x(0)) & 0xFFFF, 30);
    EXPECT_EQ((map1 - scroll_x(1)) & 0xFFFF, 60);
    EXPECT_EQ(m->video.sprite_ram[0x7F6] & 1, 1);
    // Priorities: map 0 at 1, map 1 at 2, fixed map 4 at 7, maps 2, 3, 5 off.
    const std::uint8_t priorities[6] = {1, 2, 8, 8, 7, 8};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(m->video.tmap_control[std::size_t(0x10 + p)], priorities[p]) << p;
    }
}

TEST(DemoBoard, SpritesOfSeveralSizesSomeMirroredOneShadowLatchedEveryFrame) {
    auto m = demo_machine();
    run(*m, 100);
    const std::uint64_t requests = m->video.sprite_latch_requests;
    run(*m, 20);
    EXPECT_EQ(m->video.sprite_latch_requests - requests, 20u);

    std::set<int> widths, heights;
    int active = 0, mirrored_h = 0, mirrored_v = 0, shadows = 0;
    for (int n = 0; n < 127; ++n) {
        const std::uint8_t* e = &m->video.sprite_ram[std::size_t(n) * 16];
        if (e[10] == 0 && e[11] == 0 && e[13] == 0 && e[15] == 0) {
            continue;
        }
        ++active;
        widths.insert(e[10] >> 6);
        heights.insert((e[14] >> 1) & 3);
        mirrored_h += (e[10] & 0x20) != 0;
        mirrored_v += (e[14] & 1) != 0;
        shadows += (e[12] >> 1) == 127;
    }
    EXPECT_EQ(active, 42);
    EXPECT_EQ(widths, (std::set<int>{0, 1, 2, 3}));   // 16, 8, 32, 4 pixels
    EXPECT_EQ(heights, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GT(mirrored_h, 0);
    EXPECT_EQ(mirrored_v, 2);
    EXPECT_EQ(shadows, 1);
}

TEST(DemoBoard, McuCopiesInputsAndDipSwitchesForTheMainCpu) {
    auto m = demo_machine();
    run(*m, 30);
    const int x = latched_x(*m, kPlayer);
    m->input.bytes[0] = 0xFE; // right held
    m->input.bytes[2] = 0x5A; // DIP switches
    run(*m, 20);
    EXPECT_EQ(m->memory.shared_ram[0x40], 0xFE);
    EXPECT_EQ(m->memory.shared_ram[0x42], 0xFA); // low nibble, upper bits set
    EXPECT_EQ(m->memory.shared_ram[0x43], 0xF5); // high nibble
    EXPECT_EQ(m->memory.shared_ram[0x44], 0xFF);
    EXPECT_NEAR(latched_x(*m, kPlayer) - x, 20, 1);
    m->input.bytes[0] = 0xFD; // left
    run(*m, 10);
    EXPECT_NEAR(latched_x(*m, kPlayer) - x, 10, 2);
    EXPECT_NE(m->video.sprite_ram[std::size_t(kPlayer) * 16 + 10] & 0x20, 0); // faces left
}

TEST(DemoBoard, CountsCoinsAndStarts) {
    auto m = demo_machine();
    run(*m, 30);
    EXPECT_EQ(fixed_text(*m, 26, 1, 27), "CREDIT 0  STARTS 00  FRAME ");
    auto press = [&](int byte, std::uint8_t bit) {
        m->input.bytes[std::size_t(byte)] &= std::uint8_t(~bit);
        run(*m, 3);
        m->input.bytes[std::size_t(byte)] |= bit;
        run(*m, 3);
    };
    press(3, 0x10);
    press(3, 0x10);
    EXPECT_EQ(fixed_text(*m, 26, 1, 8), "CREDIT 2");
    press(0, 0x80);
    EXPECT_EQ(fixed_text(*m, 26, 1, 19), "CREDIT 1  STARTS 01");
    EXPECT_EQ(m->memory.shared_ram[0x45], 2); // coins the MCU saw
}

// The coin chime goes to DAC channel 0 at the MCU's pace: 5628 samples, one
// every 191 cycles, last about 42 frames of 25344 cycles.
TEST(DemoBoard, CoinPlaysTheChimeThroughTheLeftDac) {
    auto m = demo_machine();
    run(*m, 40);
    EXPECT_EQ(m->sound.dac_gain, 0x05);
    EXPECT_EQ(m->sound.dac[0], 0x80);
    m->input.bytes[3] = 0xEF;
    int playing = 0;
    for (int f = 0; f < 80; ++f) {
        run(*m, 1);
        if (f == 4) {
            m->input.bytes[3] = 0xFF;
        }
        playing += m->sound.dac[0] != 0x80;
        EXPECT_EQ(m->sound.dac[1], 0x80);
    }
    EXPECT_NEAR(playing, 42, 2);
}

// The sound CPU's first bar is FM alone; then the wavetable arpeggio (voice 0)
// and the hi-hat (voice 7 as noise, switched by bit 7 of voice 6 register 4)
// join. Voice registers: 8 bytes per voice from 0x100 of the chip's RAM.
TEST(DemoBoard, FmTuneAloneFirstThenArpeggioAndNoise) {
    auto m = demo_machine();
    auto voice0_frequency = [&] {
        const auto& ram = m->sound.wave->ram;
        return (ram[0x101] & 0x0F) << 16 | ram[0x102] << 8 | ram[0x103];
    };
    std::set<std::int32_t> fm_outputs;
    for (int f = 0; f < 100; ++f) {
        run(*m, 1);
        fm_outputs.insert(m->sound.fm->last_left());
        ASSERT_EQ(voice0_frequency(), 0) << f;
        ASSERT_EQ(m->sound.wave->ram[0x134] & 0x80, 0) << f;
    }
    EXPECT_GT(fm_outputs.size(), 50u);
    run(*m, 20);
    std::set<int> frequencies;
    int noise_frames = 0;
    for (int f = 0; f < 60; ++f) {
        run(*m, 1);
        frequencies.insert(voice0_frequency());
        noise_frames += (m->sound.wave->ram[0x134] & 0x80) != 0;
    }
    EXPECT_GE(frequencies.size(), 3u);
    EXPECT_EQ(frequencies.count(0), 0u);
    EXPECT_GT(noise_frames, 5);
    EXPECT_LT(noise_frames, 55);
}

// The locations the board's game patches write or read stay untouched by the
// demo, and none of the patches' triggers fires.
TEST(DemoBoard, KeepsClearOfTheGamePatches) {
    auto m = demo_machine();
    run(*m, 300);
    EXPECT_FALSE(m->patches.boot_code_seen);
    EXPECT_FALSE(m->patches.boot_done);
    EXPECT_FALSE(m->patches.palette_patch_done);
    EXPECT_FALSE(m->patches.vram_cleared);
    EXPECT_FALSE(m->patches.menu_skip_done);
    for (int b : {0x00, 0x0B, 0x26, 0x27, 0x28, 0x2A}) {
        EXPECT_EQ(m->memory.shared_ram[std::size_t(b)], 0) << "shared " << b;
    }
    for (std::size_t a = 0; a <= 0x16; ++a) {
        EXPECT_EQ(m->memory.work_ram[a], 0) << "work " << a;
    }
    for (std::size_t a : {0x002Cu, 0x0039u, 0x011Du, 0x0139u, 0x014Fu}) {
        EXPECT_EQ(m->memory.work_ram[a], 0) << "work " << a;
    }
    for (std::size_t a = 0x0F9D; a <= 0x0FA6; ++a) {
        EXPECT_EQ(m->memory.work_ram[a], 0) << "work " << a;
    }
    for (std::size_t a = 0x1430; a <= 0x147E; ++a) {
        EXPECT_EQ(m->memory.work_ram[a], 0) << "work " << a;
    }
    for (std::uint32_t a : {0x6009u, 0x600Au, 0x600Bu, 0x600Cu, 0x600Du, 0x6015u}) {
        EXPECT_EQ(m->video.palette_read(a), 0) << "palette " << a;
    }
    EXPECT_EQ(m->sound.wave_read(0x240), 0);
    EXPECT_EQ(m->mcu_patch, 0);
    EXPECT_GE(m->main_cpu.pc, 0xE200);
}

// The frame counter in the status line counts every vertical blank once the
// program runs its loop, in five decimal digits.
TEST(DemoBoard, TitleAndStatusOnTheFixedMap) {
    auto m = demo_machine();
    run(*m, 30);
    const int counted = std::stoi(fixed_text(*m, 26, 28, 5));
    run(*m, 234);
    EXPECT_EQ(fixed_text(*m, 26, 1, 27), "CREDIT 0  STARTS 00  FRAME ");
    EXPECT_EQ(std::stoi(fixed_text(*m, 26, 28, 5)), counted + 234);
    EXPECT_EQ(fixed_text(*m, 1, 11, 13), "MIREWICK DEMO");
    EXPECT_EQ(fixed_text(*m, 2, 11, 13), "MIREWICK DEMO");
    EXPECT_EQ(fixed_cell(*m, 1, 11), 0x0100 | 'M');
    EXPECT_EQ(fixed_cell(*m, 2, 11), 0x0200 | 'M');
    EXPECT_EQ(fixed_cell(*m, 1, 0), 0x0120); // the band
    EXPECT_EQ(fixed_cell(*m, 0, 0) >> 8, 3);  // marquee bulbs
}

} // namespace
} // namespace mw
