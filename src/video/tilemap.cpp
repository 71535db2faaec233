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

constexpr int kTileSize = Video::kTileSize;
constexpr std::size_t kTileBytes = Video::kTileBytes;
constexpr std::size_t kMaskBytes = Video::kTileMaskBytes;
constexpr int kScrollMapColumns = Video::map_columns(0);
constexpr int kFixedColumns = Video::map_columns(4);
constexpr std::uint16_t kTileCodeMask = Video::kTileCodeMask;

std::uint16_t cell_code(const std::vector<std::uint8_t>& vram, std::size_t at) {
    if (at + 1 >= vram.size()) {
        return 0;
    }
    return std::uint16_t(((vram[at] << 8) | vram[at + 1]) & kTileCodeMask);
}

// The eight mask rows of a tile as the bytes of a 64-bit value, row r in
// bits 8r-8r+7, each with its bit order reversed so that bit c is column c.
// Rows beyond the mask image (or with no image at all) are fully drawn.
std::uint64_t tile_columns(const std::vector<std::uint8_t>& tile_mask, std::size_t tile) {
    const std::size_t at = tile * kMaskBytes;
    std::uint64_t rows = 0;
    if (std::endian::native == std::endian::little && at + kMaskBytes <= tile_mask.size()) {
        std::memcpy(&rows, tile_mask.data() + at, kMaskBytes);
    } else {
        for (std::size_t r = 0; r < kMaskBytes; ++r) {
            const std::uint64_t byte = at + r < tile_mask.size() ? tile_mask[at + r] : 0xFF;
            rows |= byte << (8 * r);
        }
    }
    rows = ((rows >> 1) & 0x5555555555555555ull) | ((rows & 0x5555555555555555ull) << 1);
    rows = ((rows >> 2) & 0x3333333333333333ull) | ((rows & 0x3333333333333333ull) << 2);
    rows = ((rows >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((rows & 0x0F0F0F0F0F0F0F0Full) << 4);
    return rows;
}

} // namespace

void Video::make_tile_rows() {
    tile_rows_.resize(std::size_t(kTileCodeMask) + 1);
    for (std::size_t t = 0; t < tile_rows_.size(); ++t) {
        tile_rows_[t] = tile_columns(tile_mask, t);
    }
}

void Video::draw_tile_maps(std::span<std::uint32_t> frame, std::span<std::uint8_t> priority) {
    if (frame.size() < kFramePixels || priority.size() < kFramePixels) {
        return;
    }
    if (!tile_gfx.empty() && vram.size() >= kVramSize) {
        refresh_colours(0x800, 0x800);
    }
    draw_tile_rows(frame.data(), priority.data(), 0, kScreenHeight);
}

void Video::draw_tile_rows(std::uint32_t* frame, std::uint8_t* priority, int first_row, int end_row) {
    const bool can_draw = !tile_gfx.empty() && vram.size() >= kVramSize;
    // The maps to draw, topmost first.
    std::array<MapPass, kMapCount> passes;
    int count = 0;
    if (can_draw) {
        for (int level = 7; level >= 0; --level) {
            for (int m = kMapCount - 1; m >= 0; --m) {
                if (!map_disabled(m) && map_priority(m) == level) {
                    passes[std::size_t(count++)] = start_map(m, level);
                }
            }
        }
    }
    std::fill(tiles_drawn_.row(first_row), tiles_drawn_.row(end_row), std::uint64_t(0));
    // Row by row, so that a frame row stays in the cache while all maps draw it.
    for (int y = first_row; y < end_row; ++y) {
        const std::uint64_t* drawn = tiles_drawn_.row(y);
        int next = 0;
        for (int level = 7; level >= 0; --level) {
            // What the maps above this level drew is what hides a sprite of
            // this priority.
            std::copy_n(drawn, ScreenBits::kWordsPerRow, tiles_above_[std::size_t(level)].row(y));
            for (; next < count && passes[std::size_t(next)].level == level; ++next) {
                draw_map_row(passes[std::size_t(next)], y, frame, priority);
            }
        }
    }
}

Video::MapPass Video::start_map(int m, int level) const {
    MapPass pass;
    pass.map = m;
    pass.level = std::uint8_t(level);
    // Colour offsets are 0-255 and the base at most 0xF00, so an index never
    // leaves 0x800-0xFFF.
    pass.pal = colours_.data() + map_colour_base(m);
    if (!map_scrolls(m)) {
        pass.count = kFixedColumns;
        return pass;
    }
    const int offset_x = map_origin_x(m);
    pass.offset_y = map_origin_y(m);
    // Screen pixel (x, y) shows map pixel ((offset_x + x) AND 511, (offset_y + y)
    // AND (height - 1)), so both axes wrap.
    const int px = offset_x & (kScrollMapColumns * kTileSize - 1);
    pass.first_column = px / kTileSize;
    pass.lead = px % kTileSize;
    pass.count = (pass.lead + kScreenWidth + kTileSize - 1) / kTileSize;
    return pass;
}

void Video::read_band(MapPass& pass, int y) const {
    const bool scrolling = map_scrolls(pass.map);
    std::size_t row_at;
    if (scrolling) {
        const int height_px = map_rows(pass.map) * kTileSize;
        const int py = (pass.offset_y + y) & (height_px - 1);
        pass.band_row = py % kTileSize;
        row_at = map_cell_at(pass.map, 0, py / kTileSize);
    } else {
        pass.band_row = y % kTileSize;
        row_at = map_cell_at(pass.map, 0, y / kTileSize);
    }
    pass.band_start = y;
    pass.band_end = std::min(y + kTileSize - pass.band_row, kScreenHeight);
    const std::size_t gfx_size = tile_gfx.size();
    for (int k = 0; k < pass.count; ++k) {
        // Scrolling maps wrap to column 0 after column 63.
        const std::size_t column = scrolling ? std::size_t((pass.first_column + k) & (kScrollMapColumns - 1)) : std::size_t(k);
        const std::size_t tile = cell_code(vram, row_at + column * 2);
        const std::size_t tile_at = tile * kTileBytes;
        pass.source[std::size_t(k)] = std::ptrdiff_t(tile_at) - k * kTileSize;
        // The pixels to draw in each row of the tile, bit c = column c.
        std::uint64_t rows = tile < tile_rows_.size() ? tile_rows_[tile] : tile_columns(tile_mask, tile);
        if (scrolling) {
            // A tile that does not lie whole within the image is skipped.
            if (tile_at + kTileBytes > gfx_size) {
                rows = 0;
            }
        } else if (tile_at + kTileBytes > gfx_size) {
            // A fixed-map tile cut by the end of the image: only the pixels that exist.
            const std::size_t present = tile_at < gfx_size ? gfx_size - tile_at : 0;
            rows &= present >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << present) - 1;
        }
        const std::size_t c = std::size_t(k);
        pass.columns[0][c] = std::uint8_t(rows);
        pass.columns[1][c] = std::uint8_t(rows >> 8);
        pass.columns[2][c] = std::uint8_t(rows >> 16);
        pass.columns[3][c] = std::uint8_t(rows >> 24);
        pass.columns[4][c] = std::uint8_t(rows >> 32);
        pass.columns[5][c] = std::uint8_t(rows >> 40);
        pass.columns[6][c] = std::uint8_t(rows >> 48);
        pass.columns[7][c] = std::uint8_t(rows >> 56);
    }
}

void Video::draw_map_row(MapPass& pass, int y, std::uint32_t* frame, std::uint8_t* priority) {
    if (y >= pass.band_end) {
        read_band(pass, y);
    }
    const int r = pass.band_row + (y - pass.band_start);

    // The row's opaque pixels, cell k's eight columns at bits 8k-8k+7 of a
    // virtual row that starts `lead` pixels left of the screen (a byte per
    // cell, so on a little-endian host the bytes are already the words).
    std::uint64_t virtual_bits[ScreenBits::kWordsPerRow + 1] = {};
    const std::uint8_t* columns = pass.columns[std::size_t(r)].data();
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(virtual_bits, columns, std::size_t(pass.count));
    } else {
        for (int k = 0; k < pass.count; ++k) {
            virtual_bits[k >> 3] |= std::uint64_t(columns[k]) << ((k & 7) * 8);
        }
    }
    std::uint64_t* drawn = tiles_drawn_.row(y);
    // Locals, so that the byte stores below do not force reloads.
    std::uint32_t* const line = frame + std::size_t(y) * kScreenWidth;
    std::uint8_t* const levels = priority + std::size_t(y) * kScreenWidth;
    const std::uint8_t* const gfx = tile_gfx.data() + r * kTileSize;
    const std::ptrdiff_t* const source = pass.source.data();
    const std::uint32_t* const pal = pass.pal;
    const std::uint8_t level = pass.level;
    const int lead = pass.lead;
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
        const std::ptrdiff_t word_x = 64 * j;
        if (bits == ~std::uint64_t(0)) {
            // All 64 pixels, the usual case of the topmost map: cell by cell,
            // a tile row's pixels lying one after another inside a cell.
            std::ptrdiff_t v = word_x + lead;
            const std::ptrdiff_t end = v + 64;
            while (v < end) {
                const std::ptrdiff_t cell_end = std::min((v | 7) + 1, end);
                const std::uint8_t* const cell = gfx + source[v >> 3];
                for (; v < cell_end; ++v) {
                    line[v - lead] = pal[cell[v]];
                }
            }
            std::memset(levels + word_x, level, 64);
            continue;
        }
        while (bits != 0) {
            const std::ptrdiff_t x = word_x + std::countr_zero(bits);
            bits &= bits - 1;
            const std::ptrdiff_t v = x + lead;
            line[x] = pal[gfx[source[v >> 3] + v]];
            levels[x] = level;
        }
    }
}

} // namespace mw
