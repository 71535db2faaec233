// A small PNG writer for the pictures the platform tests produce (filter
// screenshots, the icon preview). Deflate with the fixed Huffman code and a
// hash-chain LZ77 matcher: no compression library needed, and pixel art
// with long runs still packs well.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace mw::test {

// Turns 0xAARRGGBB pixels into a complete PNG in memory, then saves it with one write. write_png
// unpacks the pixels, filters each row and passes the filtered bytes to zlib_compress, whose
// result is wrapped in a chunk with a length and a CRC. zlib_compress sends repeats through
// fixed_match and the remaining bytes through fixed_literal. Both write to one BitWriter, which
// keeps the half-filled byte between calls, so symbols must be written in stream order.
class BitWriter {
public:
    std::vector<std::uint8_t> bytes;
    // A count of 0 writes nothing, which symbols without extra bits rely on. bits(1, 1) and then
    // bits(1, 2) give the byte 0x03.
    void bits(std::uint32_t value, int count) {  // least significant bit first
        for (int i = 0; i < count; ++i) {
            if (used_ == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= std::uint8_t(((value >> i) & 1u) << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    // Reverses the code so that bits() sends its top bit first: 0x30 in 8 bits becomes 0x0C.
    void huffman(std::uint32_t code, int length) {  // Huffman codes go most significant bit first
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) {
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        }
        bits(reversed, length);
    }

private:
    // Bits taken in the last byte, 0 to 7; at 0 the next bit starts a new byte.
    int used_ = 0;
};

// Takes byte values 0 to 255, 256 for end of block, and length symbols from 257. The value picks
// the code width: 65 is sent as 0x71 in 8 bits, 200 as 0x1C8 in 9.
inline void fixed_literal(BitWriter& w, int v) {
    if (v < 144) {
        w.huffman(0x30u + std::uint32_t(v), 8);
    } else if (v < 256) {
        w.huffman(0x190u + std::uint32_t(v - 144), 9);
    } else if (v < 280) {
        w.huffman(std::uint32_t(v - 256), 7);
    } else {
        w.huffman(0xC0u + std::uint32_t(v - 280), 8);
    }
}

// Needs length 3 to 258 and distance 1 to 32768; anything smaller runs the searches below index 0.
// Length 20 at distance 100 becomes symbol 269 with extra value 1 in 2 bits, then distance code 13
// with extra value 3 in 5 bits.
inline void fixed_match(BitWriter& w, int length, int distance) {
    static constexpr std::array<int, 29> kLenBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> kLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::array<int, 30> kDistBase = {1,   2,   3,   4,    5,    7,    9,    13,    17,    25,
                                                      33,  49,  65,  97,   129,  193,  257,  385,   513,   769,
                                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr std::array<int, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Searching from the top gives length 258 its own symbol, 285, with no extra bits.
    int li = 28;
    while (kLenBase[std::size_t(li)] > length) {
        --li;
    }
    fixed_literal(w, 257 + li);
    w.bits(std::uint32_t(length - kLenBase[std::size_t(li)]), kLenExtra[std::size_t(li)]);
    int di = 29;
    while (kDistBase[std::size_t(di)] > distance) {
        --di;
    }
    w.huffman(std::uint32_t(di), 5);
    w.bits(std::uint32_t(distance - kDistBase[std::size_t(di)]), kDistExtra[std::size_t(di)]);
}

// A zlib stream (one fixed-Huffman deflate block) of `data`.
inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data) {
    BitWriter w;
    w.bytes = {0x78, 0x01};
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman
    constexpr int kWindow = 32768, kHashBits = 15, kChain = 48;
    // head holds the newest position for each hash and prev links a position to the one before it
    // with the same hash; -1 ends a chain.
    std::vector<int> head(1 << kHashBits, -1), prev(data.size(), -1);
    // Reads three bytes, so callers first check that i + 2 is inside the data. Collisions do no
    // harm, because candidates are compared byte by byte.
    auto hash = [&](std::size_t i) {
        return ((std::uint32_t(data[i]) << 10) ^ (std::uint32_t(data[i + 1]) << 5) ^ data[i + 2]) &
               ((1u << kHashBits) - 1);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 < data.size()) {
            const std::uint32_t h = hash(i);
            prev[i] = head[h];
            head[h] = int(i);
        }
    };
    std::size_t i = 0;
    while (i < data.size()) {
        int best_len = 0, best_dist = 0;
        if (i + 2 < data.size()) {
            int cand = head[hash(i)];
            // Chains run from newest to oldest, so the first candidate outside the window ends the
            // walk; kChain limits the work on repetitive data.
            for (int tries = 0; cand >= 0 && tries < kChain && int(i) - cand <= kWindow; ++tries) {
                int len = 0;
                // The match may run past i into its own output: ten equal bytes become one literal
                // and a match of length 9 at distance 1.
                while (len < 258 && i + std::size_t(len) < data.size() && data[std::size_t(cand + len)] == data[i + std::size_t(len)]) {
                    ++len;
                }
                if (len > best_len) {
                    best_len = len;
                    best_dist = int(i) - cand;
                }
                cand = prev[std::size_t(cand)];
            }
        }
        if (best_len >= 3) {
            fixed_match(w, best_len, best_dist);
            // Positions inside the match are indexed too, so later matches can start in the middle
            // of it.
            for (int k = 0; k < best_len; ++k) {
                insert(i + std::size_t(k));
            }
            i += std::size_t(best_len);
        } else {
            fixed_literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    fixed_literal(w, 256);
    // Adler-32 of the uncompressed bytes; the single byte 0x61 gives 0x00620062.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    // Appending whole bytes leaves the unused bits of the last deflate byte at zero, which aligns
    // the checksum, sent high byte first.
    for (int s = 24; s >= 0; s -= 8) {
        w.bytes.push_back(std::uint8_t(adler >> s));
    }
    return w.bytes;
}

// The inversions at both ends let an earlier result be passed as crc to continue over more data.
inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) {
            // The subtraction makes a mask of all ones when the low bit is set and zero otherwise,
            // so no branch is needed.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes 0xAARRGGBB pixels as an 8-bit RGBA (alpha) or RGB PNG. Each row
// uses the filter with the smallest sum of absolute bytes.
inline bool write_png(const std::string& path, const std::vector<std::uint32_t>& argb, int width, int height,
                      bool alpha) {
    const int bpp = alpha ? 4 : 3;
    const std::size_t stride = std::size_t(width) * std::size_t(bpp);
    std::vector<std::uint8_t> raw(stride * std::size_t(height));
    // argb must hold at least width * height pixels.
    for (std::size_t p = 0; p < std::size_t(width) * std::size_t(height); ++p) {
        const std::uint32_t c = argb[p];
        std::uint8_t* d = &raw[p * std::size_t(bpp)];
        d[0] = std::uint8_t(c >> 16);
        d[1] = std::uint8_t(c >> 8);
        d[2] = std::uint8_t(c);
        if (alpha) {
            d[3] = std::uint8_t(c >> 24);
        }
    }
    std::vector<std::uint8_t> filtered;
    filtered.reserve((stride + 1) * std::size_t(height));
    std::vector<std::uint8_t> row(stride), best(stride);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* cur = &raw[std::size_t(y) * stride];
        const std::uint8_t* up = y > 0 ? &raw[std::size_t(y - 1) * stride] : nullptr;
        long best_score = -1;
        int best_type = 0;
        for (int type = 0; type < 5; ++type) {
            long score = 0;
            for (std::size_t x = 0; x < stride; ++x) {
                // a is the same channel one pixel to the left, b the byte above and c the one
                // above left; neighbours outside the picture count as 0.
                const int a = x >= std::size_t(bpp) ? cur[x - std::size_t(bpp)] : 0;
                const int b = up ? up[x] : 0;
                const int c = (up && x >= std::size_t(bpp)) ? up[x - std::size_t(bpp)] : 0;
                int pred = 0;
                switch (type) {
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: {
                    // Paeth picks the neighbour closest to a + b - c, with ties going to a, then
                    // b. For a = 10, b = 20, c = 12 the target is 18, so b wins.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: break;
                }
                // The difference wraps modulo 256 and is scored as a signed distance from zero: 5
                // - 10 is stored as 251 and scores 5.
                row[x] = std::uint8_t(cur[x] - pred);
                score += row[x] < 128 ? row[x] : 256 - row[x];
            }
            // The strict comparison keeps the lowest filter number on a tie.
            if (best_score < 0 || score < best_score) {
                best_score = score;
                best_type = type;
                best = row;
            }
        }
        filtered.push_back(std::uint8_t(best_type));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the body alone, while the CRC covers the type and the body, so even the
    // empty IEND has one.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& body) {
        const std::uint32_t n = std::uint32_t(body.size());
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(std::uint8_t(n >> s));
        }
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const std::uint32_t crc = crc32(typed.data(), typed.size());
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(std::uint8_t(crc >> s));
        }
    };
    std::vector<std::uint8_t> ihdr;
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)}) {
        for (int s = 24; s >= 0; s -= 8) {
            ihdr.push_back(std::uint8_t(v >> s));
        }
    }
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then compression, filter method and interlace,
    // all 0.
    ihdr.insert(ihdr.end(), {8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", zlib_compress(filtered));
    chunk("IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(f);
}

} // namespace mw::test
