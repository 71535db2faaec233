// PNG writing with stored deflate blocks, and the PPM reader for the probe's
// frame picture.
#include "png.h"

#include <array>
#include <cctype>
#include <fstream>
#include <string>

#include "shared/error.h"

namespace mw::demo {

namespace {

// Builds a PNG in memory without compressing it, and reads the pixmaps that feed it. encode_png
// turns the pixels into filtered scanlines, wraps those in a zlib stream of stored blocks and
// frames the result as chunks. Two checksums are involved: adler32 covers the scanlines inside the
// zlib stream, crc32 covers each chunk around it.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) { // big-endian
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// Appends length, type, data and CRC. The type must have four characters. An empty chunk such as
// IEND still gets a length of 0 and a CRC over its type.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, std::uint32_t(data.size()));
    // Taken after the length is written, because the CRC covers type and data but not the length.
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC is computed before put32 starts to append, so the span is no longer in use when the
    // vector grows.
    put32(out, crc32(std::span<const std::uint8_t>(out.data() + from, out.size() - from)));
}

// Skips white space and "#" comments between the header fields.
int header_number(std::istream& in) {
    int c = in.peek();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#') {
            while (c != EOF && c != '\n') {
                in.get();
                c = in.peek();
            }
        } else {
            in.get();
            c = in.peek();
        }
    }
    // Stays -1 or becomes 0 when no number follows, and the header check in read_ppm refuses
    // either.
    int value = -1;
    in >> value;
    return value;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // Built on the first call and shared by later ones.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                // One step per bit, lowest first. For n = 128, seven shifts bring the set bit down
                // to 1 and the eighth step yields 0xEDB88320.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count. With the final inversion, empty input
    // gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : bytes) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half. The
        // single byte 0x61 gives a = b = 98 and the result 0x00620062.
        a = (a + v) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

RgbImage read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error("Cannot open " + path.string());
    }
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    RgbImage image;
    image.width = header_number(in);
    image.height = header_number(in);
    const int max_value = header_number(in);
    // Exactly one white-space byte is consumed before the pixels, and only when the checks before
    // it have passed.
    if (magic != "P6" || image.width <= 0 || image.height <= 0 || max_value != 255 || !std::isspace(in.get())) {
        throw Error("Not a P6 pixmap: " + path.string());
    }
    image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    if (std::size_t(in.gcount()) != image.rgb.size()) {
        throw Error("Not a P6 pixmap: " + path.string());
    }
    return image;
}

// Expects rgb to hold width * height * 3 bytes, since the rows are copied without a bounds check.
std::vector<std::uint8_t> encode_png(const RgbImage& image) {
    // Scanlines, each led by filter type 0 (none).
    const std::size_t row = std::size_t(image.width) * 3;
    std::vector<std::uint8_t> raw;
    // One extra byte per row for the filter type: a 2 x 2 image takes (6 + 1) * 2 = 14 bytes.
    raw.reserve((row + 1) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto from = image.rgb.begin() + std::ptrdiff_t(std::size_t(y) * row);
        raw.insert(raw.end(), from, from + std::ptrdiff_t(row));
    }

    // zlib stream: header (deflate, 32 KiB window, check bits), stored blocks
    // of at most 65535 bytes, Adler-32 of the uncompressed bytes.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t at = 0;
    // Runs at least once, so even empty input gets the final block the stream needs. 70000 bytes
    // make a block of 65535 and a last one of 4465.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0); // BFINAL, BTYPE 00
        // Block lengths are little-endian, unlike the PNG fields, and are followed by their
        // complement: 4465 is 0x1171, stored as 71 11 8E EE.
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    put32(z, adler32(raw));

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, std::uint32_t(image.width));
    put32(ihdr, std::uint32_t(image.height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(png, "IHDR", ihdr);
    // The whole zlib stream goes into a single IDAT chunk.
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace mw::demo
