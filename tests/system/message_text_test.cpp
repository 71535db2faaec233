// An exception's message as printed: the paths of a file-system error are
// system text like every other printed path (the library writes them as
// UTF-8), and the rest of the message stays as the library wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "shared/system_text.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace mw {
namespace {

namespace fs = std::filesystem;

TEST(MessageText, FileSystemErrorPathsAreSystemText) {
    const fs::path one = fs::path(u8"C:/Caf\u00e9/d\u00e4t\u00e0/rom");
    const fs::path two = fs::path(u8"C:/plain/x");
    const std::error_code ec = std::make_error_code(std::errc::not_a_directory);
    const fs::filesystem_error single("create_directories", one, ec);
    const fs::filesystem_error both("copy_file", one, two, ec);
    const std::string utf8 = "Caf\xc3\xa9/d\xc3\xa4t\xc3\xa0";

    const std::string a = message_text(single);
    EXPECT_EQ(a.rfind("filesystem error: create_directories: ", 0), 0u) << a;
    EXPECT_NE(a.find("[" + system_text(one) + "]"), std::string::npos) << a;
    EXPECT_EQ(a.size() - system_text(one).size(), std::string(single.what()).size() - one.u8string().size());

    const std::string b = message_text(both);
    EXPECT_NE(b.find("[" + system_text(one) + "] [" + system_text(two) + "]"), std::string::npos) << b;
#if defined(_WIN32)
    if (GetACP() != CP_UTF8) {
        EXPECT_EQ(a.find(utf8), std::string::npos) << "a path left as UTF-8";
        EXPECT_EQ(b.find(utf8), std::string::npos) << "a path left as UTF-8";
    }
#else
    EXPECT_NE(a.find(utf8), std::string::npos); // the system's text is the bytes
#endif
    // Other errors as they are.
    EXPECT_EQ(message_text(std::runtime_error("Cannot open [x]")), "Cannot open [x]");
}

} // namespace
} // namespace mw
