// The prepared-set test and the loader's "set.txt" line rules and size rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "fake_set.h"
#include "romset/prepared_set.h"
#include "shared/error.h"

namespace fs = std::filesystem;
using namespace mw;
using namespace mw::test;

namespace {

// Writes small prepared sets into temporary folders, changes one thing at a time and checks what
// is_prepared_set and load_prepared_set make of the result. Image contents come from a per-process
// cache of generated streams, so a test can ask for the same bytes again and compare them with
// what was loaded. Failures are compared as exact message text through error_of. Each case gets
// its own TempFolder, so no damage carries over into the next one.
const char* const kImages[] = {"mainrom.bin",  "audiocpu.bin", "mcu.bin",    "voice.bin",
                               "tgentmap.bin", "tgenmask.bin", "sprites.bin"};

// The first `size` bytes of a generated stream, made once per process.
std::vector<std::uint8_t> generated(const std::string& name, std::uint32_t size) {
    static std::map<std::string, std::vector<std::uint8_t>> made;
    // A new name starts as an empty vector, so a first request for zero bytes generates nothing
    // and returns an empty image.
    std::vector<std::uint8_t>& bytes = made[name];
    if (bytes.size() < size) {
        // Generates at least 4194305 bytes, one more than a full main image, so later requests up
        // to that size need no new pass. Regenerating at a larger size keeps the earlier bytes,
        // since each byte depends on just the name and its offset.
        bytes = fake_rom_bytes(name, std::max<std::uint32_t>(size, 0x400001));
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size);
}

// A prepared folder of small images with distinct bytes (only "mainrom.bin"
// and "mcu.bin" have sizes the loader checks).
void write_prepared(const fs::path& folder, std::uint32_t main_size = 0x400000, std::uint32_t mcu_size = 4096) {
    fs::create_directories(folder);
    write_bytes(folder / "mainrom.bin", generated("main", main_size));
    write_bytes(folder / "audiocpu.bin", generated("audio", 300));
    write_bytes(folder / "mcu.bin", generated("mcu", mcu_size));
    write_bytes(folder / "voice.bin", generated("voice", 301));
    write_bytes(folder / "tgentmap.bin", generated("tiles", 302));
    // An empty mask still counts as present and must load as an empty vector.
    write_bytes(folder / "tgenmask.bin", {});
    write_bytes(folder / "sprites.bin", generated("sprites", 303));
}

// The text is written in binary with nothing appended, so CRs and a missing final newline reach
// the loader as given.
void write_text(const fs::path& path, const std::string& text) {
    write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Catches just Error; another exception type escapes and fails the calling test. The fallback text
// differs from every expected message, so an unexpected success shows up as a mismatch.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(PreparedSet, NeedsAllSevenImagesAsRegularFiles) {
    TempFolder tmp;
    write_prepared(tmp.path());
    EXPECT_TRUE(is_prepared_set(tmp.path())); // "set.txt" is optional
    for (const char* name : kImages) {
        fs::rename(tmp / name, tmp / "aside");
        EXPECT_FALSE(is_prepared_set(tmp.path())) << name << " missing";
        fs::create_directory(tmp / name);
        EXPECT_FALSE(is_prepared_set(tmp.path())) << name << " is a folder";
        // The folder must go first, because a regular file cannot be renamed over a directory.
        fs::remove(tmp / name);
        fs::rename(tmp / "aside", tmp / name);
    }
    EXPECT_TRUE(is_prepared_set(tmp.path()));
    EXPECT_FALSE(is_prepared_set(tmp / "nowhere"));
}

TEST(PreparedSet, LoadsEveryImageWhole) {
    TempFolder tmp;
    write_prepared(tmp.path(), 0x400000, 8192);
    write_text(tmp / "set.txt", "set=gloamrot\ndesc=World, new version (MW3)\n");
    const PreparedSet set = load_prepared_set(tmp.path());
    EXPECT_EQ(set.name, "gloamrot");
    EXPECT_EQ(set.description, "World, new version (MW3)");
    EXPECT_EQ(set.main_rom, generated("main", 0x400000));
    EXPECT_EQ(set.audio_cpu_rom, generated("audio", 300));
    EXPECT_EQ(set.mcu_rom, generated("mcu", 8192)); // longer MCU images load whole
    EXPECT_EQ(set.voice_rom, generated("voice", 301));
    EXPECT_EQ(set.tile_gfx, generated("tiles", 302));
    EXPECT_TRUE(set.tile_mask.empty());
    EXPECT_EQ(set.sprite_gfx, generated("sprites", 303));
}

// The last line with a given key wins, keys match whole and in exact case from the start of the
// line, and the value is everything after the first '='. A CR is dropped just before an LF, so
// "a\r\n" gives "a" while a final "x\r" keeps its CR.
TEST(PreparedSet, SetTextLineRules) {
    struct Case {
        const char* text; // nullptr: no "set.txt"
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"desc=x\nset=a\nset=b\n", "b", "x"},
        {" set=a\nSET=b\nDesc=c\n", "", ""},
        {"set=\ndesc=\n", "", ""},
        {"set=a\r\ndesc=x y\r\n", "a", "x y"},
        {"set=a=b\ndesc=desc=c", "a=b", "desc=c"},
        {"set=a\rdesc=x\r", "a\rdesc=x\r", ""}, // lone CRs end no line
        {"setx=a\ndescription=b\nset=ok", "ok", ""},
        {"set", "", ""},
        {"desc=x\ndesc=y\n", "", "y"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        write_prepared(tmp.path());
        if (c.text != nullptr) {
            write_text(tmp / "set.txt", c.text);
        }
        const PreparedSet set = load_prepared_set(tmp.path());
        EXPECT_EQ(set.name, c.name) << (c.text ? c.text : "(none)");
        EXPECT_EQ(set.description, c.description) << (c.text ? c.text : "(none)");
    }
}

TEST(PreparedSet, SizeRulesApplyAfterAllImagesAreRead) {
    struct Case {
        std::uint32_t main_size;
        std::uint32_t mcu_size;
        const char* missing; // image removed, or nullptr
        std::string error;   // empty: loads
    };
    // The main image must match exactly and is checked before the MCU image, which has just a
    // minimum: sizes 0x3FFFFF and 100 together report the main image. With sprites.bin missing as
    // well as both sizes wrong, the missing file is reported.
    const Case cases[] = {
        {0x400000, 4096, nullptr, ""},
        {0x3FFFFF, 4096, nullptr, "mainrom.bin size mismatch"},
        {0x400001, 4096, nullptr, "mainrom.bin size mismatch"},
        {0x3FFFFF, 100, nullptr, "mainrom.bin size mismatch"},
        {0x400000, 4095, nullptr, "mcu.bin too small"},
        {0x400000, 0, nullptr, "mcu.bin too small"},
        {0x3FFFFF, 4095, "sprites.bin", "Cannot open @/sprites.bin"},
        {0x400000, 4096, "mainrom.bin", "Cannot open @/mainrom.bin"},
        {0x400000, 4096, "voice.bin", "Cannot open @/voice.bin"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        write_prepared(tmp.path(), c.main_size, c.mcu_size);
        if (c.missing != nullptr) {
            fs::remove(tmp / c.missing);
        }
        std::string expected = c.error;
        if (const std::size_t at = expected.find('@'); at != std::string::npos) {
            // The folder name differs per case, so '@' marks where the path goes. The text from
            // '@' on is dropped and rebuilt from c.missing, so a row with '@' must also name a
            // missing image.
            expected = expected.substr(0, at) + (tmp / c.missing).string();
        }
        if (expected.empty()) {
            EXPECT_NO_THROW(load_prepared_set(tmp.path()));
        } else {
            EXPECT_EQ(error_of([&] { load_prepared_set(tmp.path()); }), expected)
                << c.main_size << " " << c.mcu_size;
        }
    }
}

namespace {

// An image far larger than any the builder writes is refused by name before
// it is read, so a huge (here sparse) file never fills the memory; one at
// its limit still loads.
TEST(PreparedSet, OverLargeImagesAreRefusedByNameBeforeReading) {
    struct Case {
        const char* image;
        std::uintmax_t limit; // four times the size the builder writes
    };
    const Case cases[] = {
        {"mainrom.bin", 4 * 4194304ull}, {"audiocpu.bin", 4 * 131072ull}, {"mcu.bin", 4 * 4096ull},
        {"voice.bin", 4 * 524288ull},    {"tgentmap.bin", 4 * 786432ull}, {"tgenmask.bin", 4 * 131072ull},
        {"sprites.bin", 4 * 1048576ull},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        write_prepared(tmp.path());
        const fs::path p = tmp / c.image;
        // Growing the file adds zeros after the small image without writing them out.
        fs::resize_file(p, c.limit + 1);
        EXPECT_EQ(error_of([&] { load_prepared_set(tmp.path()); }),
                  p.string() + " is too large (" + std::to_string(c.limit + 1) + " bytes, at most " +
                      std::to_string(c.limit) + ")");
        // The main image is left out because it must be exactly 4194304 bytes, so at its limit of
        // 16777216 it would still fail the size match.
        if (std::string(c.image) != "mainrom.bin") {
            fs::resize_file(p, c.limit);
            EXPECT_NO_THROW(load_prepared_set(tmp.path())) << c.image;
        }
    }
    // 4 GiB and one byte of holes: a size kept in 32 bits would be 1.
    TempFolder tmp;
    write_prepared(tmp.path());
    // The size is 4294967297, which modulo 2^32 is 1 and would pass the limit of 2097152. The ull
    // suffix keeps the shift in 64 bits.
    fs::resize_file(tmp / "voice.bin", (4ull << 30) + 1);
    EXPECT_EQ(error_of([&] { load_prepared_set(tmp.path()); }),
              (tmp / "voice.bin").string() + " is too large (4294967297 bytes, at most 2097152)");
}

} // namespace
