// The PNG writer: pictures decode through libpng to the pixels given, opaque
// ones as RGB and others with alpha; bad sizes, a missing folder and a full
// disk fail with a reason and leave no file and no temporary behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "png_read.h"

namespace fs = std::filesystem;

namespace mw {
namespace {

class PngWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("mw_png_" + std::to_string(std::random_device{}()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::string text_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path folder;
};

std::vector<std::uint32_t> random_pixels(int count, std::uint32_t seed, bool opaque) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> p(static_cast<std::size_t>(count));
    for (std::uint32_t& v : p) {
        v = rng();
        if (opaque) {
            v |= 0xFF000000u;
        }
    }
    return p;
}

TEST_F(PngWriterTest, PicturesDecodeToTheirPixels) {
    struct Case {
        int width, height;
        bool opaque;
    };
    for (const Case& c : {Case{1, 1, true}, Case{3, 2, true}, Case{288, 224, true}, Case{864, 672, true},
                          Case{5, 7, false}, Case{288, 224, false}}) {
        const std::vector<std::uint32_t> pixels =
            random_pixels(c.width * c.height, std::uint32_t(c.width * 1000 + c.height), c.opaque);
        const fs::path path = folder / "picture.png";
        std::string error;
        ASSERT_TRUE(write_png(path, pixels, c.width, c.height, error)) << error;
        EXPECT_FALSE(fs::exists(folder / "picture.png.tmp"));
        test::PngPicture read;
        ASSERT_TRUE(test::read_png_file(path, read, error)) << error;
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        EXPECT_TRUE(read.colour);
        EXPECT_EQ(read.has_alpha, !c.opaque) << c.width << "x" << c.height;
        ASSERT_EQ(read.argb.size(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Fully transparent pixels keep no colour through the reader.
            const std::uint32_t want = (pixels[i] >> 24) == 0 ? 0u : pixels[i];
            const std::uint32_t got = (read.argb[i] >> 24) == 0 ? 0u : read.argb[i];
            ASSERT_EQ(got, want) << c.width << "x" << c.height << " pixel " << i;
        }
    }
}

// A single alpha below 0xFF anywhere, the last pixel here, makes it RGBA.
TEST_F(PngWriterTest, OneTranslucentPixelKeepsAlpha) {
    std::vector<std::uint32_t> pixels(16, 0xFF102030u);
    pixels.back() = 0x80405060u;
    std::string error;
    ASSERT_TRUE(write_png(folder / "a.png", pixels, 4, 4, error)) << error;
    test::PngPicture read;
    ASSERT_TRUE(test::read_png_file(folder / "a.png", read, error)) << error;
    EXPECT_TRUE(read.has_alpha);
    EXPECT_EQ(read.argb.front(), 0xFF102030u);
    EXPECT_EQ(read.argb.back(), 0x80405060u);
}

TEST_F(PngWriterTest, OverwritesAnOlderFile) {
    std::string error;
    ASSERT_TRUE(write_png(folder / "p.png", std::vector<std::uint32_t>(4, 0xFFFF0000u), 2, 2, error)) << error;
    ASSERT_TRUE(write_png(folder / "p.png", std::vector<std::uint32_t>(1, 0xFF00FF00u), 1, 1, error)) << error;
    test::PngPicture read;
    ASSERT_TRUE(test::read_png_file(folder / "p.png", read, error)) << error;
    EXPECT_EQ(read.width, 1);
    EXPECT_EQ(read.argb, std::vector<std::uint32_t>{0xFF00FF00u});
}

TEST_F(PngWriterTest, RefusesWhatItCannotWrite) {
    const std::vector<std::uint32_t> four(4, 0xFFFFFFFFu);
    struct Case {
        fs::path path;
        int width, height;
        std::size_t pixels;
        const char* reason;  // a part of the message
    };
    const Case cases[] = {
        {folder / "zero.png", 0, 2, 4, "size"},
        {folder / "negative.png", 2, -2, 4, "size"},
        {folder / "huge.png", 1 << 20, 1, 4, "size"},
        {folder / "short.png", 3, 2, 4, "pixels"},
        {folder / "missing" / "p.png", 2, 2, 4, "missing"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(write_png(c.path, std::span(four.data(), c.pixels), c.width, c.height, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // A folder in the way of the rename: it stays, the temporary goes.
    fs::create_directories(folder / "dir.png" / "inside");
    std::string error;
    EXPECT_FALSE(write_png(folder / "dir.png", four, 2, 2, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder / "dir.png"));
    EXPECT_FALSE(fs::exists(folder / "dir.png.tmp"));
}

// A full disk while writing (the temporary file is /dev/full): false with
// libpng's reason, the older picture whole, no temporary left.
TEST_F(PngWriterTest, AFullDiskLeavesTheOlderPictureWhole) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const fs::path path = folder / "shot.png";
    std::string error;
    ASSERT_TRUE(write_png(path, std::vector<std::uint32_t>(4, 0xFF0000FFu), 2, 2, error)) << error;
    const std::string before = text_of(path);
    fs::create_symlink("/dev/full", folder / "shot.png.tmp");
    const std::vector<std::uint32_t> big = random_pixels(288 * 224, 7, true);  // more than any buffer holds
    EXPECT_FALSE(write_png(path, big, 288, 224, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text_of(path), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "shot.png.tmp")));
}

} // namespace
} // namespace mw
