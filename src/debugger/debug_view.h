// What the debugger's panels show, built without any GUI: the six tile maps,
// a sprite and the palette as pictures made the way the video chip makes
// them, a byte of any processor's view or of the physical space read
// without side effects, and which bytes changed since the board last moved.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "video/video.h"

namespace mw {

// A picture of 0xAARRGGBB pixels, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A whole tile map in pixels: maps 0-2 512 x 512, map 3 512 x 256, the fixed
// maps 4 and 5 288 x 224.
int tile_map_width(int map);
int tile_map_height(int map);
// Map `map` (0-5) unscrolled, each cell's tile in the map's colour bank;
// pixels no tile draws are `background`. Tiles are drawn as the chip draws
// them on screen, so a scrolling map skips a tile not whole within the tile
// image. A map turned off is drawn all the same.
void draw_tile_map(const Video& video, int map, std::uint32_t background, Picture& out);
// Where the screen's top left pixel lies in scrolling map `map` (0-3), in
// map pixels: the map wraps around from there. The generator scrolls the
// maps only in the flipped screen mode; otherwise the screen shows the map
// from its origin.
struct MapPoint {
    int x = 0;
    int y = 0;
};
MapPoint map_screen_origin(const Video& video, int map);
// `count` colours from `first` on, `columns` to a row, one pixel each (the
// panel scales them up); a place past the last colour is `background`.
void draw_palette(const Video& video, int first, int count, int columns, std::uint32_t background, Picture& out);
// One sprite as it would land on screen, width x height pixels: its part of
// the 32 x 32 cell, mirrored as asked, in its sixteen colours; pen 15 is
// `background`, and the shadow colour (127) a half-transparent black.
void draw_sprite(const Video& video, const Video::Sprite& sprite, std::uint32_t background, Picture& out);
// The decoded sprites of the list, entries 0-126, from the latched bytes.
std::vector<Video::Sprite> sprite_list(const Video& video);

// The memories a hex view shows: the four processors' views as mapped now,
// and the 23-bit physical space behind the bank controller.
enum class MemoryView { Main, Sub, Sound, Mcu, Physical };
std::uint32_t view_size(MemoryView view); // 0x10000, or 0x800000 for the physical space
// A byte of the physical space without side effects (the random chip's
// output reads 0).
std::uint8_t physical_peek(Board& board, std::uint32_t address);
// True where the view shows ROM, which the panels do not edit.
bool view_read_only(const Board& board, MemoryView view, std::uint32_t address);

// Which shown bytes changed since the board last moved. The panel hands it
// the bytes it shows, with a count that goes up whenever the board may have
// changed (a "moment"); a byte is changed when it differs from the same
// address as shown at the moment before.
class ChangeTracker {
public:
    void show(std::uint32_t first, std::span<const std::uint8_t> bytes, std::uint64_t moment);
    bool changed(std::uint32_t address) const;
    // Forgets everything (another view is shown).
    void clear();

private:
    bool have_ = false;
    std::uint64_t moment_ = 0;
    std::uint32_t shown_first_ = 0;
    std::vector<std::uint8_t> shown_;   // the latest bytes shown at moment_
    std::uint32_t before_first_ = 0;
    std::vector<std::uint8_t> before_;  // the last bytes shown at the moment before
};

} // namespace mw
