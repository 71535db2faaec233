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

constexpr std::size_t kCellBytes = 512;      // 32x32 pixels, 4 bits each
constexpr std::size_t kQuadrantBytes = 128;  // 16x16 pixels: top left, top right, bottom left, bottom right
constexpr std::size_t kQuadrantRowBytes = 8;
constexpr int kShadowColour = 127;
constexpr std::uint8_t kTransparentPen = 15;

// Flipped screen mode: the sprite generator's origin is 150 pixels in and
// positions at or past 384 / 240 wrap to negative ones.
constexpr int kFlipOriginX = 150;
constexpr int kFlipOriginY = 238;
// Normal mode origin.
constexpr int kOriginX = 73;
constexpr int kOriginY = 32;

// Halves each channel: the shadow pen darkens what lies beneath.
constexpr std::uint32_t shadow(std::uint32_t pixel) { return ((pixel >> 1) & 0x7F7F7Fu) | Video::kBlack; }

// Spreads the 8 bits of v to the even bits 0, 2, ..., 14.
constexpr std::uint32_t spread_even(std::uint32_t v) {
    v = (v | (v << 4)) & 0x0F0Fu;
    v = (v | (v << 2)) & 0x3333u;
    v = (v | (v << 1)) & 0x5555u;
    return v;
}

// Bit k of the result is bit 0 of byte k of v (all other bits of v clear):
// the multiply moves byte k's bit to bit 56 + k without carries.
constexpr std::uint32_t gather_bytes(std::uint64_t v) { return std::uint32_t((v * 0x0102040810204080ull) >> 56); }

// Sixteen pixels of a quadrant row, byte k (loaded little-endian) holding
// pixel 2k in its high nibble and pixel 2k + 1 in its low nibble: bit p of
// the result is set when pixel p is not pen 15.
constexpr std::uint32_t opaque_pixels(std::uint64_t row) {
    constexpr std::uint64_t kByteBit0 = 0x0101010101010101ull;
    const std::uint64_t all_ones = row & (row >> 1) & (row >> 2) & (row >> 3); // bit 0 of each nibble: nibble == 15
    const std::uint32_t even = gather_bytes((all_ones >> 4) & kByteBit0);    // pixels 2k (high nibbles)
    const std::uint32_t odd = gather_bytes(all_ones & kByteBit0);            // pixels 2k + 1
    return ~(spread_even(even) | (spread_even(odd) << 1)) & 0xFFFFu;
}

std::uint64_t load_row(const std::uint8_t* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int k = 0; k < 8; ++k) {
            v |= std::uint64_t(p[k]) << (8 * k);
        }
    }
    return v;
}

constexpr std::uint32_t reverse_bits(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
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

void Video::draw_sprites(std::uint32_t* frame) {
    if (sprite_gfx.empty() || sprite_ram.size() < kSpriteRamSize) {
        return;
    }
    refresh_colours(0, 0x800);
    const int offset_x = sprite_x_offset();
    const int offset_y = sprite_y_offset();
    const bool flipped = screen_mode();
    std::uint8_t* coverage = sprite_coverage.data();
    sprites_drawn_.clear();

    for (int e = kSpriteEntries - 1; e >= 0; --e) {
        const Sprite s = decode_sprite(sprite_ram.data() + std::size_t(e) * 16 + 10);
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
        const int r_begin = std::max(0, -sy);
        const int r_end = std::min(s.height, kScreenHeight - sy);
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
        // Cell column of screen column x_begin + i: tx0 + step * i.
        const int step = s.flip_x ? -1 : 1;
        const int tx0 = s.start_x + (s.flip_x ? s.width - 1 - c_begin : c_begin);
        std::array<std::uint8_t, 16> two{};  // one cell row: column tx in byte tx / 2, even columns in the high nibble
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
            std::memcpy(two.data(), row, kQuadrantRowBytes);
            std::memcpy(two.data() + kQuadrantRowBytes, row + kQuadrantBytes, kQuadrantRowBytes);
            std::uint32_t opaque = opaque_pixels(load_row(row)) | (opaque_pixels(load_row(row + kQuadrantBytes)) << 16);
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
            while (drawn != 0) {
                const int i = std::countr_zero(drawn);
                drawn &= drawn - 1;
                const int tx = tx0 + step * i;
                covered[i] = 1;
                pixels[i] = pal[(two[std::size_t(tx >> 1)] >> ((~tx & 1) * 4)) & 0x0F];
            }
        }
    }
}

} // namespace mw
