/*
 * Composes one frame from a Video pixel by pixel, as the picture that render_frame is compared
 * with. An activity count first decides between the stored picture, a black frame and fresh
 * drawing. In a fresh frame the tile maps must come first: they leave a level for each pixel,
 * which the sprites then read to decide whether they show. The Video is const throughout, so
 * composing leaves the tested state alone.
 */
#include "reference_renderer.h"

namespace mw::reference {

namespace {

constexpr int W = 288;
constexpr int H = 224;

int byte_at(const std::vector<std::uint8_t>& mem, std::size_t at) { return at < mem.size() ? mem[at] : 0; }

} // namespace

// Packs opaque ARGB: red 0x12, green 0x34 and blue 0x56 give 0xFF123456. The size check reads
// palette_r alone, so the other planes must be as long.
std::uint32_t colour(const Video& v, std::size_t index) {
    if (index >= v.palette_r.size()) {
        return 0xFF000000u;
    }
    return 0xFF000000u + std::uint32_t(v.palette_r[index]) * 0x10000u + std::uint32_t(v.palette_g[index]) * 0x100u +
           std::uint32_t(v.palette_b[index]);
}

// Paints from level 0 up, and within a level from map 0 to 5, so later maps overwrite earlier ones
// and levels keeps the level of the topmost opaque pixel.
void draw_tile_maps(const Video& v, std::vector<std::uint32_t>& frame, std::vector<std::uint8_t>& levels) {
    if (v.tile_gfx.empty() || v.vram.size() < 32768) {
        return;
    }
    const std::size_t map_offset[6] = {0x0000, 0x2000, 0x4000, 0x6000, 0x7010, 0x7810};
    const int adjust[4] = {48, 46, 45, 44};
    const bool mode = (v.sprite_ram.size() > 0x7F6) && (v.sprite_ram[0x7F6] & 1);

    for (int level = 0; level < 8; ++level) {
        for (int m = 0; m < 6; ++m) {
            const int control = v.tmap_control[std::size_t(0x10 + m)];
            if ((control & 8) != 0 || (control & 7) != level) {
                continue;
            }
            const int base = 0x800 + 256 * (v.tmap_control[std::size_t(0x18 + m)] & 7);
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    std::size_t cell_at;
                    int r;
                    int c;
                    if (m < 4) {
                        const int width = 64 * 8;
                        const int height = (m == 3 ? 32 : 64) * 8;
                        std::int32_t ox = 0;
                        std::int32_t oy = 0;
                        if (mode) {
                            const int scroll_x = v.tmap_control[std::size_t(4 * m)] * 256 + v.tmap_control[std::size_t(4 * m + 1)];
                            const int scroll_y = v.tmap_control[std::size_t(4 * m + 2)] * 256 + v.tmap_control[std::size_t(4 * m + 3)];
                            ox = -288 - scroll_x - adjust[m];
                            oy = -248 - scroll_y;
                        }
                        // The sizes are powers of two, so the mask wraps negative positions too.
                        // With scroll 0 in map 0, ox is -336 and screen column 0 shows map column
                        // -336 & 511 = 176, cell 22.
                        const int mx = (ox + x) & (width - 1);
                        const int my = (oy + y) & (height - 1);
                        cell_at = map_offset[m] + std::size_t((my / 8) * 64 + mx / 8) * 2;
                        r = my % 8;
                        c = mx % 8;
                    } else {
                        cell_at = map_offset[m] + std::size_t(y / 8) * 72 + std::size_t(x / 8) * 2;
                        r = y % 8;
                        c = x % 8;
                    }
                    std::size_t tile = 0;
                    if (cell_at + 1 < v.vram.size()) {
                        tile = std::size_t((v.vram[cell_at] * 256 + v.vram[cell_at + 1]) & 0x3FFF);
                    }
                    const std::size_t pixel_at = tile * 64 + std::size_t(r) * 8 + std::size_t(c);
                    // Maps 0 to 3 drop a tile that is not wholly in the image, maps 4 and 5 just
                    // its missing pixels. With 100 bytes of graphics, tile 1 keeps bytes 64 to 99
                    // in maps 4 and 5.
                    if (m < 4 && tile * 64 + 64 > v.tile_gfx.size()) {
                        continue; // the whole tile is skipped
                    }
                    if (pixel_at >= v.tile_gfx.size()) {
                        continue;
                    }
                    const std::size_t mask_at = tile * 8 + std::size_t(r);
                    // A row without a mask byte is opaque. Bit 7 is the leftmost pixel.
                    const int mask = mask_at < v.tile_mask.size() ? v.tile_mask[mask_at] : 0xFF;
                    if (((mask >> (7 - c)) & 1) == 0) {
                        continue;
                    }
                    const std::size_t index = std::size_t((v.tile_gfx[pixel_at] + base) & 0x1FFF);
                    frame[std::size_t(y * W + x)] = colour(v, index);
                    levels[std::size_t(y * W + x)] = std::uint8_t(level);
                }
            }
        }
    }
}

void draw_sprites(const Video& v, std::vector<std::uint32_t>& frame, const std::vector<std::uint8_t>& levels) {
    if (v.sprite_gfx.empty() || v.sprite_ram.size() < 2048) {
        return;
    }
    const auto& s = v.sprite_ram;
    const int offset_x = s[0x7F4] * 256 + s[0x7F5];
    const bool mode = (s[0x7F6] & 1) != 0;
    const int offset_y = s[0x7F7];
    const int sizes[4] = {16, 8, 32, 4};
    std::vector<std::uint8_t> covered(std::size_t(W * H), 0);

    // The highest entry with a visible opaque pixel wins, through covered. Entry 127 is left out:
    // its bytes 4 to 7 are the offset and mode registers.
    for (int e = 126; e >= 0; --e) {
        const std::size_t at = std::size_t(e) * 16;
        const int b10 = s[at + 10], b11 = s[at + 11], b12 = s[at + 12];
        const int b13 = s[at + 13], b14 = s[at + 14], b15 = s[at + 15];
        if (b10 == 0 && b11 == 0 && b13 == 0 && b15 == 0) {
            continue;
        }
        if (b10 == 0xFF && b11 == 0xFF && b14 == 0xFF) {
            continue;
        }
        const int w = sizes[b10 >> 6];
        const int h = sizes[(b14 >> 1) & 3];
        const std::int32_t x = offset_x + b13 + 256 * (b12 & 1);
        // A larger b15 moves the sprite up. With b15 100, h 16 and no offset, y is -115, and with
        // mode clear sy is (-99 & 0xFF) - 32 = 125.
        const std::int32_t y = 1 - b15 - h - offset_y;
        int sx;
        int sy;
        if (!mode) {
            sx = (x & 0x1FF) - 73;
            sy = ((y + 16) & 0xFF) - 32;
        } else {
            sx = (x - 150) & 0x1FF;
            // Wrapped positions from 384 up lie left of the screen: x = 140 gives 502, then -10,
            // so the sprite is partly cut off.
            if (sx >= 384) {
                sx -= 512;
            }
            sy = (y + 238) & 0xFF;
            if (sy >= 240) {
                sy -= 256;
            }
        }
        const int code = (b10 & 7) * 256 + b11;
        const int colour_number = b12 >> 1;
        const int priority = b14 >> 5;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const int px = sx + c;
                const int py = sy + r;
                if (px < 0 || px >= W || py < 0 || py >= H) {
                    continue;
                }
                const std::size_t p = std::size_t(py * W + px);
                // A sprite shows over maps of its own level and hides behind higher ones. A hidden
                // pixel is not marked covered, so a lower entry may still draw there.
                if (covered[p] != 0 || levels[p] > priority) {
                    continue;
                }
                const int source_row = (b14 & 1) ? h - 1 - r : r;
                // -h trims the start to a multiple of h: the bits 0x18 become 16 for h 16 and 0
                // for h 32, so ty stays below 32.
                const int ty = source_row + (b14 & 0x18 & -h);
                const int source_column = (b10 & 0x20) ? w - 1 - c : c;
                const int tx = source_column + (b10 & 0x18 & -w);
                if (std::size_t(code) * 512 + 512 > v.sprite_gfx.size()) {
                    continue;
                }
                // A cell is four 16 x 16 quadrants of 128 bytes, two pixels per byte. tx 21 and ty
                // 18 give quadrant 3 and byte 384 + 16 + 2 = 402, low half as tx is odd.
                const int quadrant = (ty / 16) * 2 + tx / 16;
                const std::size_t byte = std::size_t(code) * 512 + std::size_t(quadrant) * 128 +
                                         std::size_t(ty % 16) * 8 + std::size_t((tx % 16) / 2);
                const int pen = (tx % 2 == 0) ? (v.sprite_gfx[byte] >> 4) : (v.sprite_gfx[byte] & 15);
                if (pen == 15) {
                    continue;
                }
                covered[p] = 1;
                if (colour_number == 127) {
                    // The mask drops bits shifted in from the neighbouring channel: 0xFF804020
                    // becomes 0xFF402010. covered keeps a second shadow from halving the pixel
                    // again.
                    frame[p] = ((frame[p] >> 1) & 0x7F7F7F) | 0xFF000000u;
                } else {
                    frame[p] = colour(v, std::size_t(colour_number * 16 + pen));
                }
            }
        }
    }
}

// Activity counts the non-zero cells among the first 256 of video memory, once each even if both
// bytes are set, plus the non-zero bytes among the first 128 of sprite memory. Below 4 the last
// picture repeats, or the frame is black if there is none.
std::vector<std::uint32_t> compose(const Video& v) {
    int activity = 0;
    for (std::size_t i = 0; i < 0x200; i += 2) {
        if (byte_at(v.vram, i) != 0 || byte_at(v.vram, i + 1) != 0) {
            ++activity;
        }
    }
    for (std::size_t i = 0; i < 0x80; ++i) {
        if (byte_at(v.sprite_ram, i) != 0) {
            ++activity;
        }
    }
    if (v.have_last_frame && activity < 4) {
        return v.last_frame;
    }
    std::vector<std::uint32_t> frame(std::size_t(W * H), 0xFF000000u);
    if (activity < 4) {
        return frame;
    }
    std::vector<std::uint8_t> levels(std::size_t(W * H), 0);
    draw_tile_maps(v, frame, levels);
    draw_sprites(v, frame, levels);
    return frame;
}

} // namespace mw::reference
