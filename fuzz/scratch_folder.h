// A private folder for one fuzzing process, emptied between inputs, for the
// targets whose code under test reads and writes files.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace mw::fuzz {

// Under the temporary folder ($TMPDIR: tools/fuzz.sh points it at a folder
// in memory that it removes afterwards).
inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("mw-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// Empties the scratch folder and returns it.
inline const std::filesystem::path& fresh_scratch_folder() {
    const std::filesystem::path& p = scratch_folder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(p, ec)) {
        std::filesystem::remove_all(e.path(), ec);
    }
    return p;
}

} // namespace mw::fuzz
