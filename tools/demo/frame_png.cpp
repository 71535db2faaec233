// The PPM reader for the probe's frame picture and its conversion to PNG.
#include "frame_png.h"

#include <cctype>
#include <fstream>
#include <string>

#include "platform/png_writer.h"
#include "shared/error.h"

namespace mw::demo {

namespace {

// Skips white space and "#" comments between the header fields.
int header_number(std::istream& in) {
    // Peeking leaves the first character that is neither space nor comment in the stream for the
    // number extraction.
    int c = in.peek();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#') {
            // Stops on the newline without taking it. The outer loop then skips it as white space
            // and can go on to another comment line.
            while (c != EOF && c != '\n') {
                in.get();
                c = in.peek();
            }
        } else {
            in.get();
            c = in.peek();
        }
    }
    // A failed extraction leaves -1 or stores 0, and read_ppm refuses both for a size and for the
    // maximum value.
    int value = -1;
    in >> value;
    return value;
}

} // namespace

RgbImage read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error("Cannot open " + path.string());
    }
    // Starts as two NUL characters, so a file shorter than two bytes fails the "P6" comparison.
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    RgbImage image;
    image.width = header_number(in);
    image.height = header_number(in);
    const int max_value = header_number(in);
    // The get takes exactly one white-space byte after the maximum value. Pixels start right
    // behind it, and skipping more could swallow pixel bytes that happen to look like spaces.
    if (magic != "P6" || image.width <= 0 || image.height <= 0 || max_value != 255 || !std::isspace(in.get())) {
        throw Error("Not a P6 pixmap: " + path.string());
    }
    image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    // A short pixel block is refused, while bytes after it are ignored.
    if (std::size_t(in.gcount()) != image.rgb.size()) {
        throw Error("Not a P6 pixmap: " + path.string());
    }
    return image;
}

std::vector<std::uint32_t> to_argb(const RgbImage& image) {
    std::vector<std::uint32_t> argb(std::size_t(image.width) * std::size_t(image.height));
    // The second condition guards against an rgb vector shorter than the size promises. Pixels it
    // cannot fill stay 0.
    for (std::size_t i = 0; i < argb.size() && i * 3 + 2 < image.rgb.size(); ++i) {
        // Bytes 0x12, 0x34, 0x56 become 0xFF123456.
        argb[i] = 0xFF000000u | std::uint32_t(image.rgb[i * 3]) << 16 | std::uint32_t(image.rgb[i * 3 + 1]) << 8 |
                  image.rgb[i * 3 + 2];
    }
    return argb;
}

void ppm_to_png(const std::filesystem::path& in, const std::filesystem::path& out) {
    const RgbImage image = read_ppm(in);
    std::string error;
    // write_png reports failure by its result and a text, which is turned into an exception here
    // like the reader's errors.
    if (!write_png(out, to_argb(image), image.width, image.height, error)) {
        throw Error("Cannot write " + out.string() + ": " + error);
    }
}

} // namespace mw::demo
