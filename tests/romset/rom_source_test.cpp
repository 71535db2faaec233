// Locating, extracting and preparing the set: source kinds, archives made by
// the tests (flat, nested, clone names, corrupt and hostile), progress lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "fake_set.h"
#include "fake_zip.h"
#include "image_oracle.h"
#include "romset/rom_source.h"
#include "shared/error.h"

namespace fs = std::filesystem;
using namespace mw;
using namespace mw::test;

namespace {

// Exercises the way from a user-supplied source to a prepared set, using folders and archives
// built by the tests. find_or_prepare accepts a prepared folder, a ROM folder, a zip or a folder
// holding one; a zip is first extracted into "_mame_extract" under the output folder, and that
// scratch folder must be gone afterwards, on success or failure. extract_archive is also called
// directly to check which entries are written, refused or capped. open_set sits on top and loads
// the resulting images into memory. Expected failures are compared as exact messages.
const std::string kCloneMessage =
    "Need the complete MAME World MW3 romset (gloamrot.zip). Clones gloamrot2.zip / gloamrotj.zip are not "
    "supported yet.";
// The source path is appended to this text exactly as the caller gave it.
const std::string kNeedMessage = "Need gloamrot.zip (MAME World MW3) or a folder with its full ROM set: ";

// Catches Error only, so file-system exceptions escape and fail the test; fs_error_of handles
// those.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Runs f with standard output captured and returns what it printed.
std::string stdout_of(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // The capture must end before the exception moves on, because GoogleTest aborts when a
        // second stdout capture starts while one is open. This is what lets error_of wrap
        // stdout_of.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Every path under `folder`, relative, sorted.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing folder gives an empty list, just like an empty one.
    if (fs::exists(fs::symlink_status(folder))) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            // Forward slashes on every platform, so that expected names can be written one way.
            names.push_back(fs::relative(e.path(), folder).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The 0.10 and 0.35 steps belong to archives; a plain ROM folder reports a single 0.20 step
// instead. From 0.45 on, both print the same lines.
const std::string kArchiveProgress = "progress 0.10 Extracting romset\nprogress 0.35 Reading ROM files\n"
                                     "progress 0.45 Checking ROM files\nprogress 0.70 Building mapped images\n"
                                     "progress 0.95 Finishing\nprogress 1.00 Ready\n";

} // namespace

TEST(RomSource, ScanKeepsTheFirstNameOfACollisionInDirectoryOrder) {
    TempFolder tmp;
    write_bytes(tmp / "MW1_PRG0.BIN", {1});
    write_bytes(tmp / "mw1_prg0.bin", {2});
    write_bytes(tmp / "Mw1_Prg0.bin", {3});
    fs::path first;
    // Directory order is unspecified, so the test looks up which name comes first instead of
    // assuming one. It relies on an unchanged folder being listed in the same order twice.
    for (const auto& e : fs::directory_iterator(tmp.path())) {
        first = e.path();
        break;
    }
    const RomFileMap files = scan_rom_folder(tmp.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("mw1_prg0.bin"), first);
    // A missing folder is a file-system error, not an empty map.
    EXPECT_THROW(scan_rom_folder(tmp / "missing"), fs::filesystem_error);
}

TEST(RomSource, FolderTests) {
    TempFolder tmp;
    write_fake_set(tmp / "mame", true);
    EXPECT_TRUE(is_mame_rom_folder(tmp / "mame"));
    EXPECT_FALSE(is_mame_rom_folder(tmp / "mame" / "MW1_PRG0.BIN"));
    EXPECT_FALSE(is_mame_rom_folder(tmp / "missing"));
    // Removing one signature file is enough for the folder to stop counting as a ROM folder.
    fs::remove(tmp / "mame" / "MW3_PRG7.BIN");
    EXPECT_FALSE(is_mame_rom_folder(tmp / "mame"));

    EXPECT_EQ(zip_in_folder(tmp.path()), fs::path());
    // The name alone does not make an archive: a folder called gloamrot.zip is passed over, and so
    // is the symbolic link made below, even though it leads to a regular file.
    fs::create_directory(tmp / "gloamrot.zip");
    EXPECT_EQ(zip_in_folder(tmp.path()), fs::path());
    fs::remove(tmp / "gloamrot.zip");
    write_bytes(tmp / "real.zip", {1});
    fs::create_symlink(tmp / "real.zip", tmp / "gloamrot.zip");
    EXPECT_EQ(zip_in_folder(tmp.path()), fs::path());
    fs::remove(tmp / "gloamrot.zip");
    // A single byte is enough here, since zip_in_folder does not look at the contents. A bad
    // archive is found later, at extraction.
    write_bytes(tmp / "gloamrot.zip", {1});
    EXPECT_EQ(zip_in_folder(tmp.path()), tmp / "gloamrot.zip");
}

TEST(RomSource, RomFolderIsPreparedWithProgressLines) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    fs::path result;
    // The result is assigned inside the lambda because stdout_of returns the printed text. The
    // "data" folder does not exist yet and has to be created on the way.
    EXPECT_EQ(stdout_of([&] { result = find_or_prepare(tmp / "mame", tmp / "data" / "rom", true); }),
              "progress 0.20 Reading ROM folder\nprogress 0.45 Checking ROM files\n"
              "progress 0.70 Building mapped images\nprogress 0.95 Finishing\nprogress 1.00 Ready\n");
    EXPECT_EQ(result, tmp / "data" / "rom");
    expect_images_of_fake_set(result);

    // Already prepared, and not the default folder: used where it is.
    EXPECT_EQ(stdout_of([&] { result = find_or_prepare(tmp / "data" / "rom", tmp / "other", true); }),
              "progress 1.00 Already prepared\n");
    EXPECT_EQ(result, tmp / "data" / "rom");
    EXPECT_FALSE(fs::exists(tmp / "other"));
    // With progress off, a folder that is already prepared produces no output at all.
    EXPECT_EQ(stdout_of([&] { result = find_or_prepare(tmp / "data" / "rom", tmp / "other", false); }), "");
}

TEST(RomSource, FlatArchiveIsExtractedPreparedAndCleanedUp) {
    TempFolder tmp;
    // The upper-case name and extension must be accepted, and the last argument asks for
    // compressed entries.
    write_zip(tmp / "GLOAMROT.ZIP", fake_set_entries(), true);
    fs::path result;
    EXPECT_EQ(stdout_of([&] { result = find_or_prepare(tmp / "GLOAMROT.ZIP", tmp / "rom", true); }),
              kArchiveProgress);
    EXPECT_EQ(result, tmp / "rom");
    expect_images_of_fake_set(tmp / "rom");
    EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract"));

    // Without progress: the plain lines.
    TempFolder other;
    EXPECT_EQ(stdout_of([&] { find_or_prepare(tmp / "GLOAMROT.ZIP", other / "rom", false); }),
              "Extracting " + (tmp / "GLOAMROT.ZIP").string() + "\nPrepared set 'gloamrot' (World, new version (MW3)) in " +
                  (other / "rom").string() + "\n");
    expect_images_of_fake_set(other / "rom");
}

TEST(RomSource, ArchiveDepthAndName) {
    // An archive name and a path prefix for its entries, with the outcome expected from
    // find_or_prepare.
    struct Case {
        const char* file;
        const char* prefix;
        std::string error; // empty: prepared
    };
    const Case cases[] = {
        {"gloamrot.zip", "gloamrot/", ""},
        {"gloamrot-2024-copy.zip", "", ""},
        {"gloamrot.Zip", "", ""},
        {"gloamrot.zip", "a/b/", kCloneMessage},
        {"gloamrot.zip", "a\\b\\", kCloneMessage}, // the other separator, same depth
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        write_zip(tmp / c.file, fake_set_entries(c.prefix));
        // stdout_of is the inner call, so the capture has ended by the time error_of catches the
        // exception.
        const std::string error = error_of([&] { stdout_of([&] { find_or_prepare(tmp / c.file, tmp / "rom", false); }); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "(no error)") << c.file << " " << c.prefix;
            expect_images_of_fake_set(tmp / "rom");
            EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract"));
        } else {
            EXPECT_EQ(error, c.error) << c.file << " " << c.prefix;
            // The output folder may exist after such a failure, so the check is that it does not
            // pass as a prepared set.
            EXPECT_FALSE(is_prepared_set(tmp / "rom"));
        }
    }
}

TEST(RomSource, CloneArchivesAreRefusedByNameBeforeExtraction) {
    // The clone check ignores case, as the last two names show, while the message repeats the file
    // name as given.
    for (const char* name : {"gloamrot2.zip", "gloamrotj.zip", "gloamrotJ.zip", "GLOAMROT2.ZIP"}) {
        TempFolder tmp;
        write_zip(tmp / name, fake_set_entries()); // even a complete set inside
        EXPECT_EQ(error_of([&] { find_or_prepare(tmp / name, tmp / "rom", true); }),
                  std::string(name) + " is a MAME clone (incomplete). Use the full World MW3 set: gloamrot.zip.");
        // Not even the output folder exists, so the refusal comes before any scratch folder is
        // made.
        EXPECT_FALSE(fs::exists(tmp / "rom")) << name;
    }
}

TEST(RomSource, FoldersHoldingAnArchive) {
    TempFolder tmp;
    // The comma operator creates "zip_only" while the arguments are evaluated, so the folder
    // exists when write_zip opens its file.
    write_zip(tmp / "zip_only" / "gloamrot.zip", (fs::create_directories(tmp / "zip_only"), fake_set_entries()));
    stdout_of([&] { EXPECT_EQ(find_or_prepare(tmp / "zip_only", tmp / "rom1", false), tmp / "rom1"); });
    expect_images_of_fake_set(tmp / "rom1");

    // Loose files win: the archive beside them is not even readable.
    write_fake_set(tmp / "both");
    // Had the archive been chosen over the loose files, extraction would fail on these bytes.
    write_bytes(tmp / "both" / "gloamrot.zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
    stdout_of([&] { EXPECT_EQ(find_or_prepare(tmp / "both", tmp / "rom2", false), tmp / "rom2"); });
    expect_images_of_fake_set(tmp / "rom2");
}

TEST(RomSource, SourcesThatAreNotASet) {
    TempFolder tmp;
    write_bytes(tmp / "notes.txt", {'x'});
    fs::create_directory(tmp / "empty");
    // An absent path, a file that is no zip and a folder with nothing in it all end in the same
    // message.
    for (const fs::path& source : {tmp / "missing", tmp / "notes.txt", tmp / "empty"}) {
        EXPECT_EQ(error_of([&] { find_or_prepare(source, tmp / "rom", false); }), kNeedMessage + source.string());
    }
    // The message names the source as it was given, not its resolved form.
    const fs::path given = tmp / "empty" / ".." / "missing";
    EXPECT_EQ(error_of([&] { find_or_prepare(given, tmp / "rom", false); }), kNeedMessage + given.string());
}

TEST(RomSource, CorruptArchivesFailExtraction) {
    TempFolder tmp;
    write_zip(tmp / "good.zip", fake_set_entries());
    std::vector<std::uint8_t> good = read_bytes(tmp / "good.zip");
    // A zip keeps its central directory at the end, so the first half has entry data but no index
    // to find it by.
    const std::vector<std::uint8_t> half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<std::uint8_t> flipped = good;
    flipped[good.size() / 3] ^= 0xFF; // inside stored data: the CRC no longer matches

    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> archives{
        {"garbage.zip", std::vector<std::uint8_t>(5000, 0x5A)},
        {"empty.zip", {}},
        {"half.zip", half},
        {"flipped.zip", flipped},
    };
    for (const auto& [name, bytes] : archives) {
        write_bytes(tmp / name, bytes);
        // Every kind of damage gives one message with the full archive path. The names need only
        // the .zip extension to reach extraction.
        EXPECT_EQ(error_of([&] { stdout_of([&] { find_or_prepare(tmp / name, tmp / "rom", false); }); }),
                  "Zip extract failed for " + (tmp / name).string())
            << name;
        EXPECT_FALSE(is_prepared_set(tmp / "rom")) << name;
    }
}

TEST(RomSource, HostileArchivesAreRefusedWithNothingWrittenOutside) {
    const std::vector<std::uint8_t> payload{'p', 'w', 'n'};
    // entries is a function of the outside folder because the absolute-path case needs a location
    // that exists only once the temporary folder has been made.
    struct Case {
        const char* what;
        std::function<std::vector<ZipEntry>(const fs::path& outside)> entries;
    };
    const Case cases[] = {
        {"parent folder",
         [&](const fs::path&) {
             // From work/dest, "../../outside/up.bin" leads exactly into the watched outside
             // folder. None of the names here belongs to the set, yet the archive is refused:
             // unknown names are merely passed over, but a name that climbs out of the destination
             // ends the extraction.
             return std::vector{ZipEntry::file("ok.bin", payload), ZipEntry::file("../../outside/up.bin", payload)};
         }},
        {"parent in the middle", [&](const fs::path&) { return std::vector{ZipEntry::file("a/../../evil.bin", payload)}; }},
        {"backslash parent", [&](const fs::path&) { return std::vector{ZipEntry::file("..\\evil.bin", payload)}; }},
        {"absolute path",
         [&](const fs::path& outside) { return std::vector{ZipEntry::file((outside / "abs.bin").string(), payload)}; }},
        {"drive letter", [&](const fs::path&) { return std::vector{ZipEntry::file("C:/evil.bin", payload)}; }},
        {"set file name after a parent",
         [&](const fs::path&) { return std::vector{ZipEntry::file("../mw1_prg0.bin", payload)}; }},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const fs::path outside = tmp / "outside";
        fs::create_directory(outside);
        const fs::path dest = tmp / "work" / "dest";
        const std::vector<ZipEntry> entries = c.entries(outside);
        const fs::path zip = tmp / "hostile.zip";
        write_zip(zip, entries);

        // The archive really carries the hostile name or link.
        const std::vector<ListedEntry> listed = list_zip(zip);
        // Stops here if the archive was not written as intended, because the case would prove
        // nothing and back() needs an entry.
        ASSERT_EQ(listed.size(), entries.size()) << c.what;
        std::string stored = entries.back().name; // the reader turns '\\' into '/'
        std::replace(stored.begin(), stored.end(), '\\', '/');
        EXPECT_EQ(listed.back().name, stored) << c.what;

        EXPECT_EQ(error_of([&] { extract_archive(zip, dest); }), "Zip extract failed for " + zip.string())
            << c.what;
        EXPECT_EQ(tree(outside), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(tree(tmp / "work"), std::vector<std::string>{"dest"}) << c.what; // refused before writing
        // The listing of the whole temporary folder shows that the destination was created but
        // stayed empty, and that nothing appeared beside it.
        EXPECT_EQ(tree(tmp.path()), (std::vector<std::string>{"hostile.zip", "outside", "work", "work/dest"}))
            << c.what;
    }
}

TEST(RomSource, ExtractionDoesNotFollowALinkAlreadyInTheDestination) {
    TempFolder tmp;
    fs::create_directories(tmp / "outside");
    fs::create_directories(tmp / "dest");
    // "sub" in the destination leads to the outside folder. The entry "sub/mw1_prg0.bin" has an
    // accepted name and depth, so only the link stands in its way; following it would put the file
    // outside.
    fs::create_directory_symlink(tmp / "outside", tmp / "dest" / "sub");
    write_zip(tmp / "a.zip", {ZipEntry::file("sub/mw1_prg0.bin", {1, 2})});
    EXPECT_EQ(error_of([&] { extract_archive(tmp / "a.zip", tmp / "dest"); }),
              "Zip extract failed for " + (tmp / "a.zip").string());
    EXPECT_EQ(tree(tmp / "outside"), std::vector<std::string>{});
}

TEST(RomSource, ExtractionKeepsFoldersAndClearsOldTopLevelFiles) {
    TempFolder tmp;
    const fs::path dest = tmp / "dest";
    // Old files directly in the destination are deleted before extraction, while old folders stay
    // with their contents.
    fs::create_directories(dest / "old_folder");
    write_bytes(dest / "stale.bin", {1});
    write_bytes(dest / "old_folder" / "kept.bin", {2});
    // "./mw1_prg2.bin" must land at the top like a plain name. The file in "dir" keeps its folder
    // and its upper case, since a lone chip is no set to lift.
    write_zip(tmp / "a.zip", {ZipEntry::file("mw1_prg0.bin", {7, 8}), ZipEntry::folder("dir/"),
                              ZipEntry::file("dir/MW1_PRG1.BIN", {9}), ZipEntry::file("./mw1_prg2.bin", {5})});
    extract_archive(tmp / "a.zip", dest);
    EXPECT_EQ(tree(dest), (std::vector<std::string>{"dir", "dir/MW1_PRG1.BIN", "mw1_prg0.bin", "mw1_prg2.bin",
                                                    "old_folder", "old_folder/kept.bin"}));
    EXPECT_EQ(read_bytes(dest / "mw1_prg0.bin"), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_EQ(read_bytes(dest / "dir" / "MW1_PRG1.BIN"), (std::vector<std::uint8_t>{9}));
}

// Only the set's files are taken out, at the top or one folder deep; any
// other entry — other names, deeper files, links, empty folders — is passed
// over without being written, and is no reason to refuse the archive.
TEST(RomSource, OnlyTheSetsFilesAreExtracted) {
    TempFolder tmp;
    const fs::path outside = tmp / "outside";
    fs::create_directory(outside);
    std::vector<ZipEntry> entries = fake_set_entries();
    entries.push_back(ZipEntry::file("readme.txt", {'r'}));
    entries.push_back(ZipEntry::folder("empty/"));
    entries.push_back(ZipEntry::file("a/b/mw1_prg0.bin", {1}));            // two folders deep
    // 20 MiB is far over any size cap tested here, yet the archive is accepted: an entry that is
    // passed over does not count against the caps.
    entries.push_back(ZipEntry::file("huge.dat", std::vector<std::uint8_t>(20u << 20, 0)));
    entries.push_back(ZipEntry::symlink("link", outside.string()));
    // If the link entry before it had been created, this file would end up in the outside folder.
    // With the link passed over, "link" becomes an ordinary folder.
    entries.push_back(ZipEntry::file("link/mw1_snd1.bin", {1, 2, 3}));    // a plain folder, not the link
    entries.push_back(ZipEntry::symlink("mw_obj-9.bin", (outside / "t.bin").string()));
    write_zip(tmp / "gloamrot.zip", entries, true);
    ASSERT_LT(fs::file_size(tmp / "gloamrot.zip"), 6u << 20); // the 20 MiB compress to little

    const fs::path dest = tmp / "dest";
    extract_archive(tmp / "gloamrot.zip", dest);
    std::vector<std::string> want;
    for (const FakeRomFile& f : kFakeSetFiles) {
        want.push_back(f.name);
    }
    want.push_back("link");
    want.push_back("link/mw1_snd1.bin");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(tree(dest), want);
    // symlink_status looks at the entry itself; a plain status call would also accept a link that
    // leads to a folder.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dest / "link")));
    EXPECT_EQ(tree(outside), std::vector<std::string>{});

    // The same archive must work from end to end, so the additional entries may not disturb
    // identification or the images.
    stdout_of([&] { find_or_prepare(tmp / "gloamrot.zip", tmp / "rom", false); });
    expect_images_of_fake_set(tmp / "rom");
    EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract"));
}

// A set file larger than the set's size for it, or more set data than two
// copies of the set, ends the extraction: a small archive cannot fill the
// disk. The scratch folder goes after the failure.
TEST(RomSource, ExtractionIsCappedPerFileAndInAll) {
    // Entries for one archive, and whether preparation should succeed with them.
    struct Case {
        const char* what;
        std::function<std::vector<ZipEntry>()> entries;
        bool ok;
    };
    const Case cases[] = {
        {"a program chip of 64 KiB + 1",
         [] {
             std::vector<ZipEntry> e = fake_set_entries();
             // One byte over the 65536 of this chip. The total is still well below two copies of
             // the set, so it is the cap per file that ends the extraction.
             e.push_back(ZipEntry::file("x/mw1_prg0.bin", std::vector<std::uint8_t>(65537, 0)));
             return e;
         },
         false},
        {"a program chip of 64 MiB",
         [] { return std::vector{ZipEntry::file("mw1_prg0.bin", std::vector<std::uint8_t>(64u << 20, 0))}; }, false},
        {"the set three times",
         [] {
             std::vector<ZipEntry> e = fake_set_entries();
             for (const char* prefix : {"a/", "b/"}) {
                 for (ZipEntry& x : fake_set_entries(prefix)) e.push_back(std::move(x));
             }
             return e;
         },
         false},
        {"the set twice", [] {
             std::vector<ZipEntry> e = fake_set_entries();
             for (ZipEntry& x : fake_set_entries("copy/")) e.push_back(std::move(x));
             return e;
         },
         true},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        write_zip(tmp / "gloamrot.zip", c.entries(), true);
        const std::string error =
            error_of([&] { stdout_of([&] { find_or_prepare(tmp / "gloamrot.zip", tmp / "rom", false); }); });
        if (c.ok) {
            EXPECT_EQ(error, "(no error)") << c.what;
            expect_images_of_fake_set(tmp / "rom");
        } else {
            EXPECT_EQ(error, "Zip extract failed for " + (tmp / "gloamrot.zip").string()) << c.what;
            EXPECT_FALSE(is_prepared_set(tmp / "rom")) << c.what;
        }
        EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract")) << c.what;
    }
    // Written straight into a folder: never more than the cap of the entry.
    TempFolder tmp;
    write_zip(tmp / "big.zip", {ZipEntry::file("mw1_prg0.bin", std::vector<std::uint8_t>(64u << 20, 0))}, true);
    EXPECT_EQ(error_of([&] { extract_archive(tmp / "big.zip", tmp / "dest"); }),
              "Zip extract failed for " + (tmp / "big.zip").string());
    // The direct call leaves its partial file behind, and file_size would throw if there were
    // none. At most 131072 bytes may have been written of the 67108864 in the entry, so the cap
    // works while data is written, not afterwards.
    EXPECT_LE(fs::file_size(tmp / "dest" / "mw1_prg0.bin"), 65536u + 65536u);
}

TEST(RomSource, NestedSetIsLiftedOneLevel) {
    TempFolder tmp;
    std::vector<ZipEntry> entries = fake_set_entries("Gloamrot Set/");
    // A second folder in the archive must not prevent the lift.
    entries.push_back(ZipEntry::file("notes/readme.txt", {'r'}));
    write_zip(tmp / "a.zip", entries);
    extract_archive(tmp / "a.zip", tmp / "dest");
    EXPECT_NE(identify_set(scan_rom_folder(tmp / "dest")), nullptr);
    // Thirty means that the set files, and nothing else, are at the top after the lift.
    EXPECT_EQ(scan_rom_folder(tmp / "dest").size(), 30u);
    EXPECT_TRUE(fs::exists(tmp / "dest" / "mw_obj-7.bin"));
    // The files are moved rather than copied, so the nested name is gone.
    EXPECT_FALSE(fs::exists(tmp / "dest" / "Gloamrot Set" / "mw_obj-7.bin"));
}

TEST(RomSource, AFailedPreparationRemovesTheScratchFolder) {
    TempFolder tmp;
    std::vector<ZipEntry> entries = fake_set_entries();
    for (ZipEntry& e : entries) {
        if (e.name == "mw_obj-3.bin") {
            // One byte short of 131072. The extraction caps limit only large files, so this one
            // gets through and is reported by validation, after the scratch folder has been
            // filled.
            e.bytes.resize(131071);
        }
    }
    write_zip(tmp / "bad.zip", entries);
    EXPECT_EQ(error_of([&] { stdout_of([&] { find_or_prepare(tmp / "bad.zip", tmp / "rom", true); }); }),
              "ROM validation failed:\nmw_obj-3.bin: expected 131072 bytes, got 131071\n");
    EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract"));

    // One left by an interrupted run goes at the next preparation.
    fs::create_directories(tmp / "rom" / "_mame_extract" / "old");
    write_bytes(tmp / "rom" / "_mame_extract" / "old" / "mw1_prg0.bin", {1});
    // The "inner/" prefix makes the lift happen inside the scratch folder as well.
    write_zip(tmp / "good.zip", fake_set_entries("inner/"));
    stdout_of([&] { find_or_prepare(tmp / "good.zip", tmp / "rom", true); });
    expect_images_of_fake_set(tmp / "rom");
    EXPECT_FALSE(fs::exists(tmp / "rom" / "_mame_extract"));
}

TEST(RomSource, OpenSetLoadsPreparedFoldersAndPreparesEverythingElse) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    PreparedSet set;
    stdout_of([&] { set = open_set(tmp / "mame", tmp / "rom"); });
    EXPECT_EQ(set.name, "gloamrot");
    EXPECT_EQ(set.description, "World, new version (MW3)");
    ASSERT_EQ(set.main_rom.size(), 0x400000u);
    // Chip 5 starts at 5 * 0x80000 = 0x280000. Adding 5 * 0x10000 selects its sixth copy, so
    // address 0x2D0003 must hold the chip's byte 3.
    EXPECT_EQ(set.main_rom[0x280000 + 5 * 0x10000 + 3], fake_rom_byte("mw3_prg5.bin", 3));
    EXPECT_EQ(set.sprite_gfx, read_bytes(tmp / "rom" / "sprites.bin"));

    // A prepared folder loads directly, with no output and without the default folder.
    fs::rename(tmp / "rom", tmp / "elsewhere");
    EXPECT_EQ(stdout_of([&] { set = open_set(tmp / "elsewhere", tmp / "rom"); }), "");
    EXPECT_EQ(set.mcu_rom, fake_rom_bytes("vlx07-07b2.mcu", 4096));
    EXPECT_FALSE(fs::exists(tmp / "rom"));

    // A "voice.bin" folder makes it no prepared set; nor is it a ROM folder.
    fs::remove(tmp / "elsewhere" / "voice.bin");
    // A name match is not enough: voice.bin has to be a file. The folder then fails as a prepared
    // set, as a ROM folder and as the holder of an archive, which leads to the general message.
    fs::create_directory(tmp / "elsewhere" / "voice.bin");
    EXPECT_EQ(error_of([&] { open_set(tmp / "elsewhere", tmp / "rom"); }),
              kNeedMessage + (tmp / "elsewhere").string());
}

namespace {

// Counterpart of error_of for file-system exceptions. An Error thrown instead would pass through
// and fail the test.
std::string fs_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const fs::filesystem_error& e) {
        return e.what();
    }
    return "(no file-system error)";
}

// File-system failures name the operation that failed, with the path.
TEST(RomSource, FileSystemErrorsNameTheOperation) {
    TempFolder tmp;
    write_fake_set(tmp / "mame");
    // A regular file where a folder is needed: nothing can be created below it, and it cannot be
    // listed.
    write_bytes(tmp / "blocker", {'x'});
    const std::string create =
        fs_error_of([&] { stdout_of([&] { find_or_prepare(tmp / "mame", tmp / "blocker" / "rom", false); }); });
    EXPECT_NE(create.find("create_directories"), std::string::npos) << create;
    EXPECT_NE(create.find((tmp / "blocker" / "rom").string()), std::string::npos) << create;

    const std::string list = fs_error_of([&] { scan_rom_folder(tmp / "blocker"); });
    EXPECT_NE(list.find("directory_iterator::directory_iterator"), std::string::npos) << list;

    write_zip(tmp / "gloamrot.zip", fake_set_entries());
    // extract_archive creates its destination itself, so a direct call must name the same
    // operation as the failed preparation above.
    const std::string extract = fs_error_of([&] { extract_archive(tmp / "gloamrot.zip", tmp / "blocker" / "x"); });
    EXPECT_NE(extract.find("create_directories"), std::string::npos) << extract;
}

} // namespace
