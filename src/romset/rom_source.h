// Turning whatever the user points at — a prepared-set folder, a folder of
// MAME ROM files, or the MAME archive — into a prepared-set folder, and
// opening it for a run.
#pragma once

#include <filesystem>

#include "romset/prepared_set.h"
#include "romset/rom_set.h"

namespace mw {

// Regular files directly inside the folder, keyed by their name lowered
// (ASCII letters); on a collision the first name in directory order wins.
// Listing failures are raised as file-system errors.
RomFileMap scan_rom_folder(const std::filesystem::path& folder);

// The path is a folder and its files are recognised as the supported set.
bool is_mame_rom_folder(const std::filesystem::path& path);

// folder / "gloamrot.zip" when that is a regular file (not a folder, link or
// junction), else an empty path.
std::filesystem::path zip_in_folder(const std::filesystem::path& folder);

// Creates the destination, deletes the plain files left directly inside it
// by an earlier attempt, unpacks the archive into it and lifts a set found
// one folder deep up to the destination. Raises Error
// "Zip extract failed for " + archive when the archive cannot be unpacked.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// Returns a prepared-set folder for the source: the source itself when it is
// one, else `prepared_folder`, newly built from the archive or ROM folder.
// `progress` switches on the "progress %.2f %s" lines for a parent launcher.
std::filesystem::path find_or_prepare(const std::filesystem::path& source,
                                      const std::filesystem::path& prepared_folder, bool progress,
                                      const ReportLine& report = print_report_line);

// Loads the source when it is a prepared set, otherwise prepares it into
// `prepared_folder` (without progress lines) and loads that.
PreparedSet open_set(const std::filesystem::path& source, const std::filesystem::path& prepared_folder,
                     const ReportLine& report = print_report_line);

} // namespace mw
