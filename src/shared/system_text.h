// A path as the text the system shows the user: on Windows in the ANSI code
// page (the one the command line and the console use), elsewhere its bytes
// as they are. Every path printed or put in a message goes through this, so
// a path turned into text and back names the same file.
#pragma once

#include <exception>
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

// An exception's message with every path in it as system text. The
// library writes a file-system error's paths into its message as UTF-8;
// here they become system text like every other printed path.
inline std::string message_text(const std::exception& e) {
    std::string text = e.what();
    if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        for (const std::filesystem::path* p : {&fe->path1(), &fe->path2()}) {
            if (p->empty()) {
                continue;
            }
            const std::u8string utf8 = p->u8string();
            const std::string from = "[" + std::string(utf8.begin(), utf8.end()) + "]";
            const std::size_t at = text.find(from);
            if (at != std::string::npos) {
                text.replace(at, from.size(), "[" + system_text(*p) + "]");
            }
        }
    }
    return text;
}

} // namespace mw
