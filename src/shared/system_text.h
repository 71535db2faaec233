// A path as the text the system shows the user: on Windows in the ANSI code
// page (the one the command line and the console use), elsewhere its bytes
// as they are. Every path printed or put in a message goes through this, so
// a path turned into text and back names the same file.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace mw {

inline std::string system_text(const std::filesystem::path& p) {
#if defined(_WIN32)
    const std::wstring& wide = p.native();
    if (wide.empty()) {
        return {};
    }
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
#else
    return p.string();
#endif
}

} // namespace mw
