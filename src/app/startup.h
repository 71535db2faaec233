// Start-up: data folder, options, ROM source, preparation or loading, the
// board, and the run. Failures are raised as exceptions for the entry point.
#pragma once

#include <filesystem>

namespace mw {

// The whole program after console attachment; returns the exit code.
int run_program(int argc, const char* const* argv);

// The automatic search for a ROM source over the five candidate folders.
std::filesystem::path find_rom_source(const std::filesystem::path& program_path,
                                      const std::filesystem::path& data_folder);

// The data folder: "--data" when non-empty, else BRAVENTIX_DATA when set and
// non-empty, else the folder of the absolute program path.
std::filesystem::path resolve_data_folder(const std::filesystem::path& data_option,
                                          const std::filesystem::path& program_path);

// The path with its last component (and separators before it) removed; the
// parent of a root is the root.
std::filesystem::path parent_folder(const std::filesystem::path& p);

} // namespace mw
