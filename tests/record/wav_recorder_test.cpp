// The WAV recorder: a valid float WAV whose header always matches the data
// written so far, and blocks passed on to the real output unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "record/wav_recorder.h"
#include "shared/error.h"
#include "romset/fake_set.h"
#include "support/recording_audio.h"

namespace mw {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

TEST(WavRecorder, HeaderAndDataMatchWhatWasSubmitted) {
    test::TempFolder t;
    const auto path = t / "out.wav";
    std::vector<float> passed;
    std::vector<float> block(1584);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = float(i % 7) * 0.25f - 0.75f;
    }
    {
        auto out = std::make_unique<test::RecordingAudio>();
        const test::RecordingAudio* real = out.get();
        WavRecorder rec(std::move(out), path);
        rec.submit(block);
        // The header is already consistent after the first block.
        const auto mid = test::read_bytes(path);
        ASSERT_EQ(mid.size(), 58u + 1584u * 4u);
        EXPECT_EQ(le32(mid, 54), 1584u * 4u);
        rec.submit(block);
        rec.close();
        passed = real->samples;
    }
    EXPECT_EQ(passed.size(), 3168u);
    const auto bytes = test::read_bytes(path);
    ASSERT_EQ(bytes.size(), 58u + 3168u * 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(&bytes[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le16(bytes, 20), 3);      // IEEE float
    EXPECT_EQ(le16(bytes, 22), 2);      // stereo
    EXPECT_EQ(le32(bytes, 24), 48000u); // rate
    EXPECT_EQ(le32(bytes, 28), 48000u * 8u);
    EXPECT_EQ(le16(bytes, 32), 8);
    EXPECT_EQ(le16(bytes, 34), 32);
    EXPECT_EQ(std::memcmp(&bytes[38], "fact", 4), 0);
    EXPECT_EQ(le32(bytes, 46), 1584u); // stereo frames
    EXPECT_EQ(std::memcmp(&bytes[50], "data", 4), 0);
    EXPECT_EQ(le32(bytes, 54), 3168u * 4u);
    float second;
    std::memcpy(&second, &bytes[58 + 1584 * 4 + 4], 4);
    EXPECT_EQ(second, block[1]);
}

TEST(WavRecorder, UnwritablePathFails) {
    test::TempFolder t;
    EXPECT_THROW(WavRecorder(make_null_audio(), t / "missing" / "x.wav"), Error);
}

} // namespace
} // namespace mw
