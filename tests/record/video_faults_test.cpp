// The video recorder when things go wrong: a disk that fills up part-way
// (a child process's file-size limit) ends the recording with one failure
// and a file that decodes to its last whole frame; a program killed while
// recording leaves a file that decodes up to its last flushed part; a queue
// the encoder cannot empty in time ends the recording with a file that
// holds every frame it took. The frames are made up, each one different, so
// that the decoded frames show which frames they are. POSIX.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "../child_process.h"
#include "support/video_decode.h"
#include "record/video_recorder.h"
#include "romset/fake_set.h"
#include "shared/types.h"

namespace mw {
namespace {

// Frame f: a noisy picture (it compresses badly, so files grow fast), and a
// sound block of its own.
void make_frame(int f, std::vector<std::uint32_t>& picture, std::vector<float>& sound) {
    std::uint32_t x = 0x9E3779B9u * std::uint32_t(f + 1);
    for (std::uint32_t& px : picture) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        px = 0xFF000000u | (x & 0xFFFFFF);
    }
    for (std::size_t i = 0; i < sound.size(); ++i) {
        sound[i] = float(f) + float(i) / 2048.0f;
    }
}

// The decoded frames are the first ones made, in order; their count.
std::size_t expect_leading_frames(const std::filesystem::path& file) {
    const std::vector<std::uint32_t> pictures = test::decoded_pictures(file);
    EXPECT_EQ(0u, pictures.size() % kFramePixels);
    const std::size_t frames = pictures.size() / kFramePixels;
    std::vector<std::uint32_t> picture(kFramePixels);
    std::vector<float> sound(1584);
    for (std::size_t f = 0; f < frames; ++f) {
        make_frame(int(f), picture, sound);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), pictures.begin() + std::ptrdiff_t(f * kFramePixels)))
            << "frame " << f;
    }
    const std::vector<float> decoded = test::decoded_sound(file);
    for (std::size_t i = 0; i < decoded.size(); i += 1584) {
        make_frame(int(i / 1584), picture, sound);
        EXPECT_EQ(0, std::memcmp(decoded.data() + i, sound.data(), std::min<std::size_t>(1584, decoded.size() - i) * 4))
            << "block " << i / 1584;
    }
    return frames;
}

std::string read_text(const std::filesystem::path& p) {
    const std::vector<std::uint8_t> b = test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// What a full disk leaves: the file cut back to its last whole cluster or
// fragment, and a message whose count is the frames the file really holds.
struct FullDiskCase {
    const char* name;
    long limit;     // bytes the child may write
    bool none_left; // not even the first frame fits: no file, and the message says so
};

TEST(VideoFaults, AFullDiskEndsTheRecordingOnceAndTheFileHoldsTheFramesTheMessageCounts) {
    // A noisy frame is about 290 KB in the exact file, each in a cluster of
    // its own; the compact file's fragments start at each key frame (about
    // every 120 frames, some 4 MB of this noise).
    const FullDiskCase cases[] = {
        {"small.mkv", 100'000L, true},
        {"run.mkv", 600'000L, false},
        {"run.mkv", 2'000'000L, false},
        {"run.mkv", 6'000'000L, false},
        {"small.mp4", 2'000'000L, true},
        {"run.mp4", 5'000'000L, false},
        {"run.mp4", 7'000'000L, false},
        {"run.mp4", 9'000'000L, false},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.limit) + " bytes");
        test::TempFolder t;
        const auto path = t / c.name;
        const auto report = t / "report.txt";
        const int code = test::run_in_child(
            [&] {
                VideoRecorder rec;
                VideoSettings settings;
                settings.scale = 1;
                settings.wait_when_full = true;
                if (!rec.start(path, settings).empty()) {
                    return 2;
                }
                std::vector<std::uint32_t> picture(kFramePixels);
                std::vector<float> sound(1584);
                for (int f = 0; f < 400; ++f) {
                    make_frame(f, picture, sound);
                    rec.add_frame(picture, sound);
                }
                const VideoRecorder::Failure first = rec.stop();
                const VideoRecorder::Failure second = rec.take_failure();
                const std::string text = first.text + "\n" + (first.too_slow ? "slow" : "write") + "\n" + second.text;
                const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                // the report is small: it fits below the limit
                return fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 3;
            },
            // 400 noisy frames need far more.
            test::ChildLimits{.file_size = c.limit});
        ASSERT_EQ(0, code);
        const std::string text = read_text(report);
        EXPECT_NE(std::string::npos, text.find("\nwrite\n")) << text;
        EXPECT_EQ('\n', text.back()) << "told once: " << text;
        if (c.none_left) {
            EXPECT_EQ("Cannot write " + path.string() + ": not one whole frame could be written, no video is left",
                      text.substr(0, text.find('\n')));
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        const std::string prefix = "Cannot write " + path.string() + ": the video stops after ";
        ASSERT_EQ(prefix, text.substr(0, prefix.size())) << text;
        const std::size_t told = std::stoul(text.substr(prefix.size()));
        EXPECT_EQ(" frames\n", text.substr(text.find(' ', prefix.size()), 8)) << text;
        EXPECT_LE(test::read_bytes(path).size(), std::size_t(c.limit));
        EXPECT_GT(told, 0u);
        EXPECT_LT(told, 400u);
        if (std::string(c.name).ends_with(".mkv")) {
            // Lossless: the very frames, the first ones made.
            EXPECT_EQ(told, expect_leading_frames(path));
        } else {
            // Lossy: the count, by both of FFmpeg's programs.
            EXPECT_EQ(told, test::decoded_pictures(path).size() / kFramePixels);
            EXPECT_EQ("nb_read_frames=" + std::to_string(told), test::probed_stream(path, "v:0", "nb_read_frames"));
        }
    }
}

TEST(VideoFaults, AKilledRecordingDecodesUpToItsLastFlushedPart) {
    for (const char* name : {"killed.mkv", "killed.mp4"}) {
        test::TempFolder t;
        const auto path = t / name;
        const int code = test::run_in_child([&] {
            VideoRecorder rec;
            VideoSettings settings;
            settings.scale = 1;
            settings.wait_when_full = true;
            settings.buffers = 2; // all but two frames are encoded when the last is handed over
            if (!rec.start(path, settings).empty()) {
                return 2;
            }
            std::vector<std::uint32_t> picture(kFramePixels);
            std::vector<float> sound(1584);
            for (int f = 0; f < 300; ++f) {
                make_frame(f, picture, sound);
                rec.add_frame(picture, sound);
            }
            _exit(0); // no trailer, nothing finished
        });
        ASSERT_EQ(0, code) << name;
        if (std::string(name) == "killed.mkv") {
            // Every frame closes a cluster of its own: all but the frames
            // still in the buffers and the encoder's look-ahead are in, at
            // least the first 240.
            const std::size_t frames = expect_leading_frames(path);
            EXPECT_GE(frames, 240u);
            EXPECT_LE(frames, 300u);
        } else {
            // Fragments close at each key frame (every 121 frames): the
            // first two are in, less a few B-frames at their end whose
            // later reference never came.
            const std::size_t frames = test::decoded_pictures(path).size() / kFramePixels;
            EXPECT_GE(frames, 236u);
            EXPECT_LE(frames, 300u);
        }
    }
}

TEST(VideoFaults, AQueueThatStaysFullEndsTheRecordingWithEveryFrameItTook) {
    // Two buffers, fed as fast as a loop can:
    // whether the encoder keeps up or not, the file holds exactly the frames
    // taken, and a recording that ended early said why.
    test::TempFolder t;
    const auto path = t / "fast.mkv";
    VideoRecorder rec;
    VideoSettings settings;
    settings.buffers = 2;
    ASSERT_EQ("", rec.start(path, settings));
    std::vector<std::uint32_t> picture(kFramePixels);
    std::vector<float> sound(1584);
    int fed = 0;
    for (; fed < 200 && rec.recording(); ++fed) {
        make_frame(fed, picture, sound);
        rec.add_frame(picture, sound);
    }
    const std::uint64_t taken = rec.frames();
    const VideoRecorder::Failure why = rec.stop();
    if (taken < std::uint64_t(fed)) {
        EXPECT_TRUE(why.too_slow);
        EXPECT_EQ("The video encoder cannot keep up: the recording " + path.string() + " stops after " +
                      std::to_string(taken) + " frames",
                  why.text);
    } else {
        EXPECT_EQ("", why.text);
    }
    EXPECT_EQ(taken, expect_leading_frames(path));
}

} // namespace
} // namespace mw
