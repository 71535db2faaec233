// The project's own demo set: four small programs (main, sub and sound CPU,
// MCU), procedural graphics and a synthesised chime, written as a complete
// ROM set in the MAME layout - the 30 file names and exact sizes of the
// supported set - so that validation, preparation and loading treat it like
// the real one. Used by "--demo", by the end-to-end tests and by the
// benchmarks. The programs are built into the library already assembled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "romset/rom_set.h"
#include "shared/assembled.h"

namespace mw::demo {

// The four programs, assembled when the library was built (the texts are
// demo_main.asm, demo_sub.asm, demo_sound.asm and demo_mcu.asm).
struct DemoPrograms {
    AssembledProgram main;  // main CPU, 6809, window 7 from $E200
    AssembledProgram sub;   // sub CPU, 6809, its own window 7
    AssembledProgram sound; // sound CPU, 6809, fixed window $C000-$FFFF
    AssembledProgram mcu;   // MCU, HD63701, internal ROM $F000-$FFFF
};
const DemoPrograms& demo_programs();

struct DemoFile {
    std::string name;                // MAME file name, lower case
    std::vector<std::uint8_t> bytes; // exactly the size the set's file table gives
};

// The 30 files in the order of the set's file table (the common files, then
// the set-specific ones). Bytes no program, picture or sound uses are filled
// the same way every time: 0xFF in program chips, 0x80 (silence) in voice
// chips, 0 in tile images and masks, 0xFF (transparent) in sprite chips.
// Raises Error when a symbol the builder needs is missing or a program byte
// lies outside its chip.
std::vector<DemoFile> build_demo_set();

// Writes build_demo_set() into `folder`, creating it when missing. Raises
// Error "Cannot write " + path, or a file-system error from creating it.
void write_demo_set(const std::filesystem::path& folder);

// Writes the demo set into data_folder/"demo"/"mame" and prepares it into
// data_folder/"demo"/"rom" exactly as a user's set is prepared (the user's
// "rom" folder is never touched); returns that prepared folder. What it did
// goes to `report`, a line for the writing and the preparation's own.
// Errors are raised as for any set: Error or a file-system error.
std::filesystem::path write_and_prepare_demo(const std::filesystem::path& data_folder,
                                             const ReportLine& report = print_report_line);

} // namespace mw::demo
