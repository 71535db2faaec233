// Making a written file durable before it is renamed over an older one, so
// that after a crash of the whole system the name holds the old file or the
// new one, never a new name over data that never reached the disk.
#pragma once

#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mw {

// Flushes the stream's buffer and then the file's data to the disk; false
// when either fails (a full disk shows here at the latest).
inline bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Makes the folder's entries (a rename into it) durable. Windows keeps no
// such handle for a folder; there the rename itself is written through.
// A failure changes nothing the program can mend and is not reported.
inline void sync_folder(const std::filesystem::path& folder) {
#if !defined(_WIN32)
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

} // namespace mw
