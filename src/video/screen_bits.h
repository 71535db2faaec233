// One bit per screen pixel, used by the renderer to remember which pixels a
// higher tile map or a sprite has already claimed, so that hidden pixels cost
// a few bit operations per run instead of work per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "shared/types.h"

namespace mw {

struct ScreenBits {
    static constexpr int kWordsPerRow = 5; // 320 bits cover the 288 columns
    // Row y, column x is bit x % 64 of word y * 5 + x / 64.
    std::array<std::uint64_t, std::size_t(kWordsPerRow) * kScreenHeight> words{};

    static constexpr std::uint64_t low_bits(int n) { return n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1; }

    void clear() { words.fill(0); }
    std::uint64_t* row(int y) { return words.data() + y * kWordsPerRow; }
    const std::uint64_t* row(int y) const { return words.data() + y * kWordsPerRow; }

    // Bits of columns x .. x+n-1 of row y, column x in bit 0 (n at most 56,
    // x + n at most 288).
    std::uint64_t get(int y, int x, int n) const {
        const std::uint64_t* row = words.data() + y * kWordsPerRow;
        const int s = x & 63;
        std::uint64_t v = row[x >> 6] >> s;
        if (s + n > 64) {
            v |= row[(x >> 6) + 1] << (64 - s);
        }
        return v & low_bits(n);
    }

    // Sets the columns x + i of row y for every bit i of `bits` (bits above
    // column x + 56 must be clear).
    void set(int y, int x, std::uint64_t bits) {
        std::uint64_t* row = words.data() + y * kWordsPerRow;
        const int s = x & 63;
        row[x >> 6] |= bits << s;
        if (s != 0) {
            const std::uint64_t spill = bits >> (64 - s);
            if (spill != 0) {
                row[(x >> 6) + 1] |= spill;
            }
        }
    }
};

} // namespace mw
