// The image filters: the CPU transforms (contrast curve, sharpen kernel,
// smoothed Scale2x) and the presenter's filter stage on the SDL renderer.
#include "platform/filters.h"

#include <array>
#include <cstring>

#include <SDL3/SDL.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// With this defined, the row functions below take the middle of each row four pixels at a time,
// and the scalar loops finish it. Elsewhere the scalar loops do all of it, so a change to one
// path's arithmetic must be made in the other as well.
#define MW_FILTERS_SSE2 1
#endif

namespace mw {

namespace {

// Colour comparisons leave alpha out, so two pixels that differ only there count as equal.
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

constexpr bool same_rgb(std::uint32_t a, std::uint32_t b) { return ((a ^ b) & kRgbMask) == 0; }

constexpr int channel(std::uint32_t p, int shift) { return int((p >> shift) & 0xFFu); }

// (3 X + P) >> 2 per colour channel, X's alpha.
constexpr std::uint32_t blend_3_1(std::uint32_t x, std::uint32_t p) {
    // The sum is cut down, not rounded: 100 blended with 200 gives 500 >> 2 = 125, and 255 with 0
    // gives 765 >> 2 = 191.
    std::uint32_t out = x & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t c = std::uint32_t(3 * channel(x, shift) + channel(p, shift)) >> 2;
        out |= c << shift;
    }
    return out;
}

constexpr int limit_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The contrast curve as a table; each entry computed with the per-pixel
// single-precision formula.
std::array<std::uint8_t, 256> make_contrast_table() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        // The curve stretches values away from mid-grey, and the last 0.5 rounds to nearest. An
        // input of 200 gives 228.05, stored as 228; 0 gives about -48 and 255 gives about 304.
        // Those two must be limited before the cast to a byte, which would otherwise wrap them
        // around.
        const float v = ((float(c) / 255.0f - 0.5f) * 1.38f + 0.5f) * 255.0f + 0.5f;
        t[std::size_t(c)] = std::uint8_t(limit_byte(int(v)));
    }
    return t;
}

const std::array<std::uint8_t, 256>& contrast_table() {
    // Built on the first call and shared by all later ones; C++ makes the initialisation of a
    // local static run once even with several threads.
    static const std::array<std::uint8_t, 256> table = make_contrast_table();
    return table;
}

// Sharpened channel at `shift`: s = 5P - U - D - L - R limited to 0..255,
// then (P + 2 s) / 3.
inline std::uint32_t sharpen_channel(std::uint32_t p, std::uint32_t u, std::uint32_t d, std::uint32_t l,
                                     std::uint32_t r, int shift) {
    const int c = channel(p, shift);
    // In a flat area s equals c, so the pixel comes out unchanged. With c = 100 and four
    // neighbours of 90, s is 500 - 360 = 140 and the result is (100 + 280) / 3 = 126.
    const int s = limit_byte(5 * c - channel(u, shift) - channel(d, shift) - channel(l, shift) - channel(r, shift));
    return std::uint32_t((c + 2 * s) / 3) << shift;
}

inline std::uint32_t sharpen_pixel(std::uint32_t p, std::uint32_t u, std::uint32_t d, std::uint32_t l,
                                   std::uint32_t r) {
    return (p & 0xFF000000u) | sharpen_channel(p, u, d, l, r, 16) | sharpen_channel(p, u, d, l, r, 8) |
           sharpen_channel(p, u, d, l, r, 0);
}

// One source pixel of the smoothed Scale2x: writes E0 E1 into `top` and E2 E3
// into `bottom` at columns 2x, 2x + 1.
inline void scale2x_pixel(std::uint32_t p, std::uint32_t a, std::uint32_t d, std::uint32_t l, std::uint32_t r,
                          std::uint32_t* top, std::uint32_t* bottom) {
    std::uint32_t e0 = p, e1 = p, e2 = p, e3 = p;
    // Here a is the pixel above and d the one below. Since the left and right pixels must differ,
    // and the upper and lower ones too, two corners on the same side can never both be blended;
    // opposite corners can.
    if (!same_rgb(a, d) && !same_rgb(l, r)) {
        if (same_rgb(l, a)) {
            // The neighbour is the first argument, so it has three quarters of the weight and also
            // supplies the alpha.
            e0 = blend_3_1(l, p);
        }
        if (same_rgb(a, r)) {
            e1 = blend_3_1(r, p);
        }
        if (same_rgb(d, l)) {
            e2 = blend_3_1(l, p);
        }
        if (same_rgb(d, r)) {
            e3 = blend_3_1(r, p);
        }
    }
    top[0] = e0;
    top[1] = e1;
    bottom[0] = e2;
    bottom[1] = e3;
}

#ifdef MW_FILTERS_SSE2
// Sharpen four pixels at a time from column 1 while the right neighbour of
// the fourth is still inside the row; returns the first column left over.
// Channels are widened to 16 bits: 5P - U - D - L - R stays within
// -1020..1275, and (P + 2s) / 3 for P + 2s <= 765 is (x * 21846) >> 16.
std::size_t sharpen_row_sse2(const std::uint32_t* row, const std::uint32_t* up, const std::uint32_t* down,
                             std::uint32_t* dst, std::size_t w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    // 21846 is 65538 / 3, just above a third of 65536. The excess is too small to matter up to
    // 765: 380 gives 126 and 765 gives 255, the same as integer division.
    const __m128i third = _mm_set1_epi16(21846);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::size_t x = 1;
    // The load of right neighbours reads columns x + 1 to x + 4, so x + 4 must not pass the last
    // column. At width 6 one group covers columns 1 to 4 and 5 is returned; at width 5 no group
    // fits and the scalar loop takes columns 1 to 3.
    for (; x + 5 <= w; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
        // Runs once on the low eight bytes and once on the high eight, each giving two pixels with
        // their channels widened to 16 bits.
        auto half = [&](auto unpack) {
            const __m128i p16 = unpack(p, zero);
            // Four times P by shifting, plus P, makes 5P.
            __m128i s = _mm_add_epi16(_mm_slli_epi16(p16, 2), p16);
            s = _mm_sub_epi16(s, _mm_add_epi16(unpack(u, zero), unpack(d, zero)));
            s = _mm_sub_epi16(s, _mm_add_epi16(unpack(l, zero), unpack(r, zero)));
            // The comparison is signed, so negative sums become 0 here before the weighting.
            s = _mm_min_epi16(_mm_max_epi16(s, zero), c255);
            return _mm_mulhi_epu16(_mm_add_epi16(p16, _mm_add_epi16(s, s)), third);
        };
        const __m128i lo = half([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
        const __m128i hi = half([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
        // Alpha went through the same arithmetic as the colours, so that byte is thrown away and
        // P's own put back, as in sharpen_pixel.
        const __m128i out = _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(p, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
    return x;
}

// Scale2x four source pixels at a time from column 1: where all four have
// equal upper and lower or equal left and right neighbours (the usual case
// in flat areas) each is simply doubled; otherwise the corner rules run on
// all four lanes. Returns the first column left over.
std::size_t scale2x_row_sse2(const std::uint32_t* row, const std::uint32_t* up, const std::uint32_t* down,
                             std::uint32_t* top, std::uint32_t* bottom, std::size_t w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(int(kRgbMask));
    std::size_t x = 1;
    for (; x + 5 <= w; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
        // Each lane becomes all ones where the two pixels have the same colour, and all zeros
        // elsewhere.
        const __m128i ad = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(a, d), rgb), zero);
        const __m128i lr = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(l, r), rgb), zero);
        // The mask has one bit for each of the 16 bytes, so 0xFFFF means that all four pixels fail
        // the corner condition. A single active pixel sends the whole group through the rules
        // below.
        if (_mm_movemask_epi8(_mm_or_si128(ad, lr)) == 0xFFFF) {
            // Unpacking P with itself doubles each pixel: the low half gives p0 p0 p1 p1 and the
            // high half p2 p2 p3 p3.
            const __m128i lo = _mm_unpacklo_epi32(p, p);
            const __m128i hi = _mm_unpackhi_epi32(p, p);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * x + 4), hi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * x + 4), hi);
            continue;
        }
        // The corner rules for all four at once, each corner a select between
        // P and blend(neighbour, P).
        const __m128i active = _mm_andnot_si128(_mm_or_si128(ad, lr), _mm_cmpeq_epi32(zero, zero));
        auto equal = [&](__m128i m, __m128i n) {
            return _mm_and_si128(active, _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(m, n), rgb), zero));
        };
        auto blend = [&](__m128i n) {
            auto half = [&](__m128i n16, __m128i p16) {
                // Three times the neighbour plus P is at most 1020, which fits in 16 bits, and the
                // shift cuts down exactly as blend_3_1 does.
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(n16, 1), n16), p16), 2);
            };
            const __m128i lo = half(_mm_unpacklo_epi8(n, zero), _mm_unpacklo_epi8(p, zero));
            const __m128i hi = half(_mm_unpackhi_epi8(n, zero), _mm_unpackhi_epi8(p, zero));
            // Colour comes from the blend and alpha from the neighbour, matching the scalar
            // version.
            return _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), rgb), _mm_andnot_si128(rgb, n));
        };
        auto select = [](__m128i m, __m128i yes, __m128i no) {
            return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
        };
        // The corners blend only with the left or right pixel, so two blends serve all four.
        const __m128i bl = blend(l);
        const __m128i br = blend(r);
        const __m128i e0 = select(equal(l, a), bl, p);
        const __m128i e1 = select(equal(a, r), br, p);
        const __m128i e2 = select(equal(d, l), bl, p);
        const __m128i e3 = select(equal(d, r), br, p);
        // Interleaving puts the two corners of each pixel side by side: e0 e1 of the first, then
        // e0 e1 of the second.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * x), _mm_unpacklo_epi32(e0, e1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * x + 4), _mm_unpackhi_epi32(e0, e1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * x), _mm_unpacklo_epi32(e2, e3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * x + 4), _mm_unpackhi_epi32(e2, e3));
    }
    return x;
}
#endif

} // namespace

std::uint8_t contrast_channel(std::uint8_t c) { return contrast_table()[c]; }

void apply_contrast(std::span<const std::uint32_t> src, std::vector<std::uint32_t>& out) {
    const auto& t = contrast_table();
    out.resize(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t p = src[i];
        // Only the three colour channels pass through the table; alpha is copied.
        out[i] = (p & 0xFF000000u) | (std::uint32_t(t[(p >> 16) & 0xFF]) << 16) |
                 (std::uint32_t(t[(p >> 8) & 0xFF]) << 8) | std::uint32_t(t[p & 0xFF]);
    }
}

void apply_sharpen(std::span<const std::uint32_t> src, int width, int height, std::vector<std::uint32_t>& out) {
    // The source must not be a view of this vector: resizing may move the storage, and later rows
    // still read their upper neighbours after those have been written.
    out.resize(std::size_t(width) * std::size_t(height));
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t w = std::size_t(width);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = src.data() + std::size_t(y) * w;
        // The first and last rows have no neighbour beyond the picture and use themselves instead.
        const std::uint32_t* up = src.data() + std::size_t(y > 0 ? y - 1 : 0) * w;
        const std::uint32_t* down = src.data() + std::size_t(y + 1 < height ? y + 1 : y) * w;
        std::uint32_t* dst = out.data() + std::size_t(y) * w;
        // A single column is its own left and right neighbour; the code below would read row[1]
        // and row[w - 2], outside the row.
        if (width == 1) {
            dst[0] = sharpen_pixel(row[0], up[0], down[0], row[0], row[0]);
            continue;
        }
        dst[0] = sharpen_pixel(row[0], up[0], down[0], row[0], row[1]);
        std::size_t x = 1;
#ifdef MW_FILTERS_SSE2
        x = sharpen_row_sse2(row, up, down, dst, w);
#endif
        // Covers what the vector version left, or all inner columns without it. The last column is
        // kept out because it has no right neighbour.
        for (; x + 1 < w; ++x) {
            dst[x] = sharpen_pixel(row[x], up[x], down[x], row[x - 1], row[x + 1]);
        }
        dst[w - 1] = sharpen_pixel(row[w - 1], up[w - 1], down[w - 1], row[w - 2], row[w - 1]);
    }
}

void smooth_scale2x(std::span<const std::uint32_t> src, int width, int height, std::vector<std::uint32_t>& out) {
    // Negative sizes count as zero here, so an unusable size empties the output instead of asking
    // for a huge one.
    out.resize(4 * std::size_t(width > 0 ? width : 0) * std::size_t(height > 0 ? height : 0));
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t w = std::size_t(width);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = src.data() + std::size_t(y) * w;
        const std::uint32_t* up = src.data() + std::size_t(y > 0 ? y - 1 : 0) * w;
        const std::uint32_t* down = src.data() + std::size_t(y + 1 < height ? y + 1 : y) * w;
        // Each source row fills two output rows of twice the width. For width 10 and y = 3, top
        // starts at 6 * 20 = 120 and bottom at 140.
        std::uint32_t* top = out.data() + std::size_t(2 * y) * (2 * w);
        std::uint32_t* bottom = top + 2 * w;
        if (width == 1) {
            scale2x_pixel(row[0], up[0], down[0], row[0], row[0], top, bottom);
            continue;
        }
        scale2x_pixel(row[0], up[0], down[0], row[0], row[1], top, bottom);
        std::size_t x = 1;
#ifdef MW_FILTERS_SSE2
        x = scale2x_row_sse2(row, up, down, top, bottom, w);
#endif
        for (; x + 1 < w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = up[x];
            const std::uint32_t d = down[x];
            // The common case: a flat neighbourhood gives four copies.
            if (same_rgb(a, d) || same_rgb(row[x - 1], row[x + 1])) {
                top[2 * x] = p;
                top[2 * x + 1] = p;
                bottom[2 * x] = p;
                bottom[2 * x + 1] = p;
                continue;
            }
            // Both pointers move two columns per source pixel, since each pixel becomes a block of
            // two by two.
            scale2x_pixel(p, a, d, row[x - 1], row[x + 1], top + 2 * x, bottom + 2 * x);
        }
        scale2x_pixel(row[w - 1], up[w - 1], down[w - 1], row[w - 2], row[w - 1], top + 2 * (w - 1),
                      bottom + 2 * (w - 1));
    }
}

RectF scanline_band(const RectF& dst, int row) {
    // The height is split into 224 rows, with the band in the lower 42 percent of each. At a
    // height of 448 the pitch is 2, so row 0's band starts 1.16 below the top, is 0.84 high and
    // ends where row 1 begins.
    const float pitch = dst.h / 224.0f;
    return RectF{dst.x, dst.y + float(row) * pitch + 0.58f * pitch, dst.w, 0.42f * pitch};
}

void upload_texture(SDL_Texture* texture, std::span<const std::uint32_t> pixels, int width, int height) {
    if (texture == nullptr || width <= 0 || height <= 0 ||
        pixels.size() < std::size_t(width) * std::size_t(height)) {
        return;
    }
    float texture_w = 0.0f, texture_h = 0.0f;
    if (!SDL_GetTextureSize(texture, &texture_w, &texture_h) || float(width) > texture_w ||
        float(height) > texture_h) {
        return;  // the rows would not fit the locked texture
    }
    void* locked = nullptr;
    int pitch = 0;
    // SDL doesn't promise that a locked area still holds its old pixels, so when the picture is
    // smaller than the texture, what lies outside it is undefined.
    if (!SDL_LockTexture(texture, nullptr, &locked, &pitch)) {
        return;
    }
    const std::size_t row_bytes = std::size_t(width) * 4;
    auto* dst = static_cast<std::uint8_t*>(locked);
    for (int y = 0; y < height; ++y) {
        // Rows are copied one by one because the locked pitch may be larger than the row's own
        // bytes.
        std::memcpy(dst + std::size_t(y) * std::size_t(pitch), pixels.data() + std::size_t(y) * std::size_t(width),
                    row_bytes);
    }
    SDL_UnlockTexture(texture);
}

FilterStage::Source FilterStage::source(SDL_Renderer* renderer, SDL_Texture* game_texture,
                                        std::span<const std::uint32_t> frame, int width, int height, int index) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // A frame with too few pixels skips every filter and takes the plain path, where
    // upload_texture refuses it as well, so the game texture keeps its last picture.
    const bool whole = frame.size() >= pixels;

    if (index == kFilterHd && whole) {
        // Two passes of doubling give four times the size: 256 by 224 becomes 512 by 448 in
        // scratch_b, then 1024 by 896 in scratch_a.
        smooth_scale2x(frame, width, height, scratch_b);
        smooth_scale2x(scratch_b, 2 * width, 2 * height, scratch_a);
        const int w4 = 4 * width;
        const int h4 = 4 * height;
        if (hd_texture == nullptr || hd_width != w4 || hd_height != h4) {
            // Releasing first also zeroes the stored size, so if creation fails the next call
            // tries again.
            release();
            hd_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w4, h4);
            if (hd_texture != nullptr) {
                hd_width = w4;
                hd_height = h4;
                ++hd_creations;
                SDL_SetTextureScaleMode(hd_texture, SDL_SCALEMODE_LINEAR);
                SDL_SetTextureBlendMode(hd_texture, SDL_BLENDMODE_BLEND);
            }
        }
        if (hd_texture == nullptr) {
            return Source{game_texture, true, true};
        }
        upload_texture(hd_texture, scratch_a, w4, h4);
        return Source{hd_texture, true, true};
    }

    std::span<const std::uint32_t> picture = frame;
    if (whole && index == kFilterContrast) {
        // Pixels beyond the picture are cut off, so the table runs only over what will be shown.
        apply_contrast(frame.first(pixels), scratch_a);
        // This is only a view of scratch_a, so it must be uploaded before the buffer is filled
        // again.
        picture = scratch_a;
    } else if (whole && index == kFilterSharpen) {
        apply_sharpen(frame, width, height, scratch_a);
        picture = scratch_a;
    }
    upload_texture(game_texture, picture, width, height);
    const bool linear = index == kFilterSmooth || index == kFilterCrtMask || index == kFilterCrtPhosphor;
    return Source{game_texture, linear, false};
}

void FilterStage::draw(SDL_Renderer* renderer, const Source& src, SDL_Texture* mask_texture, int index,
                       const RectF& dst) {
    const SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
    // The index is brought into range before it is used on the table.
    const FilterLook& look = kFilterLooks[clamp_filter_index(index)];
    if (look.glow && !src.hd) {
        // The halo is the picture itself grown by 3 on each side: 640 by 560 at 100, 50 becomes
        // 646 by 566 at 97, 47. It is drawn first and added at 70 / 255 strength, so the picture
        // then covers its middle.
        const SDL_FRect halo{dst.x - 3.0f, dst.y - 3.0f, dst.w + 6.0f, dst.h + 6.0f};
        SDL_SetTextureBlendMode(src.texture, SDL_BLENDMODE_ADD);
        SDL_SetTextureAlphaMod(src.texture, 70);
        SDL_RenderTexture(renderer, src.texture, nullptr, &halo);
        // Blend and alpha settings stay with the texture, so without this reset the main picture
        // below would also be drawn faint and additive.
        SDL_SetTextureBlendMode(src.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(src.texture, 255);
    }
    SDL_RenderTexture(renderer, src.texture, nullptr, &rect);
    // The enlarged picture is shown without scanlines or mask, whatever the look asks for.
    if (src.hd) {
        return;
    }

    if (look.scanline_darkness > 0 && dst.h >= 2.0f) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, std::uint8_t(look.scanline_darkness));
        // All the bands are gathered so that one call fills them; their number must match the 224
        // used for the pitch in scanline_band.
        std::array<SDL_FRect, 224> bands;
        for (int i = 0; i < 224; ++i) {
            const RectF b = scanline_band(dst, i);
            bands[std::size_t(i)] = SDL_FRect{b.x, b.y, b.w, b.h};
        }
        SDL_RenderFillRects(renderer, bands.data(), int(bands.size()));
    }
    if (look.rgb_mask && mask_texture != nullptr && dst.w > 0.0f) {
        // The scale keeps the mask in proportion to the picture: at a width of 864 it is tiled at
        // its own size, at 1728 at twice that.
        SDL_RenderTextureTiled(renderer, mask_texture, nullptr, dst.w / 864.0f, &rect);
    }
}

// May be called repeatedly, and the next HD frame makes a new texture. Since SDL frees textures
// along with their renderer, it has to be called before the renderer goes.
void FilterStage::release() {
    if (hd_texture != nullptr) {
        SDL_DestroyTexture(hd_texture);
        hd_texture = nullptr;
    }
    hd_width = 0;
    hd_height = 0;
}

} // namespace mw
