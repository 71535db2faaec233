// Set recognition, the presence-and-size report, and the mapped images.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fake_set.h"
#include "image_oracle.h"
#include "shared/file_io.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "shared/error.h"

namespace fs = std::filesystem;
using namespace mw;
using namespace mw::test;

namespace {

// Runs a generated 30-file ROM set through scanning, identification, validation and image
// building, then checks the files written and the error texts. Most tests follow one path: write
// the set into a temporary folder, turn it into a name-to-path map with scan_rom_folder, and pass
// that map to prepare_set or build_images. The map holds paths, not contents, so tests can change
// the map or the files on disk separately to reach different failures. The FileIo tests cover the
// exact-size reads and whole-file writes on their own.
const std::string kCloneMessage =
    "Need the complete MAME World MW3 romset (gloamrot.zip). Clones gloamrot2.zip / gloamrotj.zip are not "
    "supported yet.";

// Turns a thrown Error into its message so that tests can compare whole texts. Other exception
// types pass through and fail the test, and a call that throws nothing gives "(no error)", which
// matches none of the expected messages.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Lists one level, folders included. A missing folder gives an empty list, and sorting is needed
// because directory order is unspecified.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& e : fs::directory_iterator(folder)) {
            names.push_back(e.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(RomSet, UpperCaseNamesArePreparedIntoTheMappedLayout) {
    TempFolder tmp;
    write_fake_set(tmp / "mame", true);
    // Map keys are lower case while the paths keep the case on disk, so "mw1_snd0b.bin" leads to
    // MW1_SND0B.BIN.
    const RomFileMap files = scan_rom_folder(tmp / "mame");
    ASSERT_EQ(files.size(), 30u);
    EXPECT_EQ(files.at("mw1_snd0b.bin"), tmp / "mame" / "MW1_SND0B.BIN");
    // ASSERT rather than EXPECT: the next line dereferences the pointer, which is null for an
    // unknown set.
    ASSERT_NE(identify_set(files), nullptr);
    EXPECT_STREQ(identify_set(files)->short_name, "gloamrot");

    testing::internal::CaptureStdout();
    // Neither "out" nor "rom" exists yet, so prepare_set has to create both levels. With progress
    // off it prints the single summary line instead of progress lines.
    prepare_set(files, tmp / "out" / "rom", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Prepared set 'gloamrot' (World, new version (MW3)) in " + (tmp / "out" / "rom").string() + "\n");

    expect_images_of_fake_set(tmp / "out" / "rom");
    // A text file with the platform's line ends: read back in text mode.
    std::ifstream set_txt(tmp / "out" / "rom" / "set.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(set_txt), std::istreambuf_iterator<char>()),
              "set=gloamrot\ndesc=World, new version (MW3)\n");
    // Only the eight outputs: no temporary files are left beside them.
    EXPECT_EQ(files_in(tmp / "out" / "rom"),
              (std::vector<std::string>{"audiocpu.bin", "mainrom.bin", "mcu.bin", "set.txt", "sprites.bin",
                                        "tgenmask.bin", "tgentmap.bin", "voice.bin"}));
}

TEST(RomSet, MainImageMirrorsEachProgramChipAcrossItsSlot) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    prepare_set(scan_rom_folder(tmp / "mame"), tmp / "rom", false);
    const std::vector<std::uint8_t> main = read_bytes(tmp / "rom" / "mainrom.bin");
    ASSERT_EQ(main.size(), 0x400000u);
    const std::uint8_t first = read_bytes(tmp / "mame" / "mw1_prg0.bin").front();
    // A 64 KiB chip repeats eight times in its 0x80000 slot, so its first byte must reappear at 0,
    // 0x10000 and so on up to 0x70000.
    for (std::uint32_t a = 0; a < 0x80000; a += 0x10000) {
        EXPECT_EQ(main[a], first) << std::hex << a;
    }
    // Eight slots of 0x80000 make 0x400000, so the last address is the final byte of the last copy
    // of chip 7.
    EXPECT_EQ(main[0x3FFFFF], read_bytes(tmp / "mame" / "mw3_prg7.bin").back());
}

TEST(RomSet, ExtraFilesAreIgnoredAndPreparingTwiceGivesTheSameFiles) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    write_bytes(tmp / "mame" / "readme.txt", {'h', 'i'});
    write_bytes(tmp / "mame" / "mw2_prg5.bin", std::vector<std::uint8_t>(100, 7));
    fs::create_directory(tmp / "mame" / "sub");
    // Has a set file's name but only 10 bytes. If the scan went into subfolders and took this one,
    // size validation would fail.
    write_bytes(tmp / "mame" / "sub" / "mw1_prg0.bin", std::vector<std::uint8_t>(10, 1));

    const RomFileMap files = scan_rom_folder(tmp / "mame");
    EXPECT_EQ(files.count("sub"), 0u);
    // One capture spans both runs, because their summary lines are not what is compared here.
    testing::internal::CaptureStdout();
    prepare_set(files, tmp / "rom", false);
    std::vector<std::vector<std::uint8_t>> first;
    for (const std::string& name : files_in(tmp / "rom")) {
        first.push_back(read_bytes(tmp / "rom" / name));
    }
    // The second run writes over the first run's output, so existing images must not stop it or
    // change the result.
    prepare_set(files, tmp / "rom", false);
    testing::internal::GetCapturedStdout();
    std::vector<std::vector<std::uint8_t>> second;
    for (const std::string& name : files_in(tmp / "rom")) {
        second.push_back(read_bytes(tmp / "rom" / name));
    }
    EXPECT_EQ(first.size(), 8u);
    // Contents are compared by position, which works because files_in returns sorted names both
    // times.
    EXPECT_EQ(first, second);
    expect_images_of_fake_set(tmp / "rom");
}

// Removes one signature file at a time from a copy of the full map. The files stay on disk, which
// shows that identification depends on the map alone. An unidentified set must fail with the clone
// message before the output folder is created.
TEST(RomSet, EachMissingSignatureFileGivesTheCloneMessage) {
    const char* signature[] = {"mw3_prg5.bin", "mw3_prg6.bin", "mw3_prg7.bin",
                               "mw1_snd0b.bin", "mw1_prg0.bin", "vlx07-07b2.mcu"};
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    const RomFileMap full = scan_rom_folder(tmp / "mame");
    for (const char* name : signature) {
        RomFileMap files = full;
        files.erase(name);
        EXPECT_EQ(identify_set(files), nullptr) << name;
        EXPECT_EQ(error_of([&] { prepare_set(files, tmp / "rom", true); }), kCloneMessage) << name;
    }
    // Any other file missing still identifies the set (and fails validation).
    RomFileMap files = full;
    files.erase("mw1_prg1.bin");
    EXPECT_NE(identify_set(files), nullptr);
    EXPECT_FALSE(fs::exists(tmp / "rom"));
}

// One way to damage a good set, with the report lines expected after the "ROM validation failed:"
// heading.
struct ReportCase {
    const char* what;
    std::function<void(const fs::path&)> damage; // applied to the MAME folder
    std::string report;
};

TEST(RomSet, ValidationReportListsEveryProblemInTableOrderAndWritesNothing) {
    const ReportCase cases[] = {
        {"short sprite chip and missing voice chip",
         [](const fs::path& d) {
             fs::resize_file(d / "mw_obj-3.bin", 131071);
             fs::remove(d / "mw_voi-0.bin");
         },
         "mw_obj-3.bin: expected 131072 bytes, got 131071\nMissing: mw_voi-0.bin\n"},
        {"long MCU, set-specific chip short, program chip missing",
         [](const fs::path& d) {
             fs::resize_file(d / "vlx07-07b2.mcu", 4097);
             fs::resize_file(d / "mw3_prg6.bin", 0);
             fs::remove(d / "mw1_prg4.bin");
         },
         "vlx07-07b2.mcu: expected 4096 bytes, got 4097\nMissing: mw1_prg4.bin\n"
         "mw3_prg6.bin: expected 65536 bytes, got 0\n"},
        {"mask, second sound chip and first sound chip",
         [](const fs::path& d) {
             fs::remove(d / "mw1_snd1.bin");
             fs::resize_file(d / "mw1_snd0b.bin", 131072);
             fs::remove(d / "mw_chr-8.bin");
         },
         "Missing: mw_chr-8.bin\nMissing: mw1_snd1.bin\nmw1_snd0b.bin: expected 65536 bytes, got 131072\n"},
    };
    for (const ReportCase& c : cases) {
        // A new folder for each case keeps damage from one case out of the next report.
        TempFolder tmp;
        write_fake_set(tmp / "mame");
        c.damage(tmp / "mame");
        EXPECT_EQ(error_of([&] { prepare_set(scan_rom_folder(tmp / "mame"), tmp / "rom", false); }),
                  "ROM validation failed:\n" + c.report)
            << c.what;
        EXPECT_FALSE(fs::exists(tmp / "rom")) << c.what;
    }
}

TEST(RomSet, ProgressLinesWhenPreparing) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    testing::internal::CaptureStdout();
    // prepare_set stops at 0.95; the closing "progress 1.00 Ready" appears only when
    // find_or_prepare drives it.
    prepare_set(scan_rom_folder(tmp / "mame"), tmp / "rom", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "progress 0.45 Checking ROM files\nprogress 0.70 Building mapped images\nprogress 0.95 Finishing\n");
}

TEST(RomSet, BuildStopsAtAShrunkInputWithTheImagesBeforeItWritten) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    const RomFileMap files = scan_rom_folder(tmp / "mame");
    // The scan came first, so the map still lists this chip. Calling build_images directly skips
    // prepare_set's size report, and the short file is noticed only when it is read.
    fs::resize_file(tmp / "mame" / "mw_obj-5.bin", 1000);
    fs::create_directory(tmp / "rom");
    EXPECT_EQ(error_of([&] { build_images(files, gloamrot_set(), tmp / "rom"); }), "mw_obj-5.bin size mismatch");
    // Six of the eight outputs exist. Without sprites.bin and set.txt the folder must not count as
    // prepared.
    EXPECT_EQ(files_in(tmp / "rom"), (std::vector<std::string>{"audiocpu.bin", "mainrom.bin", "mcu.bin",
                                                               "tgenmask.bin", "tgentmap.bin", "voice.bin"}));
    EXPECT_FALSE(is_prepared_set(tmp / "rom"));

    RomFileMap without = files;
    // mw_obj-5.bin is still short, yet the error names mw_chr-2.bin, so the mask chips are looked
    // up before the sprite chips are read.
    without.erase("mw_chr-2.bin");
    EXPECT_EQ(error_of([&] { build_images(without, gloamrot_set(), tmp / "rom"); }),
              "Missing ROM file: mw_chr-2.bin");
    // The map still has this entry, so the lookup succeeds and opening the file fails. That gives
    // a different message from a name absent from the map.
    fs::remove(tmp / "mame" / "mw_voi-1.bin");
    EXPECT_EQ(error_of([&] { build_images(files, gloamrot_set(), tmp / "rom"); }),
              "Cannot open " + (tmp / "mame" / "mw_voi-1.bin").string());
}

TEST(RomSet, LookupsLowerTheWantedName) {
    // The path need not exist, because the lookup consults only the map and returns the stored
    // path with its case unchanged.
    const RomFileMap files{{"mw1_prg0.bin", "/x/MW1_PRG0.BIN"}};
    EXPECT_EQ(find_rom_file(files, "MW1_prg0.bin"), fs::path("/x/MW1_PRG0.BIN"));
    EXPECT_EQ(error_of([&] { find_rom_file(files, "mw1_prg1.bin"); }), "Missing ROM file: mw1_prg1.bin");
    // Only A to Z change; the two bytes above 0x7F must come through untouched.
    EXPECT_EQ(ascii_lower("AbZ-\xC3\x91.BIN"), "abz-\xC3\x91.bin");
}

TEST(FileIo, ReadExactTakesThePrefixAndRefusesShortFiles) {
    TempFolder tmp;
    write_bytes(tmp / "f.bin", {1, 2, 3, 4, 5});
    // Asking for 3 of 5 bytes succeeds, so a longer file is no error here. Asking for 6 fails, and
    // that message carries just the file name, while a failed open gives the whole path.
    EXPECT_EQ(read_exact(tmp / "f.bin", 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(read_exact(tmp / "f.bin", 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(error_of([&] { read_exact(tmp / "f.bin", 6); }), "f.bin size mismatch");
    EXPECT_EQ(error_of([&] { read_exact(tmp / "none.bin", 1); }), "Cannot open " + (tmp / "none.bin").string());
    EXPECT_EQ(error_of([&] { read_exact(tmp.path(), 1); }), "Cannot open " + tmp.path().string());
}

TEST(FileIo, AFailedWriteLeavesTheOldFileWhole) {
    TempFolder tmp;
    const fs::path target = tmp / "mainrom.bin";
    write_bytes(target, {9, 9, 9});

    // A full disk: the temporary file beside the target is /dev/full.
    if (fs::exists("/dev/full")) {
        // The new data goes to "mainrom.bin.tmp" first. Linking that name to /dev/full makes the
        // write run out of space, so the target must keep its old three bytes and the temporary
        // name must be gone.
        fs::create_symlink("/dev/full", tmp / "mainrom.bin.tmp");
        EXPECT_EQ(error_of([&] { write_whole_file(target, std::vector<std::uint8_t>(100000, 1)); }),
                  "Cannot write " + target.string());
        EXPECT_EQ(read_bytes(target), (std::vector<std::uint8_t>{9, 9, 9}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "mainrom.bin.tmp")));
    }

    // A folder where the image should go.
    fs::create_directory(tmp / "voice.bin");
    EXPECT_EQ(error_of([&] { write_whole_file(tmp / "voice.bin", {1}); }),
              "Cannot write " + (tmp / "voice.bin").string());
    EXPECT_TRUE(fs::is_directory(tmp / "voice.bin"));
    // Parent folders are not created for the caller; the listing at the end of the test would show
    // "missing" if they were.
    EXPECT_EQ(error_of([&] { write_whole_file(tmp / "missing" / "x.bin", {1}); }),
              "Cannot write " + (tmp / "missing" / "x.bin").string());

    write_whole_file(target, {4, 5});
    EXPECT_EQ(read_bytes(target), (std::vector<std::uint8_t>{4, 5}));
    // Also shows that the failed write to voice.bin left no temporary file behind.
    EXPECT_EQ(files_in(tmp.path()), (std::vector<std::string>{"mainrom.bin", "voice.bin"}));
}
