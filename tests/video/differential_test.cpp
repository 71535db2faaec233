// render_frame against the naive reference over generated states: every pixel
// of every state must match. Each state is also followed by a frame with the
// activity near its threshold, which must either repeat the composed picture
// or compose afresh exactly as the reference says.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "reference_renderer.h"
#include "video_test_util.h"

namespace mw {
namespace {

// First differing pixel, or -1.
long first_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return long(i);
        }
    }
    return -1;
}

std::string where(long i, const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want) {
    if (i < 0 || std::size_t(i) >= got.size() || std::size_t(i) >= want.size()) {
        return "sizes differ";
    }
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%ld, %ld): got %08X, want %08X", i % kScreenWidth, i / kScreenWidth,
                  got[std::size_t(i)], want[std::size_t(i)]);
    return text;
}

TEST(VideoDifferential, RenderFrameMatchesReferencePixelForPixel) {
    constexpr int kStates = 240;
    int screen_mode_states[2] = {0, 0};
    std::size_t sprite_pixels_seen = 0;
    for (int n = 0; n < kStates; ++n) {
        Video v;
        test::random_state(v, 0x5EED0000u + std::uint64_t(n));
        screen_mode_states[v.sprite_ram[0x7F6] & 1]++;

        const std::vector<std::uint32_t> want = reference::compose(v);
        std::vector<std::uint32_t> got(kFramePixels, 0x01234567u);
        v.render_frame(got);
        const long diff = first_difference(got, want);
        ASSERT_EQ(diff, -1) << "state " << n << ": " << where(diff, got, want);
        for (std::uint8_t c : v.sprite_coverage) {
            sprite_pixels_seen += c;
        }

        // Now the program clears the memories down to an activity of 3 or 4.
        test::Rng rng(std::uint64_t(n) * 7919u);
        std::fill(v.vram.begin(), v.vram.begin() + 0x200, std::uint8_t(0));
        std::fill(v.sprite_ram.begin(), v.sprite_ram.begin() + 0x80, std::uint8_t(0));
        const int activity = 3 + (n & 1);
        for (int k = 0; k < activity; ++k) {
            if (rng.chance(50)) {
                v.vram[std::size_t(k) * 2 * 32 + std::size_t(rng.below(2))] = std::uint8_t(1 + rng.below(255));
            } else {
                v.sprite_ram[std::size_t(k) * 16 + std::size_t(rng.below(16))] = std::uint8_t(1 + rng.below(255));
            }
        }
        const std::vector<std::uint32_t> want2 = reference::compose(v);
        std::vector<std::uint32_t> got2(kFramePixels, 0x89ABCDEFu);
        v.render_frame(got2);
        const long diff2 = first_difference(got2, want2);
        ASSERT_EQ(diff2, -1) << "state " << n << " (activity " << activity << "): " << where(diff2, got2, want2);
        if (activity == 3) {
            EXPECT_EQ(got2, got) << "state " << n << ": a quiet frame repeats the last picture";
        }
    }
    // The generated states really cover both formulas and draw sprites.
    EXPECT_GT(screen_mode_states[0], kStates / 4);
    EXPECT_GT(screen_mode_states[1], kStates / 4);
    EXPECT_GT(sprite_pixels_seen, std::size_t(kStates) * 1000);
}

// The tile-map pass alone, with the levels it records, on the same states.
TEST(VideoDifferential, TileMapLevelsMatchReference) {
    for (int n = 0; n < 40; ++n) {
        Video v;
        test::random_state(v, 0xC0FFEE00u + std::uint64_t(n));
        std::vector<std::uint32_t> want_frame(kFramePixels, 0xFF000000u);
        std::vector<std::uint8_t> want_levels(kFramePixels, 0);
        reference::draw_tile_maps(v, want_frame, want_levels);
        std::vector<std::uint32_t> frame(kFramePixels, 0xFF000000u);
        std::vector<std::uint8_t> levels(kFramePixels, 0);
        v.draw_tile_maps(frame, levels);
        ASSERT_EQ(first_difference(frame, want_frame), -1) << "state " << n;
        ASSERT_TRUE(levels == want_levels) << "state " << n;
    }
}

} // namespace
} // namespace mw
