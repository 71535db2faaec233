// A file as the player's messages name it: its folder, the system's path
// separator, its own name ("movies/gloamrot-....mwmovie" on Linux).
#pragma once

#include <filesystem>
#include <string>

namespace mw::test {

inline std::string shown_in(const char* folder, const std::filesystem::path& file) {
    return (std::filesystem::path(folder) / file.filename()).string();
}

} // namespace mw::test
