// The project's own demo set: four small programs (main, sub and sound CPU,
// MCU), procedural graphics and a synthesised chime, written as a complete
// ROM set in the MAME layout - the 30 file names and exact sizes of the
// supported set - so that validation, preparation and loading treat it like
// the real one. Used by "--demo", by the end-to-end tests and by the
// benchmarks. The program sources are built into the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mw::demo {

// The assembly sources as built into the library.
struct DemoSources {
    std::string_view main;  // main CPU, 6809, window 7 from $E200
    std::string_view sub;   // sub CPU, 6809, its own window 7
    std::string_view sound; // sound CPU, 6809, fixed window $C000-$FFFF
    std::string_view mcu;   // MCU, HD63701, internal ROM $F000-$FFFF
};
const DemoSources& demo_sources();

struct DemoFile {
    std::string name;                // MAME file name, lower case
    std::vector<std::uint8_t> bytes; // exactly the size the set's file table gives
};

// The 30 files in the order of the set's file table (the common files, then
// the set-specific ones). Bytes no program, picture or sound uses are filled
// the same way every time: 0xFF in program chips, 0x80 (silence) in voice
// chips, 0 in tile images and masks, 0xFF (transparent) in sprite chips.
// Raises Error when a program does not assemble or a symbol the builder
// needs is missing.
std::vector<DemoFile> build_demo_set();

// Writes build_demo_set() into `folder`, creating it when missing. Raises
// Error "Cannot write " + path, or a file-system error from creating it.
void write_demo_set(const std::filesystem::path& folder);

} // namespace mw::demo
