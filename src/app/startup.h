// Start-up: data folder, options, ROM source, preparation or loading, the
// board, and the run. Failures are raised as exceptions for the entry point.
#pragma once

#include <filesystem>

#include "cpu/cpu6809.h"
#include "platform/system.h"

namespace mw {

// The whole program after console attachment; returns the exit code.
int run_program(int argc, const char* const* argv);

// The automatic search for a ROM source over the five candidate folders.
std::filesystem::path find_rom_source(const std::filesystem::path& program_path,
                                      const std::filesystem::path& data_folder);

// The data folder: "--data" when non-empty, else BRAVENTIX_DATA when set and
// non-empty, else for an installed program its user data folder (below),
// else the folder of the absolute program path.
std::filesystem::path resolve_data_folder(const std::filesystem::path& data_option,
                                          const std::filesystem::path& program_path);

// The same rule on given inputs: `braventix_data` is the variable's value
// (null when unset), `installed_data` the result of installed_data_folder.
std::filesystem::path choose_data_folder(const std::filesystem::path& data_option, const char* braventix_data,
                                         const std::filesystem::path& program_path,
                                         const std::filesystem::path& installed_data);

// Folders the system installs programs into (/usr/bin and the like): a
// program there is an installed one whoever runs it, root included.
bool is_system_program_folder(const std::filesystem::path& folder);

// Where an installed program keeps the user's data: $XDG_DATA_HOME/mirewick
// when that variable holds an absolute path, else $HOME/.local/share/mirewick.
// A program is installed when it lies in a system program folder or in one
// this user cannot write. Empty for a program that is not installed (run from
// its build or unpacked folder), or when neither variable names a folder.
std::filesystem::path installed_data_folder(const ProgramFolder& where, const char* xdg_data_home,
                                            const char* home);

// The path with its last component (and separators before it) removed; the
// parent of a root is the root.
std::filesystem::path parent_folder(const std::filesystem::path& p);

// --trace-main: `count` instructions of the main CPU from where it stands,
// one line each on standard output ("PC=... total=N"), and no frame.
void trace_main_cpu(Cpu6809& cpu, std::uint64_t count);

} // namespace mw
