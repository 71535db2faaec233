// The demo set as files: the MAME layout, validation and preparation like a
// real set, identical regeneration, where the programs land, the chime, the
// integer sine, the letter tiles, and the PNG conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "demo/demo_art.h"
#include "demo/demo_set.h"
#include "demo/demo_sources.h"
#include "frame_png.h"
#include "mwasm.h"
#include "platform/png_read.h"
#include "romset/fake_set.h"
#include "shared/bytes.h"
#include "shared/file_io.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const std::vector<demo::DemoFile>& demo_files() {
    static const std::vector<demo::DemoFile> files = demo::build_demo_set();
    return files;
}

const std::vector<std::uint8_t>& file_bytes(const std::string& name) {
    for (const demo::DemoFile& f : demo_files()) {
        if (f.name == name) {
            return f.bytes;
        }
    }
    throw std::runtime_error("no file " + name);
}

asmr::Assembly assemble_ok(std::string_view text, asmr::Isa isa) {
    asmr::Assembly as = asmr::assemble(text, isa);
    EXPECT_TRUE(as.ok) << (as.errors.empty() ? "" : as.errors[0]);
    return as;
}

TEST(DemoSet, HasTheThirtyFilesOfTheSetAtTheirSizes) {
    std::set<std::pair<std::string, std::size_t>> expected;
    for (const test::FakeRomFile& f : test::kFakeSetFiles) {
        expected.emplace(f.name, f.size);
    }
    std::set<std::pair<std::string, std::size_t>> got;
    for (const demo::DemoFile& f : demo_files()) {
        got.emplace(f.name, f.bytes.size());
    }
    EXPECT_EQ(demo_files().size(), 30u);
    EXPECT_EQ(got, expected);
}

TEST(DemoSet, PassesValidationAndPreparationLikeARealSet) {
    TempFolder t;
    demo::write_demo_set(t / "mame" / "nested");
    const RomFileMap files = scan_rom_folder(t / "mame" / "nested");
    EXPECT_TRUE(is_mame_rom_folder(t / "mame" / "nested"));
    const SetDescriptor* set = identify_set(files);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(validation_report(files, *set), "");
    prepare_set(files, t / "rom", false);
    EXPECT_TRUE(is_prepared_set(t / "rom"));
    const PreparedSet loaded = load_prepared_set(t / "rom");
    EXPECT_EQ(loaded.name, "gloamrot");
    EXPECT_EQ(loaded.main_rom.size(), 4194304u);
    // The folder opens like a user's set too.
    const PreparedSet opened = open_set(t / "mame" / "nested", t / "rom2");
    EXPECT_EQ(opened.sprite_gfx, loaded.sprite_gfx);
}

TEST(DemoSet, RegeneratingGivesIdenticalFiles) {
    const std::vector<demo::DemoFile> again = demo::build_demo_set();
    ASSERT_EQ(again.size(), demo_files().size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, demo_files()[i].name);
        EXPECT_TRUE(again[i].bytes == demo_files()[i].bytes) << again[i].name;
    }
    TempFolder t;
    demo::write_demo_set(t / "a");
    demo::write_demo_set(t / "b");
    demo::write_demo_set(t / "b"); // over an earlier copy
    for (const test::FakeRomFile& f : test::kFakeSetFiles) {
        EXPECT_TRUE(test::read_bytes(t / "a" / f.name) == test::read_bytes(t / "b" / f.name)) << f.name;
        EXPECT_TRUE(test::read_bytes(t / "a" / f.name) == file_bytes(f.name)) << f.name;
    }
}

TEST(DemoSet, UnusedChipsHoldTheirFillValue) {
    struct Case {
        const char* name;
        std::uint8_t fill;
    };
    const Case cases[] = {
        {"mw1_prg1.bin", 0xFF}, {"mw1_prg2.bin", 0xFF}, {"mw1_prg3.bin", 0xFF}, {"mw3_prg5.bin", 0xFF},
        {"mw3_prg6.bin", 0xFF}, {"mw1_snd1.bin", 0xFF}, {"mw_voi-0.bin", 0x80}, {"mw_voi-3.bin", 0x80},
        {"mw_chr-5.bin", 0x00}, {"mw_obj-7.bin", 0xFF},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t>& b = file_bytes(c.name);
        EXPECT_EQ(std::count(b.begin(), b.end(), c.fill), std::ptrdiff_t(b.size())) << c.name;
    }
}

// The reset vectors as each processor fetches them from the prepared images,
// against the entry points of the programs assembled here.
TEST(DemoSet, EveryProcessorFindsItsProgramWhereTheBoardLooks) {
    TempFolder t;
    demo::write_demo_set(t / "mame");
    prepare_set(scan_rom_folder(t / "mame"), t / "rom", false);
    const PreparedSet set = load_prepared_set(t / "rom");
    auto word = [](const std::vector<std::uint8_t>& v, std::size_t at) { return int(v[at] << 8 | v[at + 1]); };

    const auto main = assemble_ok(demo::demo_sources().main, asmr::Isa::M6809);
    const auto sub = assemble_ok(demo::demo_sources().sub, asmr::Isa::M6809);
    const auto sound = assemble_ok(demo::demo_sources().sound, asmr::Isa::M6809);
    const auto mcu = assemble_ok(demo::demo_sources().mcu, asmr::Isa::HD6301);

    // Main CPU: window 7 after reset is physical 0x7FE000, image 0x3FE000.
    EXPECT_EQ(word(set.main_rom, 0x3FFFFE), main.symbol("reset"));
    EXPECT_EQ(word(set.main_rom, 0x3FFFF8), main.symbol("irq"));
    // Sub CPU: window 7 = 0x600000 | value << 13 after the main CPU's write
    // to 0xFC00; image offset = physical - 0x400000.
    const std::size_t sub_base = (0x600000u | std::uint32_t(main.symbol("SUB_WIN7")) << 13) - 0x400000u;
    EXPECT_EQ(word(set.main_rom, sub_base + 0x1FFE), sub.symbol("reset"));
    EXPECT_EQ(word(set.main_rom, sub_base + 0x1FF8), sub.symbol("irq"));
    // Sound CPU: the fixed window reads the image's first 16 KiB.
    EXPECT_EQ(word(set.audio_cpu_rom, 0x3FFE), sound.symbol("reset"));
    EXPECT_EQ(word(set.audio_cpu_rom, 0x3FF8), sound.symbol("irq"));
    // MCU: internal ROM from 0xF000.
    EXPECT_EQ(word(set.mcu_rom, 0xFFE), mcu.symbol("reset"));
    EXPECT_EQ(word(set.mcu_rom, 0xFF8), mcu.symbol("irq"));
}

// The programs the library carries, assembled by mwasm at build time, against
// the assembler run here on the same texts: every chunk (address and bytes) and
// every symbol, so the two can never drift apart.
TEST(DemoSet, ProgramsAssembledAtBuildTimeEqualTheAssemblersOutput) {
    struct Case {
        const char* name;
        const AssembledProgram& built;
        std::string_view text;
        asmr::Isa isa;
    };
    const demo::DemoPrograms& built = demo::demo_programs();
    const demo::DemoSources& src = demo::demo_sources();
    const Case cases[] = {
        {"main", built.main, src.main, asmr::Isa::M6809},
        {"sub", built.sub, src.sub, asmr::Isa::M6809},
        {"sound", built.sound, src.sound, asmr::Isa::M6809},
        {"mcu", built.mcu, src.mcu, asmr::Isa::HD6301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const asmr::Assembly as = assemble_ok(c.text, c.isa);
        ASSERT_FALSE(as.chunks.empty());
        ASSERT_EQ(c.built.chunks.size(), as.chunks.size());
        for (std::size_t i = 0; i < as.chunks.size(); ++i) {
            EXPECT_EQ(c.built.chunks[i].address, as.chunks[i].address) << "chunk " << i;
            EXPECT_TRUE(std::ranges::equal(c.built.chunks[i].bytes, as.chunks[i].bytes)) << "chunk " << i;
        }
        std::map<std::string, std::int32_t> symbols;
        for (const AssembledSymbol& sym : c.built.symbols) {
            EXPECT_TRUE(symbols.emplace(std::string(sym.name), sym.value).second) << "twice: " << sym.name;
        }
        EXPECT_EQ(symbols, as.symbols);
    }
}

// No byte of the main program lies where the board's game patches watch the
// main CPU's PC: the boot range 0xE00A-0xE1BF, the attract ranges up to
// 0xE1FF and everything they watch in 0xC000-0xDFFF.
TEST(DemoSet, MainProgramKeepsClearOfThePatchedCodeAddresses) {
    const auto main = assemble_ok(demo::demo_sources().main, asmr::Isa::M6809);
    ASSERT_FALSE(main.chunks.empty());
    for (const asmr::Chunk& c : main.chunks) {
        EXPECT_GE(c.address, 0xE200) << std::hex << c.address;
    }
}

TEST(DemoChime, IsAFadingSampleEndedByOneZero) {
    const int rate = 8041;
    const std::vector<std::uint8_t> chime = demo::synth_chime(rate);
    ASSERT_EQ(chime.size(), std::size_t(rate * 7 / 10 + 1));
    EXPECT_EQ(chime.back(), 0);
    EXPECT_EQ(std::count(chime.begin(), chime.end(), 0), 1);
    EXPECT_EQ(chime.front(), 0x80);
    EXPECT_EQ(chime[chime.size() - 2], 0x80); // faded out to silence
    int peak = 0;
    for (std::size_t i = 0; i + 1 < chime.size(); ++i) {
        peak = std::max(peak, std::abs(int(chime[i]) - 128));
    }
    EXPECT_GT(peak, 64);
    EXPECT_LT(chime.size(), 32768u); // one voice bank
    // The first stroke's pitch, B5: zero crossings of the first 0.1 s.
    int crossings = 0;
    for (int i = 1; i < rate / 10; ++i) {
        crossings += (chime[std::size_t(i - 1)] < 128) != (chime[std::size_t(i)] < 128);
    }
    EXPECT_NEAR(crossings / 2.0, 98.8, 6.0);
}

TEST(DemoArt, IntegerSineFollowsTheSine) {
    for (std::uint32_t p = 0; p < 65536; p += 61) {
        const double expected = 32767.0 * std::sin(2 * 3.14159265358979323846 * p / 65536.0);
        ASSERT_NEAR(demo::isin(p), expected, 66.0) << p;
    }
    EXPECT_EQ(demo::isin(0), 0);
    EXPECT_EQ(demo::isin(16384), 32767);
    EXPECT_EQ(demo::isin(49152), -32767);
    EXPECT_EQ(demo::isin(65536 + 16384), 32767);
}

// The tile chips as the set has always written them: their FNV-1a sums,
// taken from the files the set wrote while its font was still its own.
// Drawing the letters from a font that also has lower case, '%' and '+'
// must not change one byte.
TEST(DemoArt, TileChipsKeepTheirBytes) {
    struct Case {
        const char* name;
        std::uint64_t fnv1a;
    };
    const Case cases[] = {
        {"mw_chr-0.bin", 0x741b4c7845131acbull}, {"mw_chr-1.bin", 0x805b3fcc1ed3a895ull},
        {"mw_chr-2.bin", 0xc74b47c8c74a2325ull}, {"mw_chr-3.bin", 0xc74b47c8c74a2325ull},
        {"mw_chr-4.bin", 0xc74b47c8c74a2325ull}, {"mw_chr-5.bin", 0xc74b47c8c74a2325ull},
        {"mw_chr-8.bin", 0xc5d6d3e82fc40a82ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fnv1a, fnv1a64(file_bytes(c.name))) << c.name;
    }
}

// Page 0's letters in the mask chip (8 bytes a code, bit 7 the leftmost
// column): 'A' one column in with its shadow one right and one down, worked
// out by hand; codes of characters the programs never print stay empty.
TEST(DemoArt, LetterTilesHoldOnlyTheProgramsCharacters) {
    const std::vector<std::uint8_t>& mask = file_bytes("mw_chr-8.bin");
    const std::vector<std::uint8_t>& pixels = file_bytes("mw_chr-0.bin");
    const std::vector<std::uint8_t> a(mask.begin() + 'A' * 8, mask.begin() + 'A' * 8 + 8);
    EXPECT_EQ((std::vector<std::uint8_t>{0x38, 0x5C, 0x66, 0x7E, 0x7E, 0x66, 0x66, 0x22}), a);
    for (const char c : std::string_view("abgmz%+")) {
        SCOPED_TRACE(c);
        const std::size_t code = static_cast<unsigned char>(c);
        EXPECT_TRUE(std::all_of(mask.begin() + std::ptrdiff_t(code * 8), mask.begin() + std::ptrdiff_t(code * 8 + 8),
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(pixels.begin() + std::ptrdiff_t(code * 64),
                                pixels.begin() + std::ptrdiff_t(code * 64 + 64), [](std::uint8_t b) { return b == 0; }));
    }
}

// ---------------------------------------------------------------------------
// PNG conversion, checked by decoding with libpng.

// A probe frame converted by the tool decodes through libpng to the very
// pixels of the pixmap, at the probe's size and at a small odd one.
TEST(DemoPng, ConvertedFramesDecodeToThePixmapsPixels) {
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{288, 224}}) {
        TempFolder t;
        std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        std::vector<std::uint8_t> ppm(header.begin(), header.end());
        std::vector<std::uint32_t> expected;
        for (int i = 0; i < w * h; ++i) {
            const std::uint8_t r = std::uint8_t(i * 7 + i / 5), g = std::uint8_t(i * 13 + 1), b = std::uint8_t(255 - i);
            ppm.insert(ppm.end(), {r, g, b});
            expected.push_back(0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
        }
        write_whole_file(t / "frame.ppm", ppm);
        demo::ppm_to_png(t / "frame.ppm", t / "frame.png");
        test::PngPicture picture;
        std::string error;
        ASSERT_TRUE(test::read_png_file(t / "frame.png", picture, error)) << error;
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.height, h);
        EXPECT_FALSE(picture.has_alpha);
        EXPECT_TRUE(picture.argb == expected);
        EXPECT_FALSE(fs::exists(t / "frame.png.tmp"));
    }
}

// The committed pictures decode to the same pixels as the tool's PNG of
// them: a change of writer leaves every picture as it was.
TEST(DemoPng, AWrittenPictureRoundTripsTheCommittedOnes) {
    const fs::path docs = fs::path(MW_TEST_DATA).parent_path().parent_path().parent_path() / "docs";
    int checked = 0;
    for (const fs::path& folder : {docs / "demo", docs / "filters", docs / "menu"}) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".png" || checked >= 4) {
                continue;
            }
            test::PngPicture original;
            std::string error;
            ASSERT_TRUE(test::read_png_file(entry.path(), original, error)) << entry.path() << error;
            // As the probe would have written it: a pixmap of the opaque picture.
            TempFolder t;
            const std::string header =
                "P6\n" + std::to_string(original.width) + " " + std::to_string(original.height) + "\n255\n";
            std::vector<std::uint8_t> ppm(header.begin(), header.end());
            for (std::uint32_t p : original.argb) {
                ppm.insert(ppm.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            }
            write_whole_file(t / "again.ppm", ppm);
            demo::ppm_to_png(t / "again.ppm", t / "again.png");
            test::PngPicture again;
            ASSERT_TRUE(test::read_png_file(t / "again.png", again, error)) << error;
            EXPECT_EQ(again.width, original.width);
            EXPECT_EQ(again.height, original.height);
            EXPECT_FALSE(original.has_alpha) << entry.path();
            EXPECT_TRUE(again.argb == original.argb) << entry.path();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no committed pictures under " << docs;
}

TEST(DemoPng, ReadsBinaryPixmapsAndRefusesOthers) {
    TempFolder t;
    {
        std::vector<std::uint8_t> ppm = {'P', '6', '\n', '#', ' ', 'x', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n'};
        for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) {
            ppm.push_back(v);
        }
        write_whole_file(t / "ok.ppm", ppm);
    }
    const demo::RgbImage image = demo::read_ppm(t / "ok.ppm");
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

    write_whole_file(t / "text.ppm", {'P', '3', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', '0', ' ', '0', ' ', '0'});
    write_whole_file(t / "short.ppm", {'P', '6', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n', 1, 2, 3});
    for (const char* name : {"text.ppm", "short.ppm"}) {
        try {
            demo::read_ppm(t / name);
            ADD_FAILURE() << name;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Not a P6 pixmap: " + (t / name).string());
        }
    }
    EXPECT_THROW(demo::read_ppm(t / "missing.ppm"), std::exception);
}

} // namespace
} // namespace mw
