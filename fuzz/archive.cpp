// Archive extraction on fuzzed ZIP bytes: whatever the archive holds, the
// extraction either fails with the "Zip extract failed for" error or
// leaves only the set's files, within their sizes, inside the destination.
// The Windows extractor's reading of the same bytes (its directory and its
// choice of entries) must hold up too: only set files, one folder deep at
// most, are ever chosen.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/zip_plan.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "scratch_folder.h"
#include "shared/error.h"

namespace fs = std::filesystem;

namespace {

bool is_set_file(const std::string& lowered, std::uintmax_t size) {
    for (const mw::RomFile& f : mw::common_rom_files()) {
        if (lowered == f.name) return size <= f.size;
    }
    for (const mw::RomFile& f : mw::gloamrot_set().specific_files) {
        if (lowered == f.name) return size <= f.size;
    }
    return false;
}

const mw::ArchiveWanted& set_files() {
    static const mw::ArchiveWanted wanted = [] {
        mw::ArchiveWanted w;
        for (const mw::RomFile& f : mw::common_rom_files()) w.files.emplace(f.name, f.size);
        for (const mw::RomFile& f : mw::gloamrot_set().specific_files) w.files.emplace(f.name, f.size);
        for (const auto& [name, file_size] : w.files) w.total_limit += 2 * file_size;
        return w;
    }();
    return wanted;
}

void windows_plan(const std::uint8_t* data, std::size_t size) {
    std::vector<mw::ZipDirectoryEntry> entries;
    if (!mw::read_zip_directory(std::span<const std::uint8_t>(data, size), entries)) return;
    const std::optional<mw::ExtractPlan> plan = mw::plan_extraction(entries, set_files());
    if (!plan) return;
    for (const mw::PlannedEntry& e : plan->entries) {
        const std::size_t slash = e.name.find('/');
        const std::string file = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
        if (file.find('/') != std::string::npos || !is_set_file(mw::ascii_lower(file), 0)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    windows_plan(data, size);
    const fs::path& folder = mw::fuzz::fresh_scratch_folder();
    const fs::path zip = folder / "input.zip";
    {
        std::ofstream out(zip, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const fs::path dest = folder / "dest";
    try {
        mw::extract_archive(zip, dest);
    } catch (const mw::Error& e) {
        if (std::string(e.what()) != "Zip extract failed for " + zip.string()) std::abort();
        return 0;
    }
    // Only set files, at the top or one folder deep, each within its size.
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status st = it->symlink_status();
        if (fs::is_directory(st)) {
            if (it.depth() > 0) std::abort();
            continue;
        }
        if (!fs::is_regular_file(st) || !is_set_file(mw::ascii_lower(it->path().filename().string()), it->file_size())) {
            std::abort();
        }
    }
    return 0;
}
