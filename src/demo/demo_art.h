// Graphics, palettes and the coin chime of the demo set, all made by code:
// two background maps painted pixel by pixel and cut into deduplicated
// 8 x 8 tiles, letters of the shared 5 x 7 pixel font in two styles,
// marquee bulbs, sprite art (procedural orbs and sparkles, small hand-drawn
// ghosts, bats and the player), the colour banks the programs use, and a
// two-note bell sample.
// Integer arithmetic only (plus correctly rounded square roots), so the bytes
// are the same on every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace mw::demo {

// Codes and colour offsets the programs define; the art must use the same.
struct ArtSymbols {
    int title_top_page = 0;    // TITLE_TOP: tile page of the title's upper halves
    int title_bottom_page = 0; // TITLE_BOT: page of the lower halves
    int bulb_code = 0;         // BULB: first of the four marquee bulb tiles
    int star_colour = 0;       // STAR_COL: map 0 colours cycled by the sub CPU (4)
    int window_colour = 0;     // WINDOW_COL: map 1 candle colours (2)
    int bulb_colour = 0;       // BULB_COL: fixed-map bulb colours (4)
    int sprite_orb = 0;        // sprite codes
    int sprite_ghost = 0;
    int sprite_bat = 0;
    int sprite_spark = 0;
    int sprite_hero = 0;
    int sprite_shade = 0;
    int sprite_small = 0;
};

struct DemoArt {
    std::vector<std::uint8_t> tile_gfx;   // 786432 bytes: 64 per tile code, one per pixel
    std::vector<std::uint8_t> tile_mask;  // 131072 bytes: 8 per tile code, bit 7 - column
    std::vector<std::uint8_t> sprite_gfx; // 1048576 bytes: 512 per code, 4 bits per pixel
    std::vector<std::uint8_t> map0;       // 8192 bytes: 64 x 64 cells, high byte first
    std::vector<std::uint8_t> map1;
    std::vector<std::uint8_t> palette_sprites; // 6144 bytes: red, green, blue planes of colours 0x000-0x7FF
    std::vector<std::uint8_t> palette_tiles;   // 6144 bytes: the same for colours 0x800-0xFFF
};

// Tile and sprite images are filled with "nothing here" where unused: tile
// pixels and masks 0 (transparent), sprite pens 15 (transparent).
DemoArt draw_demo_art(const ArtSymbols& symbols);

// The coin chime at `rate` samples per second: unsigned 8-bit samples with
// 0x80 as silence, never 0, followed by one 0 byte that ends it.
std::vector<std::uint8_t> synth_chime(int rate);

// sin(2 pi phase / 65536) * 32767, from an integer rational approximation
// (error below 0.2 %); exact and the same everywhere.
int isin(std::uint32_t phase);

} // namespace mw::demo
