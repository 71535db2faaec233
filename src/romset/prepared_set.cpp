// Prepared-set test and loader.
#include "romset/prepared_set.h"

#include <array>
#include <fstream>
#include <system_error>

#include "shared/file_io.h"
#include "romset/rom_set.h"
#include "shared/error.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

constexpr std::array<const char*, 7> kImageFiles{"mainrom.bin",  "audiocpu.bin", "mcu.bin",    "voice.bin",
                                                 "tgentmap.bin", "tgenmask.bin", "sprites.bin"};

// The largest file the loader reads for each image, in the order above: four
// times the size the builder writes, so a slightly wrong image still reaches
// the size rules and their messages, and a huge one is refused by name.
constexpr std::array<std::uintmax_t, 7> kImageLimits{4 * 4194304ull, 4 * 131072ull, 4 * 4096ull, 4 * 524288ull,
                                                     4 * 786432ull,  4 * 131072ull, 4 * 1048576ull};

std::vector<std::uint8_t> read_image(const fs::path& folder, std::size_t i) {
    return read_whole_file(folder / kImageFiles[i], kImageLimits[i]);
}

void read_set_text(const fs::path& path, PreparedSet& set) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A CR before the LF is part of a CRLF line end; a lone CR at the very
        // end of the file (no LF after it) is part of the value.
        if (!in.eof() && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("set=", 0) == 0) {
            set.name = line.substr(4);
        } else if (line.rfind("desc=", 0) == 0) {
            set.description = line.substr(5);
        }
    }
}

} // namespace

bool is_prepared_set(const fs::path& folder) {
    for (const char* name : kImageFiles) {
        const fs::path p = folder / name;
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (ec && st.type() != fs::file_type::not_found) {
            throw fs::filesystem_error("status", p, ec);
        }
        if (!fs::is_regular_file(st)) {
            return false;
        }
    }
    return true;
}

PreparedSet load_prepared_set(const fs::path& folder) {
    PreparedSet set;
    const fs::path set_txt = folder / "set.txt";
    std::error_code ec;
    const bool has_set_txt = fs::exists(set_txt, ec);
    if (ec) {
        throw fs::filesystem_error("exists", set_txt, ec);
    }
    if (has_set_txt) {
        read_set_text(set_txt, set);
    }

    set.main_rom = read_image(folder, 0);
    set.audio_cpu_rom = read_image(folder, 1);
    set.mcu_rom = read_image(folder, 2);
    set.voice_rom = read_image(folder, 3);
    set.tile_gfx = read_image(folder, 4);
    set.tile_mask = read_image(folder, 5);
    set.sprite_gfx = read_image(folder, 6);

    if (set.main_rom.size() != kMainRomSize) {
        throw Error("mainrom.bin size mismatch");
    }
    if (set.mcu_rom.size() < kMcuRomSize) {
        throw Error("mcu.bin too small");
    }
    return set;
}

} // namespace mw
