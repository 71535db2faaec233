// Video memories and registers as the CPUs see them: the palette window with
// its planes and mirrored registers, bounds, the sprite latch request, the
// control registers and reset.
#include <gtest/gtest.h>

#include <vector>

#include "video/video.h"

namespace mw {
namespace {

// A Video after reset, so its memories have their full size and hold zeros; the case without reset
// has its own test below.
Video fresh() {
    Video v;
    v.reset();
    return v;
}

// One palette write and where it must land. The window holds four banks of 0x2000 bytes: offset
// 0x4ABC is bank 2 plus 0x0ABC, so the plane is 0x0ABC / 0x800 = 1 and the index 2 * 0x800 + 0x2BC
// = 0x12BC.
struct PaletteCase {
    std::uint32_t offset;
    int plane;          // 0 red, 1 green, 2 blue
    std::size_t index;  // colour index
};

// Each case starts from a fresh Video and scans all three planes in full, so a write that also
// lands in another plane or bank fails here.
TEST(VideoPalette, WindowWritesOneByteOfOnePlane) {
    const PaletteCase cases[] = {
        {0x0805, 1, 0x005},  {0x2805, 1, 0x805},  {0x6000, 0, 0x1800}, {0x0000, 0, 0x000},
        {0x07FF, 0, 0x7FF},  {0x1000, 2, 0x000},  {0x17FF, 2, 0x7FF},  {0x3123, 2, 0x923},
        {0x4ABC, 1, 0x12BC}, {0x77FF, 2, 0x1FFF}, {0x6800, 1, 0x1800},
    };
    for (const auto& c : cases) {
        Video v = fresh();
        v.palette_write(c.offset, 0xA7);
        const std::vector<std::uint8_t>* planes[3] = {&v.palette_r, &v.palette_g, &v.palette_b};
        for (int p = 0; p < 3; ++p) {
            for (std::size_t i = 0; i < planes[p]->size(); ++i) {
                const std::uint8_t want = (p == c.plane && i == c.index) ? 0xA7 : 0x00;
                ASSERT_EQ((*planes[p])[i], want) << std::hex << "offset 0x" << c.offset << " plane " << p << " index 0x" << i;
            }
        }
        EXPECT_EQ(v.palette_read(c.offset), 0xA7) << std::hex << c.offset;
        for (std::uint16_t reg : v.palette_regs) {
            EXPECT_EQ(reg, 0);
        }
    }
}

// The last 0x800 bytes of each bank reach eight 16-bit registers: bits 1 to 3 of the offset pick
// the register and bit 0 the byte. 0x7FF3 gives (0x7FF3 >> 1) & 7 = 1, odd: low byte.
TEST(VideoPalette, RegistersAreBigEndianAndMirrored) {
    Video v = fresh();
    v.palette_write(0x1802, 0x12);
    v.palette_write(0x1803, 0x34);
    EXPECT_EQ(v.palette_regs[1], 0x1234);
    EXPECT_EQ(v.palette_read(0x3802), 0x12); // same register through bank 1
    EXPECT_EQ(v.palette_read(0x7FF3), 0x34); // and through the end of bank 3
    EXPECT_EQ(v.palette_read(0x1812), 0x12); // 0x1812 -> register (0x1812 >> 1) & 7 = 1, even: high byte

    // The other byte is kept.
    v.palette_write(0x5FF3, 0xCD); // register 1 low byte through a mirror
    EXPECT_EQ(v.palette_regs[1], 0x12CD);
    v.palette_write(0x180E, 0xEE); // register 7 high byte
    EXPECT_EQ(v.palette_regs[7], 0xEE00);
    v.palette_write(0x1801, 0x77); // register 0 low byte
    EXPECT_EQ(v.palette_regs[0], 0x0077);

    // None of this touched the colour planes.
    for (std::size_t i = 0; i < 8192; ++i) {
        ASSERT_EQ(v.palette_r[i] | v.palette_g[i] | v.palette_b[i], 0) << i;
    }
}

// Offsets out of range must be dropped, not wrapped: cut to 15 bits, 0x8000 would hit red index 0
// and 0x9805 would become 0x1805, the low byte of register 2. The comparison with an untouched
// Video shows either.
TEST(VideoMemory, OffsetsBeyondEachMemoryReadZeroAndDropWrites) {
    Video v = fresh();
    v.palette_write(0x8000, 0x55);
    v.palette_write(0x9805, 0x55);
    EXPECT_EQ(v.palette_read(0x8000), 0);
    v.vram_write(32768, 0x55);
    EXPECT_EQ(v.vram_read(32768), 0);
    v.sprite_ram_write(2048, 0x55);
    EXPECT_EQ(v.sprite_ram_read(2048), 0);
    v.control_write(32, 0x55);
    v.control_write(-1, 0x55);
    EXPECT_EQ(v.control_read(32), 0);
    EXPECT_EQ(v.control_read(-1), 0);

    Video clean = fresh();
    EXPECT_EQ(v.vram, clean.vram);
    EXPECT_EQ(v.sprite_ram, clean.sprite_ram);
    EXPECT_EQ(v.tmap_control, clean.tmap_control);
    EXPECT_EQ(v.palette_r, clean.palette_r);
    EXPECT_EQ(v.palette_g, clean.palette_g);
    EXPECT_EQ(v.palette_b, clean.palette_b);
    EXPECT_EQ(v.palette_regs, clean.palette_regs);

    // The last byte of each memory is still reachable.
    v.vram_write(32767, 0x9A);
    v.sprite_ram_write(2047, 0x9B);
    v.control_write(31, 0x9C);
    EXPECT_EQ(v.vram_read(32767), 0x9A);
    EXPECT_EQ(v.sprite_ram_read(2047), 0x9B);
    EXPECT_EQ(v.control_read(31), 0x9C);
    EXPECT_EQ(v.vram[32767], 0x9A);
    EXPECT_EQ(v.tmap_control[31], 0x9C);
}

TEST(VideoMemory, NeverResetVideoIsEmptyAndHarmless) {
    Video v;
    EXPECT_EQ(v.vram_read(0), 0);
    EXPECT_EQ(v.palette_read(0x0805), 0);
    v.vram_write(0, 1);
    v.palette_write(0x0805, 1);
    v.sprite_ram_write(0x7F2, 1); // still counts as a request
    EXPECT_EQ(v.sprite_latch_requests, 1u);
    v.latch_sprites();
    // The fill value differs from the expected black, so pixels that render_frame left unwritten
    // would fail.
    std::vector<std::uint32_t> frame(kFramePixels, 0x12345678u);
    v.render_frame(frame);
    for (std::uint32_t px : frame) {
        ASSERT_EQ(px, 0xFF000000u);
    }
    // No picture was composed, so none may be offered for a quiet frame to repeat.
    EXPECT_FALSE(v.have_last_frame);
}

// A write to 0x7F2 stores the byte, counts a request and sets the pending flag; the copy waits for
// latch_sprites. One latch clears the flag however many requests came before, and leaves the count
// alone.
TEST(VideoSpriteLatch, RequestsCountAndOneLatchServesThem) {
    Video v = fresh();
    v.sprite_ram_write(0x7F2, 0x00);
    v.sprite_ram_write(0x7F2, 0x5A);
    EXPECT_EQ(v.sprite_latch_requests, 2u);
    EXPECT_TRUE(v.sprite_latch_pending);
    EXPECT_EQ(v.sprite_ram_read(0x7F2), 0x5A); // the byte is stored too
    v.sprite_ram_write(0x7F3, 1);                // a neighbour does not request
    v.sprite_ram_write(0x7E2, 1);
    EXPECT_EQ(v.sprite_latch_requests, 2u);

    // The values vary with entry and byte, so a copy from the wrong place shows up. None of these
    // writes hits 0x7F2, byte 2 of entry 127, so the request count stays at 2.
    for (std::uint32_t e = 0; e < 128; ++e) {
        for (std::uint32_t b = 4; b < 10; ++b) {
            v.sprite_ram_write(e * 16 + b, std::uint8_t(e * 7 + b));
        }
    }
    v.latch_sprites();
    EXPECT_FALSE(v.sprite_latch_pending);
    EXPECT_EQ(v.sprite_latch_requests, 2u);
    for (std::uint32_t e = 0; e < 128; ++e) {
        for (std::uint32_t b = 4; b < 10; ++b) {
            // Bytes 4 to 9 go to 10 to 15. The two ranges do not overlap, so the source can still
            // be compared after the latch.
            ASSERT_EQ(v.sprite_ram_read(e * 16 + b + 6), v.sprite_ram_read(e * 16 + b)) << e << " " << b;
        }
    }
    // Entry 127 too: its control bytes 0x7F4-0x7F7 also appear at 0x7FA-0x7FD,
    // and byte 2 (0x7F2) is not part of the copy.
    EXPECT_EQ(v.sprite_ram_read(0x7FA), std::uint8_t(127 * 7 + 4));
    EXPECT_EQ(v.sprite_ram_read(0x7F4), std::uint8_t(127 * 7 + 4));
    EXPECT_EQ(v.sprite_ram_read(0x7F2), 0x5A);

    // Without a new request the latch does nothing.
    v.sprite_ram_write(0x14, 0xEE);
    // 0x14 is byte 4 of entry 1 and its copy sits at 0x1A, which must still hold 1 * 7 + 4 = 11,
    // not 0xEE.
    v.latch_sprites();
    EXPECT_EQ(v.sprite_ram_read(0x1A), std::uint8_t(1 * 7 + 4));
}

TEST(VideoMemory, ResetClearsMemoriesButKeepsGraphics) {
    Video v = fresh();
    // Whole units of graphics: 640 / 64 = 10 tiles, 80 / 8 = 10 masks and 1024 / 512 = 2 sprite
    // cells.
    const std::vector<std::uint8_t> tiles(640, 3), mask(80, 0xF0), sprites(1024, 0x12);
    v.set_graphics(tiles, mask, sprites);
    for (std::uint32_t i = 0; i < 32768; ++i) {
        // i | 1 is odd, so its low byte is never zero and a byte that reset missed cannot pass as
        // cleared.
        v.vram_write(i, std::uint8_t(i | 1));
    }
    for (std::uint32_t i = 0; i < 0x8000; ++i) {
        v.palette_write(i, std::uint8_t(i | 1));
    }
    for (std::uint32_t i = 0; i < 2048; ++i) {
        // The loop passes 0x7F2 too, so a latch request is pending when reset runs.
        v.sprite_ram_write(i, 0x77);
    }
    for (int i = 0; i < 32; ++i) {
        v.control_write(i, 0x0F);
    }
    std::vector<std::uint32_t> frame(kFramePixels);
    v.render_frame(frame);
    // Without this the check for a cleared flag after reset would prove nothing.
    ASSERT_TRUE(v.have_last_frame);

    v.reset();
    EXPECT_EQ(v.vram, std::vector<std::uint8_t>(32768, 0));
    EXPECT_EQ(v.palette_r, std::vector<std::uint8_t>(8192, 0));
    EXPECT_EQ(v.palette_g, std::vector<std::uint8_t>(8192, 0));
    EXPECT_EQ(v.palette_b, std::vector<std::uint8_t>(8192, 0));
    for (std::uint16_t reg : v.palette_regs) {
        EXPECT_EQ(reg, 0);
    }
    EXPECT_EQ(v.sprite_ram, std::vector<std::uint8_t>(2048, 0));
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(v.control_read(i), 0);
    }
    EXPECT_EQ(v.layer_priority, std::vector<std::uint8_t>(kFramePixels, 0));
    EXPECT_EQ(v.sprite_coverage, std::vector<std::uint8_t>(kFramePixels, 0));
    // The size alone is checked, as the old pixels do not count while have_last_frame is false.
    EXPECT_EQ(v.last_frame.size(), kFramePixels);
    EXPECT_FALSE(v.have_last_frame);
    EXPECT_FALSE(v.sprite_latch_pending);
    EXPECT_EQ(v.sprite_latch_requests, 0u);
    EXPECT_EQ(v.tile_gfx, tiles);
    EXPECT_EQ(v.tile_mask, mask);
    EXPECT_EQ(v.sprite_gfx, sprites);
}

// Several bytes have extra bits set, so an accessor that forgets its mask fails: 0xFE & 7 = 6.
// Each scrolling map has four scroll bytes, X then Y, high byte first, so map 3 keeps its Y at
// 0x0E.
TEST(VideoRegisters, NamedFieldsReadTheRawBytes) {
    Video v = fresh();
    v.control_write(0x10 + 2, 0x0D); // map 2: disabled, priority 5
    v.control_write(0x10 + 5, 0xF3); // map 5: upper bits unused, priority 3
    v.control_write(0x18 + 4, 0xFE); // map 4: bank 6
    v.control_write(0x04, 0x12);     // map 1 scroll X
    v.control_write(0x05, 0x34);
    v.control_write(0x0E, 0xAB);     // map 3 scroll Y
    v.control_write(0x0F, 0xCD);
    EXPECT_EQ(v.map_priority(2), 5);
    EXPECT_TRUE(v.map_disabled(2));
    EXPECT_EQ(v.map_priority(5), 3);
    EXPECT_FALSE(v.map_disabled(5));
    EXPECT_EQ(v.map_colour_bank(4), 6);
    EXPECT_EQ(v.map_colour_base(4), 0x800 + 0x600);
    EXPECT_EQ(v.map_scroll_x(1), 0x1234);
    EXPECT_EQ(v.map_scroll_y(3), 0xABCD);

    v.sprite_ram_write(0x7F4, 0x01);
    v.sprite_ram_write(0x7F5, 0x02);
    // All bits but bit 0 are set: screen_mode must look at bit 0 alone.
    v.sprite_ram_write(0x7F6, 0xFE);
    v.sprite_ram_write(0x7F7, 0x99);
    EXPECT_EQ(v.sprite_x_offset(), 0x0102);
    EXPECT_FALSE(v.screen_mode());
    v.sprite_ram_write(0x7F6, 0x01);
    EXPECT_TRUE(v.screen_mode());
    EXPECT_EQ(v.sprite_y_offset(), 0x99);
}

} // namespace
} // namespace mw
