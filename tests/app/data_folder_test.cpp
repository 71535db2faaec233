// The data folder: the command line, then BRAVENTIX_DATA, then the user's
// data folder for an installed program, then the program's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/startup.h"
#include "platform/system.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// Installed programs exist on Linux only; on Windows the program is portable.
TEST(DataFolder, InstalledProgramsKeepTheUsersDataInItsHome) {
    struct Case {
        const char* folder; // where the program file lies ("" = the system cannot say)
        bool writable;      // whether this user may write there
        const char* xdg;    // XDG_DATA_HOME (null = unset)
        const char* home;   // HOME (null = unset)
        const char* expected;
    };
    const Case cases[] = {
        // the package's /usr/bin, even for root, who may write there
        {"/usr/bin", true, nullptr, "/root", "/root/.local/share/mirewick"},
        {"/usr/bin/", true, nullptr, "/root", "/root/.local/share/mirewick"},
        {"/usr/bin", false, "/home/ann/data", "/home/ann", "/home/ann/data/mirewick"},
        {"/usr/games", true, nullptr, "/home/ann", "/home/ann/.local/share/mirewick"},
        {"/usr/local/bin", true, nullptr, "/home/ann", "/home/ann/.local/share/mirewick"},
        // any folder this user cannot write
        {"/opt/mirewick", false, nullptr, "/home/ann", "/home/ann/.local/share/mirewick"},
        {"/media/cd/mirewick", false, "/x/share", "/home/ann", "/x/share/mirewick"},
        // run from a build or unpacked folder: not installed
        {"/home/ann/mirewick/build/src/app", true, "/x/share", "/home/ann", ""},
        {"/usr/binaries", true, nullptr, "/home/ann", ""},
        {"/usr", true, nullptr, "/home/ann", ""},
        {"/opt/usr/bin", true, nullptr, "/home/ann", ""},
        // a relative or empty XDG_DATA_HOME is ignored
        {"/usr/bin", true, "share", "/home/ann", "/home/ann/.local/share/mirewick"},
        {"/usr/bin", true, "", "/home/ann", "/home/ann/.local/share/mirewick"},
        // nowhere to go: the caller falls back to the program's folder
        {"/usr/bin", true, nullptr, nullptr, ""},
        {"/usr/bin", false, nullptr, "", ""},
        // the system cannot say where the program lies (Windows: portable)
        {"", false, "/x/share", "/home/ann", ""},
    };
    for (const Case& c : cases) {
        const ProgramFolder where{fs::path(c.folder), c.writable};
        EXPECT_EQ(installed_data_folder(where, c.xdg, c.home), fs::path(c.expected))
            << c.folder << " writable=" << c.writable << " xdg=" << (c.xdg ? c.xdg : "(unset)")
            << " home=" << (c.home ? c.home : "(unset)");
    }
}

#endif

TEST(DataFolder, TheCommandLineAndTheVariableComeFirst) {
    struct Case {
        const char* option;
        const char* braventix_data;
        const char* installed;
        const char* expected;
    };
    const Case cases[] = {
        {"opt", "env", "/home/ann/.local/share/mirewick", "opt"},
        {"opt", nullptr, "", "opt"},
        {"", "env", "/home/ann/.local/share/mirewick", "env"},
        {"", "", "/home/ann/.local/share/mirewick", "/home/ann/.local/share/mirewick"},
        {"", nullptr, "/home/ann/.local/share/mirewick", "/home/ann/.local/share/mirewick"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_data_folder(c.option, c.braventix_data, "/games/mw/mirewick", c.installed),
                  fs::path(c.expected))
            << "option=" << c.option << " env=" << (c.braventix_data ? c.braventix_data : "(unset)");
    }
}

TEST(DataFolder, OtherwiseTheProgramsOwnFolder) {
    const fs::path folder = fs::current_path().root_path() / "games" / "mw";
    EXPECT_EQ(choose_data_folder("", nullptr, folder / "mirewick", ""), folder);
    EXPECT_EQ(choose_data_folder("", "", folder / "mirewick", ""), folder);
    // a bare program name: the current folder
    EXPECT_EQ(choose_data_folder("", nullptr, "mirewick", ""), fs::current_path());
}

TEST(DataFolder, TheRunningProgramsFolderIsWhereItsFileLies) {
    const ProgramFolder where = running_program_folder();
#if defined(_WIN32)
    EXPECT_TRUE(where.folder.empty()); // portable: data beside the program
#else
    // this test program lies in the build tree, which the build can write
    EXPECT_EQ(where.folder, fs::canonical(fs::path(MW_BINARY_DIR) / "tests" / "app"));
    EXPECT_TRUE(where.writable);
    EXPECT_FALSE(is_system_program_folder(where.folder));
#endif
}

} // namespace
} // namespace mw
