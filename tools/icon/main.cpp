// mw-make-ico OUTPUT: writes the program's Windows icon file. Run it after a
// change to the drawn icon (platform/icon.cpp) and commit the result as
// src/platform/mirewick.ico; the system tests check that the two agree.
#include <cstdio>
#include <fstream>

#include "ico_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> ico = mw::icon_tool::make_ico_file();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
