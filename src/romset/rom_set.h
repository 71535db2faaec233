// The supported MAME ROM set: its descriptor, the file table every set must
// match, recognition of a set among the files found, the presence and size
// check, and the building of the seven mapped images plus "set.txt" that the
// prepared-set loader reads on every start.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace mw {

// ROM file name in lower case -> full path of that file.
using RomFileMap = std::map<std::string, std::filesystem::path>;

struct RomFile {
    const char* name;     // file name as MAME writes it (lower case)
    std::uint32_t size;   // exact size in bytes
};

struct RomSlot {
    const char* name;     // 64 KiB program ROM
    std::uint32_t offset; // start of its 512 KiB slot in "mainrom.bin"
};

struct SetDescriptor {
    const char* short_name;
    const char* description;
    const char* first_sound_rom;               // 64 KiB, first half of "audiocpu.bin"
    std::array<RomSlot, 8> program_roms;       // in slot order
    std::array<RomFile, 4> specific_files;     // checked after the common table
};

// Sizes of the images in the prepared folder.
inline constexpr std::uint32_t kMainRomSize = 0x400000;    // 4 MiB main address-space image
inline constexpr std::uint32_t kProgramRomSize = 0x10000;  // one program chip
inline constexpr std::uint32_t kMainSlotSize = 0x80000;    // one slot: a program chip mirrored 8 times
inline constexpr std::uint32_t kMcuRomSize = 0x1000;

// The one supported set, "gloamrot".
const SetDescriptor& gloamrot_set();

// The 26 files every set shares, in check order.
const std::array<RomFile, 26>& common_rom_files();

// The descriptor when all six signature files are in the map, else nullptr.
const SetDescriptor* identify_set(const RomFileMap& files);

// Path of `name` (looked up in lower case). Raises Error
// "Missing ROM file: " + name.
std::filesystem::path find_rom_file(const RomFileMap& files, const std::string& name);

// One line per missing or wrongly sized file, in table order; empty when the
// set is complete. Sizes come from the file system.
std::string validation_report(const RomFileMap& files, const SetDescriptor& set);

// Where preparation says what it did ("Extracting ...", "Prepared set ..."):
// one line at a time, without its newline. The program prints them on
// standard output; a front end without one hands them to its own log.
using ReportLine = std::function<void(const std::string&)>;
void print_report_line(const std::string& line);

// Recognises, checks and builds the set into `out_folder`. Raises Error (the
// clone message or "ROM validation failed:\n" + report) before anything is
// written, and file-system errors from creating the folder.
void prepare_set(const RomFileMap& files, const std::filesystem::path& out_folder, bool progress,
                 const ReportLine& report = print_report_line);

// Writes "mainrom.bin", "audiocpu.bin", "mcu.bin", "voice.bin",
// "tgentmap.bin", "tgenmask.bin", "sprites.bin" and "set.txt", each as soon
// as it is complete.
void build_images(const RomFileMap& files, const SetDescriptor& set, const std::filesystem::path& out_folder);

// The name with ASCII letters A-Z lowered; other bytes stay as they are.
std::string ascii_lower(std::string s);

// Machine-readable progress for a parent launcher: "progress %.2f %s\n",
// flushed at once.
void print_progress(double fraction, const char* phase);

} // namespace mw
