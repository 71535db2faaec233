// The probe's frame pictures as PNG files: the PPM reader, and the
// conversion that writes through the program's own PNG writer (libpng).
#pragma once

#include <cstdint>
#include <filesystem>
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

// The image as opaque 0xAARRGGBB pixels.
std::vector<std::uint32_t> to_argb(const RgbImage& image);

// Reads a pixmap and writes it as PNG. Raises Error with the reason.
void ppm_to_png(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace mw::demo
