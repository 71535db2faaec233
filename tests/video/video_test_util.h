// Helpers shared by the video tests: a portable random source, generated
// video states, palette set-up and PPM files.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/video.h"

namespace mw::test {

// splitmix64: the same sequence on every compiler and platform.
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    std::uint8_t byte() { return std::uint8_t(next()); }
};

// Sets colour index i (0-8191) directly in the three planes.
inline void set_colour(Video& v, std::size_t index, std::uint32_t rgb) {
    v.palette_r[index] = std::uint8_t(rgb >> 16);
    v.palette_g[index] = std::uint8_t(rgb >> 8);
    v.palette_b[index] = std::uint8_t(rgb);
}

// Palette in which every colour index can be read back from the pixel:
// red = index bits 8-12, green = bits 0-7, blue = 0x5A.
inline void index_palette(Video& v) {
    for (std::size_t i = 0; i < v.palette_r.size(); ++i) {
        set_colour(v, i, std::uint32_t((i >> 8) << 16 | (i & 0xFF) << 8 | 0x5A));
    }
}
inline std::uint32_t index_colour(std::size_t index) {
    return 0xFF000000u | std::uint32_t((index >> 8) << 16 | (index & 0xFF) << 8 | 0x5A);
}

// A random but plausible state: graphics images with partial last tiles and
// sprites, short or empty masks, random maps, registers, palette and latched
// sprite attributes of every size, start, flip, colour (shadow included) and
// priority, in either screen mode.
inline void random_state(Video& v, std::uint64_t seed) {
    Rng rng(seed);
    v.reset();

    const int tiles = 48 + rng.below(80);
    std::vector<std::uint8_t> tile_gfx(std::size_t(tiles) * 64 + (rng.chance(50) ? std::size_t(rng.below(64)) : 0));
    for (auto& b : tile_gfx) {
        b = rng.byte();
    }
    std::vector<std::uint8_t> tile_mask;
    const int mask_kind = rng.below(10);
    if (mask_kind >= 1) {
        // mask_kind 1-2: shorter than the tile image
        const std::size_t full = std::size_t(tiles) * 8;
        tile_mask.resize(mask_kind <= 2 ? std::size_t(rng.below(int(full))) : full);
        for (auto& b : tile_mask) {
            const int k = rng.below(100);
            b = k < 15 ? 0x00 : k < 50 ? 0xFF : rng.byte();
        }
    }
    const int codes = 8 + rng.below(40);
    std::vector<std::uint8_t> sprite_gfx(std::size_t(codes) * 512 + (rng.chance(50) ? std::size_t(rng.below(512)) : 0));
    for (auto& b : sprite_gfx) {
        const int hi = rng.chance(30) ? 15 : rng.below(16);
        const int lo = rng.chance(30) ? 15 : rng.below(16);
        b = std::uint8_t(hi << 4 | lo);
    }
    v.set_graphics(tile_gfx, tile_mask, sprite_gfx);

    for (std::size_t i = 0; i < v.vram.size(); i += 2) {
        // mostly codes that exist, some past the image; bits 14-15 random
        const int code = rng.chance(90) ? rng.below(tiles + 2) : rng.below(0x4000);
        const int word = code | (rng.below(4) << 14);
        v.vram[i] = std::uint8_t(word >> 8);
        v.vram[i + 1] = std::uint8_t(word);
    }
    for (std::size_t i = 0; i < v.palette_r.size(); ++i) {
        v.palette_r[i] = rng.byte();
        v.palette_g[i] = rng.byte();
        v.palette_b[i] = rng.byte();
    }
    for (auto& b : v.tmap_control) {
        b = rng.byte();
    }
    for (int m = 0; m < 6; ++m) {
        // disable about one map in five
        v.tmap_control[std::size_t(0x10 + m)] = std::uint8_t(rng.below(8) | (rng.chance(20) ? 0x08 : 0) | (rng.byte() & 0xF0));
    }

    for (auto& b : v.sprite_ram) {
        b = rng.byte();
    }
    v.sprite_ram[0x7F4] = rng.chance(50) ? 0 : rng.byte();
    v.sprite_ram[0x7F5] = rng.byte();
    v.sprite_ram[0x7F6] = std::uint8_t((rng.byte() & 0xFE) | (rng.chance(50) ? 1 : 0));
    v.sprite_ram[0x7F7] = rng.chance(50) ? std::uint8_t(rng.below(16)) : rng.byte();
    for (int e = 0; e < 127; ++e) {
        std::uint8_t* b = v.sprite_ram.data() + e * 16 + 10;
        const int code = rng.chance(90) ? rng.below(codes + 1) : rng.below(2048);
        const int colour = rng.chance(10) ? 127 : rng.below(128);
        b[0] = std::uint8_t((rng.byte() & 0xF8) | (code >> 8));
        b[1] = std::uint8_t(code);
        b[2] = std::uint8_t(colour << 1 | rng.below(2));
        b[3] = rng.byte();
        b[4] = rng.byte();
        b[5] = rng.byte();
        const int k = rng.below(100);
        if (k < 4) {
            b[0] = b[1] = b[3] = b[5] = 0; // an empty entry
        } else if (k < 8) {
            b[0] = b[1] = b[4] = 0xFF;     // the other empty marker
        }
    }
}

inline bool write_ppm(const std::string& path, const std::vector<std::uint32_t>& frame, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (std::uint32_t px : frame) {
        const char rgb[3] = {char(px >> 16), char(px >> 8), char(px)};
        out.write(rgb, 3);
    }
    return bool(out);
}

// Pixels of a binary PPM as 0xFFRRGGBB, empty when the file is missing or
// not a P6 image of the given size.
inline std::vector<std::uint32_t> read_ppm(const std::string& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0;
    int h = 0;
    int max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6" || w != width || h != height || max != 255) {
        return {};
    }
    in.get(); // the single white-space byte after the header
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != std::size_t(width) * std::size_t(height) * 3) {
        return {};
    }
    std::vector<std::uint32_t> frame(bytes.size() / 3);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = 0xFF000000u | std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 |
                   std::uint32_t(bytes[3 * i + 2]);
    }
    return frame;
}

} // namespace mw::test
