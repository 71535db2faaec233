// Where a torn video file is cut: finished recordings of a scrolling
// picture (the compact file codes it with B-frames, so its order is not the
// frames' order) are cut short at many lengths, as a failed write leaves
// them, cut back where the readers say, and decoded by Debian's ffmpeg: the
// file must decode to exactly the count the reader gives, the first frames
// of the recording in order. POSIX (the decoder runs through a pipe).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "record/video_cut.h"
#include "record/video_recorder.h"
#include "romset/fake_set.h"
#include "shared/types.h"
#include "support/video_decode.h"

namespace mw {
namespace {

constexpr int kFrames = 200;
constexpr std::int64_t kFrameNs = 16'500'000; // 792 samples at 48000 Hz

// Frame f: a square two pixels further right each frame over fixed stripes.
std::vector<std::uint32_t> scrolling_picture(int f) {
    std::vector<std::uint32_t> p(kFramePixels);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool square = x >= 2 * f % kScreenWidth && x < 2 * f % kScreenWidth + 40 && y >= 90 && y < 130;
            p[std::size_t(y * kScreenWidth + x)] =
                square ? 0xFFF0E020u : 0xFF000000u | std::uint32_t((x / 8) * 0x090307 + y * 0x000100);
        }
    }
    return p;
}

std::filesystem::path record(const test::TempFolder& t, const char* name) {
    const auto path = t / name;
    VideoRecorder rec;
    VideoSettings settings;
    settings.scale = 1;
    settings.wait_when_full = true;
    EXPECT_EQ("", rec.start(path, settings));
    const std::vector<float> sound(1584, 0.25f);
    for (int f = 0; f < kFrames; ++f) {
        rec.add_frame(scrolling_picture(f), sound);
    }
    EXPECT_EQ("", rec.stop().text);
    return path;
}

void copy_start(const std::filesystem::path& from, const std::filesystem::path& to, std::size_t bytes) {
    const std::vector<std::uint8_t> all = test::read_bytes(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(all.data()), std::streamsize(std::min(bytes, all.size())));
}

std::size_t b_frames(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> text = test::command_output(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
        test::shell_quote(file.string()) + " 2>/dev/null");
    return std::size_t(std::count(text.begin(), text.end(), 'B'));
}

TEST(VideoCut, AFinishedFileIsWholeAsItIs) {
    test::TempFolder t;
    const auto mkv = record(t, "whole.mkv");
    const auto mp4 = record(t, "whole.mp4");
    const WholeVideo exact = whole_matroska(mkv, 1, kFrameNs);
    EXPECT_EQ(std::uint64_t(kFrames), exact.frames);
    EXPECT_EQ(std::filesystem::file_size(mkv), exact.size);
    const WholeVideo compact = whole_fragmented_mp4(mp4, 1);
    EXPECT_EQ(std::uint64_t(kFrames), compact.frames);
    EXPECT_EQ(std::filesystem::file_size(mp4), compact.size);
}

TEST(VideoCut, ATornFileCutWhereTheReaderSaysDecodesToTheFramesItCounts) {
    test::TempFolder t;
    for (const char* name : {"scroll.mkv", "scroll.mp4"}) {
        SCOPED_TRACE(name);
        const auto full = record(t, name);
        const bool exact = std::string(name).ends_with(".mkv");
        if (!exact) {
            // Frames stored out of their order: a fragment that ended
            // between a B-frame and the later frame it refers to would show.
            ASSERT_GT(b_frames(full), 10u);
        }
        const std::size_t size = std::filesystem::file_size(full);
        std::vector<std::vector<std::uint32_t>> made;
        for (int f = 0; f < kFrames; ++f) {
            made.push_back(scrolling_picture(f));
        }
        std::uint64_t previous = 0;
        std::size_t cuts_with_frames = 0;
        for (int i = 1; i <= 40; ++i) {
            // 40 lengths spread over the file.
            const std::size_t bytes = size * std::size_t(i) / 41 + std::size_t(i * 7);
            SCOPED_TRACE("cut at " + std::to_string(bytes) + " of " + std::to_string(size));
            const auto torn = t / (std::string("torn") + (exact ? ".mkv" : ".mp4"));
            copy_start(full, torn, bytes);
            const WholeVideo kept = exact ? whole_matroska(torn, 1, kFrameNs) : whole_fragmented_mp4(torn, 1);
            ASSERT_LE(kept.size, bytes);
            EXPECT_GE(kept.frames, previous) << "a longer file keeps no fewer frames";
            previous = kept.frames;
            std::filesystem::resize_file(torn, kept.size);
            if (kept.frames == 0) {
                continue;
            }
            ++cuts_with_frames;
            const std::vector<std::uint32_t> pictures = test::decoded_pictures(torn);
            ASSERT_EQ(kept.frames, pictures.size() / kFramePixels);
            if (exact) {
                for (std::size_t f = 0; f < kept.frames; ++f) {
                    ASSERT_TRUE(std::equal(made[f].begin(), made[f].end(),
                                           pictures.begin() + std::ptrdiff_t(f * kFramePixels)))
                        << "frame " << f;
                }
            }
        }
        // Cuts keep frames from early on: the exact file after its first
        // cluster, the compact one after its first fragment (121 frames,
        // some three fifths of the file).
        EXPECT_GE(cuts_with_frames, exact ? 35u : 10u);
    }
}

} // namespace
} // namespace mw
