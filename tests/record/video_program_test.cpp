// Videos through the program, headless: the exact file of a probe run holds
// its frames, the last one the probe's last_frame.ppm, and the very sound of
// its --wav recording; a movie and a state become exact videos too; the
// compact file has the enlarged size and every frame; a wrong extension or
// a path that cannot be written is refused in one line before the run; a
// full disk or a failure elsewhere still leaves a video that plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/program_runner.h"
#include "support/video_decode.h"
#include "romset/fake_set.h"
#include "shared/types.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

class VideoProgram : public ::testing::Test {
protected:
    test::TempFolder dir;
    test::ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (dir / "data").string(), "--demo"});
        return test::run_program(dir.path(), args);
    }
    // The probe's picture as 0xAARRGGBB words.
    static std::vector<std::uint32_t> ppm_words(const fs::path& p) {
        const std::string bytes = test::slurp(p);
        const std::string header = "P6\n288 224\n255\n";
        EXPECT_EQ(header, bytes.substr(0, header.size()));
        std::vector<std::uint32_t> words(kFramePixels);
        for (std::size_t i = 0; i < words.size() && header.size() + 3 * i + 2 < bytes.size(); ++i) {
            const auto* px = reinterpret_cast<const std::uint8_t*>(bytes.data() + header.size() + 3 * i);
            words[i] = 0xFF000000u | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        }
        return words;
    }
    // The WAV file's data: 32-bit float little-endian stereo after a
    // 58-byte header, the same bits the decoder hands out.
    static std::vector<float> wav_samples(const fs::path& p) {
        const std::string bytes = test::slurp(p);
        EXPECT_GE(bytes.size(), 58u);
        std::vector<float> out((bytes.size() - 58) / 4);
        std::memcpy(out.data(), bytes.data() + 58, out.size() * 4);
        return out;
    }
    // The exact file's frames and sound against the probe's picture and a WAV file.
    void expect_exact(const fs::path& video, int frames, const fs::path& probe, const fs::path& wav_file) {
        // Lossless H.264 in RGB: the decoder gives planar G, B, R, its
        // colours marked as RGB so that no player converts them.
        EXPECT_EQ("codec_name=h264|profile=High 4:4:4 Predictive|width=288|height=224|pix_fmt=gbrp|color_space=gbr|"
                  "avg_frame_rate=2000/33|nb_read_frames=" + std::to_string(frames),
                  test::probed_stream(video, "v:0",
                                      "codec_name,profile,width,height,pix_fmt,color_space,avg_frame_rate,nb_read_frames"));
        EXPECT_EQ("codec_name=pcm_f32le|sample_rate=48000|channels=2",
                  test::probed_stream(video, "a:0", "codec_name,sample_rate,channels"));
        const std::vector<std::uint32_t> pictures = test::decoded_pictures(video);
        ASSERT_EQ(std::size_t(frames) * kFramePixels, pictures.size());
        const std::vector<std::uint32_t> last = ppm_words(probe / "last_frame.ppm");
        EXPECT_TRUE(std::equal(last.begin(), last.end(), pictures.end() - std::ptrdiff_t(kFramePixels)));
        const std::vector<float> sound = test::decoded_sound(video);
        const std::vector<float> wav = wav_samples(wav_file);
        ASSERT_EQ(std::size_t(frames) * 792u * 2u, sound.size());
        ASSERT_EQ(wav.size(), sound.size());
        EXPECT_EQ(0, std::memcmp(sound.data(), wav.data(), sound.size() * 4));
    }
};

TEST_F(VideoProgram, TheExactFileIsTheProbesPictureAndTheWavsSound) {
    const auto r = run({"--probe", "300", "--coin-frame", "50", "--start-frame", "100", "--right-frame", "150",
                        "--probe-out", (dir / "probe").string(), "--wav", (dir / "run.wav").string(),
                        "--record-video", (dir / "run.mkv").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("", r.err);
    expect_exact(dir / "run.mkv", 300, dir / "probe", dir / "run.wav");
}

TEST_F(VideoProgram, AMovieAndAStateBecomeExactVideos) {
    // The movie and the state come from a run with scripted inputs; the
    // videos are made from them without any.
    auto r = run({"--probe", "200", "--coin-frame", "20", "--start-frame", "60", "--right-frame", "100",
                  "--probe-out", (dir / "probe1").string(), "--wav", (dir / "one.wav").string(), "--record-movie",
                  (dir / "run.mwmovie").string(), "--save-state-at", "120", (dir / "at120.mwstate").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    r = run({"--probe", "200", "--play-movie", (dir / "run.mwmovie").string(), "--probe-out",
             (dir / "probe2").string(), "--record-video", (dir / "movie.mkv").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    expect_exact(dir / "movie.mkv", 200, dir / "probe1", dir / "one.wav");

    r = run({"--probe", "90", "--load-state", (dir / "at120.mwstate").string(), "--probe-out",
             (dir / "probe3").string(), "--wav", (dir / "three.wav").string(), "--record-video",
             (dir / "state.mkv").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    expect_exact(dir / "state.mkv", 90, dir / "probe3", dir / "three.wav");
}

TEST_F(VideoProgram, TheCompactFileIsFourTimesLargerWithEveryFrame) {
    const auto r = run({"--probe", "120", "--probe-out", (dir / "probe").string(), "--record-video",
                        (dir / "run.mp4").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("codec_name=h264|width=1152|height=896|pix_fmt=yuv420p|nb_read_frames=120",
              test::probed_stream(dir / "run.mp4", "v:0", "codec_name,width,height,pix_fmt,nb_read_frames"));
    EXPECT_EQ("codec_name=aac|sample_rate=48000|channels=2",
              test::probed_stream(dir / "run.mp4", "a:0", "codec_name,sample_rate,channels"));
    // The last picture is the probe's, each game pixel a 4×4 block, within
    // what H.264 at this quality and 4:2:0 colour lose.
    const std::vector<std::uint32_t> pictures = test::decoded_pictures(dir / "run.mp4");
    ASSERT_EQ(120u * 1152u * 896u, pictures.size());
    const std::vector<std::uint32_t> probe = ppm_words(dir / "probe" / "last_frame.ppm");
    const std::size_t last = 119u * 1152u * 896u;
    double error = 0;
    for (std::size_t y = 0; y < 896; ++y) {
        for (std::size_t x = 0; x < 1152; ++x) {
            const std::uint32_t got = pictures[last + y * 1152 + x];
            const std::uint32_t want = probe[(y / 4) * 288 + x / 4];
            for (int shift = 0; shift < 24; shift += 8) {
                error += std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF));
            }
        }
    }
    EXPECT_LT(error / (1152.0 * 896.0 * 3.0), 4.0);
}

TEST_F(VideoProgram, RefusalsComeBeforeTheRun) {
    struct Case {
        const char* path; // under the test folder
        const char* reason;
    };
    const Case cases[] = {
        {"run.avi", "the file name must end in .mkv (exact) or .mp4 (compact)"},
        {"run", "the file name must end in .mkv (exact) or .mp4 (compact)"},
        {"run.mkv.txt", "the file name must end in .mkv (exact) or .mp4 (compact)"},
        {"no-such-folder/run.mkv", "No such file or directory"},
        {"no-such-folder/run.mp4", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.path;
        const auto r = run({"--probe", "30", "--probe-out", (dir / "probe").string(), "--record-video", path.string()});
        EXPECT_EQ(1, r.exit_code) << c.path;
        EXPECT_EQ("error: Cannot record video " + path.string() + ": " + c.reason + "\n", r.err) << c.path;
        EXPECT_EQ(std::string::npos, r.out.find("Ran ")) << c.path;
        EXPECT_FALSE(fs::exists(path)) << c.path;
        EXPECT_FALSE(fs::exists(dir / "probe")) << c.path;
    }
}

// Every way out of a run leaves a video that plays: a full disk (the
// file-size limit of the shell the program runs in) ends the recording
// with a message whose count is the frames the cut file decodes to; a
// failure elsewhere (a state that cannot be saved at frame 400) ends the
// run with the video finished, after the recording failed or not.
struct ExitCase {
    const char* file;
    int limit_blocks; // the file-size limit of sh's ulimit -f, in 512-byte blocks; 0: none
    bool state_fails; // --save-state-at 400 into a missing folder
};

TEST_F(VideoProgram, EveryWayOutOfARunLeavesAVideoThatPlaysTheFramesItIsSaidToHold) {
    // The demo set prepared before the limit; the limited runs load it as it is.
    ASSERT_EQ(0, run({"--headless", "--frames", "1"}).exit_code);
    const ExitCase cases[] = {
        {"full.mkv", 1200, false},
        {"full.mp4", 2000, false},
        {"full.mp4", 4000, false},
        {"ended.mkv", 0, true},
        {"ended.mp4", 0, true},
        {"both.mkv", 1200, true},
        {"both.mp4", 4000, true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"--data", (dir / "data").string(), (dir / "data" / "demo" / "rom").string(),
                                          "--headless", "--frames", "500", "--record-video", c.file};
        if (c.state_fails) {
            args.insert(args.end(), {"--save-state-at", "400", "missing/x.mwstate"});
        }
        const std::string limit =
            c.limit_blocks > 0 ? "sh -c 'trap \"\" XFSZ; ulimit -f " + std::to_string(c.limit_blocks) + "; exec \"$@\"' sh" : "";
        const test::ProgramResult r = test::run_program(dir.path(), args, limit);
        EXPECT_EQ(1, r.exit_code) << r.err;
        EXPECT_EQ(c.state_fails, r.err.find("Cannot write missing") != std::string::npos) << r.err;
        const fs::path video = dir / c.file;
        std::size_t frames = 400; // the run ends after the frame whose state could not be saved
        if (c.limit_blocks > 0) {
            const std::string said = std::string("Cannot write ") + c.file + ": the video stops after ";
            const std::size_t at = r.err.find(said);
            ASSERT_NE(std::string::npos, at) << r.err;
            frames = std::stoul(r.err.substr(at + said.size()));
            EXPECT_GT(frames, 0u);
            EXPECT_LT(frames, 400u);
            EXPECT_LE(fs::file_size(video), std::uintmax_t(c.limit_blocks) * 512u);
        } else {
            EXPECT_EQ(std::string::npos, r.err.find(std::string("Cannot write ") + c.file)) << r.err;
        }
        EXPECT_EQ("nb_read_frames=" + std::to_string(frames), test::probed_stream(video, "v:0", "nb_read_frames"));
        if (fs::path(c.file).extension() == ".mkv") {
            EXPECT_EQ(frames * kFramePixels, test::decoded_pictures(video).size());
        }
    }
}

} // namespace
} // namespace mw
