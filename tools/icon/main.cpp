// mw-make-ico OUTPUT: writes the program's Windows icon file. Run it after a
// change to the drawn icon (platform/icon.cpp) and commit the result as
// src/platform/mirewick.ico; the system tests check that the two agree.
// mw-make-ico --hicolor DIR: writes the same images as the freedesktop icon
// theme wants them, DIR/<size>x<size>/apps/mirewick.png (the Linux package's
// icons, made by the build).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ico_writer.h"
#include "platform/icon.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--hicolor") {
        for (const int size : mw::kIconSizes) {
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            const std::filesystem::path folder = std::filesystem::path(argv[2]) / name / "apps";
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            if (!write_file(folder / "mirewick.png", mw::icon_tool::encode_png(mw::make_icon(size), size))) {
                return 1;
            }
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico | --hicolor DIR\n", argv[0]);
        return 2;
    }
    return write_file(argv[1], mw::icon_tool::make_ico_file()) ? 0 : 1;
}
