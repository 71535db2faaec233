// The statistics in board pixels: the pixel font's glyphs where they are
// drawn, the plate's size for each language's lines, every pixel outside it
// left alone and every one inside darkened, and the graph's rows, all
// against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stats_plate.h"
#include "shared/pixel_font.h"

namespace mw {
namespace {

constexpr std::uint32_t kGrey = 0xFF80A0C0;
constexpr std::uint32_t kDimmed = 0xFF202830; // kGrey at a quarter: each channel divided by four

std::uint32_t& at(std::vector<std::uint32_t>& picture, int x, int y) {
    return picture[std::size_t(y) * kScreenWidth + std::size_t(x)];
}

TEST(PixelFont, EveryGlyphIsFiveCellsBySevenAndTheStatisticsHaveTheirs) {
    std::string seen;
    for (const Glyph& g : pixel_font()) {
        SCOPED_TRACE(g.ch);
        EXPECT_EQ(std::string::npos, seen.find(g.ch)) << "drawn twice";
        seen += g.ch;
        for (const char* row : g.rows) {
            ASSERT_EQ(5u, std::strlen(row));
            EXPECT_EQ(std::string_view(row).find_first_not_of("#."), std::string_view::npos) << row;
        }
    }
    // Every character of the overlay's labels, in both languages, and of its
    // figures is drawn, the space left blank.
    for (const int language : {0, 1}) {
        const UiText& t = ui_text(language);
        for (const char* text : {t.stats_speed, t.stats_emulating, t.stats_audio, t.stats_rate, t.stats_reruns,
                                 t.stats_latency, t.stats_no_press, t.stats_delay, "0123456789.%+-/():"}) {
            for (const char* c = text; *c != 0; ++c) {
                EXPECT_TRUE(*c == ' ' || find_glyph(*c) != nullptr) << "'" << *c << "' in " << text;
            }
        }
    }
    EXPECT_EQ(nullptr, find_glyph(' '));
}

// "A%" drawn with its top-left cell at (10, 20), typed out here cell by cell,
// a blank column between the two; then the same cut by a right edge and by
// the picture's own edges.
TEST(PixelText, GlyphsLandWhereDrawnAndAreCutAtTheEdges) {
    constexpr const char* kInk[7] = {
        ".###. ##...", //
        "#...# ##..#", //
        "#...# ...#.", //
        "##### ..#..", //
        "#...# .#...", //
        "#...# #..##", //
        "#...# ...##", //
    };
    struct Case {
        int x, y, right;
    };
    const Case cases[] = {
        {10, 20, kScreenWidth}, // whole
        {10, 20, 18},           // '%' cut after its second column
        {-2, 100, kScreenWidth}, // 'A' cut by the left edge
        {280, 220, kScreenWidth}, // cut by the right and bottom edges
        {10, -3, 12},            // by the top edge and a right edge inside 'A'
    };
    constexpr std::uint32_t kInkColour = 0xFF112233;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " right " + std::to_string(c.right));
        std::vector<std::uint32_t> picture(kFramePixels, kGrey);
        draw_pixel_text(picture, c.x, c.y, "A%", kInkColour, c.right);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const int gx = x - c.x;
                const int gy = y - c.y;
                const bool ink = gx >= 0 && gx < 11 && gy >= 0 && gy < 7 && kInk[gy][gx] == '#' && x < c.right;
                ASSERT_EQ(ink ? kInkColour : kGrey, at(picture, x, y)) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(StatsPlate, IsAsWideAsTheLongestLineOfEachLanguage) {
    struct Case {
        int language;
        int presses;  // 0: the latency line says to press a key
        int width;    // the longest line's 6 pixels a character less one, and 3 on each side
        const char* longest;
    };
    const Case cases[] = {
        {0, 0, 161, "Input latency: press a key"},           // 26 characters
        {0, 3, 155, "Input latency 12.5 ms (3)"},            // 25
        {1, 0, 221, "Latencia de entrada: pulse una tecla"}, // 36
        {1, 3, 197, "Repeticiones de anticipacion 0/s"},     // 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longest);
        FrameStats s;
        s.latency_presses = c.presses;
        s.latency_ms = 12.5f;
        const StatsLines lines = stats_lines(s, ui_text(c.language));
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.longest)), lines.end());
        const PictureBox plate = stats_plate(lines);
        EXPECT_EQ(4, plate.x);
        EXPECT_EQ(4, plate.y);
        EXPECT_EQ(c.width, plate.w);
        EXPECT_EQ(3 + 7 * 9 + 1 + 17 + 3, plate.h); // 87
    }
}

// Over a picture of many colours: outside the plate (x 4 to 164, y 4 to 90
// for the English lines before a press) every pixel as it was; inside, each
// one either the picture at a quarter of its brightness or drawn in one of
// the overlay's three colours; the first line's first letter, 'S', where
// it belongs.
TEST(StatsPlate, DarkensItsPlateAndLeavesTheRestOfThePicture) {
    std::vector<std::uint32_t> before(kFramePixels);
    for (std::size_t p = 0; p < kFramePixels; ++p) {
        before[p] = 0xFF000000u | (std::uint32_t(p * 2654435761u) & 0x00FFFFFFu);
    }
    std::vector<std::uint32_t> picture = before;
    FrameStats s;
    s.graph_count = FrameStats::kGraphFrames;
    s.frame_ms.fill(16.5f);
    draw_stats_plate(picture, s, ui_text(0));

    std::size_t dimmed = 0, drawn = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::uint32_t was = at(before, x, y);
            const std::uint32_t is = at(picture, x, y);
            if (x < 4 || x > 164 || y < 4 || y > 90) {
                ASSERT_EQ(was, is) << "x " << x << " y " << y;
                continue;
            }
            const std::uint32_t quarter = 0xFF000000u | (((was >> 16) & 0xFF) / 4) << 16 |
                                          (((was >> 8) & 0xFF) / 4) << 8 | (was & 0xFF) / 4;
            if (is == quarter) {
                ++dimmed;
            } else {
                ASSERT_TRUE(is == kStatsText || is == kStatsPeriodLine || is == kStatsFrameLine)
                    << std::hex << is << " at x " << std::dec << x << " y " << y;
                ++drawn;
            }
        }
    }
    EXPECT_GT(dimmed, 161u * 87u / 2);
    EXPECT_GT(drawn, 155u); // the graph's line alone
    constexpr const char* kS[7] = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(kS[y][x] == '#', at(picture, 7 + x, 7 + y) == kStatsText) << "x " << x << " y " << y;
        }
    }
    EXPECT_EQ(0xFF202830u, stats_plate_over(kGrey));
}

// The graph fills columns 7 to 161 and rows 71 to 87 for the English lines:
// 0 ms at row 87, one board period (16.5 ms) at row 79, two or more at 71.
TEST(StatsPlate, GraphsTheFrameTimesAgainstTheBoardsPeriod) {
    struct Case {
        float ms;      // every frame's time
        int count;     // frames in the graph
        int row;       // the frame line's row
        int last;      // its last column: frame count-1 at 7 + 154 * (count-1) / 239
    };
    const Case cases[] = {
        {16.5f, 240, 79, 161}, {33.0f, 240, 71, 161}, {50.0f, 240, 71, 161}, {0.0f, 240, 87, 161},
        {8.25f, 240, 83, 161}, // a quarter of the way up: 4 rows
        {16.5f, 120, 79, 83},  // 154 * 119 / 239 = 76
        {16.5f, 2, 79, 7},     // both frames in the first column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms, " + std::to_string(c.count) + " frames");
        std::vector<std::uint32_t> picture(kFramePixels, kGrey);
        FrameStats s;
        s.graph_count = c.count;
        s.frame_ms.fill(c.ms);
        draw_stats_plate(picture, s, ui_text(0));
        for (int y = 71; y <= 87; ++y) {
            for (int x = 7; x <= 161; ++x) {
                std::uint32_t expected = y == 79 ? kStatsPeriodLine : kDimmed;
                if (y == c.row && x <= c.last) {
                    expected = kStatsFrameLine;
                }
                ASSERT_EQ(expected, at(picture, x, y)) << "x " << x << " y " << y;
            }
        }
    }
}

// One frame of two periods among frames of one: frames 120 and 121 share
// column 84 (154 * 120 / 239 = 77, 154 * 121 / 239 = 77), which rises from
// row 79 to 71 and comes back; the columns beside it stay on row 79. A
// single frame draws no line.
TEST(StatsPlate, ASlowFrameRisesAndIsJoinedToItsNeighboursAndOneFrameDrawsNoLine) {
    std::vector<std::uint32_t> picture(kFramePixels, kGrey);
    FrameStats s;
    s.graph_count = FrameStats::kGraphFrames;
    s.frame_ms.fill(16.5f);
    s.frame_ms[120] = 33.0f;
    draw_stats_plate(picture, s, ui_text(0));
    for (int y = 71; y <= 87; ++y) {
        EXPECT_EQ(y <= 79 ? kStatsFrameLine : kDimmed, at(picture, 84, y)) << y;
        for (const int x : {83, 85}) {
            EXPECT_EQ(y == 79 ? kStatsFrameLine : kDimmed, at(picture, x, y)) << "x " << x << " y " << y;
        }
    }

    // In the widest graph (a label too long for the picture: columns 7 to
    // 280) the frames are 273/239 columns apart: frame 7 at column 14, 8 at
    // 16, 9 at 17. Frame 8 two periods long: column 15 joins row 79 to
    // halfway up (75), 16 goes on to 71 and leaves its green row 79 alone,
    // 17 comes back down; the first frame, alone in column 7, on row 79.
    UiText wide = ui_text(0);
    const std::string label(60, 'W');
    wide.stats_speed = label.c_str();
    std::vector<std::uint32_t> widest(kFramePixels, kGrey);
    s.frame_ms.fill(16.5f);
    s.frame_ms[8] = 33.0f;
    draw_stats_plate(widest, s, wide);
    for (int y = 71; y <= 87; ++y) {
        EXPECT_EQ(y == 79 ? kStatsFrameLine : kDimmed, at(widest, 7, y)) << y;
        EXPECT_EQ(y >= 75 && y <= 79 ? kStatsFrameLine : kDimmed, at(widest, 15, y)) << y;
        const std::uint32_t sixteen = y <= 75 ? kStatsFrameLine : y == 79 ? kStatsPeriodLine : kDimmed;
        EXPECT_EQ(sixteen, at(widest, 16, y)) << y;
        EXPECT_EQ(y <= 79 ? kStatsFrameLine : kDimmed, at(widest, 17, y)) << y;
        EXPECT_EQ(y == 79 ? kStatsFrameLine : kDimmed, at(widest, 280, y)) << y;
    }

    std::vector<std::uint32_t> one(kFramePixels, kGrey);
    s.graph_count = 1;
    draw_stats_plate(one, s, ui_text(0));
    EXPECT_EQ(0, std::count(one.begin(), one.end(), kStatsFrameLine));
    EXPECT_EQ(155, std::count(one.begin(), one.end(), kStatsPeriodLine));
}

// A label too long for the picture: the plate stops 4 pixels from the right
// edge (x 4 to 283) and the line is cut 3 pixels inside it, at x 281.
TEST(StatsPlate, ALineTooLongIsCutAtThePicturesEdge) {
    UiText t = ui_text(0);
    const std::string label(60, 'W');
    t.stats_speed = label.c_str();
    FrameStats s;
    const StatsLines lines = stats_lines(s, t);
    const PictureBox plate = stats_plate(lines);
    EXPECT_EQ(280, plate.w);

    std::vector<std::uint32_t> picture(kFramePixels, kGrey);
    draw_stats_plate(picture, s, t);
    int text_right = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (at(picture, x, y) == kStatsText) {
                text_right = std::max(text_right, x);
            }
            if (x >= 284) {
                ASSERT_EQ(kGrey, at(picture, x, y)) << "x " << x << " y " << y;
            }
        }
    }
    // 'W' columns 0 and 4 are inked on its first row; the 46th 'W' starts at
    // 7 + 45 * 6 = 277, so its column 4 at 281 is cut and column 0 kept.
    EXPECT_EQ(280, text_right);
    EXPECT_EQ(kStatsText, at(picture, 277, 7));
    EXPECT_EQ(kDimmed, at(picture, 281, 7));
}

} // namespace
} // namespace mw
