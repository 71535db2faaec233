// A golden frame: one composed state (flipped screen mode, scrolled maps on
// several levels, masks, colour banks, sprites of every size with flips,
// start offsets, priorities and shadows). data/golden_frame.ppm was produced
// once from this state by the reference renderer; both the reference and
// render_frame must reproduce it exactly. Set MW_UPDATE_GOLDEN=1 to write it
// again from the reference after a deliberate change of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference_renderer.h"
#include "video_test_util.h"

namespace mw {
namespace {

const std::string kGoldenPath = std::string(MW_TEST_DATA) + "/golden_frame.ppm";

void golden_state(Video& v) {
    v.reset();

    // 40 tiles of stripes, checks and diagonals; every fourth one has a
    // checker mask, every fifth a ring mask, the rest are opaque.
    constexpr int kTiles = 40;
    std::vector<std::uint8_t> tiles(kTiles * 64);
    std::vector<std::uint8_t> mask(kTiles * 8, 0xFF);
    for (int t = 0; t < kTiles; ++t) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                int value;
                switch (t % 4) {
                case 0: value = t * 6 + r; break;
                case 1: value = t * 6 + c; break;
                case 2: value = t * 6 + ((r ^ c) & 4); break;
                default: value = t * 6 + ((r + c) & 7); break;
                }
                tiles[std::size_t(t * 64 + r * 8 + c)] = std::uint8_t(value);
            }
            if (t % 4 == 3) {
                mask[std::size_t(t * 8 + r)] = (r & 1) ? 0x55 : 0xAA;
            } else if (t % 5 == 4) {
                mask[std::size_t(t * 8 + r)] = (r == 0 || r == 7) ? 0xFF : 0x81;
            }
        }
    }
    // 24 sprite cells: rings, bands and a diagonal, pen 15 around them.
    constexpr int kCodes = 24;
    std::vector<std::uint8_t> sprites(kCodes * 512);
    for (int code = 0; code < kCodes; ++code) {
        for (int ty = 0; ty < 32; ++ty) {
            for (int tx = 0; tx < 32; ++tx) {
                const int dx = tx - 15;
                const int dy = ty - 15;
                int pen;
                switch (code % 3) {
                case 0: pen = (dx * dx + dy * dy) / 18; break;
                case 1: pen = (tx / 4 + ty / 8 + code) % 14; break;
                default: pen = (tx == ty || tx == 31 - ty) ? 14 : ((tx / 8 + ty / 8) % 2 ? 3 : 15); break;
                }
                pen = pen > 15 ? 15 : pen;
                const std::size_t at = std::size_t(code * 512 + (ty / 16) * 256 + (tx / 16) * 128 + (ty % 16) * 8 + (tx % 16) / 2);
                sprites[at] = std::uint8_t(tx % 2 == 0 ? (sprites[at] & 0x0F) | (pen << 4) : (sprites[at] & 0xF0) | pen);
            }
        }
    }
    v.set_graphics(tiles, mask, sprites);

    for (std::size_t i = 0; i < 0x1000; ++i) {
        v.palette_r[i] = std::uint8_t((i * 7) & 0xFF);
        v.palette_g[i] = std::uint8_t((i * 13 + 64) & 0xFF);
        v.palette_b[i] = std::uint8_t(255 - ((i * 3) & 0xFF));
    }

    auto set_cell = [&](std::size_t at, int code) {
        v.vram[at] = std::uint8_t(code >> 8);
        v.vram[at + 1] = std::uint8_t(code);
    };
    for (int m = 0; m < 4; ++m) {
        const int rows = m == 3 ? 32 : 64;
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < 64; ++col) {
                int code;
                switch (m) {
                case 0: code = (row + col) % 8; break;                       // opaque diagonal bands
                case 1: code = ((row / 4 + col / 4) % 2) ? 3 + 4 * (col % 9) : 0x3FF0; break; // holes past the image
                case 2: code = (row % 6 == 0) ? 4 + 5 * ((col / 3) % 7) : 0x3FF1; break;
                default: code = (col % 5 == 0 || row % 5 == 0) ? 7 + 8 * (row % 4) : 0x3FF2; break;
                }
                set_cell(std::size_t(0x2000 * m + (row * 64 + col) * 2), code | ((row & 1) << 14));
            }
        }
    }
    for (int row = 0; row < 28; ++row) {
        for (int col = 0; col < 36; ++col) {
            const bool border = row == 0 || row == 27 || col == 0 || col == 35;
            set_cell(std::size_t(0x7010 + row * 72 + col * 2), border ? 9 : 0x3FF3);
            set_cell(std::size_t(0x7810 + row * 72 + col * 2), (row == 13 && col > 10 && col < 25) ? 19 : 0x3FF4);
        }
    }

    // Map 0 lowest, maps 1 and 4 share level 3, map 2 disabled, map 3 on 5,
    // map 5 on top; banks differ per map.
    const std::uint8_t control[32] = {
        0x01, 0x23, 0x00, 0x45, 0x12, 0x34, 0xFF, 0xF0, 0x00, 0x10, 0x00, 0x20, 0x00, 0x07, 0x00, 0x33,
        0x01, 0x03, 0x0C, 0x05, 0x03, 0x07, 0x00, 0x00, 0x00, 0x02, 0x04, 0x06, 0x07, 0x01, 0x00, 0x00,
    };
    std::copy(std::begin(control), std::end(control), v.tmap_control.begin());

    v.sprite_ram[0x7F4] = 0x00;
    v.sprite_ram[0x7F5] = 0x06;
    v.sprite_ram[0x7F6] = 0x01;
    v.sprite_ram[0x7F7] = 0x03;
    // 96 sprites on a grid of 12 x 8, sizes, flips, starts, priorities and
    // colours cycling at different rates; every ninth one is a shadow.
    for (int e = 0; e < 96; ++e) {
        std::uint8_t* b = v.sprite_ram.data() + e * 16 + 10;
        const int code = e % kCodes;
        const int x = 150 + (e % 12) * 26 - 10 + (e / 12) * 3;
        const int y = 239 - 16 - ((e / 12) * 29 - 8);
        const int colour = (e % 9 == 8) ? 127 : (e * 5) % 120;
        b[0] = std::uint8_t(((e / 3) % 4) << 6 | ((e % 2) ? 0x20 : 0) | ((e % 4) << 3) | (code >> 8));
        b[1] = std::uint8_t(code);
        b[2] = std::uint8_t(colour << 1 | ((x >> 8) & 1));
        b[3] = std::uint8_t(x);
        b[4] = std::uint8_t(((e * 3) % 8) << 5 | (((e / 2) % 4) << 3) | (((e / 5) % 4) << 1) | ((e / 7) % 2));
        b[5] = std::uint8_t(y);
    }
}

TEST(VideoGolden, ComposedFrameMatchesTheStoredImage) {
    Video v;
    golden_state(v);
    const std::vector<std::uint32_t> reference_frame = reference::compose(v);
    if (const char* update = std::getenv("MW_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(test::write_ppm(kGoldenPath, reference_frame, kScreenWidth, kScreenHeight));
    }
    const std::vector<std::uint32_t> golden = test::read_ppm(kGoldenPath, kScreenWidth, kScreenHeight);
    ASSERT_EQ(golden.size(), kFramePixels) << "missing or damaged " << kGoldenPath;

    EXPECT_TRUE(reference_frame == golden) << "the reference no longer draws the stored image";

    std::vector<std::uint32_t> frame(kFramePixels, 0);
    v.render_frame(frame);
    std::size_t differing = 0;
    std::size_t first = kFramePixels;
    for (std::size_t i = 0; i < kFramePixels; ++i) {
        if (frame[i] != golden[i]) {
            ++differing;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(differing, 0u) << "first at (" << first % kScreenWidth << ", " << first / kScreenWidth << ")";

    // The scene is not trivially empty: many colours, sprites and shadows.
    std::vector<std::uint32_t> distinct(golden);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GT(distinct.size(), 100u);
}

} // namespace
} // namespace mw
