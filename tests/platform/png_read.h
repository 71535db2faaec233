// Reads a PNG file back through libpng's simplified interface, as
// 0xAARRGGBB pixels, for checking what the program wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

namespace mw::test {

struct PngPicture {
    int width = 0;
    int height = 0;
    bool has_alpha = false;  // the file's own format carries alpha
    bool colour = false;     // the file's own format is colour (not grey)
    std::vector<std::uint32_t> argb;
};

// False with libpng's message in `error` when the file does not decode.
inline bool read_png_file(const std::filesystem::path& path, PngPicture& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) {
        error = image.message;
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    out.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB on a little-endian machine
    out.argb.assign(std::size_t(image.width) * std::size_t(image.height), 0);
    if (png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace mw::test
