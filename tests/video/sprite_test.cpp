// Sprites and frame composition with small hand-made sprite cells: screen
// position in both modes, sizes, the part of the 32x32 cell shown, flips,
// priority against the tile maps, entry order, shadow, skip rules, the latch,
// and the activity rule that holds the previous picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

#include "video_test_util.h"

namespace mw {
namespace {

using PenFn = std::function<int(int tx, int ty)>;

// Sprite cells of the scene, by code.
//   0, 5  solid pen 1            1  quadrants: top left 1, top right 2,
//   2     pen = column AND 15          bottom left 3, bottom right 4
//   3     pen = row AND 15       4  all transparent (pen 15)
//   6     solid pen 2
const PenFn kCells[] = {
    [](int, int) { return 1; },
    [](int tx, int ty) { return 1 + (tx >= 16 ? 1 : 0) + (ty >= 16 ? 2 : 0); },
    [](int tx, int) { return tx & 15; },
    [](int, int ty) { return ty & 15; },
    [](int, int) { return 15; },
    [](int, int) { return 1; },
    [](int, int) { return 2; },
};

// Packs a 32x32 cell: four 16x16 quadrants of 128 bytes, 8 bytes a row, the
// even pixel in the high nibble.
void put_cell(std::vector<std::uint8_t>& gfx, int code, const PenFn& pen) {
    for (int ty = 0; ty < 32; ++ty) {
        for (int tx = 0; tx < 32; ++tx) {
            const std::size_t at = std::size_t(code) * 512 + std::size_t((ty / 16) * 256 + (tx / 16) * 128) +
                                   std::size_t((ty % 16) * 8 + (tx % 16) / 2);
            const int p = pen(tx, ty) & 15;
            gfx[at] = std::uint8_t(tx % 2 == 0 ? (gfx[at] & 0x0F) | (p << 4) : (gfx[at] & 0xF0) | p);
        }
    }
}

std::vector<std::uint8_t> scene_sprites() {
    std::vector<std::uint8_t> gfx(std::size(kCells) * 512);
    for (std::size_t code = 0; code < std::size(kCells); ++code) {
        put_cell(gfx, int(code), kCells[code]);
    }
    return gfx;
}

struct Attr {
    int code = 5;
    int sx = 0, sy = 0;   // wanted screen position (screen mode bit set, offsets 0)
    int width_code = 0;   // 0:16 1:8 2:32 3:4
    int height_code = 0;
    int colour = 1;
    int priority = 7;
    bool flip_x = false, flip_y = false;
    int start_x = 0, start_y = 0; // bits 4-3 of bytes 10 and 14
};

constexpr int kSizes[4] = {16, 8, 32, 4};

// The six latched bytes for an attribute set, positions inverted by hand
// from the flipped-mode formulas: sx = (X - 150) AND 0x1FF and
// sy = (1 - b15 - h + 238) AND 0xFF.
std::array<std::uint8_t, 6> encode(const Attr& a) {
    const int h = kSizes[a.height_code];
    const int x = (a.sx + 150) & 0x1FF;
    const int b15 = (239 - h - a.sy) & 0xFF;
    return {std::uint8_t(a.width_code << 6 | (a.flip_x ? 0x20 : 0) | a.start_x << 3 | (a.code >> 8)),
            std::uint8_t(a.code),
            std::uint8_t(a.colour << 1 | (x >> 8)),
            std::uint8_t(x),
            std::uint8_t(a.priority << 5 | a.start_y << 3 | a.height_code << 1 | (a.flip_y ? 1 : 0)),
            std::uint8_t(b15)};
}

struct SpriteScene {
    Video v;
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kFramePixels, 0x12345678u);

    SpriteScene() {
        v.reset();
        test::index_palette(v);
        // Tile 0: solid byte 0x10 with a full mask; all maps off until needed.
        v.set_graphics(std::vector<std::uint8_t>(64, 0x10), std::vector<std::uint8_t>(8, 0xFF), scene_sprites());
        for (int m = 0; m < 6; ++m) {
            v.tmap_control[std::size_t(0x10 + m)] = 0x08;
        }
        v.sprite_ram[0x7F6] = 1;
        // Activity through bytes the sprite generator does not use (bytes 0-3
        // of entry 0).
        for (std::size_t i = 0; i < 4; ++i) {
            v.sprite_ram[i] = 0xA5;
        }
    }
    void latched(int entry, const std::array<std::uint8_t, 6>& b) {
        std::copy(b.begin(), b.end(), v.sprite_ram.begin() + entry * 16 + 10);
    }
    void sprite(int entry, const Attr& a) { latched(entry, encode(a)); }
    void render() { v.render_frame(frame); }
    std::uint32_t at(int x, int y) const { return frame[std::size_t(y * kScreenWidth + x)]; }
};

struct Box {
    int x0, y0, x1, y1; // inclusive; x0 > x1 when empty
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

Box drawn_box(const std::vector<std::uint32_t>& frame) {
    Box b{kScreenWidth, kScreenHeight, -1, -1};
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (frame[std::size_t(y * kScreenWidth + x)] != 0xFF000000u) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    }
    if (b.x1 < 0) {
        return {0, 0, -1, -1};
    }
    return b;
}

Box visible(int sx, int sy, int w, int h) {
    Box b{std::max(0, sx), std::max(0, sy), std::min(kScreenWidth, sx + w) - 1, std::min(kScreenHeight, sy + h) - 1};
    if (b.x0 > b.x1 || b.y0 > b.y1) {
        return {0, 0, -1, -1};
    }
    return b;
}

struct PositionCase {
    bool mode;
    int x_offset, y_offset;
    int x_bit8, b13, b15;
    int width_code, height_code;
    int sx, sy; // worked out by hand
};

TEST(SpritePosition, BothScreenModes) {
    const PositionCase cases[] = {
        // flipped: sx = (X - 150) & 0x1FF (-512 from 384), sy = (Y' + 238) & 0xFF (-256 from 240)
        {true, 0, 0, 0, 150, 173, 0, 0, 0, 50},       // Y' = 1 - 173 - 16 = -188
        {true, 0, 0, 0, 149, 173, 0, 0, -1, 50},      // first column clipped
        {true, 0, 0, 1, 0, 173, 0, 0, 106, 50},
        {true, 0x0100, 0, 1, 138, 173, 2, 0, -12, 50}, // X = 650: 500 wraps to -12
        {true, 0, 0, 1, 174, 3, 0, 0, 280, 220},       // clipped right and bottom
        {true, 0, 0, 0, 200, 0, 0, 0, 50, 223},        // Y' = -15: only one row shows
        {true, 0, 0, 0, 200, 207, 2, 2, 50, 0},
        {true, 0, 0, 0, 200, 208, 2, 2, 50, -1},       // 255 wraps to -1
        {true, 0, 0, 0, 200, 223, 2, 2, 50, -16},      // 240 wraps to -16
        {true, 0, 10, 0, 200, 100, 0, 1, 50, 121},     // Y' = 1 - 100 - 8 - 10 = -117
        // normal: sx = (X & 0x1FF) - 73, sy = ((Y' + 16) & 0xFF) - 32
        {false, 0, 200, 0, 73, 0, 0, 0, 0, 25},        // Y' = -215
        {false, 0x1234, 0, 0, 0, 0x10, 2, 0, -21, 209}, // 0x34 - 73; Y' = -31
        {false, 0, 0, 1, 0xFF, 0x10, 0, 0, 438, 209},  // off the right edge
        {false, 0, 0, 0, 100, 0xD0, 0, 2, 27, 1},      // Y' = -239
        {false, 0, 0, 0, 100, 245, 0, 2, 27, 220},     // Y' = -276: bottom four rows
        {false, 0, 0, 0, 100, 245, 0, 0, 27, -20},     // Y' = -260: above the screen
    };
    for (const auto& c : cases) {
        SpriteScene s;
        s.v.sprite_ram[0x7F4] = std::uint8_t(c.x_offset >> 8);
        s.v.sprite_ram[0x7F5] = std::uint8_t(c.x_offset);
        s.v.sprite_ram[0x7F6] = c.mode ? 1 : 0;
        s.v.sprite_ram[0x7F7] = std::uint8_t(c.y_offset);
        s.latched(40, {std::uint8_t(c.width_code << 6), 5, std::uint8_t(1 << 1 | c.x_bit8), std::uint8_t(c.b13),
                       std::uint8_t(7 << 5 | c.height_code << 1), std::uint8_t(c.b15)});
        s.render();
        EXPECT_EQ(drawn_box(s.frame), visible(c.sx, c.sy, kSizes[c.width_code], kSizes[c.height_code]))
            << "mode " << c.mode << " b13 " << c.b13 << " b15 " << c.b15;
    }
}

TEST(SpriteSize, WidthAndHeightCodes) {
    for (int wc = 0; wc < 4; ++wc) {
        for (int hc = 0; hc < 4; ++hc) {
            SpriteScene s;
            s.sprite(3, {.sx = 100, .sy = 90, .width_code = wc, .height_code = hc});
            s.render();
            EXPECT_EQ(drawn_box(s.frame), visible(100, 90, kSizes[wc], kSizes[hc])) << wc << " " << hc;
        }
    }
}

struct PartCase {
    int width_code, height_code;
    bool flip_x, flip_y;
    int start_x, start_y; // bits 4-3
    int tx0, tx_step;     // cell column shown at sprite column c: tx0 + tx_step * c
    int ty0, ty_step;
};

TEST(SpriteCell, StartOffsetsAndFlipsPickCellPixels) {
    const PartCase cases[] = {
        {0, 0, false, false, 2, 0, 16, 1, 0, 1},  // 16x16, start 0b10: top-right quadrant
        {0, 0, false, false, 1, 0, 0, 1, 0, 1},   // bit 3 does not count at width 16
        {0, 0, false, false, 0, 2, 0, 1, 16, 1},  // bottom-left quadrant
        {0, 0, false, false, 0, 1, 0, 1, 0, 1},
        {1, 1, false, false, 3, 1, 24, 1, 8, 1},  // 8x8 uses both bits
        {3, 3, true, false, 1, 2, 11, -1, 16, 1}, // 4x4 at column 8, mirrored
        {2, 2, true, true, 3, 3, 31, -1, 31, -1}, // 32x32 ignores the start bits
        {0, 0, true, false, 0, 0, 15, -1, 0, 1},
        {0, 0, false, true, 0, 3, 0, 1, 31, -1},  // 16 high from row 16, mirrored
        {1, 3, false, true, 2, 2, 16, 1, 19, -1},
        {2, 1, false, false, 2, 3, 0, 1, 24, 1},
    };
    const std::size_t kColour = 126; // colour index = 126 * 16 + pen
    for (const auto& c : cases) {
        const int w = kSizes[c.width_code];
        const int h = kSizes[c.height_code];
        for (int code : {1, 2, 3}) {
            SpriteScene s;
            s.sprite(9, {.code = code, .sx = 20, .sy = 30, .width_code = c.width_code, .height_code = c.height_code,
                         .colour = int(kColour), .flip_x = c.flip_x, .flip_y = c.flip_y, .start_x = c.start_x,
                         .start_y = c.start_y});
            s.render();
            for (int r = 0; r < h; ++r) {
                for (int col = 0; col < w; ++col) {
                    const int tx = c.tx0 + c.tx_step * col;
                    const int ty = c.ty0 + c.ty_step * r;
                    const int pen = kCells[std::size_t(code)](tx, ty);
                    const std::uint32_t want =
                        pen == 15 ? 0xFF000000u : test::index_colour(kColour * 16 + std::size_t(pen));
                    ASSERT_EQ(s.at(20 + col, 30 + r), want)
                        << "case w" << w << " h" << h << " code " << code << " c " << col << " r " << r;
                }
            }
        }
    }
}

TEST(SpritePriority, TileLevelAboveTheSpriteHidesIt) {
    struct Case {
        int tile_level; // -1: no tile map drawn
        int priority;
        bool shown;
    };
    const Case cases[] = {
        {3, 2, false}, {2, 2, true}, {0, 0, true}, {7, 6, false}, {7, 7, true}, {1, 0, false}, {-1, 0, true},
    };
    for (const auto& c : cases) {
        SpriteScene s;
        if (c.tile_level >= 0) {
            s.v.tmap_control[0x14] = std::uint8_t(c.tile_level); // map 4, tile 0 everywhere
        }
        s.sprite(50, {.sx = 60, .sy = 60, .colour = 3, .priority = c.priority});
        s.render();
        const std::uint32_t sprite = test::index_colour(3 * 16 + 1);
        const std::uint32_t under = c.tile_level >= 0 ? test::index_colour(0x810) : 0xFF000000u;
        EXPECT_EQ(s.at(60, 60), c.shown ? sprite : under) << c.tile_level << " " << c.priority;
        EXPECT_EQ(s.at(75, 75), c.shown ? sprite : under);
        EXPECT_EQ(s.at(76, 76), under);
    }
}

TEST(SpriteOrder, HigherEntryCoversLowerAndPen15LetsItThrough) {
    SpriteScene s;
    s.sprite(10, {.code = 2, .sx = 40, .sy = 40, .colour = 3}); // pen 15 in column 15
    s.sprite(2, {.code = 5, .sx = 40, .sy = 40, .colour = 4});
    s.sprite(11, {.code = 4, .sx = 40, .sy = 40, .colour = 5}); // wholly transparent on top
    s.render();
    for (int x = 0; x < 15; ++x) {
        EXPECT_EQ(s.at(40 + x, 45), test::index_colour(3 * 16 + std::size_t(x))) << x;
    }
    EXPECT_EQ(s.at(40 + 15, 45), test::index_colour(4 * 16 + 1));
}

TEST(SpriteShadow, HalvesTheChannelsAndCovers) {
    SpriteScene s;
    test::set_colour(s.v, 0x810, 0x8040FE);
    s.v.tmap_control[0x15] = 0;                               // map 5 under everything
    s.sprite(5, {.code = 5, .sx = 10, .sy = 10, .colour = 127}); // shadow
    s.sprite(3, {.code = 5, .sx = 18, .sy = 10, .colour = 2});   // lower entry, half under it
    s.render();
    EXPECT_EQ(s.at(10, 10), 0xFF40207Fu);
    EXPECT_EQ(s.at(25, 25), 0xFF40207Fu);
    EXPECT_EQ(s.at(26, 10), test::index_colour(2 * 16 + 1));
    EXPECT_EQ(s.at(33, 25), test::index_colour(2 * 16 + 1));
    EXPECT_EQ(s.at(34, 10), 0xFF8040FEu);
    EXPECT_EQ(s.v.sprite_coverage[std::size_t(10 * kScreenWidth + 10)], 1);
    EXPECT_EQ(s.v.sprite_coverage[std::size_t(10 * kScreenWidth + 34)], 0);
}

TEST(SpriteSkip, EmptyEntryMarkers) {
    {
        // Bytes 10, 11, 13 and 15 zero: skipped even with colour and priority.
        // Normal mode, X offset 173 and Y offset 200 put it at (100, 25).
        SpriteScene s;
        s.v.sprite_ram[0x7F6] = 0;
        s.v.sprite_ram[0x7F5] = 173;
        s.v.sprite_ram[0x7F7] = 200;
        s.latched(30, {0x00, 0x00, 3 << 1, 0x00, 7 << 5, 0x00});
        s.render();
        EXPECT_EQ(drawn_box(s.frame), visible(0, 0, 0, 0));
        s.latched(30, {0x00, 0x00, 3 << 1, 0x00, 7 << 5, 0x01}); // Y 1 instead
        s.render();
        EXPECT_EQ(drawn_box(s.frame), visible(100, 24, 16, 16));
    }
    {
        // Bytes 10, 11 and 14 all 0xFF (code 2047, 4x4) are skipped as well.
        SpriteScene s;
        std::vector<std::uint8_t> gfx(2048 * 512, 0x11);
        s.v.set_graphics(s.v.tile_gfx, s.v.tile_mask, gfx);
        s.latched(30, {0xFF, 0xFF, 3 << 1, 200, 0xFF, 100});
        s.render();
        EXPECT_EQ(drawn_box(s.frame), visible(0, 0, 0, 0));
        s.latched(30, {0xFF, 0xFF, 3 << 1, 200, 0xFE, 100});
        s.render();
        EXPECT_EQ(drawn_box(s.frame), visible(50, 135, 4, 4)); // Y' = 1 - 100 - 4
    }
}

TEST(SpriteImage, CodePastTheImageDrawsNothingAndCoversNothing) {
    SpriteScene s;
    std::vector<std::uint8_t> gfx = scene_sprites();
    gfx.resize(gfx.size() + 500, 0x11); // code 7 is 12 bytes short
    s.v.set_graphics(s.v.tile_gfx, s.v.tile_mask, gfx);
    s.sprite(20, {.code = 7, .sx = 70, .sy = 70, .colour = 9});
    s.sprite(21, {.code = 0x3FF, .sx = 70, .sy = 70, .colour = 9});
    s.sprite(1, {.code = 5, .sx = 70, .sy = 70, .colour = 8});
    s.render();
    EXPECT_EQ(drawn_box(s.frame), visible(70, 70, 16, 16));
    EXPECT_EQ(s.at(70, 70), test::index_colour(8 * 16 + 1));
}

TEST(SpriteImage, NoSpriteImageDrawsNoSprites) {
    SpriteScene s;
    s.v.set_graphics(s.v.tile_gfx, s.v.tile_mask, {});
    s.sprite(20, {.code = 0, .sx = 70, .sy = 70});
    s.render();
    EXPECT_EQ(drawn_box(s.frame), visible(0, 0, 0, 0));
}

TEST(SpriteLatch, AttributesShowOnlyAfterARequestAndALatch) {
    SpriteScene s;
    const auto bytes = encode({.code = 6, .sx = 120, .sy = 80, .colour = 7});
    for (std::uint32_t i = 0; i < 6; ++i) {
        s.v.sprite_ram_write(std::uint32_t(7 * 16 + 4 + i), bytes[i]);
    }
    s.v.latch_sprites(); // nothing requested yet
    s.render();
    EXPECT_EQ(drawn_box(s.frame), visible(0, 0, 0, 0));

    s.v.sprite_ram_write(0x7F2, 0);
    s.render(); // requested but not latched
    EXPECT_EQ(drawn_box(s.frame), visible(0, 0, 0, 0));
    s.v.latch_sprites();
    s.render();
    EXPECT_EQ(drawn_box(s.frame), visible(120, 80, 16, 16));

    // New attributes without a request leave the picture as it was.
    const auto moved = encode({.code = 6, .sx = 10, .sy = 10, .colour = 7});
    for (std::uint32_t i = 0; i < 6; ++i) {
        s.v.sprite_ram_write(std::uint32_t(7 * 16 + 4 + i), moved[i]);
    }
    s.v.latch_sprites();
    s.render();
    EXPECT_EQ(drawn_box(s.frame), visible(120, 80, 16, 16));
    EXPECT_EQ(s.at(120, 80), test::index_colour(7 * 16 + 2));
}

TEST(FrameActivity, BlackAfterResetThenTheLastPictureHolds) {
    SpriteScene s;
    for (std::size_t i = 0; i < 4; ++i) {
        s.v.sprite_ram[i] = 0;
    }
    s.v.tmap_control[0x15] = 0;
    s.render();
    for (std::uint32_t px : s.frame) {
        ASSERT_EQ(px, 0xFF000000u);
    }
    EXPECT_FALSE(s.v.have_last_frame);

    s.v.vram[0x100] = 1; // four words of the first 0x200 bytes
    s.v.vram[0x103] = 1;
    s.v.vram[0x1FE] = 1;
    s.v.vram[0x1FF] = 1;
    s.v.vram[0x005] = 1;
    s.sprite(40, {.code = 6, .sx = 5, .sy = 5, .colour = 7});
    s.render();
    const std::vector<std::uint32_t> composed = s.frame;
    EXPECT_TRUE(s.v.have_last_frame);
    EXPECT_EQ(s.at(5, 5), test::index_colour(7 * 16 + 2));
    EXPECT_EQ(s.at(100, 100), test::index_colour(0x810));
    EXPECT_EQ(s.v.last_frame, composed);

    // The program clears both memories: frames keep showing the last picture,
    // even though the palette has changed since.
    std::fill(s.v.vram.begin(), s.v.vram.end(), std::uint8_t(0));
    std::fill(s.v.sprite_ram.begin(), s.v.sprite_ram.end(), std::uint8_t(0));
    test::set_colour(s.v, 0x810, 0x010203);
    for (int n = 0; n < 3; ++n) {
        std::fill(s.frame.begin(), s.frame.end(), 0u);
        s.render();
        EXPECT_EQ(s.frame, composed) << n;
    }
}

TEST(FrameActivity, ThresholdOfFour) {
    struct Case {
        std::vector<std::size_t> vram_bytes;
        std::vector<std::size_t> sprite_bytes;
        bool composed;
    };
    const Case cases[] = {
        {{0, 1, 2, 4}, {}, false},            // bytes 0 and 1 are one word: 3
        {{0, 1, 2, 4}, {0x7F}, true},
        {{0x1FF, 0x1FD, 0x1FB, 0x1F9}, {}, true},
        {{0x200, 0x1FF, 0x1FD, 0x1FB}, {}, false}, // 0x200 is past the counted area
        {{}, {0x00, 0x01, 0x02, 0x80}, false},     // as is sprite byte 0x80
        {{}, {0x00, 0x01, 0x02, 0x03}, true},
        {{0x7810}, {0x10, 0x20, 0x30}, false},     // video RAM past 0x1FF does not count
    };
    for (const auto& c : cases) {
        SpriteScene s;
        s.v.set_graphics(s.v.tile_gfx, s.v.tile_mask, {}); // no sprites drawn
        for (std::size_t i = 0; i < 4; ++i) {
            s.v.sprite_ram[i] = 0;
        }
        s.v.tmap_control[0x15] = 0; // map 5 shows tile 0 everywhere once composed
        for (std::size_t i : c.vram_bytes) {
            s.v.vram[i] = 0x40;
        }
        for (std::size_t i : c.sprite_bytes) {
            s.v.sprite_ram[i] = 0x40;
        }
        s.render();
        EXPECT_EQ(s.at(200, 200), c.composed ? test::index_colour(0x810) : 0xFF000000u);
        EXPECT_EQ(s.v.have_last_frame, c.composed);
    }
}

TEST(FrameActivity, ShortFrameIsLeftAlone) {
    SpriteScene s;
    std::vector<std::uint32_t> small(kFramePixels - 1, 0x12345678u);
    s.v.render_frame(small);
    for (std::uint32_t px : small) {
        ASSERT_EQ(px, 0x12345678u);
    }
    EXPECT_FALSE(s.v.have_last_frame);

    FrameBuffer fb{}; // the board's fixed-size frame works as well
    s.sprite(1, {.sx = 0, .sy = 0, .colour = 2});
    s.v.render_frame(fb);
    EXPECT_EQ(fb[0], test::index_colour(2 * 16 + 1));
}

} // namespace
} // namespace mw
