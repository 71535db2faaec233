// The SDL presenter for real, on a private Xvfb server with SDL's x11 video
// driver and software renderer: a known frame through each filter read back
// from the renderer, integer fit and stretch in odd window sizes, window
// state from the live options, and F11 and Escape through real X key
// events (xdotool) and through SDL's own event queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/filters.h"
#include "platform/icon.h"
#include "platform/sdl_present.h"
#include "png_writer.h"
#include "shared/types.h"
#include "xvfb.h"

namespace mw {
namespace {

using Pixels = std::vector<std::uint32_t>;

constexpr std::uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}
int red(std::uint32_t p) { return int((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return int((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return int(p & 0xFF); }

// A test picture with flat areas, hard edges, a staircase, fine checks and
// gradients, so every filter leaves a visible mark.
Pixels test_frame() {
    Pixels f(kFramePixels, rgb(20, 30, 90));
    auto put = [&](int x, int y, std::uint32_t c) {
        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
            f[std::size_t(y) * kScreenWidth + std::size_t(x)] = c;
        }
    };
    for (int y = 24; y < 88; ++y) {  // white block
        for (int x = 24; x < 88; ++x) {
            put(x, y, rgb(250, 250, 250));
        }
    }
    for (int y = 24; y < 88; ++y) {  // red and green checks of 2 x 2
        for (int x = 112; x < 176; ++x) {
            put(x, y, ((x / 2 + y / 2) % 2) != 0 ? rgb(230, 40, 40) : rgb(40, 200, 60));
        }
    }
    for (int i = 0; i < 64; ++i) {  // yellow staircase, two pixels thick
        put(200 + i, 24 + i, rgb(250, 220, 40));
        put(201 + i, 24 + i, rgb(250, 220, 40));
    }
    for (int y = 112; y < 224; ++y) {  // colour ramps
        for (int x = 0; x < kScreenWidth; ++x) {
            const int v = x * 255 / (kScreenWidth - 1);
            put(x, y, y < 150 ? rgb(v, v, v) : (y < 187 ? rgb(v, 255 - v, 128) : rgb(255 - v, 64, v)));
        }
    }
    // A small round wisp in the dark band.
    for (int y = 90; y < 110; ++y) {
        for (int x = 130; x < 160; ++x) {
            const int dx = x - 144, dy = y - 100;
            if (dx * dx + dy * dy < 60) {
                put(x, y, rgb(160, 255, 190));
            }
        }
    }
    return f;
}

std::uint32_t frame_at(const Pixels& f, int x, int y) { return f[std::size_t(y) * kScreenWidth + std::size_t(x)]; }

class PresentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::Xvfb();
        const std::string error = server->start();
        if (!error.empty()) {
            start_error = error;
        }
    }
    static void TearDownTestSuite() {
        SDL_Quit();  // closes SDL's D-Bus connection too, which the leak checker would report
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(start_error.empty()) << start_error;
        presenter = std::make_unique<SdlPresent>(&options);
        ASSERT_TRUE(presenter->init("Mirewick", 3)) << SDL_GetError();
    }
    void TearDown() override {
        if (presenter) {
            presenter->shutdown();
        }
    }

    // Presents and reads back what the renderer holds.
    Pixels show(const Pixels& frame, int& w, int& h) {
        presenter->present(frame, kScreenWidth, kScreenHeight);
        SDL_SyncWindow(presenter->window);
        Pixels out;
        EXPECT_TRUE(presenter->read_output(out, w, h)) << SDL_GetError();
        return out;
    }

    // Resizes the window as a user would and waits until the renderer's
    // output has the new size (the X server answers asynchronously).
    void resize(int w, int h) {
        SDL_SetWindowSize(presenter->window, w, h);
        SDL_SyncWindow(presenter->window);
        const Pixels blank(kFramePixels, 0xFF000000u);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int ow = 0, oh = 0;
        while (std::chrono::steady_clock::now() < end) {
            pump_for(10);
            presenter->present(blank, kScreenWidth, kScreenHeight);
            SDL_GetCurrentRenderOutputSize(presenter->renderer, &ow, &oh);
            if (ow == w && oh == h) {
                break;
            }
        }
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
    }

    void pump_for(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            bool quit = false;
            presenter->pump_events(quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static test::Xvfb* server;
    static std::string start_error;
    Options options;
    std::unique_ptr<SdlPresent> presenter;
};

test::Xvfb* PresentTest::server = nullptr;
std::string PresentTest::start_error;

TEST_F(PresentTest, InitBuildsTheWindowAtTheGivenScale) {
    ASSERT_NE(presenter->window, nullptr);
    ASSERT_NE(presenter->renderer, nullptr);
    ASSERT_NE(presenter->game_texture, nullptr);
    ASSERT_NE(presenter->mask_texture, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(presenter->window, &w, &h);
    EXPECT_EQ(w, 864);
    EXPECT_EQ(h, 672);
    EXPECT_TRUE(SDL_GetWindowFlags(presenter->window) & SDL_WINDOW_RESIZABLE);
    EXPECT_STREQ(SDL_GetWindowTitle(presenter->window), "Mirewick");
    SDL_ScaleMode mode = SDL_SCALEMODE_LINEAR;
    SDL_GetTextureScaleMode(presenter->game_texture, &mode);
    EXPECT_EQ(mode, SDL_SCALEMODE_NEAREST);
}

// Reads the picture back after presenting `frame` with filter `index` in a
// window of 864 x 672 (3x, the picture fills it). When MW_FILTER_SHOTS names
// a folder, the read-back image is also written there as a PNG.
class FilterShot : public PresentTest {
protected:
    Pixels shot(const Pixels& frame, int index, int& w, int& h) {
        options.image_filter = index;
        Pixels out = show(frame, w, h);
        const char* dir = std::getenv("MW_FILTER_SHOTS");
        if (dir != nullptr && dir[0] != 0) {
            static const char* const names[] = {"sharp", "smooth", "crt_lines", "crt_mask",
                                                "crt_phosphor", "contrast", "sharpen", "hd"};
            const std::string path = std::string(dir) + "/" + std::to_string(index) + "_" + names[index] + ".png";
            EXPECT_TRUE(test::write_png(path, out, w, h, false)) << path;
        }
        return out;
    }
    std::uint32_t at(const Pixels& out, int w, int x, int y) { return out[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
};

TEST_F(FilterShot, SharpIsTheFrameScaledByThree) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels out = shot(frame, kFilterSharp, w, h);
    ASSERT_EQ(w, 864);
    ASSERT_EQ(h, 672);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(at(out, w, x, y) & 0xFFFFFF, frame_at(frame, x / 3, y / 3) & 0xFFFFFF) << x << "," << y;
        }
    }
    EXPECT_EQ(presenter->last_filter, 0);
}

TEST_F(FilterShot, OutOfRangeFilterIndexShowsSharp) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    for (int index : {-3, 8, 99}) {
        options.image_filter = index;
        const Pixels out = show(frame, w, h);
        EXPECT_EQ(presenter->last_filter, 0) << index;
        EXPECT_EQ(at(out, w, 3 * 100 + 1, 3 * 30 + 2) & 0xFFFFFF, frame_at(frame, 100, 30) & 0xFFFFFF) << index;
    }
}

TEST_F(FilterShot, ContrastAndSharpenAreTheirCpuTransformsScaled) {
    const Pixels frame = test_frame();
    Pixels contrast, sharpen;
    apply_contrast(frame, contrast);
    apply_sharpen(frame, kScreenWidth, kScreenHeight, sharpen);
    const struct {
        int index;
        const Pixels* expected;
    } cases[] = {{kFilterContrast, &contrast}, {kFilterSharpen, &sharpen}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        const Pixels out = shot(frame, c.index, w, h);
        ASSERT_EQ(w, 864);
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t want = (*c.expected)[std::size_t(y / 3) * kScreenWidth + std::size_t(x / 3)];
                mismatches += (at(out, w, x, y) & 0xFFFFFF) != (want & 0xFFFFFF) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0) << "filter " << c.index;
    }
}

TEST_F(FilterShot, SmoothSamplesLinearly) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels out = shot(frame, kFilterSmooth, w, h);
    // Output pixel 3i + 1 samples source i at its texel centre: the value
    // itself. Across the 2 x 2 checks the other pixels mix both colours.
    int blended = 0;
    for (int y = 3 * 24; y < 3 * 88; ++y) {
        for (int x = 3 * 112; x < 3 * 176; ++x) {
            const std::uint32_t got = at(out, w, x, y);
            if (x % 3 == 1 && y % 3 == 1) {
                const std::uint32_t want = frame_at(frame, x / 3, y / 3);
                ASSERT_NEAR(red(got), red(want), 4) << x << "," << y;
                ASSERT_NEAR(green(got), green(want), 4) << x << "," << y;
            } else if ((got & 0xFFFFFF) != (rgb(230, 40, 40) & 0xFFFFFF) &&
                       (got & 0xFFFFFF) != (rgb(40, 200, 60) & 0xFFFFFF)) {
                ++blended;
            }
        }
    }
    EXPECT_GT(blended, 64 * 64);
}

TEST_F(FilterShot, CrtLinesDarkenOneRowInThree) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels out = shot(frame, kFilterCrtLines, w, h);
    // In the white block each source row becomes three output rows. The band
    // covers the lower 42 % (1.26 of 3 rows, from 1.74 on): the top row is
    // always kept, and exactly one of the other two (which one depends on
    // how the renderer rounds the band's edge) lies under black at alpha
    // 150: 250 * (255 - 150) / 255 = 103.
    for (int sy = 30; sy < 80; ++sy) {
        const int x = 3 * 50 + 1;
        EXPECT_EQ(red(at(out, w, x, 3 * sy)), 250) << sy;
        const int r1 = red(at(out, w, x, 3 * sy + 1));
        const int r2 = red(at(out, w, x, 3 * sy + 2));
        const int dark = std::min(r1, r2), lit = std::max(r1, r2);
        EXPECT_EQ(lit, 250) << sy;
        EXPECT_NEAR(dark, 103, 2) << sy;
    }
    // Sampling stays nearest: columns within a source pixel are equal.
    EXPECT_EQ(at(out, w, 3 * 113, 3 * 30), at(out, w, 3 * 113 + 2, 3 * 30));
}

TEST_F(FilterShot, CrtMaskStripesEachSourceColumnRedGreenBlue) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels out = shot(frame, kFilterCrtMask, w, h);
    // White block, an undarkened row: the multiplying mask keeps one channel
    // under each stripe and 96/255 of the other two: 250 -> 250 and 94.
    for (int sx = 30; sx < 80; ++sx) {
        const int y = 3 * 50;
        const std::uint32_t r = at(out, w, 3 * sx, y), g = at(out, w, 3 * sx + 1, y), b = at(out, w, 3 * sx + 2, y);
        EXPECT_NEAR(red(r), 250, 2) << sx;
        EXPECT_NEAR(green(r), 94, 2) << sx;
        EXPECT_NEAR(blue(r), 94, 2) << sx;
        EXPECT_NEAR(red(g), 94, 2) << sx;
        EXPECT_NEAR(green(g), 250, 2) << sx;
        EXPECT_NEAR(red(b), 94, 2) << sx;
        EXPECT_NEAR(blue(b), 250, 2) << sx;
    }
    // The scanline row (row 1 or 2 of the three, as the renderer rounds):
    // 250 * (255 - 110) / 255 = 142, then masked.
    const std::uint32_t p1 = at(out, w, 3 * 50, 3 * 50 + 1), p2 = at(out, w, 3 * 50, 3 * 50 + 2);
    const std::uint32_t dark = red(p1) < red(p2) ? p1 : p2;
    EXPECT_NEAR(red(dark), 142, 3);
    EXPECT_NEAR(green(dark), 142 * 96 / 255, 3);
}

TEST_F(FilterShot, CrtPhosphorGlowsIntoTheMargin) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    shot(frame, kFilterCrtPhosphor, w, h);  // the first frame sizes the window from the options
    resize(1000, 800);  // picture 864 x 672 at (68, 64), black margins
    const Pixels out = show(frame, w, h);
    ASSERT_EQ(w, 1000);
    ASSERT_EQ(h, 800);
    // Grey ramp rows: bright at the right edge of the picture. The glow
    // reaches 3 pixels beyond it; further out the margin stays black.
    const int y = 64 + 3 * 130 + 1;
    EXPECT_GT(red(at(out, w, 68 + 864 + 1, y)), 30);
    EXPECT_EQ(at(out, w, 68 + 864 + 10, y) & 0xFFFFFF, 0u);
    EXPECT_EQ(at(out, w, 20, y) & 0xFFFFFF, 0u);
    // Inside: picture plus the faint additive copy, so at least the picture.
    EXPECT_GE(red(at(out, w, 68 + 3 * 50 + 1, 64 + 3 * 50)), 249);
    // Scanline rows at alpha 70: darker than their neighbours, not as dark as CRT lines.
    const int r1 = red(at(out, w, 68 + 3 * 50 + 1, 64 + 3 * 50 + 1));
    const int r2 = red(at(out, w, 68 + 3 * 50 + 1, 64 + 3 * 50 + 2));
    const int row_lit = std::max(r1, r2), row_dark = std::min(r1, r2);
    EXPECT_LT(row_dark, row_lit - 40);
    EXPECT_GT(row_dark, 150);
}

TEST_F(FilterShot, HdSmoothsTheStaircaseAndKeepsFlatAreas) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels out = shot(frame, kFilterHd, w, h);
    ASSERT_NE(presenter->filters.hd_texture, nullptr);
    EXPECT_EQ(presenter->filters.hd_width, 1152);
    EXPECT_EQ(presenter->filters.hd_height, 896);
    EXPECT_EQ(presenter->filters.hd_creations, 1);
    // Flat white and flat background come through unchanged.
    EXPECT_EQ(at(out, w, 3 * 50 + 1, 3 * 50 + 1) & 0xFFFFFF, rgb(250, 250, 250) & 0xFFFFFF);
    EXPECT_EQ(at(out, w, 3 * 280, 3 * 5) & 0xFFFFFF, rgb(20, 30, 90) & 0xFFFFFF);
    // Along the staircase there are mixed tones that Sharp does not have.
    int mixed = 0;
    for (int i = 4; i < 60; ++i) {
        for (int dx = -3; dx <= 6; ++dx) {
            const std::uint32_t p = at(out, w, 3 * (200 + i) + dx, 3 * (24 + i)) & 0xFFFFFF;
            if (p != (rgb(250, 220, 40) & 0xFFFFFF) && p != (rgb(20, 30, 90) & 0xFFFFFF)) {
                ++mixed;
            }
        }
    }
    EXPECT_GT(mixed, 100);

    // Away and back: the HD texture is kept; a frame of another size makes a new one.
    options.image_filter = kFilterSharp;
    presenter->present(frame, kScreenWidth, kScreenHeight);
    options.image_filter = kFilterHd;
    presenter->present(frame, kScreenWidth, kScreenHeight);
    EXPECT_EQ(presenter->filters.hd_creations, 1);
    const Pixels small(std::size_t(144) * 112, rgb(1, 2, 3));
    presenter->present(small, 144, 112);
    EXPECT_EQ(presenter->filters.hd_creations, 2);
    EXPECT_EQ(presenter->filters.hd_width, 576);
    EXPECT_EQ(presenter->filters.hd_height, 448);
}

TEST_F(FilterShot, ShortFrameViewSkipsTheCpuStages) {
    const Pixels frame = test_frame();
    const std::span<const std::uint32_t> short_view(frame.data(), frame.size() - 1);
    int w = 0, h = 0;
    // HD with a short view draws like Sharp from the game texture, which the
    // short view cannot fill: it keeps the last picture.
    options.image_filter = kFilterSharp;
    const Pixels before = show(frame, w, h);
    for (int index : {kFilterContrast, kFilterSharpen, kFilterHd}) {
        options.image_filter = index;
        presenter->present(short_view, kScreenWidth, kScreenHeight);
        Pixels out;
        ASSERT_TRUE(presenter->read_output(out, w, h));
        EXPECT_EQ(out, before) << "filter " << index;
    }
    EXPECT_EQ(presenter->filters.hd_texture, nullptr);
}

TEST_F(PresentTest, BadSizesDrawNothing) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels before = show(frame, w, h);
    const Pixels other(kFramePixels, rgb(255, 0, 255));
    presenter->present(other, 0, kScreenHeight);
    presenter->present(other, kScreenWidth, -1);
    Pixels out;
    ASSERT_TRUE(presenter->read_output(out, w, h));
    EXPECT_EQ(out, before);
}

TEST_F(FilterShot, FramesLargerThanTheTextureAreNotUploaded) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    options.image_filter = kFilterSharp;
    const Pixels before = show(frame, w, h);
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{kScreenWidth + 1, kScreenHeight}, {kScreenWidth, kScreenHeight + 1}, {320, 240}};
    for (const Size& s : sizes) {
        const Pixels big(std::size_t(s.width) * std::size_t(s.height), rgb(255, 0, 255));
        for (int index = 0; index < 8; ++index) {
            options.image_filter = index;
            presenter->present(big, s.width, s.height);
            Pixels out;
            ASSERT_TRUE(presenter->read_output(out, w, h));
            EXPECT_EQ(out, before) << s.width << "x" << s.height << " filter " << index;
        }
    }
    // The game texture still holds the last good frame.
    options.image_filter = kFilterSharp;
    const std::span<const std::uint32_t> short_view(frame.data(), frame.size() - 1);
    presenter->present(short_view, kScreenWidth, kScreenHeight);  // draws without uploading
    Pixels out;
    ASSERT_TRUE(presenter->read_output(out, w, h));
    EXPECT_EQ(out, before);
}

TEST_F(PresentTest, UploadRefusesAPictureLargerThanTheTexture) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    const Pixels before = show(frame, w, h);
    const Pixels wide(std::size_t(kScreenWidth + 8) * kScreenHeight, rgb(255, 0, 255));
    upload_texture(presenter->game_texture, wide, kScreenWidth + 8, kScreenHeight);
    const Pixels tall(std::size_t(kScreenWidth) * (kScreenHeight + 8), rgb(255, 0, 255));
    upload_texture(presenter->game_texture, tall, kScreenWidth, kScreenHeight + 8);
    const std::span<const std::uint32_t> short_view(frame.data(), frame.size() - 1);
    presenter->present(short_view, kScreenWidth, kScreenHeight);  // draws the texture as it is
    Pixels out;
    ASSERT_TRUE(presenter->read_output(out, w, h));
    EXPECT_EQ(out, before);
}

// ---- fit ---------------------------------------------------------------------

TEST(FitPicture, IntegerFitAndStretch) {
    const struct {
        int w, h;
        bool stretch;
        RectF expected;
    } cases[] = {
        {864, 672, false, {0, 0, 864, 672}},
        {1000, 800, false, {68, 64, 864, 672}},
        {1151, 895, false, {143.5f, 111.5f, 864, 672}},  // just under 4x: 3x, centred, not rounded
        {1152, 896, false, {0, 0, 1152, 896}},
        {2000, 300, false, {856, 38, 288, 224}},         // the smaller factor wins
        {200, 150, false, {-44, -37, 288, 224}},         // under 1x: 1x, cropped
        {288, 150, false, {0, -37, 288, 224}},
        {500, 300, true, {0, 0, 500, 300}},
        {200, 150, true, {0, 0, 200, 150}},
    };
    for (const auto& c : cases) {
        const RectF r = fit_picture(c.w, c.h, c.stretch);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

TEST_F(PresentTest, IntegerFitBetweenThreeAndFourTimesIsCentredOnBlack) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    show(frame, w, h);
    resize(1100, 800);
    const Pixels out = show(frame, w, h);
    ASSERT_EQ(w, 1100);
    ASSERT_EQ(h, 800);
    auto px = [&](int x, int y) { return out[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF; };
    // 3x picture at (118, 64).
    EXPECT_EQ(px(117, 400), 0u);
    EXPECT_EQ(px(118 + 864, 400), 0u);
    EXPECT_EQ(px(500, 63), 0u);
    EXPECT_EQ(px(500, 64 + 672), 0u);
    for (int sy = 0; sy < kScreenHeight; sy += 37) {
        for (int sx = 0; sx < kScreenWidth; sx += 41) {
            EXPECT_EQ(px(118 + 3 * sx + 1, 64 + 3 * sy + 1), frame_at(frame, sx, sy) & 0xFFFFFF) << sx << "," << sy;
        }
    }
}

TEST_F(PresentTest, UnderOneTimesTheCentredPictureIsCropped) {
    const Pixels frame = test_frame();
    int w = 0, h = 0;
    show(frame, w, h);
    resize(200, 150);
    const Pixels out = show(frame, w, h);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 150);
    EXPECT_EQ(out[0] & 0xFFFFFF, frame_at(frame, 44, 37) & 0xFFFFFF);
    EXPECT_EQ(out.back() & 0xFFFFFF, frame_at(frame, 243, 186) & 0xFFFFFF);
}

TEST_F(PresentTest, StretchFillsTheWindowWhateverItsShape) {
    const Pixels frame = test_frame();
    options.stretch = true;
    int w = 0, h = 0;
    show(frame, w, h);
    resize(500, 300);
    const Pixels out = show(frame, w, h);
    ASSERT_EQ(w, 500);
    ASSERT_EQ(h, 300);
    auto px = [&](int x, int y) { return out[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(px(0, 0), frame_at(frame, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(px(499, 299), frame_at(frame, 287, 223) & 0xFFFFFF);
    EXPECT_EQ(px(250, 150), frame_at(frame, 144, 112) & 0xFFFFFF);
    EXPECT_FLOAT_EQ(presenter->last_destination.w, 500.0f);
}

// ---- window state from the options -------------------------------------------

TEST_F(PresentTest, ScaleOptionResizesTheWindowOnTheNextFrame) {
    const Pixels frame = test_frame();
    const struct {
        int scale, w, h;
    } cases[] = {{2, 576, 448}, {0, 288, 224}, {4, 1152, 896}, {9, 1728, 1344}, {-3, 288, 224}};
    for (const auto& c : cases) {
        options.scale = c.scale;
        presenter->present(frame, kScreenWidth, kScreenHeight);
        SDL_SyncWindow(presenter->window);
        int w = 0, h = 0;
        SDL_GetWindowSize(presenter->window, &w, &h);
        EXPECT_EQ(w, c.w) << "scale " << c.scale;
        EXPECT_EQ(h, c.h) << "scale " << c.scale;
    }
}

// The test server runs no window manager, so X never confirms a fullscreen
// request: these tests check the state the presenter applies and the window
// size, not SDL's fullscreen flag.
TEST_F(PresentTest, FullscreenHoldsTheScaleUntilItEnds) {
    const Pixels frame = test_frame();
    presenter->present(frame, kScreenWidth, kScreenHeight);
    options.fullscreen = true;
    presenter->present(frame, kScreenWidth, kScreenHeight);
    SDL_SyncWindow(presenter->window);
    EXPECT_TRUE(presenter->applied_fullscreen);
    EXPECT_EQ(presenter->applied_scale, -1);
    options.scale = 2;  // ignored while fullscreen
    presenter->present(frame, kScreenWidth, kScreenHeight);
    SDL_SyncWindow(presenter->window);
    EXPECT_EQ(presenter->applied_scale, -1);
    int w = 0, h = 0;
    SDL_GetWindowSize(presenter->window, &w, &h);
    EXPECT_NE(w, 576);
    options.fullscreen = false;
    presenter->present(frame, kScreenWidth, kScreenHeight);
    SDL_SyncWindow(presenter->window);
    EXPECT_FALSE(presenter->applied_fullscreen);
    EXPECT_EQ(presenter->applied_scale, 2);
    SDL_GetWindowSize(presenter->window, &w, &h);
    EXPECT_EQ(w, 576);
    EXPECT_EQ(h, 448);
}

TEST_F(PresentTest, VsyncAndFullscreenSetters) {
    presenter->set_fullscreen(true);
    EXPECT_TRUE(presenter->applied_fullscreen);
    // A present with the option still off switches back.
    presenter->present(test_frame(), kScreenWidth, kScreenHeight);
    EXPECT_FALSE(presenter->applied_fullscreen);
    presenter->set_fullscreen(false);
    EXPECT_FALSE(presenter->applied_fullscreen);
    presenter->set_vsync(false);  // the software renderer has no vsync: only must not fail
    EXPECT_FALSE(presenter->menu_open());
    EXPECT_FALSE(presenter->take_restart_request());
}

// ---- keys through the X server -------------------------------------------------

class KeyTest : public PresentTest {
protected:
    // Sends real key events with xdotool to the presenter's X window.
    void xdotool(const std::string& keys) {
        const long long wid = SDL_GetNumberProperty(SDL_GetWindowProperties(presenter->window),
                                                    SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
        ASSERT_NE(wid, 0);
        const std::string cmd = "xdotool windowfocus --sync " + std::to_string(wid) + " " + keys + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Pumps until `done` or two seconds have passed; returns the last pump result.
    template <class Done>
    bool pump_until(Done done, bool& quit) {
        bool keep = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            keep = presenter->pump_events(quit);
            if (done()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return keep;
    }
    static SDL_Event key_down(SDL_Keycode key, bool repeat, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event e{};
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.key = key;
        e.key.scancode = scancode;
        e.key.down = true;
        e.key.repeat = repeat;
        return e;
    }
};

TEST_F(KeyTest, F11FromTheKeyboardTogglesFullscreen) {
    const Pixels frame = test_frame();
    presenter->present(frame, kScreenWidth, kScreenHeight);
    pump_for(100);
    xdotool("key F11");
    bool quit = false;
    EXPECT_TRUE(pump_until([&] { return options.fullscreen; }, quit));
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.dirty);
    EXPECT_FALSE(quit);
    presenter->present(frame, kScreenWidth, kScreenHeight);
    EXPECT_TRUE(presenter->applied_fullscreen);

    options.dirty = false;
    xdotool("key F11");
    pump_until([&] { return !options.fullscreen; }, quit);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_TRUE(options.dirty);
}

TEST_F(KeyTest, EscapeFromTheKeyboardEndsTheRunWithoutAPlayMenu) {
    const Pixels frame = test_frame();
    presenter->present(frame, kScreenWidth, kScreenHeight);
    pump_for(100);
    xdotool("key Escape");
    bool quit = false;
    const bool keep = pump_until([&] { return quit; }, quit);
    EXPECT_TRUE(quit);
    EXPECT_FALSE(keep);
}

TEST_F(KeyTest, F11AutoRepeatTogglesOnEveryKeyDown) {
    // Through SDL's own queue, as the X server's auto-repeat arrives.
    for (bool repeat : {false, true, true}) {
        SDL_Event e = key_down(SDLK_F11, repeat);
        ASSERT_TRUE(SDL_PushEvent(&e));
    }
    bool quit = false;
    EXPECT_TRUE(presenter->pump_events(quit));
    EXPECT_TRUE(options.fullscreen);  // three toggles
    EXPECT_TRUE(options.dirty);
}

TEST_F(KeyTest, EscapeRepeatQuitEventAndIgnoredKeys) {
    bool quit = false;
    SDL_Event e = key_down(SDLK_ESCAPE, true);  // an auto-repeat does nothing
    SDL_PushEvent(&e);
    e = key_down(SDLK_F1, false);  // no debug window: nothing opens
    SDL_PushEvent(&e);
    e = key_down(SDLK_F12, false);  // no play menu: nothing opens
    SDL_PushEvent(&e);
    EXPECT_TRUE(presenter->pump_events(quit));
    EXPECT_FALSE(quit);
    EXPECT_FALSE(presenter->menu_open());
    options.debug_menu = true;
    e = key_down(SDLK_F1, false);
    SDL_PushEvent(&e);
    EXPECT_TRUE(presenter->pump_events(quit));
    EXPECT_FALSE(presenter->menu_open());

    e = SDL_Event{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
    EXPECT_FALSE(presenter->pump_events(quit));
    EXPECT_TRUE(quit);
}

TEST(WindowIcon, DrawnAtEveryListedSizeWithRealAlpha) {
    for (int s : kIconSizes) {
        const std::vector<std::uint32_t> icon = make_icon(s);
        ASSERT_EQ(icon.size(), std::size_t(s) * std::size_t(s));
        EXPECT_EQ(icon[0] >> 24, 0u) << s;                               // transparent corner
        EXPECT_EQ(icon[std::size_t(s / 2) * std::size_t(s) + std::size_t(s / 2)] >> 24, 0xFFu) << s;  // opaque middle
    }
    const char* dir = std::getenv("MW_ICON_PREVIEW");
    if (dir != nullptr && dir[0] != 0) {
        EXPECT_TRUE(test::write_png(std::string(dir) + "/icon_256.png", make_icon(256), 256, 256, true));
    }
}

TEST_F(PresentTest, WindowCarriesTheIcon) {
    const long long wid =
        SDL_GetNumberProperty(SDL_GetWindowProperties(presenter->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    ASSERT_NE(wid, 0);
    const std::string cmd = "xprop -id " + std::to_string(wid) + " _NET_WM_ICON 2>/dev/null | head -c 200";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    const std::string text(buf, n);
    EXPECT_NE(text.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << text;
}

} // namespace
} // namespace mw
