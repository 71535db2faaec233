// The ROM archive on Windows is unpacked by the system's own tools: tar.exe
// first, PowerShell's ZipFile class when tar.exe is missing or fails. Both
// keep the archive's relative folders and refuse names that leave the
// destination.
#include "romset/archive.h"

#include "platform/extract_commands.h"
#include "platform/process.h"

namespace mw {

// The system's tools take every entry out; the wanted list is not passed to
// them. Both are started by their full path in the system folder, never
// looked up: a program of the same name beside this one or in the current
// folder must not run in their place.
bool unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const ArchiveWanted& /*wanted*/) {
    const std::wstring system = system_folder();
    if (system.empty()) {
        return false;
    }
    if (run_command(tar_extract_command(archive.native(), destination.native()), system + L"\\tar.exe")) {
        return true;
    }
    return run_command(powershell_extract_command(archive.native(), destination.native()),
                       system + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace mw
