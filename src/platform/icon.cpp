// The window icon: a teardrop flame with a soft halo above dark water, on a
// rounded tile. Drawn in a unit square with 4 x 4 samples per pixel.
#include "platform/icon.h"

#include <algorithm>
#include <cmath>

namespace mw {

namespace {

struct Colour {
    float r, g, b, a;  // straight alpha, 0..1
};

Colour over(const Colour& top, const Colour& under) {
    const float a = top.a + under.a * (1.0f - top.a);
    if (a <= 0.0f) {
        return {0, 0, 0, 0};
    }
    auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1.0f - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Signed distance to a rounded square of half size `h` and corner radius `r`
// centred at (0.5, 0.5).
float tile_distance(float x, float y, float h, float r) {
    const float qx = std::fabs(x - 0.5f) - (h - r);
    const float qy = std::fabs(y - 0.5f) - (h - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Inside the teardrop flame: a circle with a pointed top. Returns 0..1 for
// how deep inside (1 at the core).
float flame(float x, float y) {
    const float cx = 0.5f, cy = 0.56f, radius = 0.15f;
    const float dx = x - cx;
    const float dy = y - cy;
    if (dy < 0.0f) {
        // Above the circle's centre the width narrows to the tip at y = 0.18.
        const float tip = cy - 0.38f;
        if (y < tip) {
            return 0.0f;
        }
        const float t = (y - tip) / (cy - tip);                  // 0 at the tip, 1 at the centre
        const float half = radius * std::pow(t, 0.75f);          // curved flanks
        const float sway = 0.03f * std::sin(t * 3.14159f) * (1.0f - t); // a slight lean
        const float d = std::fabs(dx - sway) / std::max(half, 1e-4f);
        return std::clamp(1.0f - d, 0.0f, 1.0f) * std::min(1.0f, t * 4.0f);
    }
    const float d = std::sqrt(dx * dx + dy * dy) / radius;
    return std::clamp(1.0f - d, 0.0f, 1.0f);
}

Colour sample(float x, float y) {
    const float edge = tile_distance(x, y, 0.47f, 0.12f);
    if (edge > 0.0f) {
        return {0, 0, 0, 0};
    }
    // Night sky to marsh: deep blue-green at the top, near black at the water.
    Colour c{0.05f + 0.05f * (1.0f - y), 0.12f + 0.10f * (1.0f - y), 0.16f + 0.08f * (1.0f - y), 1.0f};

    // Water below y = 0.78 with a few lighter ripple lines.
    if (y > 0.78f) {
        c = {0.02f, 0.07f, 0.08f, 1.0f};
        const float ripple = std::fabs(std::sin((y - 0.78f) * 60.0f));
        const float reflect = std::exp(-std::pow((x - 0.5f) / 0.12f, 2.0f)) * (ripple > 0.85f ? 1.0f : 0.0f);
        c = over({0.55f, 1.0f, 0.70f, 0.6f * reflect}, c);
    }

    // Reeds: three dark blades on the left, two on the right.
    const float reeds[][3] = {{0.16f, 0.50f, 0.010f}, {0.22f, 0.40f, 0.012f}, {0.28f, 0.58f, 0.009f},
                              {0.76f, 0.46f, 0.011f}, {0.83f, 0.55f, 0.010f}};
    for (const auto& r : reeds) {
        if (y > r[1] && y < 0.80f) {
            const float lean = (y - r[1]) * 0.08f;
            if (std::fabs(x - r[0] - lean) < r[2] + (y - r[1]) * 0.02f) {
                c = over({0.01f, 0.03f, 0.02f, 1.0f}, c);
            }
        }
    }

    // Halo around the flame.
    const float gx = x - 0.5f, gy = y - 0.52f;
    const float glow = std::exp(-(gx * gx + gy * gy) / (2.0f * 0.11f * 0.11f));
    c = over({0.55f, 1.0f, 0.75f, 0.55f * glow}, c);

    // The flame: white-yellow core, green-gold rim.
    const float f = flame(x, y);
    if (f > 0.0f) {
        const float core = smooth(0.35f, 0.85f, f);
        const Colour rim{0.45f, 1.0f, 0.55f, 1.0f};
        const Colour hot{1.0f, 0.98f, 0.80f, 1.0f};
        const Colour body{rim.r + (hot.r - rim.r) * core, rim.g + (hot.g - rim.g) * core,
                          rim.b + (hot.b - rim.b) * core, smooth(0.0f, 0.08f, f)};
        c = over(body, c);
    }

    // A thin light rim on the tile.
    const float rim = smooth(-0.02f, 0.0f, edge);
    c = over({0.45f, 0.75f, 0.65f, 0.5f * rim}, c);
    return c;
}

} // namespace

std::vector<std::uint32_t> make_icon(int size) {
    if (size <= 0) {
        return {};
    }
    std::vector<std::uint32_t> pixels(std::size_t(size) * std::size_t(size));
    constexpr int kSub = 4;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float x = (float(px) + (float(sx) + 0.5f) / kSub) / float(size);
                    const float y = (float(py) + (float(sy) + 0.5f) / kSub) / float(size);
                    const Colour c = sample(x, y);
                    r += c.r * c.a;  // average premultiplied
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            const float n = float(kSub * kSub);
            a /= n;
            const auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            const std::uint32_t out_a = byte(a);
            std::uint32_t out = out_a << 24;
            if (a > 0.0f) {
                out |= byte(r / n / a) << 16 | byte(g / n / a) << 8 | byte(b / n / a);
            }
            pixels[std::size_t(py) * std::size_t(size) + std::size_t(px)] = out;
        }
    }
    return pixels;
}

} // namespace mw
