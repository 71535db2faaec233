// The main CPU's two busy ranges, 0xC330-0xC42C and 0xC481-0xC510, at both
// ends: with the main CPU parked exactly on an end, the other three
// processors stand still and the main CPU gets no vertical-blank interrupt;
// one address outside, they run and it does. Also the frame in which the
// end-of-frame patch moves the main CPU to 0xC42C: that frame ends busy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;

// Main program: window 6 onto the same ROM as window 7 (so 0xC000-0xDFFF
// holds what 0xE000-0xFFFF holds), the sub CPU's window 7 onto its code, the
// hold line released, then a jump to `target`, where a branch to itself
// keeps the CPU.
std::string parking_main(std::uint16_t target) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "  org $F000\n"
                  "start:  lda #$77\n  sta $FC00\n  lda #3\n  sta $EC00\n  lda #$FF\n  sta $EC01\n"
                  "        lda #1\n  sta $F000\n  jmp $%04X\n"
                  "  org $%04X\n"
                  "park:   bra park\n"
                  "  org $FFFE\n  fdb start\n",
                  unsigned(target), unsigned(target + 0x2000));
    return text;
}

struct Progress {
    std::uint64_t sub, sound, mcu;
};
Progress progress(const Board& m) { return {m.sub_cpu.total_cycles, m.sound_cpu.total_cycles, m.mcu.total_cycles}; }

TEST(BusyRanges, BothEndsOfBothRanges) {
    struct Case {
        std::uint16_t pc;
        bool busy;
    };
    const Case cases[] = {
        {0xC32F, false}, {0xC330, true}, {0xC42C, true}, {0xC42D, false},
        {0xC480, false}, {0xC481, true}, {0xC510, true}, {0xC511, false},
    };
    for (const Case& c : cases) {
        auto m = make_board(BoardPrograms{parking_main(c.pc)});
        m->run_frame();  // releases the others and parks the main CPU
        ASSERT_EQ(m->main_cpu.pc, c.pc);
        ASSERT_FALSE(m->sub_held || m->sound_held || m->mcu_held);
        m->main_cpu.irq_line = false;
        m->sub_cpu.irq_line = false;
        const Progress before = progress(*m);
        m->run_frame();
        const Progress after = progress(*m);
        EXPECT_EQ(m->main_cpu.pc, c.pc);
        EXPECT_EQ(m->main_cpu.irq_line, !c.busy) << std::hex << c.pc;
        EXPECT_TRUE(m->sub_cpu.irq_line) << std::hex << c.pc;  // the sub CPU's interrupt comes either way
        if (c.busy) {
            EXPECT_EQ(after.sub, before.sub) << std::hex << c.pc;
            EXPECT_EQ(after.sound, before.sound) << std::hex << c.pc;
            EXPECT_EQ(after.mcu, before.mcu) << std::hex << c.pc;
        } else {
            // A whole frame each, give or take an instruction's overrun.
            EXPECT_GE(after.sub - before.sub, 25344u - 16u) << std::hex << c.pc;
            EXPECT_GE(after.sound - before.sound, 25344u - 16u) << std::hex << c.pc;
            EXPECT_GE(after.mcu - before.mcu, 25344u - 16u) << std::hex << c.pc;
        }
    }
}

TEST(BusyRanges, FrameEndingWithTheJumpToC42C) {
    // The main CPU waits at 0xD5C0, where the last end-of-frame patch sends it
    // to 0xC42C once attract routing has begun (and the boot code is unseen).
    std::string main = parking_main(0xD5C0);
    main += "  org $E42C\nbusy: bra busy\n";
    auto m = make_board(BoardPrograms{main});
    m->run_frame();
    ASSERT_EQ(m->main_cpu.pc, 0xD5C0);
    m->patches.attract_routing = true;
    m->main_cpu.irq_line = false;
    const Progress before = progress(*m);
    m->run_frame();
    ASSERT_EQ(m->main_cpu.pc, 0xC42C);  // the patch ran at the end of this frame
    EXPECT_GT(m->sub_cpu.total_cycles, before.sub);  // the frame's slices ran everything
    EXPECT_GT(m->sound_cpu.total_cycles, before.sound);
    EXPECT_GT(m->mcu.total_cycles, before.mcu);
    EXPECT_FALSE(m->main_cpu.irq_line);  // decided on the PC after the patch
    EXPECT_TRUE(m->sub_cpu.irq_line);

    // The next frame is a busy one from its first slice.
    const Progress busy_before = progress(*m);
    m->run_frame();
    EXPECT_EQ(m->main_cpu.pc, 0xC42C);
    EXPECT_FALSE(m->main_cpu.irq_line);
    EXPECT_EQ(m->sub_cpu.total_cycles, busy_before.sub);
    EXPECT_EQ(m->sound_cpu.total_cycles, busy_before.sound);
    EXPECT_EQ(m->mcu.total_cycles, busy_before.mcu);
}

} // namespace
} // namespace mw
