// The WAV recording when the disk fills up part-way: one message, the run
// goes on, and the file keeps every block written before, with a header
// that matches it. POSIX: the full disk is a child process's file-size limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "../child_process.h"
#include "record/wav_recorder.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::string read_text(const std::filesystem::path& p) {
    const std::vector<std::uint8_t> b = test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

TEST(WavFaults, AFullDiskStopsTheRecordingAndKeepsTheWholeBlocks) {
    test::TempFolder t;
    const auto path = t / "run.wav";
    const auto err_path = t / "stderr.txt";
    constexpr std::size_t kBlockBytes = 1584 * 4;
    // Room for the header and five blocks and part of a sixth.
    const long limit = long(58 + 5 * kBlockBytes + 1000);
    const int code = test::run_in_child(
        [&] {
            const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            std::vector<float> block(1584);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = float(i) / 1584.0f;
            WavRecorder rec(make_null_audio(), path);
            for (int k = 0; k < 12; ++k) rec.submit(block); // the run goes on past the failure
            rec.close();
            return rec.frames_written() == 5 * 792 ? 0 : 1;
        },
        test::ChildLimits{.file_size = limit});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_text(err_path),
              "Cannot write " + path.string() + ": the recording stops after 3960 frames\n");
    const std::vector<std::uint8_t> bytes = test::read_bytes(path);
    ASSERT_EQ(bytes.size(), 58u + 5u * kBlockBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(le32(bytes, 46), 5u * 792u);     // frames in the "fact" chunk
    EXPECT_EQ(le32(bytes, 54), 5u * kBlockBytes); // data size
    float last = 0.0f;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, 1583.0f / 1584.0f);
}

} // namespace
} // namespace mw
