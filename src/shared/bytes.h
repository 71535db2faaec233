// Little-endian integers in byte buffers and the FNV-1a hash: the byte
// helpers of every file format the program writes (states, movies) and
// reads (ZIP directories), and of the board's set identity.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mw {

// The low `bytes` bytes of `v` at `at`, least significant first.
inline void put_le(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = std::uint8_t(v >> (8 * i));
    }
}

// The same appended to `out`.
inline void append_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// `bytes` bytes at `at` read as a little-endian integer.
inline std::uint64_t get_le(const std::uint8_t* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= std::uint64_t(at[i]) << (8 * i);
    }
    return v;
}

// FNV-1a, 64 bits, continued from `h`.
inline std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h = 14695981039346656037ull) {
    for (const std::uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

} // namespace mw
