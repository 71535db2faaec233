// The order of the end of a frame: the sprite latch comes before the picture
// is composed, so sprite attributes that the game writes together with a
// latch request show in the picture of the same frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "board_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;

// Points window 1 at physical 0x2FC000 (plain RAM, then sprite RAM from
// logical 0x2800), writes entry 0's committed attributes (bytes 4-9), asks
// for a latch at 0x7F2 and idles.
const char* kSpriteWritingMain = R"(
  org $F000
start:  lda #1
        sta $E200
        lda #$7E
        sta $E201
        lda #$00
        sta $2804
        lda #$01
        sta $2805
        lda #$02
        sta $2806
        lda #$90
        sta $2807
        lda #$E0
        sta $2808
        lda #$80
        sta $2809
        sta $2FF2
idle:   bra idle
  org $FFFE
  fdb start
)";

constexpr std::uint32_t kGreen = 0xFF00FF00u;

std::size_t green_pixels(const Board& m) {
    return std::size_t(std::count(m.frame.begin(), m.frame.end(), kGreen));
}

TEST(FrameOrder, LatchedSpritesShowInTheFrameThatRequestedTheLatch) {
    BoardPrograms p;
    p.main = kSpriteWritingMain;
    auto m = make_board(p);
    // Every sprite colour green, the tile maps' colours black; the fixture's
    // sprite graphics are all pen 0, which is opaque.
    std::fill(m->video.palette_g.begin(), m->video.palette_g.begin() + 0x800, std::uint8_t(0xFF));
    m->run_frame();
    EXPECT_EQ(m->video.sprite_latch_requests, 1u);
    EXPECT_EQ(m->video.sprite_ram[10 + 1], 0x01);  // latched
    const std::size_t shown = green_pixels(*m);
    EXPECT_EQ(shown, 16u * 16u);  // the whole 16 x 16 sprite, on screen
    const std::vector<std::uint32_t> first = m->frame;
    m->run_frame();
    EXPECT_EQ(m->frame, first);  // nothing new in the next frame
}

} // namespace
} // namespace mw
