// Recognition, checking and image building for the MAME set. The board wants
// one 4 MiB image of the main physical space, a sound-CPU image, the MCU
// image, the voice samples and three graphics images; the set ships as 30
// separate chip dumps.
#include "romset/rom_set.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/file_io.h"
#include "shared/error.h"
#include "shared/system_text.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

constexpr SetDescriptor kGloamrot{
    "gloamrot",
    "World, new version (MW3)",
    "mw1_snd0b.bin",
    {{{"mw1_prg0.bin", 0x000000},
      {"mw1_prg1.bin", 0x080000},
      {"mw1_prg2.bin", 0x100000},
      {"mw1_prg3.bin", 0x180000},
      {"mw1_prg4.bin", 0x200000},
      {"mw3_prg5.bin", 0x280000},
      {"mw3_prg6.bin", 0x300000},
      {"mw3_prg7.bin", 0x380000}}},
    {{{"mw3_prg5.bin", 65536}, {"mw3_prg6.bin", 65536}, {"mw3_prg7.bin", 65536}, {"mw1_snd0b.bin", 65536}}},
};

// MCU, tile graphics (chr-6/7 do not exist on this board), tile mask, sprite
// graphics, voice samples, the second sound ROM, the five shared program ROMs.
constexpr std::array<RomFile, 26> kCommonFiles{{
    {"vlx07-07b2.mcu", 4096},
    {"mw_chr-0.bin", 131072}, {"mw_chr-1.bin", 131072}, {"mw_chr-2.bin", 131072},
    {"mw_chr-3.bin", 131072}, {"mw_chr-4.bin", 131072}, {"mw_chr-5.bin", 131072},
    {"mw_chr-8.bin", 131072},
    {"mw_obj-0.bin", 131072}, {"mw_obj-1.bin", 131072}, {"mw_obj-2.bin", 131072}, {"mw_obj-3.bin", 131072},
    {"mw_obj-4.bin", 131072}, {"mw_obj-5.bin", 131072}, {"mw_obj-6.bin", 131072}, {"mw_obj-7.bin", 131072},
    {"mw_voi-0.bin", 131072}, {"mw_voi-1.bin", 131072}, {"mw_voi-2.bin", 131072}, {"mw_voi-3.bin", 131072},
    {"mw1_snd1.bin", 65536},
    {"mw1_prg0.bin", 65536}, {"mw1_prg1.bin", 65536}, {"mw1_prg2.bin", 65536}, {"mw1_prg3.bin", 65536},
    {"mw1_prg4.bin", 65536},
}};

// Files whose presence tells this set from its clones and from other folders.
constexpr std::array<const char*, 6> kSignatureFiles{"mw3_prg5.bin", "mw3_prg6.bin", "mw3_prg7.bin",
                                                     "mw1_snd0b.bin", "mw1_prg0.bin", "vlx07-07b2.mcu"};

constexpr std::uint32_t kBankedRomSize = 131072; // chr, obj and voice chips

const fs::path* lookup(const RomFileMap& files, const std::string& name) {
    const auto it = files.find(ascii_lower(name));
    return it == files.end() ? nullptr : &it->second;
}

std::string numbered(const char* prefix, int k) { return prefix + std::to_string(k) + ".bin"; }

void append(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& part) {
    image.insert(image.end(), part.begin(), part.end());
}

void check_file(const RomFileMap& files, const RomFile& f, std::string& report) {
    const fs::path* path = lookup(files, f.name);
    if (path == nullptr) {
        report += std::string("Missing: ") + f.name + "\n";
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(*path, ec);
    if (ec) {
        throw fs::filesystem_error("file_size", *path, ec);
    }
    if (size != f.size) {
        report += std::string(f.name) + ": expected " + std::to_string(f.size) + " bytes, got " +
                  std::to_string(size) + "\n";
    }
}

// The folder a new set is built in before it replaces the old one: beside
// the output folder ("rom" -> "rom.new"), or inside it where nothing can be
// made beside it.
fs::path staging_folder(const fs::path& out_folder) {
    fs::path base = fs::absolute(out_folder).lexically_normal();
    while (base.filename().empty() && base != base.root_path()) {
        base = base.parent_path();
    }
    if (base.filename().empty()) {
        return out_folder / "_staging";
    }
    fs::path beside = base.parent_path() / base.filename();
    beside += ".new";
    return beside;
}

// Moves one finished file over its old version in one step (a copy beside
// the target first where the two folders lie on different file systems).
void move_over(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) {
        return;
    }
    fs::path tmp = to;
    tmp += ".tmp";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::rename(tmp, to, ec);
    }
    if (ec) {
        fs::remove(tmp, ec);
        throw Error("Cannot write " + system_text(to));
    }
}

// Puts a complete new set in place of the old one. "mainrom.bin" goes
// first and comes back last, so a run stopped in between leaves a folder
// that is no prepared set (and is prepared again) rather than a mixture of
// two sets; every file is at all times either its old or its new version.
// Other files in the folder (a MAME set kept there) stay.
void install_images(const fs::path& staging, const fs::path& out_folder) {
    std::error_code ec;
    fs::remove(out_folder / "mainrom.bin", ec);
    if (ec) {
        throw Error("Cannot write " + system_text(out_folder / "mainrom.bin"));
    }
    for (const char* name : {"audiocpu.bin", "mcu.bin", "voice.bin", "tgentmap.bin", "tgenmask.bin", "sprites.bin",
                             "set.txt", "mainrom.bin"}) {
        move_over(staging / name, out_folder / name);
    }
}

// Builds the set in the staging folder and swaps it in only when complete:
// a failure part-way (an unreadable input, a full disk) leaves the old set
// as it was. A staging folder left by an interrupted run is cleared first.
void build_staged(const RomFileMap& files, const SetDescriptor& set, const fs::path& out_folder) {
    fs::path staging = staging_folder(out_folder);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::remove_all(out_folder / "_staging", ignored);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) {
        staging = out_folder / "_staging";
        fs::remove_all(staging, ignored);
        create_folders(staging);
    }
    try {
        build_images(files, set, staging);
        install_images(staging, out_folder);
    } catch (...) {
        fs::remove_all(staging, ignored);
        throw;
    }
    fs::remove_all(staging, ignored);
}

} // namespace

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

const SetDescriptor& gloamrot_set() { return kGloamrot; }

const std::array<RomFile, 26>& common_rom_files() { return kCommonFiles; }

const SetDescriptor* identify_set(const RomFileMap& files) {
    for (const char* name : kSignatureFiles) {
        if (lookup(files, name) == nullptr) {
            return nullptr;
        }
    }
    return &kGloamrot;
}

fs::path find_rom_file(const RomFileMap& files, const std::string& name) {
    const fs::path* path = lookup(files, name);
    if (path == nullptr) {
        throw Error("Missing ROM file: " + name);
    }
    return *path;
}

std::string validation_report(const RomFileMap& files, const SetDescriptor& set) {
    std::string report;
    for (const RomFile& f : kCommonFiles) {
        check_file(files, f, report);
    }
    for (const RomFile& f : set.specific_files) {
        check_file(files, f, report);
    }
    return report;
}

void print_progress(double fraction, const char* phase) {
    std::printf("progress %.2f %s\n", fraction, phase);
    std::fflush(stdout);
}

void print_report_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void prepare_set(const RomFileMap& files, const fs::path& out_folder, bool progress, const ReportLine& say) {
    const SetDescriptor* set = identify_set(files);
    if (set == nullptr) {
        throw Error("Need the complete MAME World MW3 romset (gloamrot.zip). "
                    "Clones gloamrot2.zip / gloamrotj.zip are not supported yet.");
    }
    if (progress) {
        print_progress(0.45, "Checking ROM files");
    }
    const std::string report = validation_report(files, *set);
    if (!report.empty()) {
        throw Error("ROM validation failed:\n" + report);
    }
    create_folders(out_folder);
    if (progress) {
        print_progress(0.70, "Building mapped images");
    }
    build_staged(files, *set, out_folder);
    if (progress) {
        print_progress(0.95, "Finishing");
        return;
    }
    say(std::string("Prepared set '") + set->short_name + "' (" + set->description + ") in " +
        system_text(out_folder));
}

void build_images(const RomFileMap& files, const SetDescriptor& set, const fs::path& out_folder) {
    auto read = [&files](const std::string& name, std::size_t size) {
        return read_exact(find_rom_file(files, name), size);
    };

    {
        // The bank controller decodes each program chip into a 512 KiB slot;
        // the chip's 64 KiB repeat across the slot, so every byte is covered.
        std::vector<std::uint8_t> main_rom(kMainRomSize, 0);
        for (const RomSlot& slot : set.program_roms) {
            const std::vector<std::uint8_t> chip = read(slot.name, kProgramRomSize);
            for (std::uint32_t k = 0; k < kMainSlotSize / kProgramRomSize; ++k) {
                std::copy(chip.begin(), chip.end(), main_rom.begin() + slot.offset + k * kProgramRomSize);
            }
        }
        write_whole_file(out_folder / "mainrom.bin", main_rom);
    }
    {
        std::vector<std::uint8_t> audio = read(set.first_sound_rom, kProgramRomSize);
        append(audio, read("mw1_snd1.bin", kProgramRomSize));
        write_whole_file(out_folder / "audiocpu.bin", audio);
    }
    write_whole_file(out_folder / "mcu.bin", read("vlx07-07b2.mcu", kMcuRomSize));
    {
        std::vector<std::uint8_t> voice;
        for (int k = 0; k < 4; ++k) {
            append(voice, read(numbered("mw_voi-", k), kBankedRomSize));
        }
        write_whole_file(out_folder / "voice.bin", voice);
    }
    {
        std::vector<std::uint8_t> tiles;
        for (int k = 0; k < 6; ++k) {
            append(tiles, read(numbered("mw_chr-", k), kBankedRomSize));
        }
        write_whole_file(out_folder / "tgentmap.bin", tiles);
    }
    write_whole_file(out_folder / "tgenmask.bin", read("mw_chr-8.bin", kBankedRomSize));
    {
        std::vector<std::uint8_t> sprites;
        for (int k = 0; k < 8; ++k) {
            append(sprites, read(numbered("mw_obj-", k), kBankedRomSize));
        }
        write_whole_file(out_folder / "sprites.bin", sprites);
    }
    write_text_file(out_folder / "set.txt",
                    std::string("set=") + set.short_name + "\n" + "desc=" + set.description + "\n");
}

} // namespace mw
