// The game patches: boot replacement, busy ranges, interrupt-mask window,
// coin credit, control byte, hearts and cheats, end-of-frame rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;
using test::kBootingMain;

// Counts loop passes in a 16-bit word at 0x0300.
const char* kCountingSub = R"(
  org $F000
substart: ldd $0300
          addd #1
          std $0300
          bra substart
  org $FFFE
  fdb substart
)";

// The 6809 stores the high byte first, so bytes 0x01, 0x02 read as 0x0102 = 258. The sub CPU's
// logical 0x0300 is expected to land in work RAM at the same offset.
unsigned sub_count(const Board& m) { return m.memory.work_ram[0x300] * 256u + m.memory.work_ram[0x301]; }

// Cells holding zero, spaces included, do not count. The total therefore shows both that text was
// drawn and that nothing else was left behind.
std::size_t vram_nonzero(const Board& m) {
    return std::size_t(std::count_if(m.video.vram.begin(), m.video.vram.end(), [](std::uint8_t b) { return b != 0; }));
}

// Each character takes two bytes: the first must be 0, the second is the character code. Code 0
// reads back as a space. A wrong first byte fails the test but does not stop the loop, so the
// whole string still appears in the failure message.
std::string vram_text(const Board& m, std::size_t at, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(m.video.vram[at + 2 * i], 0);
        const std::uint8_t c = m.video.vram[at + 2 * i + 1];
        s += c == 0 ? ' ' : char(c);
    }
    return s;
}

// Runs whole frames rather than calling the patch directly, so what is checked is the state after
// the replacement and the rest of the frame's work. The two marker bytes prove the clearing, since
// fresh memory might be zero anyway.
TEST(BootReplacement, FiresOnceAndLeavesTheBoardAsTheGameExpects) {
    BoardPrograms p;
    p.main = kBootingMain;
    p.sub = kCountingSub;
    auto m = make_board(p);
    m->memory.work_ram[0x1800] = 0x99; // cleared by the replacement
    m->video.vram[0x100] = 0x55;       // cleared too
    m->run_frame();

    EXPECT_TRUE(m->patches.boot_code_seen);
    EXPECT_TRUE(m->patches.boot_done);
    EXPECT_TRUE(m->patches.palette_patch_done);
    const std::uint32_t windows[7] = {0x300000, 0x2FE000, 0x2F0000, 0x460000, 0x7F4000, 0x7FA000, 0x7FC000};
    for (int w = 0; w < 7; ++w) {
        EXPECT_EQ(m->banks.banks[0][w], windows[w]) << w;
    }
    // Program ROM starts at physical 0x400000, so the sub CPU's last window shows ROM offset
    // 0x2EE000, apart from the main CPU's code at 0x3FE000.
    EXPECT_EQ(m->banks.banks[1][7], 0x6EE000u);
    EXPECT_EQ(m->main_cpu.pc, 0xE05D);
    EXPECT_EQ(m->main_cpu.s, 0x1F00);
    EXPECT_EQ(m->main_cpu.cc & 0x10, 0);    // I clear
    EXPECT_EQ(m->main_cpu.cc & 0x40, 0x40); // F set
    EXPECT_EQ(m->main_cpu.dp, 0);
    EXPECT_FALSE(m->sub_held || m->sound_held || m->mcu_held);
    EXPECT_GT(sub_count(*m), 0u); // the sub CPU runs its own code

    const auto& ram = m->memory.work_ram;
    EXPECT_EQ(ram[0x1800], 0);
    EXPECT_EQ(ram[0x0000], 0xA6);
    EXPECT_EQ(ram[0x0002], 0);
    EXPECT_EQ(ram[0x0006], 0x01);
    const std::uint8_t copy[] = {0x01, 0x80, 0x01, 0x7F, 0x01, 0x78, 0x02, 0x30, 0x03, 0xFA, 0x03, 0xFD, 0x03, 0xFE};
    EXPECT_EQ(std::memcmp(&ram[0x0009], copy, sizeof copy), 0);
    EXPECT_EQ(ram[0x147A], 4);
    EXPECT_EQ(ram[0x1479], 1);
    // The source is logical 0xE000 + 0x1621 = 0xF621. The expected bytes are taken from the ROM
    // itself, so the check follows whatever program was assembled.
    for (int i = 0; i < 64; ++i) {
        // window 7 of the main CPU is still the last 8 KiB of the program ROM
        EXPECT_EQ(ram[0x1430 + i], m->memory.program_rom[0x3FE000 + 0x1621 + i]) << i;
    }
    EXPECT_EQ(m->sound.wave_read(0x000), 0xA6);
    EXPECT_EQ(m->memory.shared_ram[0x00], 0xA6);
    EXPECT_EQ(m->memory.shared_ram[0x28], 0xD7);
    EXPECT_EQ(m->memory.shared_ram[0x2A], 0xDF);
    const std::uint8_t palette_expected[5] = {0, 2, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m->video.palette_read(0x6009 + i), palette_expected[i]);
    }
    EXPECT_EQ(vram_text(*m, 0x7264, 14), "MIREWICK MANOR");
    EXPECT_EQ(vram_text(*m, 0x7418, 11), "INSERT COIN");
    EXPECT_EQ(vram_text(*m, 0x7536, 13), "PUSH 1P START");
    // The letters of the three lines without their spaces, 34 in total. An exact match also proves
    // that the 0x55 written at 0x100 is gone.
    EXPECT_EQ(vram_nonzero(*m), 13u + 10u + 11u);

    // It does not run again in later frames...
    m->memory.work_ram[0x1800] = 0x77;
    // The marker would be wiped if the replacement fired again; boot_done must hold it off until a
    // reset clears the flag.
    m->run_frame();
    EXPECT_EQ(m->memory.work_ram[0x1800], 0x77);
    // ...but does after a reset.
    m->reset(true);
    EXPECT_FALSE(m->patches.boot_done);
    m->run_frame();
    EXPECT_TRUE(m->patches.boot_done);
    EXPECT_EQ(m->memory.work_ram[0x1800], 0);
}

// The control byte is set to 0x40 because the in-game fix would turn that into 0x42. Finding it
// unchanged after three frames shows that the fixes wait for the boot replacement, as does the
// release of the sub CPU.
TEST(BootReplacement, NothingActsBeforeTheBootCode) {
    auto m = make_board(BoardPrograms{}); // idles at 0xF000
    m->memory.work_ram[0x147E] = 0x40;
    m->switches.invincible = true;
    for (int i = 0; i < 3; ++i) {
        m->run_frame();
    }
    EXPECT_FALSE(m->patches.boot_code_seen);
    EXPECT_FALSE(m->patches.boot_done);
    EXPECT_EQ(m->memory.work_ram[0x147E], 0x40);
    EXPECT_TRUE(m->sub_held);
}

// The bank value 0x03FF times 8 KiB gives 0x7FE000, the ROM page that window 7 shows. The program
// can thus enter the loop assembled at 0xE330 through 0xC330.
TEST(BusyRanges, MainCpuRunsAlone) {
    BoardPrograms p;
    // Window 6 onto the same ROM as window 7, so 0xC330 holds what 0xE330 holds.
    p.main = R"(
  org $F000
start:  lda #$77
        sta $FC00
        lda #3
        sta $EC00
        lda #$FF
        sta $EC01
        lda #1
        sta $F000
        jmp $C330
  org $E330
busy:   bra busy
  org $FFFE
  fdb start
)";
    p.sub = kCountingSub;
    auto m = make_board(p);
    m->run_frame();
    // BRA is relative, so the loop stays at 0xC330 when entered there instead of going back to
    // 0xE330.
    EXPECT_EQ(m->main_cpu.pc, 0xC330);
    EXPECT_FALSE(m->main_cpu.irq_line); // busy at the end: no main IRQ
    EXPECT_TRUE(m->sub_cpu.irq_line);   // the sub CPU's still comes
    // The count is taken after the first frame because the sub CPU may have run before the main
    // CPU reached the loop. The second frame starts inside the busy range and must add nothing.
    const unsigned count = sub_count(*m);
    m->run_frame();
    EXPECT_EQ(sub_count(*m), count); // the sub CPU did not run
}

// The in-game fixes run in the very slice of the boot replacement: the
// control byte it leaves at 0 has bit 1 set when the call returns.
TEST(BootReplacement, InGameFixesFollowInTheSameSlice) {
    BoardPrograms p;
    p.main = kBootingMain;
    auto m = make_board(p);
    // Placing PC in the boot code by hand and calling the patch once keeps any later slice from
    // doing the work this test expects of the first.
    m->main_cpu.pc = 0xE00A;
    m->patch_after_main_slice();
    ASSERT_TRUE(m->patches.boot_done);
    EXPECT_EQ(m->memory.work_ram[0x147E], 0x02);
    // and the interrupt window is open: PC 0xE05D, I clear, F set
    EXPECT_EQ(m->main_cpu.cc & 0x50, 0x40);
}

// Starts each test just after the boot replacement. The tests then mostly set PC, RAM and switches
// and call one patch method directly, so no game code runs between the setup and the check.
struct BootedBoard : ::testing::Test {
    std::unique_ptr<Board> m;
    void SetUp() override {
        BoardPrograms p;
        p.main = kBootingMain;
        m = make_board(p);
        m->run_frame();
        ASSERT_TRUE(m->patches.boot_done);
    }
    std::uint8_t& ram(std::uint16_t a) { return m->memory.work_ram[a]; }
    // Makes the game look in play with the player in the given object slot. For slot 1 the tests
    // expect the object at 0x015D and its health byte at 0x0179, 0x1C bytes further on.
    void enter_play(std::uint8_t slot) {
        ram(0x002C) = 0x0A;
        ram(0x0F9D) = 1;
        ram(0x0FA6) = 0x11;
        ram(0x0039) = slot;
    }
};

TEST_F(BootedBoard, InterruptMaskWindow) {
    struct Case {
        std::uint16_t pc;
        bool window_passed_before;
        std::uint8_t cc_in;
        std::uint8_t cc_out;
        bool window_passed_after;
    };
    const Case cases[] = {
        {0xE05D, false, 0x50, 0x40, false}, {0xE067, false, 0x00, 0x40, false},
        {0xE05D, true, 0x00, 0x50, true},   {0xE068, false, 0x00, 0x50, false},
        {0xE0DF, false, 0x00, 0x00, true},  {0xE123, false, 0x50, 0x50, true},
        {0xE124, false, 0x00, 0x50, false}, {0x1000, false, 0x01, 0x51, false},
    };
    for (const Case& c : cases) {
        m->main_cpu.pc = c.pc;
        m->main_cpu.cc = c.cc_in;
        // Set for each row, since the flag stays on once raised: the 0xE123 row would otherwise
        // leak into the 0xE124 row.
        m->patches.irq_window_passed = c.window_passed_before;
        m->patch_after_main_slice();
        EXPECT_EQ(m->main_cpu.cc, c.cc_out) << std::hex << c.pc;
        EXPECT_EQ(m->patches.irq_window_passed, c.window_passed_after) << std::hex << c.pc;
    }
}

TEST_F(BootedBoard, ControlByte) {
    struct Case {
        std::uint8_t in;
        bool stage_select;
        bool play;
        std::uint8_t out;
    };
    // Bit 1 ends up set in each row, while bit 5 follows stage select or play seen: 0x60 drops to
    // 0x42 with neither, and 0x00 becomes 0x22 in play.
    const Case cases[] = {
        {0x47, false, false, 0x47}, {0x40, false, false, 0x42}, {0x40, true, false, 0x62},
        {0x60, false, false, 0x42}, {0x00, false, true, 0x22},
    };
    for (const Case& c : cases) {
        // This flag latches, so it is cleared before each row. The last row leaves it set with
        // stage select off, which the check after the loop depends on.
        m->patches.gameplay_seen = false;
        m->switches.stage_select = c.stage_select;
        ram(0x002C) = c.play ? 0x0A : 0x00;
        ram(0x147E) = c.in;
        m->main_cpu.pc = 0xF000;
        m->patch_after_main_slice();
        EXPECT_EQ(ram(0x147E), c.out) << int(c.in);
    }
    // Once play has been seen, bit 5 stays on.
    ram(0x002C) = 0;
    ram(0x147E) = 0x40;
    m->patch_after_main_slice();
    EXPECT_EQ(ram(0x147E), 0x62);
}

TEST_F(BootedBoard, HeartsAndInvincible) {
    enter_play(1);
    const std::uint16_t health = 0x0139 + 64;
    ram(health) = 2;
    m->main_cpu.pc = 0xF000;
    m->patch_after_main_slice();
    EXPECT_TRUE(m->patches.hearts_done);
    EXPECT_EQ(ram(health), 4);
    EXPECT_EQ(ram(0x0FA2), 4);

    m->switches.invincible = true;
    struct Case {
        std::uint8_t max_hearts;
        std::uint8_t held_at;
    };
    // A maximum of 0 falls back to 4 hearts. hearts_done is already set here, so the refill from 1
    // comes from the invincible switch.
    for (const Case& c : {Case{0, 4}, Case{6, 6}}) {
        ram(0x147A) = c.max_hearts;
        ram(health) = 1;
        ram(0x0FA2) = 1;
        m->patch_after_main_slice();
        EXPECT_EQ(ram(health), c.held_at);
        EXPECT_EQ(ram(0x0FA2), c.held_at);
    }
}

// Arming is decided afresh at each frame start and needs both the switch and play. Turning the
// switch off takes effect at the next frame start.
TEST_F(BootedBoard, UntouchableArming) {
    m->switches.untouchable = true;
    m->patch_frame_start();
    EXPECT_FALSE(m->main_cpu.step_hook_armed); // outside play
    enter_play(1);
    m->patch_frame_start();
    EXPECT_TRUE(m->main_cpu.step_hook_armed);
    EXPECT_EQ(m->patches.guarded_object, 0x015D);
    m->switches.untouchable = false;
    m->patch_frame_start();
    EXPECT_FALSE(m->main_cpu.step_hook_armed);
}

// The hook skips the game's JSR $CFB9 at either call site while U is the
// player object. After the boot replacement window 6 shows physical
// 0x7FC000, which is program ROM offset 0x3FC000 (logical 0xC000).
TEST_F(BootedBoard, UntouchableHookSkipsTheHitCall) {
    struct Case {
        const char* name;
        bool armed;
        std::uint16_t u;
        std::uint16_t at;
        std::uint8_t third; // byte at PC + 2
        std::uint16_t pc_after;
        int cycles;
    };
    // At the site: JSR $CFB9; three bytes on, a NOP (at 0xCED9 and 0xC600).
    const Case cases[] = {
        {"skips from CED6", true, 0x015D, 0xCED6, 0xB9, 0xCEDA, 2},
        {"skips from C5F8", true, 0x015D, 0xC5F8, 0xB9, 0xC601, 2},
        {"disarmed", false, 0x015D, 0xCED6, 0xB9, 0xCFB9, 8},
        {"U one above", true, 0x015E, 0xCED6, 0xB9, 0xCFB9, 8},
        {"U one below", true, 0x015C, 0xCED6, 0xB9, 0xCFB9, 8},
        {"other target", true, 0x015D, 0xCED6, 0xBA, 0xCFBA, 8},
        {"other site", true, 0x015D, 0xCED5, 0xB9, 0xCFB9, 8},
    };
    // Returns a reference so that the test can write into the ROM: logical 0xCED6 is offset
    // 0x3FCED6.
    auto rom = [&](std::uint16_t logical) -> std::uint8_t& {
        return m->memory.program_rom[0x3FC000u + (logical - 0xC000u)];
    };
    for (const Case& c : cases) {
        rom(c.at) = 0xBD;
        rom(std::uint16_t(c.at + 1)) = 0xCF;
        rom(std::uint16_t(c.at + 2)) = c.third;
        rom(0xCED9) = 0x12;
        rom(0xC600) = 0x12;
        m->main_cpu.step_hook_armed = c.armed;
        m->patches.guarded_object = 0x015D;
        m->main_cpu.u = c.u;
        m->main_cpu.s = 0x1E00;
        m->main_cpu.pc = c.at;
        // Both interrupt masks are set, so a pending IRQ or FIRQ cannot take the place of the
        // instruction being stepped.
        m->main_cpu.cc = 0x50;
        EXPECT_EQ(m->main_cpu.step(), c.cycles) << c.name;
        EXPECT_EQ(m->main_cpu.pc, c.pc_after) << c.name;
        // Sites 0xCED5 and 0xCED6 overlap by two bytes, so each row removes its JSR before the
        // next one.
        rom(c.at) = rom(std::uint16_t(c.at + 1)) = rom(std::uint16_t(c.at + 2)) = 0;
    }
}

TEST_F(BootedBoard, CoinCreditOnThePressEdgeOnlyAndAtMostNine) {
    m->frame_counter = 901;
    ASSERT_FALSE(m->mcu_held);
    auto press = [&](bool down) {
        // Inputs are active low: 0xEF has bit 4 clear, which is the coin pressed.
        m->input.bytes[3] = down ? 0xEF : 0xFF;
        m->patch_coin_credit();
    };
    m->video.palette_write(0x6015, 0);
    for (int i = 0; i < 10; ++i) {
        press(true); // held ten frames: one credit
    }
    EXPECT_EQ(m->video.palette_read(0x6015), 1);
    EXPECT_EQ(m->sound.wave_read(0x240), 1);
    // The coin is still held from the loop above, so each pass releases it first to make a new
    // edge. Twelve more presses would give 13, but the count stops at 9.
    for (int i = 0; i < 12; ++i) {
        press(false);
        press(true);
    }
    EXPECT_EQ(m->video.palette_read(0x6015), 9);
}

TEST_F(BootedBoard, CoinAndMirrorWaitForFrame901) {
    m->frame_counter = 900;
    // The mirror stores the inputs inverted: 0xFE becomes 0x01, 0xFF becomes 0x00 and 0xEF becomes
    // 0x10. Frame 900 is the last on which neither patch acts.
    m->input.bytes = {0xFE, 0xFF, 0xFF, 0xEF, 0};
    m->memory.shared_ram[0x26] = 0x33;
    m->patch_coin_credit();
    m->patch_input_mirror();
    EXPECT_EQ(m->video.palette_read(0x6015), 0);
    EXPECT_EQ(m->memory.shared_ram[0x26], 0x33);
    m->frame_counter = 901;
    m->patch_input_mirror();
    EXPECT_EQ(m->memory.shared_ram[0x26], 0x01);
    EXPECT_EQ(m->memory.shared_ram[0x27], 0x00);
    EXPECT_EQ(m->memory.shared_ram[0x2A], 0x10);
}

TEST_F(BootedBoard, TextRestoreEverySixtiethFrame) {
    // Wipes the text drawn at boot, so that finding it again later proves the restore. Frame 61
    // must leave the lone marker as it is; frame 120, a multiple of 60, clears it and redraws.
    std::fill(m->video.vram.begin(), m->video.vram.end(), std::uint8_t(0));
    m->video.vram[0x7900] = 0x12;
    m->main_cpu.pc = 0xF000;
    m->frame_counter = 61;
    m->patch_after_main_slice();
    EXPECT_EQ(vram_nonzero(*m), 1u);
    m->frame_counter = 120;
    m->patch_after_main_slice();
    EXPECT_EQ(m->video.vram[0x7900], 0); // 0x7800-0x7FFF cleared
    EXPECT_EQ(vram_text(*m, 0x7418, 11), "INSERT COIN");
}

// No frame is run, so each call sees exactly the PC, RAM and frame counter set here. These rows
// act without the boot replacement having happened.
TEST(EndOfFrame, RowsInOrder) {
    auto m = make_board(BoardPrograms{});
    auto& ram = m->memory.work_ram;
    // row 2: the once-only jump to 0xDA02, then row 4 instead of row 3
    m->main_cpu.pc = 0xD5C4;
    ram[0] = 0x0B;
    m->video.vram[5] = 1;
    m->patch_end_of_frame();
    EXPECT_EQ(m->main_cpu.pc, 0xDA02);
    EXPECT_EQ(ram[0], 0x90);
    EXPECT_TRUE(m->patches.menu_skip_done);
    EXPECT_TRUE(m->patches.vram_cleared);
    EXPECT_EQ(m->video.vram[5], 0);
    m->main_cpu.pc = 0xD5C4;
    ram[0] = 0x0B;
    m->patch_end_of_frame();
    EXPECT_EQ(m->main_cpu.pc, 0xD5C4); // at most once per reset

    // row 3 and row 4
    m->main_cpu.pc = 0xD9F0;
    ram[0] = 0xA0;
    m->patch_end_of_frame();
    EXPECT_EQ(ram[0], 0xA6);
    m->main_cpu.pc = 0xD6E0;
    // Row 4 starts at frame 1600: one frame earlier the same PC must leave 0xA6 in place.
    m->frame_counter = 1599;
    m->patch_end_of_frame();
    EXPECT_EQ(ram[0], 0xA6);
    m->frame_counter = 1600;
    m->patch_end_of_frame();
    EXPECT_EQ(ram[0], 0xA0);
}

TEST(EndOfFrame, AttractRoutingAndRowTen) {
    auto m = make_board(BoardPrograms{});
    m->input.bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0};
    m->frame_counter = 2801;
    m->main_cpu.pc = 0x1000;
    m->patch_end_of_frame();
    EXPECT_FALSE(m->patches.attract_routing);
    EXPECT_EQ(m->memory.shared_ram[0x28], 0xD7);
    EXPECT_EQ(m->memory.shared_ram[0x2A], 0xDF);
    // With the frame counter unchanged, moving PC from 0x1000 to 0xC020 is what switches the
    // routing on. The idle input 0xFF then replaces 0xD7 at shared byte 0x28.
    m->main_cpu.pc = 0xC020;
    m->memory.shared_ram[0x0B] = 5;
    m->patch_end_of_frame();
    EXPECT_TRUE(m->patches.attract_routing);
    EXPECT_EQ(m->memory.shared_ram[0x28], 0xFF);
    EXPECT_EQ(m->memory.shared_ram[0x0B], 0);
    // row 10, whenever its condition holds
    for (int i = 0; i < 2; ++i) {
        // The second pass sets the condition up again and expects the same jump, unlike the menu
        // skip, which is held to one per reset.
        m->main_cpu.pc = 0xD5C8;
        m->memory.shared_ram[0] = 9;
        m->patch_end_of_frame();
        EXPECT_EQ(m->main_cpu.pc, 0xC42C);
        EXPECT_EQ(m->memory.shared_ram[0], 0);
        EXPECT_EQ(m->memory.work_ram[0], 0xA6);
    }
}

} // namespace
} // namespace mw
