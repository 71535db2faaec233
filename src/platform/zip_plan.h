// What the Windows extractor takes out of the ROM archive, worked out before
// any tool runs and checked again after: the archive's central directory
// read in process, the entries to extract chosen from it (the set's files,
// each within its size, all within the total), and the extraction folder
// checked against that choice afterwards, since the system's tools can only
// be told names, not sizes. Plain code, built and tested on every platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "romset/archive.h"

namespace mw {

// One entry of a ZIP archive's central directory.
struct ZipDirectoryEntry {
    std::string name;      // as stored (UTF-8 or the archive's own code page)
    std::uint64_t size = 0; // uncompressed size, as declared
    bool regular = true;    // false for a folder, a link or another special file
};

// Reads the central directory of an archive of `size` bytes, whose bytes
// `read_at` gives (offset, count, out; false when they cannot be read);
// ZIP64 records are followed. False when there is no well-formed directory.
using ZipByteReader = std::function<bool(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out)>;
bool read_zip_directory(const ZipByteReader& read_at, std::uint64_t size, std::vector<ZipDirectoryEntry>& entries);
// The same over bytes in memory, and over a file.
bool read_zip_directory(std::span<const std::uint8_t> archive, std::vector<ZipDirectoryEntry>& entries);
bool read_zip_directory(const std::filesystem::path& archive, std::vector<ZipDirectoryEntry>& entries);

// An entry to extract: its exact name in the archive, its largest size.
struct PlannedEntry {
    std::string name;
    std::uint64_t max_size = 0;
};

struct ExtractPlan {
    std::vector<PlannedEntry> entries;
    std::uint64_t total_limit = 0;
};

// The entries to extract: the regular files whose file name, lowered, is
// wanted, at the top or one folder deep, with names made only of letters,
// digits, space and "._-+()" (so every tool reads them as themselves).
// Nothing when a name could reach outside the destination (absolute, a
// drive, a stream, a ".." part), when a chosen entry declares more than its
// size or all of them more than the total.
std::optional<ExtractPlan> plan_extraction(const std::vector<ZipDirectoryEntry>& entries, const ArchiveWanted& wanted);

// After a tool ran: everything in `folder` is a regular file that the plan
// named (letters of either case), within its size, and the files together
// within the total. Missing files are not this check's concern.
bool extracted_within_plan(const std::filesystem::path& folder, const ExtractPlan& plan);

} // namespace mw
