// Sprite pass: up to 127 sprites from the latched attributes (bytes 10-15 of
// each sprite RAM entry), drawn from entry 126 down to 0 over the tile maps.
// A pixel already covered by a sprite is never drawn again, so higher entries
// hide lower ones; a tile-map pixel whose level is above the sprite's priority
// hides the sprite.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "video/video.h"

namespace mw {

namespace {

constexpr std::size_t kCellBytes = Video::kSpriteCellBytes;
constexpr std::size_t kQuadrantBytes = Video::kSpriteQuadrantBytes;
constexpr std::size_t kQuadrantRowBytes = Video::kSpriteQuadrantRowBytes;
constexpr int kShadowColour = Video::kShadowColour;
constexpr std::uint8_t kTransparentPen = Video::kTransparentPen;

// Flipped screen mode: the sprite generator's origin is 150 pixels in and
// positions at or past 384 / 240 wrap to negative ones.
constexpr int kFlipOriginX = 150;
constexpr int kFlipOriginY = 238;
// Normal mode origin.
constexpr int kOriginX = 73;
constexpr int kOriginY = 32;

// Halves each channel: the shadow pen darkens what lies beneath.
constexpr std::uint32_t shadow(std::uint32_t pixel) { return ((pixel >> 1) & 0x7F7F7Fu) | Video::kBlack; }

// Bit k of the result is bit 0 of byte k of v (all other bits of v clear):
// the multiply moves byte k's bit to bit 56 + k without carries.
constexpr std::uint32_t gather_bytes(std::uint64_t v) { return std::uint32_t((v * 0x0102040810204080ull) >> 56); }

constexpr std::uint32_t reverse_bits(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// Byte j of v moves to byte 2j.
constexpr std::uint64_t spread_bytes(std::uint32_t v) {
    std::uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    return x;
}

// One row of a 32x32 cell: the pens of its columns, one byte each, and the
// columns that are not pen 15 (bit tx).
struct CellRow {
    std::array<std::uint8_t, 32> pens;
    std::uint32_t opaque;
};

// `row` is the row's start in the left quadrant; the right quadrant's row is
// 128 bytes on. Each byte holds two pixels, the even column in the high nibble.
inline CellRow read_cell_row(const std::uint8_t* row) {
    CellRow out{};
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        for (int half = 0; half < 2; ++half) {
            std::uint64_t packed; // byte k in bits 8k-8k+7
            std::memcpy(&packed, row + half * kQuadrantBytes, 8);
            const std::uint64_t even = (packed >> 4) & kLowNibbles; // byte k: pen of column 2k
            const std::uint64_t odd = packed & kLowNibbles;         // byte k: pen of column 2k + 1
            const std::uint64_t first = spread_bytes(std::uint32_t(even)) | (spread_bytes(std::uint32_t(odd)) << 8);
            const std::uint64_t second = spread_bytes(std::uint32_t(even >> 32)) | (spread_bytes(std::uint32_t(odd >> 32)) << 8);
            std::memcpy(out.pens.data() + 16 * half, &first, 8);
            std::memcpy(out.pens.data() + 16 * half + 8, &second, 8);
            // A pen byte of 15 becomes 16 when 1 is added: bit 4 marks pen 15.
            const std::uint32_t clear = gather_bytes(((first + kOnes) >> 4) & kOnes) |
                                        (gather_bytes(((second + kOnes) >> 4) & kOnes) << 8);
            out.opaque |= (~clear & 0xFFFFu) << (16 * half);
        }
    } else {
        for (std::size_t tx = 0; tx < 32; ++tx) {
            // The row read as row 0 of a cell that starts there.
            const std::uint8_t pen = Video::cell_pen(row, int(tx), 0);
            out.pens[tx] = pen;
            out.opaque |= std::uint32_t(pen != kTransparentPen) << tx;
        }
    }
    return out;
}

} // namespace

Video::Sprite Video::decode_sprite(const std::uint8_t* b) {
    Sprite s{};
    s.skipped = (b[0] == 0 && b[1] == 0 && b[3] == 0 && b[5] == 0) || (b[0] == 0xFF && b[1] == 0xFF && b[4] == 0xFF);
    s.width = size_from_code(b[0] >> 6);
    s.height = size_from_code((b[4] >> 1) & 3);
    s.flip_x = (b[0] & 0x20) != 0;
    s.flip_y = (b[4] & 0x01) != 0;
    // The start bits select a part of the 32-pixel cell; only those that a
    // smaller size leaves room for count (two's complement: -16 keeps bit 4,
    // -8 and -4 keep bits 4-3, -32 keeps none).
    s.start_x = b[0] & 0x18 & -s.width;
    s.start_y = b[4] & 0x18 & -s.height;
    s.code = (b[0] & 7) * 256 + b[1];
    s.colour = b[2] >> 1;
    s.x = (b[2] & 1) * 256 + b[3];
    s.y = b[5];
    s.priority = b[4] >> 5;
    return s;
}

void Video::draw_sprites(std::uint32_t* frame, int first_row, int end_row) {
    if (sprite_gfx.empty() || sprite_ram.size() < kSpriteRamSize) {
        return;
    }
    const int offset_x = sprite_x_offset();
    const int offset_y = sprite_y_offset();
    const bool flipped = screen_mode();
    std::uint8_t* coverage = sprite_coverage.data();
    std::fill(sprites_drawn_.row(first_row), sprites_drawn_.row(end_row), std::uint64_t(0));

    for (int e = kSpriteEntries - 1; e >= 0; --e) {
        const Sprite s = latched_sprite(e);
        if (s.skipped) {
            continue;
        }
        const std::size_t cell_at = std::size_t(s.code) * kCellBytes;
        if (cell_at + kCellBytes > sprite_gfx.size()) {
            continue;
        }
        const int x = offset_x + s.x;
        const int y = 1 - s.y - s.height - offset_y;
        int sx;
        int sy;
        if (flipped) {
            sx = (x - kFlipOriginX) & 0x1FF;
            if (sx >= 384) {
                sx -= 512;
            }
            sy = (y + kFlipOriginY) & 0xFF;
            if (sy >= 240) {
                sy -= 256;
            }
        } else {
            sx = (x & 0x1FF) - kOriginX;
            sy = ((y + 16) & 0xFF) - kOriginY;
        }
        const int c_begin = std::max(0, -sx);
        const int c_end = std::min(s.width, kScreenWidth - sx);
        const int r_begin = std::max(0, first_row - sy);
        const int r_end = std::min(s.height, end_row - sy);
        if (c_begin >= c_end || r_begin >= r_end) {
            continue;
        }

        const std::uint8_t* cell = sprite_gfx.data() + cell_at;
        const bool is_shadow = s.colour == kShadowColour;
        const std::uint32_t* pal = colours_.data() + std::size_t(s.colour) * 16;
        const ScreenBits& hidden = tiles_above_[std::size_t(s.priority)];
        // Screen columns x_begin .. x_begin + n - 1 are sprite columns
        // c_begin .. c_end - 1; bit i of a row mask stands for column c_begin + i.
        const int x_begin = sx + c_begin;
        const int n = c_end - c_begin;
        const std::uint64_t window = ScreenBits::low_bits(n);
        const std::uint32_t shown = std::uint32_t(ScreenBits::low_bits(s.width));
        // Cell column of screen column x_begin + i: tx0 + i, or tx0 - i when mirrored.
        const int tx0 = s.start_x + (s.flip_x ? s.width - 1 - c_begin : c_begin);
        for (int r = r_begin; r < r_end; ++r) {
            const int y = sy + r;
            // Pixels still open to this sprite: not covered by a sprite yet and
            // not under a tile-map pixel of a higher level.
            const std::uint64_t open = ~(hidden.get(y, x_begin, n) | sprites_drawn_.get(y, x_begin, n)) & window;
            if (open == 0) {
                continue;
            }
            const int ty = (s.flip_y ? s.height - 1 - r : r) + s.start_y;
            const std::uint8_t* row =
                cell + (ty >= 16 ? 2 * kQuadrantBytes : 0) + std::size_t(ty & 15) * kQuadrantRowBytes;
            const CellRow cells = read_cell_row(row);
            std::uint32_t opaque = cells.opaque;
            // Bit k: the sprite's column k, cell column start_x + k.
            opaque = (opaque >> s.start_x) & shown;
            if (s.flip_x) {
                opaque = reverse_bits(opaque) >> (32 - s.width);
            }
            std::uint64_t drawn = (std::uint64_t(opaque) >> c_begin) & open;
            if (drawn == 0) {
                continue;
            }
            sprites_drawn_.set(y, x_begin, drawn);
            const std::size_t p = std::size_t(y) * kScreenWidth + std::size_t(x_begin);
            std::uint8_t* const covered = coverage + p;
            std::uint32_t* const pixels = frame + p;
            if (is_shadow) {
                while (drawn != 0) {
                    const int i = std::countr_zero(drawn);
                    drawn &= drawn - 1;
                    covered[i] = 1;
                    pixels[i] = shadow(pixels[i]);
                }
                continue;
            }
            const std::uint8_t* const pen_of = cells.pens.data() + tx0;
            if (s.flip_x) {
                while (drawn != 0) {
                    const int i = std::countr_zero(drawn);
                    drawn &= drawn - 1;
                    covered[i] = 1;
                    pixels[i] = pal[*(pen_of - i)];
                }
            } else {
                while (drawn != 0) {
                    const int i = std::countr_zero(drawn);
                    drawn &= drawn - 1;
                    covered[i] = 1;
                    pixels[i] = pal[pen_of[i]];
                }
            }
        }
    }
}

} // namespace mw
