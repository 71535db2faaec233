// The ROM archive on Windows is unpacked by the system's own tools: tar.exe
// first, PowerShell's ZipFile class when tar.exe is missing or fails. Both
// keep the archive's relative folders and refuse names that leave the
// destination.
#include "romset/archive.h"

#include "platform/extract_commands.h"
#include "platform/process.h"

namespace mw {

// The system's tools take every entry out; the wanted list is not passed to
// them.
bool unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const ArchiveWanted& /*wanted*/) {
    if (run_command(tar_extract_command(archive.native(), destination.native()))) {
        return true;
    }
    return run_command(powershell_extract_command(archive.native(), destination.native()));
}

} // namespace mw
