// PNG and ICO containers for the program icon. The ICO directory (6-byte
// header, 16-byte entries, then the images) is little-endian; PNG chunks are
// big-endian with a CRC-32 over type and data.
#include "ico_writer.h"

#include <stdexcept>
#include <string_view>

#include <zlib.h>

#include "platform/icon.h"

namespace mw::icon_tool {

namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    put_be32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    put_be32(out, std::uint32_t(crc));
}

} // namespace

std::vector<std::uint8_t> encode_png(const std::vector<std::uint32_t>& argb, int size) {
    // Raw scan lines: a filter byte (0, none) then R, G, B, A per pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(size) * (1 + std::size_t(size) * 4));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = argb[std::size_t(y) * std::size_t(size) + std::size_t(x)];
            raw.push_back(std::uint8_t(p >> 16));
            raw.push_back(std::uint8_t(p >> 8));
            raw.push_back(std::uint8_t(p));
            raw.push_back(std::uint8_t(p >> 24));
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    packed.resize(packed_size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, std::uint32_t(size)); // width
    put_be32(header, std::uint32_t(size)); // height
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, filter set 0, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> make_ico_file() {
    std::vector<std::vector<std::uint8_t>> images;
    for (int s : kIconSizes) {
        images.push_back(encode_png(make_icon(s), s));
    }
    std::vector<std::uint8_t> ico;
    put_le16(ico, 0);                          // reserved
    put_le16(ico, 1);                          // type: icon
    put_le16(ico, std::uint32_t(images.size()));
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int s = kIconSizes[i];
        ico.push_back(std::uint8_t(s >= 256 ? 0 : s)); // width, 0 meaning 256
        ico.push_back(std::uint8_t(s >= 256 ? 0 : s)); // height
        ico.push_back(0);                               // no palette
        ico.push_back(0);                               // reserved
        put_le16(ico, 1);                               // colour planes
        put_le16(ico, 32);                              // bits per pixel
        put_le32(ico, std::uint32_t(images[i].size()));
        put_le32(ico, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images) {
        ico.insert(ico.end(), image.begin(), image.end());
    }
    return ico;
}

} // namespace mw::icon_tool
