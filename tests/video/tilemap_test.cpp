// The tile-map pass with small hand-made tiles: where each map's pixels land
// in both screen modes, priority order and disables, masks, colour banks and
// tiles that run past the end of the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "video_test_util.h"

namespace mw {
namespace {

constexpr std::uint32_t kSentinel = 0x12345678u;
constexpr std::uint8_t kNoLevel = 0xEE;

// Tiles of the scene:
//   0  transparent (mask 0)          1  marker: byte 0x80 + 8r + c
//   2  solid byte 0x10               3  byte 0x20 + 8r + c, a different mask per row
//   4  solid byte 0xFF               5  byte 5 with an all-zero mask
constexpr std::uint8_t kTile3Mask[8] = {0xA0, 0x04, 0x00, 0xFF, 0x81, 0x18, 0x55, 0x01};

std::vector<std::uint8_t> scene_tiles() {
    std::vector<std::uint8_t> gfx(6 * 64);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const std::size_t p = std::size_t(r * 8 + c);
            gfx[0 * 64 + p] = 0;
            gfx[1 * 64 + p] = std::uint8_t(0x80 + p);
            gfx[2 * 64 + p] = 0x10;
            gfx[3 * 64 + p] = std::uint8_t(0x20 + p);
            gfx[4 * 64 + p] = 0xFF;
            gfx[5 * 64 + p] = 5;
        }
    }
    return gfx;
}

std::vector<std::uint8_t> scene_mask() {
    std::vector<std::uint8_t> mask(6 * 8);
    for (int r = 0; r < 8; ++r) {
        mask[std::size_t(0 * 8 + r)] = 0x00;
        mask[std::size_t(1 * 8 + r)] = 0xFF;
        mask[std::size_t(2 * 8 + r)] = 0xFF;
        mask[std::size_t(3 * 8 + r)] = kTile3Mask[r];
        mask[std::size_t(4 * 8 + r)] = 0xFF;
        mask[std::size_t(5 * 8 + r)] = 0x00;
    }
    return mask;
}

struct TileScene {
    Video v;
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kFramePixels, kSentinel);
    std::vector<std::uint8_t> levels = std::vector<std::uint8_t>(kFramePixels, kNoLevel);

    TileScene() {
        v.reset();
        test::index_palette(v);
        v.set_graphics(scene_tiles(), scene_mask(), {});
        for (int m = 0; m < 6; ++m) {
            v.tmap_control[std::size_t(0x10 + m)] = 0x08; // all off until a test turns one on
        }
    }
    // Cell (column, row) of map m, from the video RAM layout of each map.
    void cell(int m, int column, int row, int word) {
        std::size_t at;
        if (m < 4) {
            at = std::size_t(0x2000 * m + (row * 64 + column) * 2);
        } else {
            at = std::size_t((m == 4 ? 0x7010 : 0x7810) + row * 72 + column * 2);
        }
        v.vram[at] = std::uint8_t(word >> 8);
        v.vram[at + 1] = std::uint8_t(word);
    }
    void fill(int m, int word) {
        const int columns = m < 4 ? 64 : 36;
        const int rows = m < 4 ? (m == 3 ? 32 : 64) : 28;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                cell(m, column, row, word);
            }
        }
    }
    void enable(int m, int level, int bank = 0) {
        v.tmap_control[std::size_t(0x10 + m)] = std::uint8_t(level);
        v.tmap_control[std::size_t(0x18 + m)] = std::uint8_t(bank);
    }
    void screen_mode(bool on) { v.sprite_ram[0x7F6] = on ? 1 : 0; }
    void scroll(int m, int x, int y) {
        v.tmap_control[std::size_t(4 * m + 0)] = std::uint8_t(x >> 8);
        v.tmap_control[std::size_t(4 * m + 1)] = std::uint8_t(x);
        v.tmap_control[std::size_t(4 * m + 2)] = std::uint8_t(y >> 8);
        v.tmap_control[std::size_t(4 * m + 3)] = std::uint8_t(y);
    }
    void draw() { v.draw_tile_maps(frame, levels); }
    std::uint32_t at(int x, int y) const { return frame[std::size_t(y * kScreenWidth + x)]; }
    std::uint8_t level(int x, int y) const { return levels[std::size_t(y * kScreenWidth + x)]; }
    bool untouched() const {
        for (std::size_t i = 0; i < kFramePixels; ++i) {
            if (frame[i] != kSentinel || levels[i] != kNoLevel) {
                return false;
            }
        }
        return true;
    }
};

struct PlaceCase {
    int map;
    bool mode;
    int scroll_x, scroll_y;
    int screen_x, screen_y;
    int map_x, map_y; // map pixel expected at the screen pixel
};

// Worked by hand: with the mode bit set, offset X = -288 - scroll X - (48, 46,
// 45, 44) and offset Y = -248 - scroll Y, then AND (map size - 1).
TEST(TileMapPlacement, ScreenPixelShowsMapPixel) {
    const PlaceCase cases[] = {
        {0, true, 0, 0, 0, 0, 176, 264},      // -336 & 511, -248 & 511
        {0, true, 1, 0, 0, 0, 175, 264},
        {0, true, 0, 0, 287, 0, 463, 264},    // -49 & 511
        {0, true, 0xFFFF, 0, 0, 0, 177, 264}, // scroll -1 in 16 bits
        {0, true, 0x1234, 0, 0, 0, 124, 264}, // -4996 & 511
        {1, true, 0, 0, 0, 0, 178, 264},
        {2, true, 0, 0, 0, 0, 179, 264},
        {2, true, 0, 0x0100, 10, 20, 189, 28}, // -323 & 511, -484 & 511
        {3, true, 0, 0, 0, 0, 180, 8},         // map 3 wraps every 256 rows
        {3, true, 0, 0, 0, 223, 180, 231},
        {3, true, 0, 0x0008, 0, 0, 180, 0},     // -256 & 255
        {0, false, 0x1234, 0x0567, 5, 9, 5, 9}, // mode clear: registers ignored
        {3, false, 0x00FF, 0x00FF, 287, 223, 287, 223},
        {4, true, 0x1234, 0x5678, 0, 0, 0, 0},  // fixed maps never scroll
        {4, false, 0, 0, 100, 50, 100, 50},
        {5, true, 0, 0, 287, 223, 287, 223},
    };
    for (const auto& c : cases) {
        TileScene s;
        s.screen_mode(c.mode);
        for (int m = 0; m < 4; ++m) {
            s.scroll(m, c.scroll_x, c.scroll_y);
        }
        s.enable(c.map, 1);
        s.cell(c.map, c.map_x / 8, c.map_y / 8, 1); // the marker tile
        s.draw();
        const int byte = 0x80 + (c.map_y % 8) * 8 + c.map_x % 8;
        EXPECT_EQ(s.at(c.screen_x, c.screen_y), test::index_colour(std::size_t(0x800 + byte)))
            << "map " << c.map << " screen (" << c.screen_x << ", " << c.screen_y << ")";
        EXPECT_EQ(s.level(c.screen_x, c.screen_y), 1);
    }
}

struct OrderCase {
    std::uint8_t control[6]; // registers 0x10-0x15
    int top_map;             // -1: nothing drawn
    int level;
};

TEST(TileMapOrder, HigherLevelThenHigherMapIsOnTop) {
    const OrderCase cases[] = {
        {{0x08, 0x02, 0x08, 0x08, 0x02, 0x08}, 4, 2}, // same level: map 4 over map 1
        {{0x08, 0x02, 0x08, 0x08, 0x01, 0x08}, 1, 2},
        {{0x0F, 0x08, 0x08, 0x08, 0x08, 0x00}, 5, 0}, // map 0 at 7 but not drawn
        {{0x03, 0x03, 0x03, 0x03, 0x03, 0x03}, 5, 3},
        {{0x06, 0x08, 0x05, 0x05, 0x08, 0x08}, 0, 6},
        {{0x07, 0x07, 0x00, 0x00, 0x00, 0x00}, 1, 7},
        {{0xF2, 0x08, 0x08, 0x08, 0x08, 0x08}, 0, 2}, // bits 4-7 play no part
        {{0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, -1, 0},
        {{0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0xFF}, -1, 0}, // disabled whatever the level
    };
    for (const auto& c : cases) {
        TileScene s;
        for (int m = 0; m < 6; ++m) {
            s.fill(m, 2);
            s.v.tmap_control[std::size_t(0x10 + m)] = c.control[m];
            s.v.tmap_control[std::size_t(0x18 + m)] = std::uint8_t(m); // bank m tells the maps apart
        }
        s.draw();
        if (c.top_map < 0) {
            EXPECT_TRUE(s.untouched());
            continue;
        }
        const std::uint32_t want = test::index_colour(std::size_t(0x800 + 256 * c.top_map + 0x10));
        for (std::size_t i = 0; i < kFramePixels; ++i) {
            ASSERT_EQ(s.frame[i], want) << "top map " << c.top_map << " pixel " << i;
            ASSERT_EQ(s.levels[i], c.level) << "pixel " << i;
        }
    }
}

TEST(TileMapMask, AllZeroMaskLeavesBothBuffersUntouched) {
    for (int m : {0, 3, 4}) {
        TileScene s;
        s.fill(m, 5);
        s.enable(m, 6);
        s.draw();
        EXPECT_TRUE(s.untouched()) << "map " << m;
    }
}

TEST(TileMapMask, MaskBitsPickPixelsInsideAScrolledRun) {
    TileScene s;
    s.screen_mode(true);
    s.scroll(0, 3, 0); // screen x 0 is map column 173: column 5 of a tile
    s.fill(0, 3);
    s.enable(0, 2);
    s.draw();
    // Screen row 0 is tile row 0 (mask 0xA0: columns 0 and 2), row 1 is tile
    // row 1 (mask 0x04: column 5). Screen x 0, 1, 2 are tile columns 5, 6, 7;
    // x 3 starts the next tile.
    const std::vector<int> drawn_row0 = {3, 5, 11, 13};
    const std::vector<int> drawn_row1 = {0, 8};
    for (int y = 0; y < 2; ++y) {
        const auto& drawn = y == 0 ? drawn_row0 : drawn_row1;
        for (int x = 0; x < 16; ++x) {
            const bool want = std::find(drawn.begin(), drawn.end(), x) != drawn.end();
            EXPECT_EQ(s.at(x, y) != kSentinel, want) << "x " << x << " y " << y;
            EXPECT_EQ(s.level(x, y), want ? 2 : kNoLevel) << "x " << x << " y " << y;
        }
    }
    // A drawn pixel shows its own byte: x 3 is tile column 0 of row 0.
    EXPECT_EQ(s.at(3, 0), test::index_colour(0x800 + 0x20));
    EXPECT_EQ(s.at(0, 1), test::index_colour(0x800 + 0x20 + 8 + 5));
}

TEST(TileMapMask, FixedMapFollowsEachMaskBit) {
    TileScene s;
    s.cell(5, 2, 1, 3); // screen pixels x 16-23, y 8-15
    s.enable(5, 4);
    s.draw();
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool want = (kTile3Mask[r] >> (7 - c)) & 1;
            const std::uint32_t px = s.at(16 + c, 8 + r);
            if (want) {
                EXPECT_EQ(px, test::index_colour(std::size_t(0x800 + 0x20 + r * 8 + c))) << r << " " << c;
                EXPECT_EQ(s.level(16 + c, 8 + r), 4);
            } else {
                EXPECT_EQ(px, kSentinel) << r << " " << c;
                EXPECT_EQ(s.level(16 + c, 8 + r), kNoLevel);
            }
        }
    }
}

TEST(TileMapMask, EmptyMaskImageDrawsEveryPixel) {
    TileScene s;
    s.v.set_graphics(scene_tiles(), {}, {});
    s.enable(0, 4); // video RAM is all tile 0, which its own mask would hide
    s.draw();
    for (std::size_t i = 0; i < kFramePixels; ++i) {
        ASSERT_EQ(s.frame[i], test::index_colour(0x800)) << i;
        ASSERT_EQ(s.levels[i], 4) << i;
    }
}

TEST(TileMapMask, RowsPastTheEndOfAShortMaskAreDrawn) {
    TileScene s;
    std::vector<std::uint8_t> mask = scene_mask();
    mask.resize(3 * 8 + 2); // tile 3 keeps rows 0 and 1 of its mask
    s.v.set_graphics(scene_tiles(), mask, {});
    s.cell(4, 0, 0, 3);
    s.cell(4, 1, 0, 5); // tile 5's all-zero mask is gone entirely
    s.enable(4, 1);
    s.draw();
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool want3 = r >= 2 || ((kTile3Mask[r] >> (7 - c)) & 1);
            EXPECT_EQ(s.at(c, r) != kSentinel, want3) << r << " " << c;
            EXPECT_EQ(s.at(8 + c, r), test::index_colour(0x800 + 5)) << r << " " << c;
        }
    }
}

TEST(TileMapColour, BankSelectsTheColourBase) {
    struct Case {
        int bank_register;
        int tile;
        std::size_t index;
    };
    const Case cases[] = {
        {0x07, 4, 0xFFF},       // 0x800 + 0x700 + 0xFF
        {0x00, 2, 0x810},
        {0xF9, 2, 0x910},       // bits 3-7 are not part of the bank
        {0x03, 1, 0xB80 + 7},   // marker byte 0x87 at tile column 7
    };
    for (const auto& c : cases) {
        TileScene s;
        s.fill(4, c.tile);
        s.enable(4, 0, c.bank_register);
        s.draw();
        EXPECT_EQ(s.at(7, 0), test::index_colour(c.index)) << c.bank_register;
    }
}

TEST(TileMapColour, IndexBeyondThePaletteIsOpaqueBlack) {
    TileScene s;
    s.v.palette_r.resize(0xFFF); // index 0xFFF no longer exists
    s.fill(4, 4);
    s.enable(4, 0, 7);
    s.cell(4, 1, 0, 2); // index 0xF10 still does
    s.draw();
    EXPECT_EQ(s.at(0, 0), 0xFF000000u);
    EXPECT_EQ(s.level(0, 0), 0);
    EXPECT_EQ(s.at(8, 0), test::index_colour(0xF10));
}

TEST(TileMapImage, TilesPastTheImageEnd) {
    // Tile 6 has only its first 20 bytes: rows 0-1 and columns 0-3 of row 2.
    std::vector<std::uint8_t> gfx = scene_tiles();
    for (int i = 0; i < 20; ++i) {
        gfx.push_back(std::uint8_t(0x40 + i));
    }
    {
        TileScene s;
        s.v.set_graphics(gfx, scene_mask(), {});
        s.cell(4, 1, 1, 6);
        s.enable(4, 3);
        s.draw();
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int i = r * 8 + c;
                if (i < 20) {
                    EXPECT_EQ(s.at(8 + c, 8 + r), test::index_colour(std::size_t(0x800 + 0x40 + i))) << r << " " << c;
                    EXPECT_EQ(s.level(8 + c, 8 + r), 3);
                } else {
                    EXPECT_EQ(s.at(8 + c, 8 + r), kSentinel) << r << " " << c;
                    EXPECT_EQ(s.level(8 + c, 8 + r), kNoLevel);
                }
            }
        }
    }
    {
        // A scrolling map skips such a tile whole, and codes far past the end too.
        TileScene s;
        s.v.set_graphics(gfx, scene_mask(), {});
        s.fill(0, 6);
        s.cell(0, 3, 3, 0x3FFF);
        s.enable(0, 3);
        s.draw();
        EXPECT_TRUE(s.untouched());
    }
}

TEST(TileMapImage, CellBits14And15AreNotPartOfTheCode) {
    TileScene s;
    s.cell(4, 1, 0, 0xC001); // marker at screen x 8-15
    s.cell(0, 0, 0, 0x8002); // solid at screen x 0-7
    s.enable(4, 2);
    s.enable(0, 1);
    s.draw();
    EXPECT_EQ(s.at(8 + 3, 2), test::index_colour(0x800 + 0x80 + 2 * 8 + 3));
    EXPECT_EQ(s.level(8 + 3, 2), 2);
    EXPECT_EQ(s.at(5, 5), test::index_colour(0x810));
    EXPECT_EQ(s.level(5, 5), 1);
}

TEST(TileMapImage, NothingIsDrawnWithoutImagesOrVideoRam) {
    {
        TileScene s;
        s.v.set_graphics({}, scene_mask(), {});
        s.fill(4, 2);
        s.enable(4, 1);
        s.draw();
        EXPECT_TRUE(s.untouched());
    }
    {
        TileScene s;
        s.fill(4, 2);
        s.enable(4, 1);
        s.v.vram.resize(0x7800);
        s.draw();
        EXPECT_TRUE(s.untouched());
    }
}

} // namespace
} // namespace mw
