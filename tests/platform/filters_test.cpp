// The CPU side of the image filters, without a window: the contrast curve,
// the sharpen kernel and the smoothed Scale2x against hand-worked values and
// against plain reference versions written from the rules, plus the
// scanline geometry.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/filters.h"

namespace mw {
namespace {

using Image = std::vector<std::uint32_t>;

constexpr std::uint32_t argb(int a, int r, int g, int b) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}
constexpr std::uint32_t rgb(int r, int g, int b) { return argb(255, r, g, b); }

int ch(std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// A pixel with edge clamping, as both the sharpen kernel and Scale2x see it.
std::uint32_t at(const Image& img, int w, int h, int x, int y) {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return img[std::size_t(y) * std::size_t(w) + std::size_t(x)];
}

Image random_image(int w, int h, std::uint32_t seed, int colours) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < colours; ++i) {
        palette.push_back(rng());
    }
    Image img(std::size_t(w) * std::size_t(h));
    for (auto& p : img) {
        p = palette[rng() % palette.size()];
    }
    return img;
}

// ---- contrast ------------------------------------------------------------

TEST(Contrast, ListedChannelValues) {
    const struct {
        int in, out;
    } cases[] = {{0, 0}, {64, 40}, {128, 128}, {129, 130}, {192, 217}, {255, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(contrast_channel(std::uint8_t(c.in)), c.out) << "channel " << c.in;
    }
}

TEST(Contrast, DarkEndAndBrightEndSaturate) {
    for (int c = 0; c <= 35; ++c) {
        EXPECT_EQ(contrast_channel(std::uint8_t(c)), 0) << c;
    }
    EXPECT_GT(contrast_channel(36), 0);
    EXPECT_LT(contrast_channel(219), 255);
    for (int c = 220; c <= 255; ++c) {
        EXPECT_EQ(contrast_channel(std::uint8_t(c)), 255) << c;
    }
    for (int c = 1; c <= 255; ++c) {
        EXPECT_GE(contrast_channel(std::uint8_t(c)), contrast_channel(std::uint8_t(c - 1))) << c;
    }
}

TEST(Contrast, EachChannelMappedOnItsOwnAndAlphaKept) {
    const Image src = {argb(0xFF, 64, 128, 192), argb(0x12, 192, 0, 129), argb(0x00, 255, 64, 35)};
    Image out;
    apply_contrast(src, out);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out[0], argb(0xFF, 40, 128, 217));
    EXPECT_EQ(out[1], argb(0x12, 217, 0, 130));
    EXPECT_EQ(out[2], argb(0x00, 255, 40, 0));
}

TEST(Contrast, OutputVectorKeepsItsStorage) {
    const Image src = random_image(288, 224, 7, 64);
    Image out;
    apply_contrast(src, out);
    const std::uint32_t* storage = out.data();
    for (int i = 0; i < 3; ++i) {
        apply_contrast(src, out);
        EXPECT_EQ(out.data(), storage);
    }
}

// ---- sharpen -------------------------------------------------------------

// The kernel written straight from the rule, per pixel and channel.
Image reference_sharpen(const Image& src, int w, int h) {
    Image out(src.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = at(src, w, h, x, y);
            std::uint32_t o = p & 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                int s = 5 * ch(p, shift) - ch(at(src, w, h, x, y - 1), shift) - ch(at(src, w, h, x, y + 1), shift) -
                        ch(at(src, w, h, x - 1, y), shift) - ch(at(src, w, h, x + 1, y), shift);
                s = s < 0 ? 0 : (s > 255 ? 255 : s);
                o |= std::uint32_t((ch(p, shift) + 2 * s) / 3) << shift;
            }
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = o;
        }
    }
    return out;
}

TEST(Sharpen, FlatFrameComesOutUnchanged) {
    const Image flat(std::size_t(288) * 224, argb(0xFF, 90, 160, 17));
    Image out;
    apply_sharpen(flat, 288, 224, out);
    EXPECT_EQ(out, flat);
}

TEST(Sharpen, LonePixelHandWorked) {
    // 100 on black: centre s = min(500, 255) = 255, out = (100 + 510) / 3 = 203;
    // each neighbour s = max(-100, 0) = 0, out = 0.
    Image src(9, rgb(0, 0, 0));
    src[4] = rgb(100, 100, 100);
    Image out;
    apply_sharpen(src, 3, 3, out);
    EXPECT_EQ(out[4], rgb(203, 203, 203));
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_EQ(out[std::size_t(i)], rgb(0, 0, 0)) << i;
    }
}

TEST(Sharpen, BorderRowUsesTheEdgePixelAndStaysUniform) {
    // Top row 200 over rows of 100: along the top row U = P and, at the
    // corners, L or R = P, so every pixel sees 5*200 - 200 - 100 - 200 - 200
    // = 300 -> 255, out = (200 + 510) / 3 = 236. Row 1: 500 - 200 - 100 -
    // 100 - 100 = 0 -> out 33. The bottom row: D = P, s = 100 -> 100.
    const int w = 6, h = 3;
    Image src(std::size_t(w * h), rgb(100, 100, 100));
    for (int x = 0; x < w; ++x) {
        src[std::size_t(x)] = rgb(200, 200, 200);
    }
    Image out;
    apply_sharpen(src, w, h, out);
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(out[std::size_t(x)], rgb(236, 236, 236)) << "top " << x;
        EXPECT_EQ(out[std::size_t(w + x)], rgb(33, 33, 33)) << "middle " << x;
        EXPECT_EQ(out[std::size_t(2 * w + x)], rgb(100, 100, 100)) << "bottom " << x;
    }
}

TEST(Sharpen, AlphaIsTheCentrePixels) {
    Image src = {argb(0x10, 1, 2, 3), argb(0x80, 50, 60, 70), argb(0xFF, 9, 9, 9)};
    Image out;
    apply_sharpen(src, 3, 1, out);
    EXPECT_EQ(out[0] >> 24, 0x10u);
    EXPECT_EQ(out[1] >> 24, 0x80u);
    EXPECT_EQ(out[2] >> 24, 0xFFu);
}

TEST(Sharpen, MatchesTheReferenceOnRandomImages) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {17, 13}, {288, 224}};
    std::uint32_t seed = 1;
    for (const auto& s : sizes) {
        const Image src = random_image(s.w, s.h, seed++, 4096);
        Image out;
        apply_sharpen(src, s.w, s.h, out);
        EXPECT_EQ(out, reference_sharpen(src, s.w, s.h)) << s.w << "x" << s.h;
    }
}

// ---- smoothed Scale2x ----------------------------------------------------

std::uint32_t reference_blend(std::uint32_t x, std::uint32_t p) {
    std::uint32_t o = x & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        o |= std::uint32_t((3 * ch(x, shift) + ch(p, shift)) >> 2) << shift;
    }
    return o;
}

Image reference_scale2x(const Image& src, int w, int h) {
    auto eq = [](std::uint32_t a, std::uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); };
    Image out(std::size_t(4 * w * h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = at(src, w, h, x, y);
            const std::uint32_t a = at(src, w, h, x, y - 1), d = at(src, w, h, x, y + 1);
            const std::uint32_t l = at(src, w, h, x - 1, y), r = at(src, w, h, x + 1, y);
            std::uint32_t e[4] = {p, p, p, p};
            if (!eq(a, d) && !eq(l, r)) {
                if (eq(l, a)) e[0] = reference_blend(l, p);
                if (eq(a, r)) e[1] = reference_blend(r, p);
                if (eq(d, l)) e[2] = reference_blend(l, p);
                if (eq(d, r)) e[3] = reference_blend(r, p);
            }
            const std::size_t row0 = std::size_t(2 * y) * std::size_t(2 * w), row1 = row0 + std::size_t(2 * w);
            out[row0 + std::size_t(2 * x)] = e[0];
            out[row0 + std::size_t(2 * x + 1)] = e[1];
            out[row1 + std::size_t(2 * x)] = e[2];
            out[row1 + std::size_t(2 * x + 1)] = e[3];
        }
    }
    return out;
}

TEST(Scale2x, FlatFrameSurvivesBothPasses) {
    const Image flat(std::size_t(288) * 224, argb(0xFF, 12, 200, 99));
    Image twice, four;
    smooth_scale2x(flat, 288, 224, twice);
    ASSERT_EQ(twice.size(), std::size_t(576) * 448);
    smooth_scale2x(twice, 576, 448, four);
    ASSERT_EQ(four.size(), std::size_t(1152) * 896);
    for (std::size_t i = 0; i < four.size(); ++i) {
        ASSERT_EQ(four[i], flat[0]) << i;
    }
}

TEST(Scale2x, CornerRulesHandWorked) {
    // Centre red with white above and left, black below and right:
    // A != D and L != R; L == A gives E0 = blend(white, red), D == R gives
    // E3 = blend(black, red); E1 and E2 stay red.
    //   blend(white, red) = ((3*255+255)>>2, (765+0)>>2, (765+0)>>2) = (255, 191, 191)
    //   blend(black, red) = ((0+255)>>2, 0, 0) = (63, 0, 0)
    const std::uint32_t W = rgb(255, 255, 255), K = rgb(0, 0, 0), R = rgb(255, 0, 0);
    const Image src = {
        W, W, K,
        W, R, K,
        K, K, K,
    };
    Image out;
    smooth_scale2x(src, 3, 3, out);
    ASSERT_EQ(out.size(), 36u);
    const std::size_t top = 2 * 6 + 2, bottom = 3 * 6 + 2; // output rows 2 and 3, columns 2 and 3
    EXPECT_EQ(out[top], rgb(255, 191, 191));
    EXPECT_EQ(out[top + 1], R);
    EXPECT_EQ(out[bottom], R);
    EXPECT_EQ(out[bottom + 1], rgb(63, 0, 0));
}

TEST(Scale2x, DiagonalEdgeIsSoftenedOnBothSides) {
    // A staircase: white above the diagonal, black below.
    //   W W W
    //   K W W
    //   K K W
    const std::uint32_t W = rgb(255, 255, 255), K = rgb(0, 0, 0);
    const Image src = {W, W, W, K, W, W, K, K, W};
    Image out;
    smooth_scale2x(src, 3, 3, out);
    auto px = [&](int x, int y) { return out[std::size_t(y) * 6 + std::size_t(x)]; };
    // Source (1,1), white: A = W, D = K, L = K, R = W. D == L: its bottom-left
    // corner leans to black: blend(K, W) = (255 >> 2) = 63.
    EXPECT_EQ(px(2, 3), rgb(63, 63, 63));
    EXPECT_EQ(px(2, 2), W);
    EXPECT_EQ(px(3, 2), W);
    EXPECT_EQ(px(3, 3), W);
    // Source (0,1), black: A = W, D = K, L = K (edge), R = W. A == R: its
    // top-right corner leans to white: (3*255 + 0) >> 2 = 191.
    EXPECT_EQ(px(1, 2), rgb(191, 191, 191));
    EXPECT_EQ(px(0, 2), K);
    // Source (1,2), black: A = W, D = K (edge), L = K, R = W: top-right 191.
    EXPECT_EQ(px(3, 4), rgb(191, 191, 191));
    EXPECT_EQ(out, reference_scale2x(src, 3, 3));
}

TEST(Scale2x, EqualOppositeNeighboursGiveFourCopies) {
    const std::uint32_t P = rgb(10, 20, 30), X = rgb(200, 0, 0), Y = rgb(0, 200, 0), Z = rgb(0, 0, 200);
    struct Case {
        const char* name;
        std::uint32_t a, d, l, r;
    } cases[] = {
        {"above equals below", X, X, Y, Z},
        {"left equals right", X, Y, Z, Z},
        // Equality ignores alpha: above and below differ only there.
        {"above and below differ only in alpha", argb(0x00, 200, 0, 0), argb(0xFF, 200, 0, 0), X, Y},
    };
    for (const Case& c : cases) {
        const Image src = {
            c.a, c.a, c.a,
            c.l, P, c.r,
            c.d, c.d, c.d,
        };
        Image out;
        smooth_scale2x(src, 3, 3, out);
        EXPECT_EQ(out[2 * 6 + 2], P) << c.name;
        EXPECT_EQ(out[2 * 6 + 3], P) << c.name;
        EXPECT_EQ(out[3 * 6 + 2], P) << c.name;
        EXPECT_EQ(out[3 * 6 + 3], P) << c.name;
    }
}

TEST(Scale2x, BlendTakesTheNeighboursAlpha) {
    // Corner rule E0 with a half-transparent neighbour.
    const std::uint32_t L = argb(0x40, 100, 100, 100), P = argb(0xFF, 0, 0, 0), K = rgb(9, 9, 9);
    const Image src = {
        L, L, K,
        L, P, K,
        K, K, K,
    };
    Image out;
    smooth_scale2x(src, 3, 3, out);
    EXPECT_EQ(out[2 * 6 + 2], argb(0x40, 75, 75, 75));
}

TEST(Scale2x, MatchesTheReferenceOnRandomImages) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {17, 13}, {288, 224}};
    std::uint32_t seed = 100;
    for (const auto& s : sizes) {
        // Few colours, so that the equality rules fire often.
        const Image src = random_image(s.w, s.h, seed++, 3);
        Image out;
        smooth_scale2x(src, s.w, s.h, out);
        EXPECT_EQ(out, reference_scale2x(src, s.w, s.h)) << s.w << "x" << s.h;
    }
}

TEST(Scale2x, OutputVectorsKeepTheirStorage) {
    const Image src = random_image(288, 224, 5, 4);
    Image b, a;
    smooth_scale2x(src, 288, 224, b);
    smooth_scale2x(b, 576, 448, a);
    const std::uint32_t* pb = b.data();
    const std::uint32_t* pa = a.data();
    for (int i = 0; i < 3; ++i) {
        smooth_scale2x(src, 288, 224, b);
        smooth_scale2x(b, 576, 448, a);
        EXPECT_EQ(b.data(), pb);
        EXPECT_EQ(a.data(), pa);
    }
}

// ---- scanlines and indices -----------------------------------------------

TEST(Scanlines, EachRowKeepsItsUpper58Percent) {
    const RectF dst{10.0f, 20.0f, 864.0f, 672.0f}; // 3x: line pitch 3
    const RectF first = scanline_band(dst, 0);
    EXPECT_FLOAT_EQ(first.x, 10.0f);
    EXPECT_FLOAT_EQ(first.w, 864.0f);
    EXPECT_FLOAT_EQ(first.y, 20.0f + 0.58f * 3.0f);
    EXPECT_FLOAT_EQ(first.h, 0.42f * 3.0f);
    const RectF last = scanline_band(dst, 223);
    EXPECT_FLOAT_EQ(last.y, 20.0f + 223.0f * 3.0f + 0.58f * 3.0f);
    EXPECT_FLOAT_EQ(last.y + last.h, 20.0f + 672.0f);
}

TEST(FilterIndex, OutOfRangeMeansSharp) {
    const struct {
        int in, out;
    } cases[] = {{-1, 0}, {0, 0}, {3, 3}, {7, 7}, {8, 0}, {1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_filter_index(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace mw
