// Tile-map pass: the tilemap generator's six maps of 8x8 tiles. Maps 0-3
// scroll and wrap (64x64 cells, map 3 64x32), maps 4 and 5 are fixed 36x28
// screens. Maps are drawn in priority order into the frame, and every drawn
// pixel records its map's level in the priority buffer, which the sprite pass
// tests against.
#include <algorithm>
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

} // namespace

void Video::draw_tile_maps(std::span<std::uint32_t> frame, std::span<std::uint8_t> priority) {
    if (tile_gfx.empty() || vram.size() < kVramSize || frame.size() < kFramePixels ||
        priority.size() < kFramePixels) {
        return;
    }
    refresh_colours(0x800, 0x800);
    for (int level = 0; level < 8; ++level) {
        for (int m = 0; m < kMapCount; ++m) {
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

namespace {

std::uint16_t cell_code(const std::vector<std::uint8_t>& vram, std::size_t at) {
    if (at + 1 >= vram.size()) {
        return 0;
    }
    return std::uint16_t(((vram[at] << 8) | vram[at + 1]) & kTileCodeMask);
}

// Mask row of a tile; rows beyond the mask image (or no image at all) are
// fully drawn.
std::uint8_t mask_row(const std::vector<std::uint8_t>& mask, std::size_t tile, int row) {
    const std::size_t at = tile * kMaskBytes + std::size_t(row);
    return at < mask.size() ? mask[at] : std::uint8_t(0xFF);
}

// Draws `run` pixels of one tile row starting at tile column c0.
inline void draw_tile_row(const std::uint8_t* src, std::uint8_t mask, int c0, int run, const std::uint32_t* pal,
                          std::uint8_t level, std::uint32_t* dst, std::uint8_t* pri) {
    const unsigned bits = unsigned(mask) << c0;          // bit 7 now belongs to the run's first pixel
    const unsigned run_bits = (0xFF00u >> run) & 0xFFu;  // bits 7 .. 8-run
    if ((bits & run_bits) == run_bits) {
        for (int i = 0; i < run; ++i) {
            dst[i] = pal[src[i]];
        }
        std::memset(pri, level, std::size_t(run));
        return;
    }
    for (int i = 0; i < run; ++i) {
        if (bits & (0x80u >> i)) {
            dst[i] = pal[src[i]];
            pri[i] = level;
        }
    }
}

} // namespace

void Video::draw_scrolling_map(int m, std::uint8_t level, std::uint32_t* frame, std::uint8_t* priority) const {
    const int width_px = kScrollMapColumns * kTileSize;
    const int height_px = kScrollMapRows[m] * kTileSize;
    int offset_x = 0;
    int offset_y = 0;
    if (screen_mode()) {
        offset_x = kScrollBaseX - map_scroll_x(m) - kScrollAdjust[m];
        offset_y = kScrollBaseY - map_scroll_y(m);
    }
    // Colour offsets are 0-255 and the base at most 0xF00, so an index never
    // leaves 0x800-0xFFF.
    const std::uint32_t* pal = colours_.data() + map_colour_base(m);
    const std::size_t base = kMapOffset[m];

    for (int y0 = 0; y0 < kScreenHeight;) {
        const int py = (offset_y + y0) & (height_px - 1);
        const int r0 = py & (kTileSize - 1);
        const int band = std::min(kTileSize - r0, kScreenHeight - y0);
        const std::size_t row_base = base + std::size_t(py / kTileSize) * kScrollMapColumns * 2;
        for (int x0 = 0; x0 < kScreenWidth;) {
            const int px = (offset_x + x0) & (width_px - 1);
            const int c0 = px & (kTileSize - 1);
            const int run = std::min(kTileSize - c0, kScreenWidth - x0);
            const std::size_t tile = cell_code(vram, row_base + std::size_t(px / kTileSize) * 2);
            if ((tile + 1) * kTileBytes <= tile_gfx.size()) {
                const std::uint8_t* pixels = tile_gfx.data() + tile * kTileBytes;
                for (int i = 0; i < band; ++i) {
                    const int r = r0 + i;
                    const std::uint8_t mask = mask_row(tile_mask, tile, r);
                    if (mask == 0) {
                        continue;
                    }
                    const std::size_t p = std::size_t(y0 + i) * kScreenWidth + std::size_t(x0);
                    draw_tile_row(pixels + r * kTileSize + c0, mask, c0, run, pal, level, frame + p, priority + p);
                }
            }
            x0 += run;
        }
        y0 += band;
    }
}

void Video::draw_fixed_map(int m, std::uint8_t level, std::uint32_t* frame, std::uint8_t* priority) const {
    const std::uint32_t* pal = colours_.data() + map_colour_base(m);
    const std::size_t base = kMapOffset[m];
    for (int row = 0; row < kFixedRows; ++row) {
        for (int column = 0; column < kFixedColumns; ++column) {
            const std::size_t tile = cell_code(vram, base + std::size_t(row) * kFixedRowStride + std::size_t(column) * 2);
            const std::size_t first = tile * kTileBytes;
            const std::size_t p0 = std::size_t(row * kTileSize) * kScreenWidth + std::size_t(column * kTileSize);
            const bool whole = first + kTileBytes <= tile_gfx.size();
            for (int r = 0; r < kTileSize; ++r) {
                const std::uint8_t mask = mask_row(tile_mask, tile, r);
                if (mask == 0) {
                    continue;
                }
                const std::size_t p = p0 + std::size_t(r) * kScreenWidth;
                if (whole) {
                    draw_tile_row(tile_gfx.data() + first + std::size_t(r) * kTileSize, mask, 0, kTileSize, pal, level,
                                  frame + p, priority + p);
                    continue;
                }
                // A tile cut by the end of the image: the pixels that exist are drawn.
                for (int c = 0; c < kTileSize; ++c) {
                    const std::size_t at = first + std::size_t(r) * kTileSize + std::size_t(c);
                    if ((mask & (0x80u >> c)) && at < tile_gfx.size()) {
                        frame[p + std::size_t(c)] = pal[tile_gfx[at]];
                        priority[p + std::size_t(c)] = level;
                    }
                }
            }
        }
    }
}

} // namespace mw
