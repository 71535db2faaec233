// "--demo" through the whole program: probe runs of the demo set, checked
// from their dumps (video RAM cells, the frame picture, sprite RAM, the
// summary) and from the recorded sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/program_runner.h"
#include "demo/demo_art.h"
#include "demo/demo_set.h"
#include "demo/demo_sources.h"
#include "mwasm.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

using Result = test::ProgramResult;
using test::slurp;

Result run(const fs::path& cwd, const std::vector<std::string>& args) { return test::run_program(cwd, args); }

// A probe run of the demo with its own data folder; returns the dump folder.
fs::path probe(const TempFolder& t, const std::string& name, std::vector<std::string> args) {
    const fs::path out = t / name;
    fs::create_directories(out);
    args.insert(args.begin(), {"--data", (t / "data").string(), "--demo", "--probe-out", out.string()});
    const Result r = run(t.path(), args);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    return out;
}

struct Dumps {
    std::string vram, sprites, ppm, status;
    explicit Dumps(const fs::path& dir)
        : vram(slurp(dir / "last_vram.bin")), sprites(slurp(dir / "last_spriteram.bin")),
          ppm(slurp(dir / "last_frame.ppm")), status(slurp(dir / "status.json")) {}

    // Fixed map 4: 36 x 28 cells of 16 bits, high byte first, from 0x7010.
    int cell(int row, int col) const {
        const std::size_t at = 0x7010 + std::size_t(row) * 72 + std::size_t(col) * 2;
        return std::uint8_t(vram.at(at)) << 8 | std::uint8_t(vram.at(at + 1));
    }
    std::string text(int row, int col, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += char(cell(row, col + i) & 0xFF);
        }
        return s;
    }
    // The frame counter of the status line.
    int counted() const { return std::atoi(text(26, 28, 5).c_str()); }
    // Latched sprite bytes 10-15 of entry n.
    std::string latched(int n) const { return sprites.substr(std::size_t(n) * 16 + 10, 6); }
    int x(int n) const {
        const std::size_t e = std::size_t(n) * 16;
        return (std::uint8_t(sprites.at(e + 12)) & 1) << 8 | std::uint8_t(sprites.at(e + 13));
    }
    std::uint32_t pixel(int px, int py) const {
        const std::size_t at = 15 + (std::size_t(py) * 288 + std::size_t(px)) * 3;
        return std::uint32_t(std::uint8_t(ppm.at(at))) << 16 | std::uint32_t(std::uint8_t(ppm.at(at + 1))) << 8 |
               std::uint8_t(ppm.at(at + 2));
    }
};

constexpr int kPlayer = 41;       // sprite entry of the player
constexpr int kMovingSprites = 40; // entries 0-39

// The title band, rows 1 and 2 of the fixed map (screen rows 8-23): the
// band's blue, its light edge, the letters' yellow turning orange, and their
// shadow. Sprites stay below it (the band is at the top priority).
void expect_title_area(const Dumps& d) {
    ASSERT_EQ(d.ppm.size(), 15u + 288u * 224u * 3u);
    EXPECT_EQ(d.ppm.substr(0, 15), "P6\n288 224\n255\n");
    const std::set<std::uint32_t> allowed = {0x182068, 0x5A78DC, 0xFFEC78, 0xFFA028, 0x461E0A};
    int light = 0, deep = 0, band = 0;
    for (int y = 8; y < 24; ++y) {
        for (int x = 0; x < 288; ++x) {
            const std::uint32_t p = d.pixel(x, y);
            ASSERT_TRUE(allowed.count(p)) << std::hex << p << " at " << std::dec << x << "," << y;
            light += p == 0xFFEC78;
            deep += p == 0xFFA028;
            band += p == 0x182068;
        }
    }
    EXPECT_GT(light, 100);
    EXPECT_GT(deep, 100);
    EXPECT_GT(band, 2000);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 288; ++x) {
            colours.insert(d.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 100u); // not a blank or flat frame
    EXPECT_EQ(d.text(1, 11, 13), "MIREWICK DEMO");
    EXPECT_EQ(d.text(2, 11, 13), "MIREWICK DEMO");
    EXPECT_EQ(d.cell(1, 11) >> 8, 1);
    EXPECT_EQ(d.cell(2, 11) >> 8, 2);
}

int count_moved(const Dumps& a, const Dumps& b) {
    int moved = 0;
    for (int n = 0; n < kMovingSprites; ++n) {
        moved += a.x(n) != b.x(n) || a.latched(n)[5] != b.latched(n)[5];
    }
    return moved;
}

// The recorded sound: interleaved float left/right at 48000 Hz.
struct Wav {
    std::vector<float> left, right;
    explicit Wav(const fs::path& path) {
        const std::string d = slurp(path);
        EXPECT_EQ(d.substr(0, 4), "RIFF");
        EXPECT_EQ(d.substr(8, 4), "WAVE");
        auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            std::memcpy(&v, d.data() + at, 4);
            return v;
        };
        auto u16 = [&](std::size_t at) { return std::uint32_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8); };
        for (std::size_t at = 12; at + 8 <= d.size();) {
            const std::string id = d.substr(at, 4);
            const std::uint32_t n = u32(at + 4);
            if (id == "fmt ") {
                EXPECT_EQ(u16(at + 8), 3u);  // IEEE float
                EXPECT_EQ(u16(at + 10), 2u); // stereo
                EXPECT_EQ(u32(at + 12), 48000u);
            } else if (id == "data") {
                const std::size_t frames = n / 8;
                for (std::size_t i = 0; i < frames; ++i) {
                    float l = 0, r = 0;
                    std::memcpy(&l, d.data() + at + 8 + i * 8, 4);
                    std::memcpy(&r, d.data() + at + 12 + i * 8, 4);
                    left.push_back(l);
                    right.push_back(r);
                }
            }
            at += 8 + n + (n & 1);
        }
    }
    double rms(std::size_t from, std::size_t to) const {
        double s = 0;
        for (std::size_t i = from; i < to; ++i) {
            s += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        return std::sqrt(s / double(2 * (to - from)));
    }
};

std::vector<int> collapse(const std::vector<int>& v) {
    std::vector<int> out;
    for (int x : v) {
        if (out.empty() || out.back() != x) {
            out.push_back(x);
        }
    }
    return out;
}

constexpr std::size_t kFramesPerVideoFrame = 792;

TEST(DemoProgram, ProbeRunShowsTheDemoAndPlaysTheChimeForACoin) {
    TempFolder t;
    const fs::path a = probe(t, "a", {"--probe", "240", "--coin-frame", "150", "--wav", (t / "a.wav").string()});
    const fs::path b = probe(t, "b", {"--probe", "120"});
    const Dumps da(a), db(b);

    expect_title_area(da);
    EXPECT_EQ(da.text(26, 1, 32).substr(0, 21), "CREDIT 1  STARTS 00  ");
    EXPECT_EQ(db.text(26, 1, 27), "CREDIT 0  STARTS 00  FRAME ");
    EXPECT_EQ(da.counted() - db.counted(), 120); // every frame counted
    EXPECT_GT(count_moved(da, db), 30);
    EXPECT_EQ(da.x(kPlayer), db.x(kPlayer)); // nobody moved the player
    EXPECT_NE(da.status.find("\"sub_held\": false"), std::string::npos);
    EXPECT_NE(da.status.find("\"mcu_held\": false"), std::string::npos);

    // The sound: every voice but the DAC sounds the same on both sides, so
    // left - right is the DAC's channel 0 at full gain, (value - 128) / 128.
    const Wav w(t / "a.wav");
    ASSERT_EQ(w.left.size(), 240 * kFramesPerVideoFrame);
    const std::size_t coin = 150 * kFramesPerVideoFrame;
    double before = 0;
    for (std::size_t i = 0; i < coin; ++i) {
        before = std::max(before, double(std::fabs(w.left[i] - w.right[i])));
    }
    EXPECT_LT(before, 1e-6);
    std::vector<int> dac;
    for (std::size_t i = coin; i < w.left.size(); ++i) {
        dac.push_back(128 + int(std::lround((w.left[i] - w.right[i]) * 128.0)));
    }
    const asmr::Assembly mcu = asmr::assemble(demo::demo_sources().mcu, asmr::Isa::HD6301);
    std::vector<std::uint8_t> chime = demo::synth_chime(mcu.symbol("CHIME_RATE"));
    std::vector<int> expected = {128};
    expected.insert(expected.end(), chime.begin(), chime.end() - 1);
    expected.push_back(128);
    EXPECT_EQ(collapse(dac), collapse(expected));

    // Not silent, and the first bar (about frames 0-110) is the FM tune alone.
    EXPECT_GT(w.rms(0, w.left.size()), 0.03);
    EXPECT_GT(w.rms(10 * kFramesPerVideoFrame, 100 * kFramesPerVideoFrame), 0.03);
}

TEST(DemoProgram, RightFrameMovesThePlayerRight) {
    TempFolder t;
    const Dumps still(probe(t, "still", {"--probe", "120"}));
    const Dumps moved(probe(t, "moved", {"--probe", "240", "--right-frame", "150", "--right-hold", "60"}));
    EXPECT_NEAR(moved.x(kPlayer) - still.x(kPlayer), 60, 1);
    EXPECT_EQ(moved.latched(kPlayer)[0] & 0x20, 0); // facing right
}

TEST(DemoProgram, ProbeRunsAreByteIdentical) {
    TempFolder t;
    for (const char* name : {"one", "two"}) {
        probe(t, name, {"--probe", "200", "--coin-frame", "100", "--right-frame", "120", "--wav",
                        (t / name / "run.wav").string()});
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(t / "one")) {
        EXPECT_EQ(slurp(entry.path()), slurp(t / "two" / entry.path().filename())) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 10); // nine dumps and the WAV
}

// Past frame 901 (the board's input mirror and coin credit start) and frame
// 2801 (its attract input routing): the demo still draws, counts a coin and
// moves the player.
TEST(DemoProgram, AFourThousandFrameRunStillShowsTheDemo) {
    TempFolder t;
    const Dumps early(probe(t, "early", {"--probe", "120"}));
    const Dumps late(probe(t, "late", {"--probe", "4000", "--coin-frame", "3900", "--right-frame", "3940",
                                       "--right-hold", "40"}));
    expect_title_area(late);
    EXPECT_EQ(late.text(26, 1, 27), "CREDIT 1  STARTS 00  FRAME ");
    EXPECT_EQ(late.counted() - early.counted(), 3880);
    EXPECT_GT(count_moved(early, late), 30);
    EXPECT_NEAR(late.x(kPlayer) - early.x(kPlayer), 40, 1);
    EXPECT_NE(late.status.find("\"triram0\": 0,"), std::string::npos);
    EXPECT_NE(late.status.find("\"sub_held\": false"), std::string::npos);
}

TEST(DemoProgram, WritesItsOwnFoldersAndLeavesTheUsersRomAlone) {
    TempFolder t;
    fs::create_directories(t / "data" / "rom");
    { std::ofstream(t / "data" / "rom" / "mine.txt") << "keep"; }
    test::write_fake_set(t / "mame"); // a ROM path given as well: --demo wins
    const Result r = run(t.path(), {"--data", (t / "data").string(), (t / "mame").string(), "--demo", "--probe",
                                    "2", "--probe-out", (t / "p").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Demo set written to " + (t / "data" / "demo" / "mame").string() + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Prepared set 'gloamrot' (World, new version (MW3)) in " +
                         (t / "data" / "demo" / "rom").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(t / "data" / "rom" / "mine.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "data" / "rom"), fs::directory_iterator()), 1);
    for (const test::FakeRomFile& f : test::kFakeSetFiles) {
        EXPECT_EQ(fs::file_size(t / "data" / "demo" / "mame" / f.name), f.size) << f.name;
    }
    EXPECT_TRUE(fs::is_regular_file(t / "data" / "demo" / "rom" / "mainrom.bin"));
    EXPECT_NE(r.out.find("Reset vector E200"), std::string::npos) << r.out;
}

TEST(DemoProgram, UsageNamesDemoAndWavAfterTheOriginalLines) {
    TempFolder t;
    const Result r = run(t.path(), {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string tail = "  --skip-checksum   Run RAM/ROM/VRAM tests uncapped on this launch\n"
                             "  --demo            Run the project's own demo set (written to DATA/demo)\n"
                             "  --wav PATH        Record the run's sound to a 48000 Hz stereo WAV file\n";
    const std::size_t at = r.out.find(tail);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The state options come after them.
    const std::string states = "  --save-state-at N PATH  Save the board's state to PATH after N frames\n"
                               "  --load-state PATH Put the board's state back from PATH before the first frame\n";
    EXPECT_EQ(r.out.find(states), at + tail.size()) << r.out;
}

} // namespace
} // namespace mw
