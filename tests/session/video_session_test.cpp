// A live video recording in a (windowless) session as a player makes one:
// a pause, a menu, fast-forward, a held rewind and sixty state loads. The
// exact file holds every emulated frame as it was shown, and nothing else,
// in order, with the very samples the audio output was handed; its clock
// counts on evenly across the jumps. The compact file has the enlarged size
// and the same frame count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <memory>

#include "support/fake_time.h"
#include "session/session.h"
#include "support/video_decode.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

// What the player was given: every block of sound, and the picture shown
// after each emulated frame (the first present after a block), in order.
struct Tap {
    std::vector<float> samples;
    std::vector<std::uint32_t> pictures; // frame after frame
    int blocks = 0;
    int blocks_shown = 0;
};

class TapAudio final : public IAudioBackend {
public:
    explicit TapAudio(Tap& t) : tap(t) {}
    Tap& tap;
    bool open(int, int) override { return true; }
    void submit(std::span<const float> s) override {
        tap.samples.insert(tap.samples.end(), s.begin(), s.end());
        ++tap.blocks;
    }
    int sample_rate() const override { return kSampleRate; }
    void set_muted(bool) override {}
    void set_gain(float) override {}
    void set_mono(bool) override {}
    void set_paused(bool) override {}
    void close() override {}
};

// Scripted keys by pass: a save on 20; paused from 40 to 50; the menu open
// on 60-69; fast-forward on 80-99; rewind held on 120-139; from 150 on a
// load of the saved state every fifth pass, sixty times.
class ScriptedPlayer final : public IPresentBackend {
public:
    explicit ScriptedPlayer(Tap& t) : tap(t) {}
    Tap& tap;
    int passes = 0;
    int loads = 0;
    bool init(const char*, int) override { return true; }
    void present(std::span<const std::uint32_t> picture, int, int) override {
        if (tap.blocks != tap.blocks_shown) {
            tap.blocks_shown = tap.blocks;
            tap.pictures.insert(tap.pictures.end(), picture.begin(), picture.end());
        }
    }
    bool pump_events(bool& quit) override {
        quit = false;
        ++passes;
        return true;
    }
    bool menu_open() override { return passes - 1 >= 60 && passes - 1 < 70; }
    bool take_restart_request() override { return false; }
    void set_vsync(bool) override {}
    void set_fullscreen(bool) override {}
    void shutdown() override {}
    PlayerRequests take_player_requests() override {
        const int p = passes - 1;
        PlayerRequests r;
        r.save_state = p == 20;
        r.toggle_pause = p == 40 || p == 50;
        r.fast_forward_held = p >= 80 && p < 100;
        r.rewind_held = p >= 120 && p < 140;
        if (p >= 150 && (p - 150) % 5 == 0 && loads < 60) {
            r.load_state = true;
            ++loads;
        }
        return r;
    }
};

class ScriptedHands final : public IInputBackend {
public:
    int polls = 0;
    void poll(InputState& in) override {
        in = InputState{};
        const int p = polls++;
        in.bytes[0] = std::uint8_t(0xFF ^ (1u << (p / 7 % 4)));
        if (p >= 10 && p < 14) {
            in.press(InputState::kSystem, InputState::kCoin1);
        }
        if (p >= 30 && p < 34) {
            in.press(InputState::kPlayer, InputState::kStart1);
        }
    }
};

struct LiveRun {
    Tap tap;
    int frames = 0;
    int loads = 0;
};

void run_live(const std::filesystem::path& data, const std::filesystem::path& video, LiveRun& out, int frames) {
    RunConfig cfg;
    cfg.headless = false;
    cfg.data_folder = data;
    Session s(cfg);
    s.load(test::demo_prepared_set());
    s.reset(false);
    test::FakeTime time;
    s.clock = time.clock();
    s.options.skip_checksum = false;
    s.options.run_ahead = 1; // the recording shows what the player saw: the frame ahead
    s.options.rewind = true;
    s.options.video_scale = 2;
    s.video.waits = true; // a busy test machine must not drop the recording
    auto player = std::make_unique<ScriptedPlayer>(out.tap);
    ScriptedPlayer* p = player.get();
    s.presenter = std::move(player);
    s.set_audio(std::make_unique<TapAudio>(out.tap));
    s.input_backend = std::make_unique<ScriptedHands>();
    ASSERT_EQ("", s.start_video_recording(video));
    out.frames = s.run(frames);
    out.loads = p->loads;
}

TEST(VideoSession, TheExactFileHoldsEveryFrameShownAndItsSoundAcrossPausesRewindsAndLoads) {
    test::TempFolder dir;
    const auto video = dir / "live.mkv";
    LiveRun run;
    run_live(dir.path(), video, run, 480);
    ASSERT_EQ(480, run.frames);
    ASSERT_EQ(60, run.loads);
    ASSERT_EQ(480, run.tap.blocks); // one block per emulated frame, none while paused, in the menu or rewinding
    ASSERT_EQ(480u * kFramePixels, run.tap.pictures.size());

    const std::vector<std::uint32_t> pictures = test::decoded_pictures(video);
    ASSERT_EQ(run.tap.pictures.size(), pictures.size());
    for (std::size_t f = 0; f < 480; ++f) {
        const auto at = std::ptrdiff_t(f * kFramePixels);
        ASSERT_TRUE(std::equal(pictures.begin() + at, pictures.begin() + at + std::ptrdiff_t(kFramePixels),
                               run.tap.pictures.begin() + at))
            << "frame " << f;
    }
    const std::vector<float> sound = test::decoded_sound(video);
    ASSERT_EQ(480u * 792u * 2u, sound.size());
    EXPECT_EQ(0, std::memcmp(sound.data(), run.tap.samples.data(), sound.size() * sizeof(float)));

    // Matroska keeps milliseconds: frame n at n × 16.5 ms, rounded.
    const std::vector<long long> times = test::video_packet_times(video);
    ASSERT_EQ(480u, times.size());
    for (std::size_t n = 0; n < times.size(); ++n) {
        EXPECT_LE(std::llabs(times[n] * 2 - std::int64_t(n) * 33), 1) << "frame " << n;
    }
}

TEST(VideoSession, TheCompactFileIsEnlargedByTheOptionsScale) {
    test::TempFolder dir;
    const auto video = dir / "live.mp4";
    LiveRun run;
    run_live(dir.path(), video, run, 200);
    ASSERT_EQ(200, run.frames);
    EXPECT_EQ("codec_name=h264|width=576|height=448|pix_fmt=yuv420p|nb_read_frames=200",
              test::probed_stream(video, "v:0", "codec_name,width,height,pix_fmt,nb_read_frames"));
    EXPECT_EQ("codec_name=aac|sample_rate=48000|channels=2",
              test::probed_stream(video, "a:0", "codec_name,sample_rate,channels"));
}

// F3 in the window: a recording in the chosen format into videos/, named
// by date and time, with its mark and its messages.
class F3Script final : public IPresentBackend {
public:
    Session* session = nullptr;
    int passes = 0;
    std::vector<std::string> messages;
    std::vector<std::string> marks;
    bool init(const char*, int) override { return true; }
    void present(std::span<const std::uint32_t>, int, int) override {}
    bool pump_events(bool& quit) override {
        quit = false;
        ++passes;
        if (passes - 1 == 100) {
            session->options.video_format = 1; // the menu's row
        }
        return true;
    }
    bool menu_open() override { return false; }
    bool take_restart_request() override { return false; }
    void set_vsync(bool) override {}
    void set_fullscreen(bool) override {}
    void shutdown() override {}
    PlayerRequests take_player_requests() override {
        const int p = passes - 1;
        PlayerRequests r;
        r.video_record = p == 10 || p == 70 || p == 100 || p == 130;
        return r;
    }
    void show_message(const std::string& text) override { messages.push_back(text); }
    void show_mark(const std::string& text) override { marks.push_back(text); }
};

TEST(VideoSession, F3RecordsIntoTheVideosFolderInTheChosenFormat) {
    test::TempFolder dir;
    RunConfig cfg;
    cfg.headless = false;
    cfg.data_folder = dir.path();
    Session s(cfg);
    s.load(test::demo_prepared_set());
    s.reset(false);
    test::FakeTime time;
    s.clock = time.clock();
    s.options.video_scale = 1;
    s.video.waits = true; // the loop runs unpaced here, faster than any encoder
    auto script = std::make_unique<F3Script>();
    F3Script* keys = script.get();
    keys->session = &s;
    s.presenter = std::move(script);
    s.set_audio(make_null_audio());
    ASSERT_EQ(150, s.run(150));

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir / "videos")) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(2u, files.size());
    const std::regex name(R"(gloamrot-\d{8}-\d{6}\.(mkv|mp4))");
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), name)) << files[0];
    EXPECT_EQ(".mkv", files[0].extension());
    EXPECT_EQ(".mp4", files[1].extension());
    // Passes 10-69 and 100-129 ran a frame each while recording.
    EXPECT_EQ("codec_name=ffv1|width=288|height=224|nb_read_frames=60",
              test::probed_stream(files[0], "v:0", "codec_name,width,height,nb_read_frames"));
    EXPECT_EQ("codec_name=h264|width=288|height=224|nb_read_frames=30",
              test::probed_stream(files[1], "v:0", "codec_name,width,height,nb_read_frames"));
    ASSERT_EQ(4u, keys->messages.size());
    EXPECT_EQ("Recording video " + files[0].filename().string(), keys->messages[0]);
    EXPECT_EQ("Video saved: 60 frames, " + files[0].filename().string(), keys->messages[1]);
    EXPECT_EQ("Recording video " + files[1].filename().string(), keys->messages[2]);
    EXPECT_EQ("Video saved: 30 frames, " + files[1].filename().string(), keys->messages[3]);
    // The mark counts the frames taken and goes away with the recording.
    EXPECT_NE(keys->marks.end(), std::find(keys->marks.begin(), keys->marks.end(), "VIDEO 0"));
    EXPECT_NE(keys->marks.end(), std::find(keys->marks.begin(), keys->marks.end(), "VIDEO 59"));
    EXPECT_NE(keys->marks.end(), std::find(keys->marks.begin(), keys->marks.end(), "VIDEO 29"));
    EXPECT_EQ(keys->marks.end(), std::find(keys->marks.begin(), keys->marks.end(), "VIDEO 60"));
    ASSERT_FALSE(keys->marks.empty());
    EXPECT_EQ("", keys->marks.back());
}

} // namespace
} // namespace mw
