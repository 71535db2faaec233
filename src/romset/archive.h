// Unpacking the ROM archive: the one call the ROM-set code makes, with one
// implementation per platform chosen by the build — in process with
// libarchive (archive.cpp) on Linux, the system's tar.exe or PowerShell on
// Windows (platform/unzip_win32.cpp). The archive is outside input and its
// entry names can steer where files land, so only plain relative names are
// accepted: the in-process extractor refuses an archive holding an absolute
// name, a drive, a ".." component or a link whole, before anything is
// written; the Windows tools skip or refuse such entries themselves.
#pragma once

#include <filesystem>

namespace mw {

// Unpacks every entry of the ZIP archive, keeping its relative folders, into
// `destination` (which must exist). Returns false when the archive cannot be
// read, holds an entry it refuses, or a file cannot be written; nothing is
// ever written outside `destination`.
bool unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& destination);

} // namespace mw
