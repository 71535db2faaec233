// A minimal PNG writer for the probe's frame pictures: 8-bit RGB, no
// filtering, the image data in stored (uncompressed) deflate blocks. Enough
// to turn "last_frame.ppm" into a picture any viewer shows, with nothing
// beyond the standard library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace mw::demo {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes, rows from the top
};

// A binary portable pixmap ("P6", maximum value 255). Raises Error
// "Cannot open " + path, or Error "Not a P6 pixmap: " + path.
RgbImage read_ppm(const std::filesystem::path& path);

// The whole PNG file: signature, IHDR, one IDAT, IEND.
std::vector<std::uint8_t> encode_png(const RgbImage& image);

// Checksums of the format: CRC-32 (reflected, polynomial 0xEDB88320) of each
// chunk's type and data, Adler-32 of the zlib stream's contents.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

} // namespace mw::demo
