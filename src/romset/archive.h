// Unpacking the ROM archive in process. The archive is outside input and its
// entry names can steer where files land, so only plain relative names are
// accepted: an archive holding an absolute name, a drive, a ".." component or
// a link is refused whole, before anything is written.
#pragma once

#include <filesystem>

namespace mw {

// Unpacks every entry of the ZIP archive, keeping its relative folders, into
// `destination` (which must exist). Returns false when the archive cannot be
// read, holds an entry it refuses, or a file cannot be written; nothing is
// ever written outside `destination`.
bool unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& destination);

} // namespace mw
