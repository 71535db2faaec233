// File names of the player's recordings and pictures (see file_names.h).
#include "shared/file_names.h"

#include <cstdio>
#include <system_error>

namespace mw {

std::filesystem::path data_subfolder(const std::filesystem::path& data_folder, std::string_view part) {
    return (data_folder.empty() ? std::filesystem::path(".") : data_folder) / std::filesystem::path(part);
}

std::filesystem::path dated_file_path(const std::filesystem::path& folder, const std::string& base,
                                      const std::tm& t, std::string_view extension) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    const std::string stem = base + "-" + stamp;
    const std::string ext(extension);
    std::filesystem::path p = folder / (stem + ext);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(p, ec); ++n) {
        p = folder / (stem + "-" + std::to_string(n) + ext);
    }
    return p;
}

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#if defined(_WIN32)
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

std::string file_name_part(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        out += plain ? c : '_';
    }
    return out.empty() ? std::string("mirewick") : out;
}

std::filesystem::path folder_and_name(const std::filesystem::path& file) {
    return file.parent_path().filename() / file.filename();
}

} // namespace mw
