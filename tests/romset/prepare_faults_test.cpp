// Preparing over an existing set when things go wrong: an input that cannot
// be read, a disk that fills up, a run killed at any moment. The old set
// stays whole and loadable, and the next preparation cleans up and works.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../child_process.h"
#include "fake_set.h"
#include "fake_zip.h"
#include "image_oracle.h"
#include "romset/rom_source.h"
#include "shared/error.h"

namespace fs = std::filesystem;
using namespace mw;
using namespace mw::test;

namespace {

const char* const kOutputs[] = {"mainrom.bin",  "audiocpu.bin", "mcu.bin",     "voice.bin",
                                "tgentmap.bin", "tgenmask.bin", "sprites.bin", "set.txt"};

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

Snapshot snapshot(const fs::path& folder) {
    Snapshot s;
    for (const char* name : kOutputs) {
        s[name] = read_bytes(folder / name);
    }
    return s;
}

// A second source that differs from the generated set in one program byte
// and one sprite byte, so old and new images can be told apart.
void write_changed_set(const fs::path& folder) {
    write_fake_set(folder);
    for (const char* name : {"mw1_prg0.bin", "mw_obj-7.bin"}) {
        std::vector<std::uint8_t> bytes = read_bytes(folder / name);
        bytes[10] ^= 0xFF;
        write_bytes(folder / name, bytes);
    }
}

// Files and folders in `root` other than the expected ones.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (rel.rfind("mame", 0) == 0 || rel.rfind("new", 0) == 0) continue;
        bool known = rel == "rom";
        for (const char* name : kOutputs) known = known || rel == std::string("rom/") + name;
        if (!known) found.push_back(rel);
    }
    return found;
}

std::string prepare_quietly(const fs::path& source, const fs::path& rom) {
    testing::internal::CaptureStdout();
    std::string error = "(no error)";
    try {
        find_or_prepare(source, rom, false);
    } catch (const std::exception& e) {
        error = e.what();
    }
    testing::internal::GetCapturedStdout();
    return error;
}

class PrepareFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Open to every user: the unreadable-input case runs as another one.
        fs::permissions(tmp_.path(), fs::perms::all);
        write_fake_set(tmp_ / "mame");
        write_changed_set(tmp_ / "new");
        ASSERT_EQ(prepare_quietly(tmp_ / "mame", rom()), "(no error)");
        fs::permissions(rom(), fs::perms::all);
        old_ = snapshot(rom());
    }
    fs::path rom() const { return tmp_ / "rom"; }
    void expect_old_set_whole() {
        EXPECT_TRUE(snapshot(rom()) == old_);
        expect_images_of_fake_set(rom());
        EXPECT_NO_THROW(load_prepared_set(rom()));
    }
    TempFolder tmp_;
    Snapshot old_;
};

TEST_F(PrepareFaults, AnUnreadableInputLeavesTheOldSetWhole) {
    // The last image's input: every image before it is built by then.
    const fs::path input = tmp_ / "new" / "mw_obj-7.bin";
    fs::permissions(input, fs::perms::none);
    const int uid = geteuid() == 0 ? 65534 : -1; // root reads anything
    const int code = run_in_child(
        [&] {
            const std::string error = prepare_quietly(tmp_ / "new", rom());
            return error == "Cannot open " + input.string() ? 0 : 1;
        },
        ChildLimits{.uid = uid});
    EXPECT_EQ(code, 0);
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
    expect_old_set_whole();
    EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>{});
}

TEST_F(PrepareFaults, AFullDiskLeavesTheOldSetWhole) {
    // Files of up to 1 MiB can be written, the 4 MiB main image cannot.
    const int code = run_in_child(
        [&] {
            const std::string error = prepare_quietly(tmp_ / "new", rom());
            return error.rfind("Cannot write ", 0) == 0 && error.find("mainrom.bin") != std::string::npos ? 0 : 1;
        },
        ChildLimits{.file_size = 1 << 20});
    EXPECT_EQ(code, 0);
    expect_old_set_whole();
    EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>{});

    // The same from an archive: the scratch folder goes too.
    std::vector<ZipEntry> entries;
    for (const FakeRomFile& f : kFakeSetFiles) {
        entries.push_back(ZipEntry::file(f.name, read_bytes(tmp_ / "new" / f.name)));
    }
    write_zip(tmp_ / "new.zip", entries);
    const int zip_code = run_in_child(
        [&] {
            const std::string error = prepare_quietly(tmp_ / "new.zip", rom());
            return error.rfind("Cannot write ", 0) == 0 ? 0 : 1;
        },
        ChildLimits{.file_size = 200000});
    EXPECT_EQ(zip_code, 0);
    expect_old_set_whole();
    fs::remove(tmp_ / "new.zip");
    EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>{});
}

// Killed at random moments: each output is then its old or its new version,
// whole; the folder is either one whole set or no prepared set at all; and
// the next preparation works and leaves nothing behind.
TEST_F(PrepareFaults, AKilledPreparationNeverLeavesAMixture) {
    const Snapshot old_set = old_;
    // One undisturbed run into another folder gives the new set and a scale for the delays.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(prepare_quietly(tmp_ / "new", tmp_ / "new_rom"), "(no error)");
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const Snapshot new_set = snapshot(tmp_ / "new_rom");
    fs::remove_all(tmp_ / "new_rom");
    ASSERT_FALSE(new_set == old_set);

    std::mt19937 rng(4711);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, long(took.count()) * 3 / 2));
    for (int round = 0; round < 16; ++round) {
        // Back to the old set before each round.
        ASSERT_EQ(prepare_quietly(tmp_ / "mame", rom()), "(no error)");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            try {
                find_or_prepare(tmp_ / "new", rom(), false);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        for (const char* name : kOutputs) {
            if (!fs::exists(rom() / name)) continue;
            const std::vector<std::uint8_t> now = read_bytes(rom() / name);
            EXPECT_TRUE(now == old_set.at(name) || now == new_set.at(name)) << name << " round " << round;
        }
        if (is_prepared_set(rom())) {
            const Snapshot now = snapshot(rom());
            EXPECT_TRUE(now == old_set || now == new_set) << "a mixture, round " << round;
        }
        ASSERT_EQ(prepare_quietly(tmp_ / "new", rom()), "(no error)");
        EXPECT_TRUE(snapshot(rom()) == new_set) << round;
        EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>{}) << round;
    }
}

} // namespace
