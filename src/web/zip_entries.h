// The page's side of unpack_zip (romset/archive.h): the page's script reads
// the archive the player chose (its central directory, inflating each entry
// with the browser's DecompressionStream) and hands the entries over here
// before the set is prepared; unpack_zip then writes the wanted ones exactly
// as the desktop's extractor does, with the same refusals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mw::web {

struct ZipEntry {
    std::string name;               // as stored, UTF-8
    bool folder = false;            // a folder entry (name ending in '/')
    bool unreadable = false;        // its bytes could not be inflated
    std::uint32_t crc = 0;          // the CRC-32 the archive gives
    std::vector<std::uint8_t> data; // the inflated bytes
};

// The archive at `path` (in the page's file system) as the script read it;
// `readable` false when it could not be read as a zip archive at all.
void stage_zip(const std::string& path, bool readable, std::vector<ZipEntry> entries);
void clear_staged_zip();

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size);

} // namespace mw::web
