// Sprite pass: up to 127 sprites from the latched attributes (bytes 10-15 of
// each sprite RAM entry), drawn from entry 126 down to 0 over the tile maps.
// A pixel already covered by a sprite is never drawn again, so higher entries
// hide lower ones; a tile-map pixel whose level is above the sprite's priority
// hides the sprite.
#include <algorithm>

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
    const std::uint8_t* levels = layer_priority.data();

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
        const auto priority = std::uint8_t(s.priority);
        for (int r = r_begin; r < r_end; ++r) {
            const int ty = (s.flip_y ? s.height - 1 - r : r) + s.start_y;
            const std::uint8_t* row =
                cell + (ty >= 16 ? 2 * kQuadrantBytes : 0) + std::size_t(ty & 15) * kQuadrantRowBytes;
            const std::size_t p = std::size_t(sy + r) * kScreenWidth + std::size_t(sx);
            for (int c = c_begin; c < c_end; ++c) {
                const std::size_t at = p + std::size_t(c);
                if (coverage[at] != 0 || levels[at] > priority) {
                    continue;
                }
                const int tx = (s.flip_x ? s.width - 1 - c : c) + s.start_x;
                const std::uint8_t two = row[(tx >= 16 ? kQuadrantBytes : 0) + std::size_t((tx & 15) >> 1)];
                // Even pixels in the high nibble.
                const std::uint8_t pen = (tx & 1) ? (two & 0x0F) : (two >> 4);
                if (pen == kTransparentPen) {
                    continue;
                }
                coverage[at] = 1;
                frame[at] = is_shadow ? shadow(frame[at]) : pal[pen];
            }
        }
    }
}

} // namespace mw
