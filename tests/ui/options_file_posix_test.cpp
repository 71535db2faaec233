// "options.cfg" as the file system can make it: a FIFO, a link to a device,
// a symbolic link, a read-only or unreadable file, a disk that fills up
// while saving. Nothing the user had may be lost and nothing may hang.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "../child_process.h"
#include "../romset/fake_set.h"
#include "ui/options.h"

namespace fs = std::filesystem;
using namespace mw;
using mw::test::ChildLimits;
using mw::test::run_in_child;
using mw::test::TempFolder;

namespace {

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

constexpr int kNobody = 65534;

// Something named options.cfg that is no regular file: the load answers at
// once with the defaults and a reason, and leaves it be.
TEST(OptionsFile, FifoAndDeviceAreNotReadAndNotReplaced) {
    TempFolder tmp;
    const fs::path fifo = tmp / "fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const fs::path zero = tmp / "zero.cfg";
    fs::create_symlink("/dev/zero", zero);
    for (const fs::path& p : {fifo, zero}) {
        // In a child with an alarm: a load that blocks or reads forever fails
        // the test instead of stopping it.
        const int code = run_in_child([&] {
            const LoadedOptions loaded = load_options_file(p);
            return loaded.unreadable == "not a regular file" && loaded.options.volume == 100 ? 0 : 1;
        }, ChildLimits{.seconds = 20});
        EXPECT_EQ(code, 0) << p;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(zero)));
    EXPECT_EQ(fs::read_symlink(zero), fs::path("/dev/zero"));
}

TEST(OptionsFile, ALinkIsFollowedAndItsTargetReplaced) {
    TempFolder tmp;
    fs::create_directory(tmp / "real");
    write_text(tmp / "real" / "settings.cfg", "volume=10\n");
    fs::create_symlink("real/settings.cfg", tmp / "options.cfg"); // relative to the link's folder
    fs::create_symlink(tmp / "options.cfg", tmp / "second.cfg");  // a link to the link

    Options o = load_options(tmp / "second.cfg");
    EXPECT_EQ(o.volume, 10);
    o.volume = 20;
    ASSERT_TRUE(save_options(tmp / "second.cfg", o));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp / "options.cfg")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp / "second.cfg")));
    EXPECT_EQ(load_options(tmp / "real" / "settings.cfg").volume, 20);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "real" / "settings.cfg.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "options.cfg.tmp")));

    // A link to a file not there yet: the first load creates the target.
    fs::create_symlink("later.cfg", tmp / "dangling.cfg");
    EXPECT_EQ(load_options(tmp / "dangling.cfg").volume, 100);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp / "dangling.cfg")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tmp / "later.cfg")));
}

TEST(OptionsFile, AReadOnlyFileIsNotOverwritten) {
    TempFolder tmp;
    const fs::path p = tmp / "options.cfg";
    write_text(p, "volume=10\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Options o;
    o.volume = 20;
    EXPECT_FALSE(save_options(p, o));
    EXPECT_EQ(read_text(p), "volume=10\n");
    EXPECT_FALSE(fs::exists(tmp / "options.cfg.tmp"));
}

TEST(OptionsFile, APrivateFileStaysPrivate) {
    TempFolder tmp;
    const fs::path p = tmp / "options.cfg";
    write_text(p, "volume=10\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(save_options(p, Options{}));
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load_options(p).volume, 100);
}

TEST(OptionsFile, AFileWithoutReadPermissionIsNotReplacedByDefaults) {
    TempFolder tmp;
    const fs::path folder = tmp / "data";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all); // the other user may write here too
    const fs::path p = folder / "options.cfg";
    write_text(p, "volume=10\n");
    fs::permissions(p, fs::perms::none);
    const int uid = geteuid() == 0 ? kNobody : -1; // root reads anything
    const int code = run_in_child([&] {
        const LoadedOptions loaded = load_options_file(p);
        return !loaded.unreadable.empty() && loaded.options.volume == 100 ? 0 : 1;
    }, ChildLimits{.uid = uid});
    EXPECT_EQ(code, 0);
    fs::permissions(p, fs::perms::owner_read);
    EXPECT_EQ(read_text(p), "volume=10\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A disk that fills up while the file is written: the save fails and the
// previous file stays whole.
TEST(OptionsFile, AFullDiskLeavesThePreviousFileWhole) {
    TempFolder tmp;
    const fs::path p = tmp / "options.cfg";
    write_text(p, "volume=77\n");
    Options o;
    o.volume = 12;
    const int code = run_in_child([&] { return save_options(p, o) ? 1 : 0; }, ChildLimits{.file_size = 100});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_text(p), "volume=77\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "options.cfg.tmp")));

    // A stale link under the temporary name is removed, never written through.
    write_text(tmp / "elsewhere", "keep\n");
    fs::create_symlink(tmp / "elsewhere", tmp / "options.cfg.tmp");
    ASSERT_TRUE(save_options(p, o));
    EXPECT_EQ(read_text(tmp / "elsewhere"), "keep\n");
    EXPECT_EQ(load_options(p).volume, 12);
}

} // namespace
