// The Windows extractor's own part, on every platform: reading an archive's
// central directory, choosing the entries to extract, and checking the
// extraction folder afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/zip_plan.h"
#include "romset/fake_set.h"
#include "system/stored_zip.h"

#if !defined(_WIN32)
#include "romset/fake_zip.h"
#endif

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::StoredEntry;

// Gives n copies of one byte, since most tests here look only at sizes; n = 0 gives an empty
// vector. The libarchive test passes its own fill.
std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t fill = 0x5A) { return std::vector<std::uint8_t>(n, fill); }

// The three fields these tests compare for an entry. The defaulted comparison lets EXPECT_EQ check
// whole vectors, so the order of the entries counts as well as their contents.
struct Seen {
    std::string name;
    std::uint64_t size;
    bool regular;
    bool operator==(const Seen&) const = default;
};

// Keeps the reader's order and drops nothing, so an entry that is missing, doubled or out of place
// shows up against kSeen.
std::vector<Seen> seen(const std::vector<ZipDirectoryEntry>& entries) {
    std::vector<Seen> out;
    for (const ZipDirectoryEntry& e : entries) out.push_back({e.name, e.size, e.regular});
    return out;
}

// One entry for each way a type or size can be stated: plain files, a folder (040755), a link
// (0120777), one made on DOS with no mode at all, and one whose directory record claims 1048576
// bytes while 2 are stored.
const std::vector<StoredEntry> kEntries = {
    {"mw1_prg0.bin", bytes_of(16)},
    {"set/MW_OBJ-7.BIN", bytes_of(5)},
    {"set/", {}, 040755},
    {"link.bin", {'x'}, 0120777},
    {"dos.bin", bytes_of(3), 0},
    {"lies.bin", bytes_of(2), 0100644, 1u << 20},
};
// Must stay in step with kEntries, row by row. The entry without a mode counts as a regular file,
// the folder and the link do not, and lies.bin shows the size the directory claims, because the
// reader goes by the directory and not by the stored data.
const std::vector<Seen> kSeen = {
    {"mw1_prg0.bin", 16, true}, {"set/MW_OBJ-7.BIN", 5, true}, {"set/", 0, false},
    {"link.bin", 1, false},     {"dos.bin", 3, true},          {"lies.bin", 1u << 20, true},
};

TEST(ZipDirectory, ReadsNamesSizesAndTypesOfEveryForm) {
    // The comment with PK\x05\x06 in it lies behind the real end record, so a search from the end
    // of the archive meets the false signature first and has to go on past it.
    const struct {
        const char* what;
        test::StoredZipOptions options;
    } forms[] = {
        {"plain", {}},
        {"with a comment", {.zip64 = false, .comment = "a comment PK\x05\x06 with a false end signature"}},
        {"ZIP64", {.zip64 = true, .comment = ""}},
        {"ZIP64 with a comment", {.zip64 = true, .comment = "c"}},
    };
    for (const auto& f : forms) {
        const std::vector<std::uint8_t> zip = test::stored_zip(kEntries, f.options);
        std::vector<ZipDirectoryEntry> entries;
        ASSERT_TRUE(read_zip_directory(zip, entries)) << f.what;
        EXPECT_EQ(seen(entries), kSeen) << f.what;
    }
    // From a file, the same.
    test::TempFolder t;
    test::write_bytes(t / "a.zip", test::stored_zip(kEntries));
    std::vector<ZipDirectoryEntry> entries;
    ASSERT_TRUE(read_zip_directory(t / "a.zip", entries));
    EXPECT_EQ(seen(entries), kSeen);
    // A file that cannot be opened is an ordinary false, not an exception, which would fail the
    // test.
    EXPECT_FALSE(read_zip_directory(t / "missing.zip", entries));
}

#if !defined(_WIN32)
// An archive written by another program (libarchive, deflated and stored)
// reads as libarchive itself lists it.
TEST(ZipDirectory, ReadsWhatLibarchiveWrites) {
    test::TempFolder t;
    // The sizes expected below are the unpacked ones: 70000 equal bytes pack to far fewer, yet
    // both passes must report 70000. A link's size is the length of its target, 5 for "../..".
    const std::vector<test::ZipEntry> entries = {
        test::ZipEntry::folder("gloamrot/"),
        test::ZipEntry::file("gloamrot/mw1_prg0.bin", bytes_of(70000, 1)),
        test::ZipEntry::file("top.txt", {'h', 'i'}),
        test::ZipEntry::symlink("gloamrot/up", "../.."),
    };
    for (const bool deflate : {false, true}) {
        test::write_zip(t / "l.zip", entries, deflate);
        std::vector<ZipDirectoryEntry> read;
        ASSERT_TRUE(read_zip_directory(t / "l.zip", read)) << deflate;
        EXPECT_EQ(seen(read), (std::vector<Seen>{{"gloamrot/", 0, false},
                                                 {"gloamrot/mw1_prg0.bin", 70000, true},
                                                 {"top.txt", 2, true},
                                                 {"gloamrot/up", 5, false}}))
            << deflate;
    }
}
#endif

TEST(ZipDirectory, EveryCutOrDamagedArchiveIsRefused) {
    for (const bool zip64 : {false, true}) {
        const std::vector<std::uint8_t> zip = test::stored_zip(kEntries, {.zip64 = zip64, .comment = ""});
        std::vector<ZipDirectoryEntry> entries;
        // Tries each proper prefix, from the empty one to the archive less its last byte. The
        // archive has no comment, so its last bytes belong to the end record and even the shortest
        // cut damages that record.
        for (std::size_t n = 0; n < zip.size(); ++n) {
            const std::vector<std::uint8_t> cut(zip.begin(), zip.begin() + std::ptrdiff_t(n));
            EXPECT_FALSE(read_zip_directory(cut, entries)) << "cut to " << n << (zip64 ? " (ZIP64)" : "");
        }
    }
    const std::vector<std::uint8_t> good = test::stored_zip(kEntries);
    // Without a comment the end record is exactly 22 bytes long and closes the archive. A comment
    // in the archive would shift this position and all the damage offsets built on it.
    const std::size_t end = good.size() - 22;
    // The directory's offset is a little-endian field at byte 16 of the end record. Its two low
    // bytes are enough here: the local entries take 262 bytes, stored as 06 01, and 0x06 | 0x01 <<
    // 8 is 262 again.
    const std::size_t directory = std::size_t(good[end + 16]) | std::size_t(good[end + 17]) << 8;
    const struct {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } damage[] = {
        {"more entries than the directory holds", end + 10, 60},
        {"entries on another disk", end + 4, 1},
        {"a directory beyond the end record", end + 17, 0x7F},
        {"a directory entry without its signature", directory, 'X'},
        {"a name longer than the directory", directory + 29, 0x40},
    };
    for (const auto& d : damage) {
        // Each row damages a fresh copy, so a refusal comes from that row alone. Setting byte end
        // + 17 to 0x7F, for example, turns offset 262 into 0x7F06 = 32518, far beyond the
        // archive's 615 bytes.
        std::vector<std::uint8_t> zip = good;
        zip[d.at] = d.value;
        // The end record holds the entry count twice, for this disk and in total. Both become 60,
        // so the archive is refused for lacking the entries and not merely because the two counts
        // differ.
        if (d.at == end + 10) zip[end + 8] = d.value;
        std::vector<ZipDirectoryEntry> entries;
        EXPECT_FALSE(read_zip_directory(zip, entries)) << d.what;
    }
}

// The total of 30 lies above 16 + 8 = 24, so one copy of each file can never exceed it. The cases
// reach it by naming the same file in two folders: 16 + 14 = 30 passes, 16 + 15 = 31 is refused.
ArchiveWanted wanted() {
    ArchiveWanted w;
    w.files = {{"mw1_prg0.bin", 16}, {"mw_obj-7.bin", 8}};
    w.total_limit = 30;
    return w;
}

std::vector<std::string> planned_names(const ExtractPlan& plan) {
    std::vector<std::string> out;
    for (const PlannedEntry& e : plan.entries) out.push_back(e.name);
    return out;
}

TEST(ExtractPlan, OnlyTheSetsFilesWithinTheirSizesAndNoNameLeavingTheFolder) {
    // An entry can be planned, skipped or make the whole archive refused. Unwanted names, folders
    // and links are skipped before their sizes count, so a readme of 1 GiB does no harm. A wanted
    // file that is too large, or a name that could lead out of the folder, refuses everything,
    // even if that entry would have been skipped. The planned list is not looked at when refused
    // is true.
    const struct Case {
        const char* what;
        std::vector<ZipDirectoryEntry> entries;
        bool refused;
        std::vector<std::string> planned;
    } cases[] = {
        {"flat set", {{"mw1_prg0.bin", 16, true}, {"mw_obj-7.bin", 8, true}}, false, {"mw1_prg0.bin", "mw_obj-7.bin"}},
        {"one folder deep, any case", {{"Gloam Rot (v1)/MW1_PRG0.BIN", 10, true}}, false,
         {"Gloam Rot (v1)/MW1_PRG0.BIN"}},
        {"others skipped", {{"readme.txt", 1u << 30, true}, {"mw1_prg0.bin", 1, true}}, false, {"mw1_prg0.bin"}},
        {"two folders deep skipped", {{"a/b/mw1_prg0.bin", 16, true}}, false, {}},
        {"folder and link skipped", {{"mw1_prg0.bin", 99, false}}, false, {}},
        {"odd characters skipped",
         {{"a*/mw1_prg0.bin", 1, true}, {"it's/mw1_prg0.bin", 1, true}, {"-x/mw1_prg0.bin", 1, true},
          {"./mw1_prg0.bin", 1, true}, {"a//mw1_prg0.bin", 1, true}, {"a\\mw1_prg0.bin", 1, true},
          {"caf\xc3\xa9/mw1_prg0.bin", 1, true}},
         false, {}},
        {"exactly at its size and the total", {{"mw1_prg0.bin", 16, true}, {"a/mw1_prg0.bin", 14, true}}, false,
         {"mw1_prg0.bin", "a/mw1_prg0.bin"}},
        {"one byte over its size", {{"mw_obj-7.bin", 9, true}}, true, {}},
        {"one byte over the total", {{"mw1_prg0.bin", 16, true}, {"a/mw1_prg0.bin", 15, true}}, true, {}},
        {"a huge declared size", {{"mw1_prg0.bin", ~std::uint64_t(0), true}}, true, {}},
        {"a parent part, even unwanted", {{"../readme.txt", 1, true}, {"mw1_prg0.bin", 1, true}}, true, {}},
        {"a parent part with backslashes", {{"a\\..\\..\\x", 1, true}}, true, {}},
        {"absolute", {{"/etc/mw1_prg0.bin", 1, true}}, true, {}},
        {"absolute with a backslash", {{"\\mw1_prg0.bin", 1, true}}, true, {}},
        {"a drive", {{"C:mw1_prg0.bin", 1, true}}, true, {}},
        {"a stream", {{"mw1_prg0.bin:evil", 1, true}}, true, {}},
        {"a folder's parent part", {{"../", 0, false}}, true, {}},
    };
    for (const Case& c : cases) {
        const std::optional<ExtractPlan> plan = plan_extraction(c.entries, wanted());
        EXPECT_EQ(!plan, c.refused) << c.what;
        if (plan) {
            EXPECT_EQ(planned_names(*plan), c.planned) << c.what;
            // The limit is handed on from the wanted list even when the plan is empty, because the
            // check after extraction works from the plan alone.
            EXPECT_EQ(plan->total_limit, 30u);
        }
    }
    const std::optional<ExtractPlan> plan = plan_extraction({{"x/mw_obj-7.bin", 2, true}}, wanted());
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->entries.size(), 1u);
    // The bound is the 8 bytes allowed by the wanted list, not the 2 bytes the archive declares.
    EXPECT_EQ(plan->entries[0].max_size, 8u);
}

TEST(ExtractPlan, TheFolderMustHoldNothingButThePlannedEntriesWithinTheirSizes) {
    ExtractPlan plan;
    plan.entries = {{"mw1_prg0.bin", 16}, {"Set/MW_OBJ-7.bin", 8}};
    // Chosen below 16 + 8 = 24, so that two files each within their own size can still be too much
    // together: 12 + 8 = 20 passes, 16 + 8 does not.
    plan.total_limit = 20;
    const struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::size_t>> files; // a size of -1: a folder
        bool ok;
    } cases[] = {
        {"nothing", {}, true},
        {"both at their sizes within the total", {{"mw1_prg0.bin", 12}, {"Set/MW_OBJ-7.bin", 8}}, true},
        {"names in another case", {{"MW1_PRG0.BIN", 16}, {"set/mw_obj-7.BIN", 4}}, true},
        {"one over its size", {{"Set/MW_OBJ-7.bin", 9}}, false},
        {"together over the total", {{"mw1_prg0.bin", 16}, {"Set/MW_OBJ-7.bin", 8}}, false},
        {"a file not planned", {{"mw1_prg0.bin", 1}, {"extra.bin", 1}}, false},
        {"a planned name in another folder", {{"Other/mw1_prg0.bin", 1}}, false},
        {"a folder not planned", {{"Other", std::size_t(-1)}}, false},
        {"a folder where a file belongs", {{"mw1_prg0.bin", std::size_t(-1)}}, false},
        {"a file inside a planned folder's planned file", {{"Set/MW_OBJ-7.bin/x", 1}}, false},
    };
    // Each case gets its own folder, as a file left from another case would count as not planned.
    // Planned files that are absent are accepted, as the empty case shows.
    for (const Case& c : cases) {
        test::TempFolder t;
        for (const auto& [name, size] : c.files) {
            if (size == std::size_t(-1)) {
                fs::create_directories(t / name);
            } else {
                // Makes "Set" for "Set/MW_OBJ-7.bin"; for a plain name the parent is the temporary
                // folder itself and nothing happens. A folder made this way is accepted as part of
                // a planned name.
                fs::create_directories((t / name).parent_path());
                test::write_bytes(t / name, bytes_of(size));
            }
        }
        EXPECT_EQ(extracted_within_plan(t.path(), plan), c.ok) << c.what;
    }
#if !defined(_WIN32)
    // A link where a planned file belongs, even to a small file.
    test::TempFolder t;
    // The target is one byte, well within the 16 allowed, so only the link itself can be the
    // reason for refusal. It lies outside "dest", where it would otherwise be an unplanned file.
    test::write_bytes(t / "small", bytes_of(1));
    fs::create_directories(t / "dest");
    fs::create_symlink(t / "small", t / "dest" / "mw1_prg0.bin");
    EXPECT_FALSE(extracted_within_plan(t / "dest", plan));
#endif
}

} // namespace
} // namespace mw
