// The committed Windows icon file (src/platform/mirewick.ico) against the
// drawn icon: its directory read field by field, every PNG inflated with
// zlib and compared pixel by pixel with make_icon. A failure here after a
// change to the drawing means: rebuild the file with mw-make-ico.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/icon.h"

namespace mw {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb; // empty when the file is not the expected kind of PNG
};

// Decodes an 8-bit RGBA, non-interlaced PNG whose rows use filter "none"
// (the kind the tool writes); checks every chunk's CRC on the way.
Png decode_png(const Bytes& png) {
    Png out;
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
        ADD_FAILURE() << "no PNG signature";
        return out;
    }
    Bytes packed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        const uLong crc = crc32(0L, png.data() + at + 4, uInt(length + 4));
        EXPECT_EQ(be32(png, at + 8 + length), std::uint32_t(crc)) << type << " CRC";
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            out.width = be32(png, data);
            out.height = be32(png, data + 4);
            EXPECT_EQ(png.at(data + 8), 8);  // bit depth
            EXPECT_EQ(png.at(data + 9), 6);  // RGBA
            EXPECT_EQ(png.at(data + 12), 0); // no interlace
        } else if (type == "IDAT") {
            packed.insert(packed.end(), png.begin() + long(data), png.begin() + long(data + length));
        } else if (type == "IEND") {
            break;
        }
        at = data + length + 4;
    }
    Bytes raw(std::size_t(out.height) * (1 + std::size_t(out.width) * 4));
    uLongf raw_size = uLongf(raw.size());
    if (uncompress(raw.data(), &raw_size, packed.data(), uLong(packed.size())) != Z_OK || raw_size != raw.size()) {
        ADD_FAILURE() << "IDAT does not inflate to " << raw.size() << " bytes";
        return out;
    }
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* row = raw.data() + std::size_t(y) * (1 + std::size_t(out.width) * 4);
        EXPECT_EQ(row[0], 0) << "row " << y << " filter";
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* p = row + 1 + x * 4;
            out.argb.push_back(std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return out;
}

TEST(IconFile, CommittedIcoHoldsTheDrawnIconAtSevenSizes) {
    const Bytes ico = read_file(MW_SOURCE_DIR "/src/platform/mirewick.ico");
    ASSERT_GE(ico.size(), 6u) << "src/platform/mirewick.ico missing";
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u); // an icon, not a cursor
    ASSERT_EQ(le16(ico, 4), 7u);
    const int sizes[7] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::size_t entry = 6 + 16 * std::size_t(i);
        EXPECT_EQ(ico.at(entry), sizes[i] % 256);     // 0 stands for 256
        EXPECT_EQ(ico.at(entry + 1), sizes[i] % 256);
        EXPECT_EQ(le16(ico, entry + 4), 1u);          // planes
        EXPECT_EQ(le16(ico, entry + 6), 32u);         // bits per pixel
        const std::uint32_t length = le32(ico, entry + 8);
        const std::uint32_t offset = le32(ico, entry + 12);
        ASSERT_LE(std::size_t(offset) + length, ico.size());
        const Png png = decode_png(Bytes(ico.begin() + offset, ico.begin() + offset + length));
        EXPECT_EQ(png.width, std::uint32_t(sizes[i]));
        EXPECT_EQ(png.height, std::uint32_t(sizes[i]));
        const std::vector<std::uint32_t> drawn = make_icon(sizes[i]);
        ASSERT_EQ(png.argb.size(), drawn.size());
        int differing = 0;
        for (std::size_t p = 0; p < drawn.size(); ++p) {
            differing += png.argb[p] != drawn[p];
        }
        EXPECT_EQ(differing, 0) << "pixels differ from make_icon: rebuild the file with mw-make-ico";
        // The icon has a transparent margin and an opaque middle.
        EXPECT_EQ(png.argb.front() >> 24, 0u);
        EXPECT_EQ(png.argb[drawn.size() / 2 + std::size_t(sizes[i]) / 2] >> 24, 0xFFu);
    }
}

} // namespace
} // namespace mw
