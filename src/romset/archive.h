// Unpacking the ROM archive: the one call the ROM-set code makes, with one
// implementation per platform chosen by the build — in process with
// libarchive (archive.cpp) on Linux, the system's tar.exe or PowerShell on
// Windows (platform/unzip_win32.cpp). The archive is outside input and its
// entry names can steer where files land, so only plain relative names are
// accepted: the in-process extractor refuses an archive holding an absolute
// name, a drive or a ".." component whole, before anything is written; the
// Windows tools skip or refuse such entries themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// What to take out of the archive: the set's files and nothing else, so a
// small archive cannot fill the disk.
struct ArchiveWanted {
    std::map<std::string, std::uint64_t> files; // lower-case file name -> largest size taken
    std::uint64_t total_limit = 0;              // bytes written in all, at most
};

// An entry's name as its parts below the destination (empty and "." parts
// dropped), or nothing when the name could reach outside it: absolute, a
// drive or a stream (':'), a ".." part. Both separators count, since a name
// written with '\\' is a path on Windows.
inline std::optional<std::vector<std::string_view>> archive_name_parts(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// Unpacks into `destination` (which must exist) the regular-file entries
// whose file name, lowered, is in `wanted.files`, at the top of the archive
// or one folder deep, keeping that folder. Every other entry (other names,
// deeper files, folders, links, devices) is skipped and never written.
// Returns false when the archive cannot be read, holds a name that could reach outside the destination, an entry
// larger than its size, more than the total limit, or a file cannot be
// written. Nothing is ever written outside `destination`.
bool unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const ArchiveWanted& wanted);

} // namespace mw
