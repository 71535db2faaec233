// The debugger's pictures and memory helpers against hand-worked cases: tile
// maps from a few cells, tiles and colours placed by hand; sprites from a
// cell with two pens set; the palette grid; the sprite list decoded from
// written bytes; the change tracker; which command lines change the board.
#include <gtest/gtest.h>

#include <string>

#include "debugger/debug_request.h"
#include "debugger/debug_view.h"
#include "board/board_fixture.h"

namespace mw {
namespace {

constexpr std::uint32_t kBg = 0x11223344u;

void set_colour(Video& v, std::size_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    v.palette_r[index] = r;
    v.palette_g[index] = g;
    v.palette_b[index] = b;
}

// Two whole tiles and half of a third; mask rows for the first two only.
Video tile_video() {
    Video v;
    v.vram.assign(Video::kVramSize, 0);
    v.palette_r.assign(Video::kPaletteColours, 0);
    v.palette_g.assign(Video::kPaletteColours, 0);
    v.palette_b.assign(Video::kPaletteColours, 0);
    v.tile_gfx.assign(160, 0);
    v.tile_mask.assign(16, 0xFF);
    v.tile_gfx[64 + 6 * 8 + 5] = 0x07; // tile 1, column 5 of row 6
    v.tile_gfx[128 + 0] = 0x02;        // tile 2, column 0 of row 0
    v.tile_mask[8 + 6] = 0xF7;         // tile 1 row 6: column 4 (bit 3) not drawn
    return v;
}

TEST(DebugView, ScrollingMapCellsTilesAndColourBank) {
    Video v = tile_video();
    v.tmap_control[0x18] = 1;                 // map 0: colours from 0x900
    set_colour(v, 0x900, 0x0A, 0x0B, 0x0C);
    set_colour(v, 0x907, 0x12, 0x34, 0x56);
    v.vram[2 * 128 + 3 * 2] = 0x40;           // row 2, column 3: 0x4001, tile 1 (the top bits are not the code)
    v.vram[2 * 128 + 3 * 2 + 1] = 0x01;
    v.vram[1 * 2 + 1] = 0x02;                 // row 0, column 1: tile 2, not whole in the image
    v.vram[0x2000 + 1] = 0x01;                // map 1's first cell, not map 0's
    Picture p;
    draw_tile_map(v, 0, kBg, p);
    ASSERT_EQ(p.width, 512);
    ASSERT_EQ(p.height, 512);
    EXPECT_EQ(p.at(0, 0), 0xFF0A0B0Cu);       // tile 0, colour offset 0
    EXPECT_EQ(p.at(3 * 8 + 5, 2 * 8 + 6), 0xFF123456u);
    EXPECT_EQ(p.at(3 * 8 + 4, 2 * 8 + 6), kBg); // masked off
    EXPECT_EQ(p.at(3 * 8 + 3, 2 * 8 + 6), 0xFF0A0B0Cu);
    EXPECT_EQ(p.at(8, 0), kBg);               // a scrolling map skips a cut tile
    EXPECT_EQ(p.at(15, 7), kBg);
    EXPECT_EQ(p.at(511, 511), 0xFF0A0B0Cu);
}

TEST(DebugView, MapSizes) {
    const int sizes[6][2] = {{512, 512}, {512, 512}, {512, 512}, {512, 256}, {288, 224}, {288, 224}};
    Video v = tile_video();
    for (int m = 0; m < 6; ++m) {
        Picture p;
        draw_tile_map(v, m, kBg, p);
        EXPECT_EQ(p.width, sizes[m][0]) << m;
        EXPECT_EQ(p.height, sizes[m][1]) << m;
        EXPECT_EQ(p.pixels.size(), std::size_t(sizes[m][0] * sizes[m][1])) << m;
        EXPECT_EQ(tile_map_width(m), sizes[m][0]);
        EXPECT_EQ(tile_map_height(m), sizes[m][1]);
    }
}

TEST(DebugView, FixedMapRowsOf72BytesAndCutTiles) {
    Video v = tile_video();
    v.tmap_control[0x18 + 4] = 2;             // map 4: colours from 0xA00
    set_colour(v, 0xA00, 1, 2, 3);
    set_colour(v, 0xA07, 0x70, 0x80, 0x90);
    set_colour(v, 0xA02, 0x22, 0x22, 0x22);
    v.vram[0x7010 + 72 + 2 + 1] = 0x01;       // row 1, column 1: tile 1
    v.vram[0x7010 + 4 + 1] = 0x02;            // row 0, column 2: tile 2, rows 0-3 in the image
    v.vram[0x7810 + 1] = 0x01;                // map 5's first cell
    Picture p;
    draw_tile_map(v, 4, kBg, p);
    EXPECT_EQ(p.at(8 + 5, 8 + 6), 0xFF708090u);
    EXPECT_EQ(p.at(8 + 4, 8 + 6), kBg);
    EXPECT_EQ(p.at(0, 0), 0xFF010203u);
    // A fixed map draws what exists of a cut tile; its mask rows lie past
    // the mask image, so all are drawn.
    EXPECT_EQ(p.at(16, 0), 0xFF222222u);
    EXPECT_EQ(p.at(17, 3), 0xFF010203u);
    EXPECT_EQ(p.at(16, 4), kBg);
    EXPECT_EQ(p.at(23, 7), kBg);
    // Map 5 with its own bank (0: colours from 0x800, all black here).
    draw_tile_map(v, 5, kBg, p);
    EXPECT_EQ(p.at(5, 6), 0xFF000000u);
    EXPECT_EQ(p.at(4, 6), kBg);
}

TEST(DebugView, WhereTheScreenLiesInAScrollingMap) {
    Video v = tile_video();
    v.sprite_ram.assign(Video::kSpriteRamSize, 0);
    v.tmap_control[0x00] = 0x00; // map 0 scroll x 0010, y 0020
    v.tmap_control[0x01] = 0x10;
    v.tmap_control[0x02] = 0x00;
    v.tmap_control[0x03] = 0x20;
    v.tmap_control[0x0C] = 0x01; // map 3 scroll x 0100, y 0000
    v.tmap_control[0x0D] = 0x00;
    // Normal screen mode: the maps are not scrolled.
    EXPECT_EQ(map_screen_origin(v, 0).x, 0);
    EXPECT_EQ(map_screen_origin(v, 0).y, 0);
    v.sprite_ram[0x7F6] = 1; // flipped screen mode
    // -288 - 0x10 - 48 = -352, and 512 - 352 = 160; -248 - 0x20 = -280, 512 - 280 = 232.
    EXPECT_EQ(map_screen_origin(v, 0).x, 160);
    EXPECT_EQ(map_screen_origin(v, 0).y, 232);
    // Map 1 unscrolled: -288 - 46 = -334 -> 178; -248 -> 264.
    EXPECT_EQ(map_screen_origin(v, 1).x, 178);
    EXPECT_EQ(map_screen_origin(v, 1).y, 264);
    // Map 3, 256 pixels high: -288 - 256 - 44 = -588 -> 1024 - 588 = 436; -248 -> 8.
    EXPECT_EQ(map_screen_origin(v, 3).x, 436);
    EXPECT_EQ(map_screen_origin(v, 3).y, 8);
}

TEST(DebugView, MapWithoutTileImageIsBackground) {
    Video v = tile_video();
    v.tile_gfx.clear();
    Picture p;
    draw_tile_map(v, 2, kBg, p);
    for (const std::uint32_t px : p.pixels) ASSERT_EQ(px, kBg);
}

TEST(DebugView, PaletteGrid) {
    Video v = tile_video();
    set_colour(v, 0x905, 0xFF, 0, 0);
    set_colour(v, 0x906, 0, 0xFF, 0);
    set_colour(v, 0x907, 0x12, 0x34, 0x56);
    Picture p;
    draw_palette(v, 0x905, 3, 2, kBg, p);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.at(1, 0), 0xFF00FF00u);
    EXPECT_EQ(p.at(0, 1), 0xFF123456u);
    EXPECT_EQ(p.at(1, 1), kBg);
    // Past the planes' 8192 colours: black.
    draw_palette(v, 0x1FFF, 2, 4, kBg, p);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.at(0, 0), 0xFF000000u);
    EXPECT_EQ(p.at(1, 0), 0xFF000000u);
    EXPECT_EQ(p.at(2, 0), kBg);
}

// Cell 1 all pen 15 but for pen 3 at column 17 of row 2 (top right
// quadrant, low nibble) and pen 5 at column 0 of row 20 (bottom left, high
// nibble).
Video sprite_video() {
    Video v = tile_video();
    v.sprite_gfx.assign(1024, 0xFF);
    v.sprite_gfx[512 + 128 + 2 * 8 + 0] = 0xF3;
    v.sprite_gfx[512 + 256 + 4 * 8 + 0] = 0x5F;
    set_colour(v, 3 * 16 + 3, 0xAA, 0xBB, 0xCC);
    set_colour(v, 3 * 16 + 5, 0x01, 0x02, 0x03);
    return v;
}

Video::Sprite sprite(int width, int height, int start_x, int start_y, bool flip_x, bool flip_y, int code, int colour) {
    Video::Sprite s{};
    s.width = width;
    s.height = height;
    s.start_x = start_x;
    s.start_y = start_y;
    s.flip_x = flip_x;
    s.flip_y = flip_y;
    s.code = code;
    s.colour = colour;
    return s;
}

TEST(DebugView, SpritePartsMirrorsAndPens) {
    const Video v = sprite_video();
    struct Case {
        Video::Sprite s;
        int x, y;           // the one pixel drawn
        std::uint32_t colour;
    };
    const Case cases[] = {
        // Right half of the cell's top: column 17 is sprite column 1.
        {sprite(16, 16, 16, 0, false, false, 1, 3), 1, 2, 0xFFAABBCCu},
        // Mirrored: 16 + 15 - c = 17, c = 14.
        {sprite(16, 16, 16, 0, true, false, 1, 3), 14, 2, 0xFFAABBCCu},
        // The bottom left quadrant, mirrored in Y: 16 + 15 - r = 20, r = 11.
        {sprite(16, 16, 0, 16, false, true, 1, 3), 0, 11, 0xFF010203u},
        // The shadow colour: a half-transparent black.
        {sprite(16, 16, 16, 0, false, false, 1, 127), 1, 2, 0x80000000u},
    };
    for (const Case& c : cases) {
        Picture p;
        draw_sprite(v, c.s, kBg, p);
        ASSERT_EQ(p.width, c.s.width);
        ASSERT_EQ(p.height, c.s.height);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                EXPECT_EQ(p.at(x, y), x == c.x && y == c.y ? c.colour : kBg)
                    << "sprite " << c.s.width << "x" << c.s.height << " at " << x << "," << y;
            }
        }
    }
    // The whole 32 x 32 cell mirrored both ways: both pens, at 31 - 17 and
    // 31 - 2, and at 31 - 0 and 31 - 20.
    Picture p;
    draw_sprite(v, sprite(32, 32, 0, 0, true, true, 1, 3), kBg, p);
    EXPECT_EQ(p.at(14, 29), 0xFFAABBCCu);
    EXPECT_EQ(p.at(31, 11), 0xFF010203u);
    int drawn = 0;
    for (const std::uint32_t px : p.pixels) drawn += px != kBg;
    EXPECT_EQ(drawn, 2);
    // A code past the image: nothing.
    draw_sprite(v, sprite(8, 8, 0, 0, false, false, 2, 3), kBg, p);
    EXPECT_EQ(p.width, 8);
    for (const std::uint32_t px : p.pixels) ASSERT_EQ(px, kBg);
}

TEST(DebugView, SpriteListFromLatchedBytes) {
    Video v;
    v.sprite_ram.assign(Video::kSpriteRamSize, 0);
    // Entry 3, bytes 10-15: width code 1 (8), mirror X, start 10, code bits 011;
    // code low 45; colour 21, X bit 8; X 10; priority 5, start Y 01, height
    // code 2 (32), mirror Y; Y 80.
    const std::uint8_t bytes[6] = {0x73, 0x45, 0x43, 0x10, 0xAD, 0x80};
    for (int k = 0; k < 6; ++k) v.sprite_ram[3 * 16 + 10 + std::size_t(k)] = bytes[k];
    const std::vector<Video::Sprite> list = sprite_list(v);
    ASSERT_EQ(list.size(), 127u);
    const Video::Sprite& s = list[3];
    EXPECT_FALSE(s.skipped);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 32);
    EXPECT_TRUE(s.flip_x);
    EXPECT_TRUE(s.flip_y);
    EXPECT_EQ(s.start_x, 16);
    EXPECT_EQ(s.start_y, 0); // a 32-pixel height leaves no room to start lower
    EXPECT_EQ(s.code, 0x345);
    EXPECT_EQ(s.colour, 0x21);
    EXPECT_EQ(s.x, 0x110);
    EXPECT_EQ(s.y, 0x80);
    EXPECT_EQ(s.priority, 5);
    EXPECT_TRUE(list[0].skipped);
    EXPECT_TRUE(list[126].skipped);
    Video empty;
    EXPECT_TRUE(sprite_list(empty).empty());
}

TEST(DebugView, ChangeTrackerComparesWithTheMomentBefore) {
    ChangeTracker t;
    const std::uint8_t a[4] = {1, 2, 3, 4};
    const std::uint8_t b[4] = {1, 9, 3, 5};
    t.show(0x100, a, 1);
    for (std::uint32_t x = 0xFE; x < 0x106; ++x) EXPECT_FALSE(t.changed(x)) << x; // nothing before
    t.show(0x100, b, 2);
    EXPECT_FALSE(t.changed(0x100));
    EXPECT_TRUE(t.changed(0x101));
    EXPECT_FALSE(t.changed(0x102));
    EXPECT_TRUE(t.changed(0x103));
    EXPECT_FALSE(t.changed(0x104));
    // Shown again at the same moment (each frame the window draws): the
    // highlight stays.
    t.show(0x100, b, 2);
    EXPECT_TRUE(t.changed(0x101));
    // Scrolled at the same moment: only addresses seen at both moments compare.
    const std::uint8_t c[4] = {3, 5, 7, 7};
    t.show(0x102, c, 2);
    EXPECT_FALSE(t.changed(0x101)); // no longer shown
    EXPECT_FALSE(t.changed(0x102));
    EXPECT_TRUE(t.changed(0x103));  // 4 then, 5 now
    EXPECT_FALSE(t.changed(0x104)); // not shown at moment 1
    // The next moment with nothing changed: no highlight left.
    t.show(0x102, c, 3);
    for (std::uint32_t x = 0x100; x < 0x108; ++x) EXPECT_FALSE(t.changed(x)) << x;
    const std::uint8_t d[4] = {3, 5, 7, 8};
    t.show(0x102, d, 4);
    EXPECT_TRUE(t.changed(0x105));
    t.clear();
    EXPECT_FALSE(t.changed(0x105));
    t.show(0x102, c, 5);
    EXPECT_FALSE(t.changed(0x105)); // a cleared tracker starts afresh
}

TEST(DebugView, CommandsThatChangeTheBoard) {
    const struct {
        const char* line;
        bool changes;
    } cases[] = {
        {"go", true},           {"go 10", true},        {"  step main 3", true}, {"over sub", true},
        {"out sound", true},    {"back mcu 2", true},   {"back frame", true},    {"run main E200", true},
        {"poke main 0 1", true}, {"freeze main 10 5", true}, {"reg main a 3F", true},
        {"bp main E000", false}, {"bc", false},         {"wp main w 10", false}, {"wc", false},
        {"regs main", false},   {"dump main 0 10", false}, {"dasm mcu F000 4", false},
        {"search start main 0 100", false},             {"unfreeze main 10", false},
        {"trace main /tmp/x", false}, {"", false},      {"# go", false},         {"gopher", false},
        {"steps main", false},
    };
    for (const auto& c : cases) EXPECT_EQ(command_changes_board(c.line), c.changes) << c.line;
}

TEST(DebugView, ReadOnlyPartsOfTheViews) {
    auto board = test::make_board({});
    const struct {
        MemoryView view;
        std::uint32_t address;
        bool rom;
    } cases[] = {
        {MemoryView::Sound, 0x0000, true},     {MemoryView::Sound, 0x3FFF, true},  {MemoryView::Sound, 0x4000, false},
        {MemoryView::Sound, 0x8000, false},    {MemoryView::Sound, 0xBFFF, false}, {MemoryView::Sound, 0xC000, true},
        {MemoryView::Mcu, 0x0080, false},      {MemoryView::Mcu, 0x4000, true},    {MemoryView::Mcu, 0xBFFF, true},
        {MemoryView::Mcu, 0xC000, false},      {MemoryView::Mcu, 0xEFFF, false},   {MemoryView::Mcu, 0xF000, true},
        {MemoryView::Physical, 0x300000, false}, {MemoryView::Physical, 0x3FFFFF, false},
        {MemoryView::Physical, 0x400000, true}, {MemoryView::Physical, 0x7FFFFF, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view_read_only(*board, c.view, c.address), c.rom) << int(c.view) << " " << std::hex << c.address;
    }
    EXPECT_EQ(view_size(MemoryView::Main), 0x10000u);
    EXPECT_EQ(view_size(MemoryView::Physical), 0x800000u);
}

TEST(DebugView, PhysicalPeekReadsMemoryAndLeavesTheRandomChipAlone) {
    auto board = test::make_board({});
    board->memory.write(0x300123, 0xA5);  // work RAM
    EXPECT_EQ(physical_peek(*board, 0x300123), 0xA5);
    EXPECT_EQ(physical_peek(*board, 0x400000 + 5), board->memory.program_rom[5]);
    const Mt19937 before = board->random.generator;
    EXPECT_EQ(physical_peek(*board, 0x2F8040), 0); // register 4: the generator's output
    EXPECT_EQ(board->random.generator.words, before.words);
    EXPECT_EQ(board->random.generator.next, before.next);
}

} // namespace
} // namespace mw
