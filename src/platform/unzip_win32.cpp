// The ROM archive on Windows is unpacked by the system's own tools: tar.exe
// first, a PowerShell script over .NET's ZipArchive when tar.exe is missing
// or fails. Neither is trusted with the choice: the archive's directory is
// read here first, names that could leave the destination refuse the
// archive, the tools are told exactly which entries to take out, entries
// that declare more than their size refuse it before anything is written,
// and afterwards the folder must hold nothing but those entries, each
// within its size and all within the total.
#include "romset/archive.h"

#include <system_error>

#include "platform/extract_commands.h"
#include "platform/process.h"
#include "platform/zip_plan.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// Empties the folder (what a failed tool left) and keeps it.
void empty_folder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

} // namespace

// Both tools are started by their full path in the system folder, never
// looked up: a program of the same name beside this one or in the current
// folder must not run in their place.
bool unpack_zip(const fs::path& archive, const fs::path& destination, const ArchiveWanted& wanted) {
    std::vector<ZipDirectoryEntry> entries;
    if (!read_zip_directory(archive, entries)) {
        return false;
    }
    const std::optional<ExtractPlan> plan = plan_extraction(entries, wanted);
    if (!plan) {
        return false;
    }
    if (plan->entries.empty()) {
        return true; // nothing of the set here; the set check names what is missing
    }
    const std::wstring system = system_folder();
    if (system.empty()) {
        return false;
    }
    if (run_command(tar_extract_command(archive.native(), destination.native(), *plan), system + L"\\tar.exe") &&
        extracted_within_plan(destination, *plan)) {
        return true;
    }
    empty_folder(destination);
    if (run_command(powershell_command(powershell_extract_script(archive.native(), destination.native(), *plan)),
                    system + L"\\WindowsPowerShell\\v1.0\\powershell.exe") &&
        extracted_within_plan(destination, *plan)) {
        return true;
    }
    empty_folder(destination);
    return false;
}

} // namespace mw
