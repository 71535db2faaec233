// Archive extraction on fuzzed ZIP bytes: whatever the archive holds, the
// extraction either fails with the "Zip extract failed for" error or
// leaves only the set's files, within their sizes, inside the destination.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
