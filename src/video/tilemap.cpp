// Tile-map pass: the tilemap generator's six maps of 8x8 tiles. Maps 0-3
// scroll and wrap (64x64 cells, map 3 64x32), maps 4 and 5 are fixed 36x28
// screens. Every screen pixel shows the topmost opaque map pixel: the highest
// level wins, and within a level the higher-numbered map. The pixel's level is
// recorded in the priority buffer, which the sprite pass tests against.
//
// The maps are visited from the top down and a pixel is only drawn by the
// first map that has an opaque pixel there, which gives the same picture as
// painting the maps bottom-up over each other, but draws each pixel once and
// lets covered runs cost a couple of bit operations.
#include <algorithm>
#include <bit>
#include <cstring>

#include "video/video.h"

namespace mw {

namespace {

constexpr int kTileSize = 8;
constexpr std::size_t kTileBytes = 64;     // one colour-offset byte per pixel
constexpr std::size_t kMaskBytes = 8;      // one byte per row, bit 7 = column 0

// Video RAM placement of the maps; a cell is a big-endian word whose low 14
// bits are the tile code.
constexpr std::size_t kMapOffset[Video::kMapCount] = {0x0000, 0x2000, 0x4000, 0x6000, 0x7010, 0x7810};
constexpr int kScrollMapRows[4] = {64, 64, 64, 32};
constexpr int kScrollMapColumns = 64;
constexpr int kFixedColumns = 36;
constexpr int kFixedRows = 28;
constexpr std::size_t kFixedRowStride = 72; // bytes per fixed-map row

// In the flipped screen mode each scrolling map is shifted left by the screen
// width plus a small per-map amount: the generator's pipeline delay differs
// from map to map.
constexpr int kScrollAdjust[4] = {48, 46, 45, 44};
constexpr int kScrollBaseX = -288;
constexpr int kScrollBaseY = -248;

constexpr std::uint16_t kTileCodeMask = 0x3FFF;

// Mask bytes with the bit order reversed: bit c is column c.
constexpr std::array<std::uint8_t, 256> kColumnBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (int m = 0; m < 256; ++m) {
        int r = 0;
        for (int c = 0; c < 8; ++c) {
            r |= ((m >> (7 - c)) & 1) << c;
        }
        table[std::size_t(m)] = std::uint8_t(r);
    }
    return table;
}();

std::uint16_t cell_code(const std::vector<std::uint8_t>& vram, std::size_t at) {
    if (at + 1 >= vram.size()) {
        return 0;
    }
    return std::uint16_t(((vram[at] << 8) | vram[at + 1]) & kTileCodeMask);
}

// Mask row of a tile, bit c = column c; rows beyond the mask image (or no
// image at all) are fully drawn.
unsigned mask_columns(const std::vector<std::uint8_t>& mask, std::size_t tile, int row) {
    const std::size_t at = tile * kMaskBytes + std::size_t(row);
    return at < mask.size() ? kColumnBits[mask[at]] : 0xFFu;
}

} // namespace

void Video::draw_tile_maps(std::span<std::uint32_t> frame, std::span<std::uint8_t> priority) {
    const bool can_draw =
        !tile_gfx.empty() && vram.size() >= kVramSize && frame.size() >= kFramePixels && priority.size() >= kFramePixels;
    if (can_draw) {
        refresh_colours(0x800, 0x800);
    }
    tiles_drawn_.clear();
    for (int level = 7; level >= 0; --level) {
        // What the maps above this level drew is what hides a sprite of this
        // priority.
        tiles_above_[std::size_t(level)] = tiles_drawn_;
        if (!can_draw) {
            continue;
        }
        for (int m = kMapCount - 1; m >= 0; --m) {
            if (map_disabled(m) || map_priority(m) != level) {
                continue;
            }
            if (m < 4) {
                draw_scrolling_map(m, std::uint8_t(level), frame.data(), priority.data());
            } else {
                draw_fixed_map(m, std::uint8_t(level), frame.data(), priority.data());
            }
        }
    }
}

void Video::draw_map_row(const MapRow& row, int y, std::uint8_t level, std::uint32_t* frame, std::uint8_t* priority) {
    // Gather the row's opaque pixels, cell k's eight columns at bits 8k-8k+7
    // of a virtual row that starts `lead` pixels left of the screen.
    std::uint64_t virtual_bits[ScreenBits::kWordsPerRow + 1] = {};
    for (int k = 0; k < row.count; ++k) {
        virtual_bits[k >> 3] |= std::uint64_t(row.columns[std::size_t(k)]) << ((k & 7) * 8);
    }
    std::uint64_t* drawn = tiles_drawn_.row(y);
    // Locals, so that the byte stores below do not force reloads.
    std::uint32_t* const line = frame + std::size_t(y) * kScreenWidth;
    std::uint8_t* const levels = priority + std::size_t(y) * kScreenWidth;
    const std::uint8_t* const gfx = tile_gfx.data() + row.r * kTileSize;
    const std::int32_t* const tile_at = row.tile_at.data();
    const std::uint32_t* const pal = row.pal;
    const int lead = row.lead;
    for (int j = 0; j < ScreenBits::kWordsPerRow; ++j) {
        std::uint64_t bits = virtual_bits[j] >> lead;
        if (lead != 0) {
            bits |= virtual_bits[j + 1] << (64 - lead);
        }
        if (j == ScreenBits::kWordsPerRow - 1) {
            bits &= ScreenBits::low_bits(kScreenWidth - 64 * j);
        }
        // Pixels a map above has drawn stay as they are.
        bits &= ~drawn[j];
        drawn[j] |= bits;
        while (bits != 0) {
            const int x = 64 * j + std::countr_zero(bits);
            bits &= bits - 1;
            const int v = x + lead;
            line[x] = pal[gfx[tile_at[v >> 3] + (v & 7)]];
            levels[x] = level;
        }
    }
}

void Video::draw_scrolling_map(int m, std::uint8_t level, std::uint32_t* frame, std::uint8_t* priority) {
    const int width_px = kScrollMapColumns * kTileSize;
    const int height_px = kScrollMapRows[m] * kTileSize;
    int offset_x = 0;
    int offset_y = 0;
    if (screen_mode()) {
        offset_x = kScrollBaseX - map_scroll_x(m) - kScrollAdjust[m];
        offset_y = kScrollBaseY - map_scroll_y(m);
    }
    MapRow row;
    // Colour offsets are 0-255 and the base at most 0xF00, so an index never
    // leaves 0x800-0xFFF.
    row.pal = colours_.data() + map_colour_base(m);
    row.lead = offset_x & (kTileSize - 1);
    row.count = (row.lead + kScreenWidth + kTileSize - 1) / kTileSize;
    const int first_column = (offset_x & (width_px - 1)) / kTileSize;
    const std::size_t base = kMapOffset[m];
    std::array<std::uint16_t, MapRow::kMaxCells> tiles{};
    std::array<bool, MapRow::kMaxCells> whole{};

    // Bands of screen rows within one map cell row: the cells of a band are
    // read once, then each screen row of the band is drawn.
    for (int y0 = 0; y0 < kScreenHeight;) {
        const int py = (offset_y + y0) & (height_px - 1);
        const int r0 = py & (kTileSize - 1);
        const int band = std::min(kTileSize - r0, kScreenHeight - y0);
        const std::size_t row_base = base + std::size_t(py / kTileSize) * kScrollMapColumns * 2;
        for (int k = 0; k < row.count; ++k) {
            const std::size_t column = std::size_t((first_column + k) & (kScrollMapColumns - 1));
            const std::uint16_t tile = cell_code(vram, row_base + column * 2);
            tiles[std::size_t(k)] = tile;
            // A tile that does not lie whole within the image is skipped.
            whole[std::size_t(k)] = (std::size_t(tile) + 1) * kTileBytes <= tile_gfx.size();
            row.tile_at[std::size_t(k)] = std::int32_t(tile) * std::int32_t(kTileBytes);
        }
        for (int i = 0; i < band; ++i) {
            row.r = r0 + i;
            for (int k = 0; k < row.count; ++k) {
                row.columns[std::size_t(k)] =
                    whole[std::size_t(k)] ? std::uint8_t(mask_columns(tile_mask, tiles[std::size_t(k)], row.r)) : 0;
            }
            draw_map_row(row, y0 + i, level, frame, priority);
        }
        y0 += band;
    }
}

void Video::draw_fixed_map(int m, std::uint8_t level, std::uint32_t* frame, std::uint8_t* priority) {
    MapRow row;
    row.pal = colours_.data() + map_colour_base(m);
    row.lead = 0;
    row.count = kFixedColumns;
    const std::size_t base = kMapOffset[m];
    std::array<std::uint16_t, MapRow::kMaxCells> tiles{};
    for (int cell_row = 0; cell_row < kFixedRows; ++cell_row) {
        for (int k = 0; k < kFixedColumns; ++k) {
            const std::uint16_t tile = cell_code(vram, base + std::size_t(cell_row) * kFixedRowStride + std::size_t(k) * 2);
            tiles[std::size_t(k)] = tile;
            row.tile_at[std::size_t(k)] = std::int32_t(tile) * std::int32_t(kTileBytes);
        }
        for (int r = 0; r < kTileSize; ++r) {
            row.r = r;
            for (int k = 0; k < kFixedColumns; ++k) {
                const std::size_t row_at = std::size_t(row.tile_at[std::size_t(k)]) + std::size_t(r) * kTileSize;
                unsigned bits = mask_columns(tile_mask, tiles[std::size_t(k)], r);
                if (row_at + kTileSize > tile_gfx.size()) {
                    // A tile cut by the end of the image: only the pixels that exist.
                    const std::size_t present = row_at < tile_gfx.size() ? tile_gfx.size() - row_at : 0;
                    bits &= (1u << present) - 1;
                }
                row.columns[std::size_t(k)] = std::uint8_t(bits);
            }
            draw_map_row(row, cell_row * kTileSize + r, level, frame, priority);
        }
    }
}

} // namespace mw
