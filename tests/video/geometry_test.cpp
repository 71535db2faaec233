// The geometry the video chip names for its tools: where a tile-map cell
// lies in video RAM, each map's size, the map pixel at the screen's corner,
// the pens of a sprite cell and the latched sprite of an entry, each against
// values worked out by hand from the layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "video/video.h"

namespace mw {
namespace {

TEST(VideoGeometry, MapCellAddresses) {
    struct Case {
        int map, column, row;
        std::size_t at;
    };
    const Case cases[] = {
        {0, 0, 0, 0x0000},
        {0, 1, 0, 0x0002},
        {0, 0, 1, 0x0080},  // 64 cells of 2 bytes a row
        {0, 63, 63, 0x1FFE},
        {1, 0, 0, 0x2000},
        {2, 5, 2, 0x410A},
        {3, 0, 31, 0x6F80},  // the last of map 3's 32 rows
        {4, 0, 0, 0x7010},
        {4, 0, 1, 0x7058},   // 72 bytes a row
        {4, 35, 27, 0x77EE},
        {5, 0, 0, 0x7810},
        {5, 35, 27, 0x7FEE}, // the last cell ends 16 bytes short of the 32 KiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(Video::map_cell_at(c.map, c.column, c.row), c.at) << c.map << " " << c.column << "," << c.row;
}

TEST(VideoGeometry, MapSizes) {
    struct Case {
        int map;
        bool scrolls;
        int columns, rows;
        std::size_t row_bytes;
    };
    const Case cases[] = {
        {0, true, 64, 64, 128}, {1, true, 64, 64, 128}, {2, true, 64, 64, 128},
        {3, true, 64, 32, 128}, {4, false, 36, 28, 72},  {5, false, 36, 28, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Video::map_scrolls(c.map), c.scrolls) << c.map;
        EXPECT_EQ(Video::map_columns(c.map), c.columns) << c.map;
        EXPECT_EQ(Video::map_rows(c.map), c.rows) << c.map;
        EXPECT_EQ(Video::map_row_bytes(c.map), c.row_bytes) << c.map;
    }
}

TEST(VideoGeometry, MapOriginFollowsTheScreenMode) {
    struct Case {
        int map;
        bool flipped;
        int scroll_x, scroll_y;
        int x, y;
    };
    // Flipped: -288 - scroll X - (48, 46, 45, 44), and -248 - scroll Y.
    const Case cases[] = {
        {0, false, 0x1234, 0x0567, 0, 0},
        {3, false, 0x00FF, 0x00FF, 0, 0},
        {0, true, 0, 0, -336, -248},
        {1, true, 0, 0, -334, -248},
        {2, true, 0, 0, -333, -248},
        {3, true, 0, 0, -332, -248},
        {0, true, 0x0010, 0x0020, -352, -280},
        {2, true, 0xFFFF, 0x0100, -65868, -504},  // the registers are 16 bits, unsigned
    };
    for (const Case& c : cases) {
        Video v;
        v.reset();
        v.sprite_ram[0x7F6] = c.flipped ? 1 : 0;
        for (int m = 0; m < 4; ++m) {
            v.tmap_control[std::size_t(4 * m + 0)] = std::uint8_t(c.scroll_x >> 8);
            v.tmap_control[std::size_t(4 * m + 1)] = std::uint8_t(c.scroll_x);
            v.tmap_control[std::size_t(4 * m + 2)] = std::uint8_t(c.scroll_y >> 8);
            v.tmap_control[std::size_t(4 * m + 3)] = std::uint8_t(c.scroll_y);
        }
        EXPECT_EQ(v.map_origin_x(c.map), c.x) << c.map << " " << c.flipped;
        EXPECT_EQ(v.map_origin_y(c.map), c.y) << c.map << " " << c.flipped;
    }
}

TEST(VideoGeometry, SpriteCellPens) {
    std::array<std::uint8_t, 512> cell{};
    cell[0] = 0x9C;    // top left quadrant, row 0, columns 0 and 1
    cell[9] = 0x34;    // row 1, columns 2 and 3
    cell[128] = 0xCD;  // top right quadrant: columns 16 and 17 of row 0
    cell[256] = 0x12;  // bottom left: row 16
    cell[511] = 0xAB;  // bottom right, its last byte: row 31, columns 30 and 31
    struct Case {
        int x, y;
        std::uint8_t pen;
    };
    const Case cases[] = {
        {0, 0, 0x9}, {1, 0, 0xC}, {2, 1, 0x3},  {3, 1, 0x4},   {16, 0, 0xC}, {17, 0, 0xD},
        {0, 16, 0x1}, {1, 16, 0x2}, {30, 31, 0xA}, {31, 31, 0xB}, {2, 0, 0x0}, {15, 15, 0x0},
    };
    for (const Case& c : cases) EXPECT_EQ(Video::cell_pen(cell.data(), c.x, c.y), c.pen) << c.x << "," << c.y;
}

TEST(VideoGeometry, LatchedSpriteReadsBytesTenToFifteen) {
    Video v;
    v.reset();
    std::uint8_t* entry = v.sprite_ram.data() + 5 * 16;
    // The committed copy (bytes 4-9) says something else entirely.
    for (int i = 4; i < 10; ++i) entry[i] = 0xFF;
    entry[10] = 0x42;  // width code 1 (8), no mirror, start 0, code bits 8-10 = 2
    entry[11] = 0x34;
    entry[12] = 0x0B;  // colour 5, X bit 8
    entry[13] = 0x20;
    entry[14] = 0x65;  // priority 3, height code 2 (32), mirror Y
    entry[15] = 0x30;
    const Video::Sprite s = v.latched_sprite(5);
    EXPECT_EQ(s.code, 0x234);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 32);
    EXPECT_FALSE(s.flip_x);
    EXPECT_TRUE(s.flip_y);
    EXPECT_EQ(s.colour, 5);
    EXPECT_EQ(s.x, 0x120);
    EXPECT_EQ(s.y, 0x30);
    EXPECT_EQ(s.priority, 3);
    EXPECT_FALSE(s.skipped);
}

} // namespace
} // namespace mw
