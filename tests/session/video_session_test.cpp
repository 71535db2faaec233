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

#include "support/shown_in.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/recording_audio.h"
#include "support/scripted_presenter.h"
#include "support/walking_hands.h"
#include "session/session.h"
#include "support/video_decode.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

using test::shown_in;


using test::RecordingAudio;
using test::ScriptedPresenter;
using test::WalkingHands;

// What the player was given: every block of sound, and the picture shown
// after each emulated frame (the first present after a block), in order.
struct Tap {
    std::vector<float> samples;
    std::vector<std::uint32_t> pictures; // frame after frame
    int blocks = 0;
    int blocks_shown = 0;
};

// Scripted keys by pass: a save on 20; paused from 40 to 50; the menu open
// on 60-69; fast-forward on 80-99; rewind held on 120-139; from 150 on a
// load of the saved state every fifth pass, sixty times.
PlayerRequests scripted_keys(int p, int& loads) {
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

struct LiveRun {
    Tap tap;
    int frames = 0;
    int loads = 0;
};

void run_live(const std::filesystem::path& data, const std::filesystem::path& video, LiveRun& out, int frames) {
    test::FakeTime time;
    const auto session = test::windowless_demo_session(data, time);
    Session& s = *session;
    s.options.run_ahead = 1; // the recording shows what the player saw: the frame ahead
    s.options.rewind = true;
    s.options.video_scale = 2;
    s.video.waits = true; // a busy test machine must not drop the recording
    auto player = std::make_unique<ScriptedPresenter>();
    ScriptedPresenter* p = player.get();
    auto heard = std::make_unique<RecordingAudio>();
    const RecordingAudio* audio = heard.get();
    p->menu = [](int pass) { return pass >= 60 && pass < 70; };
    p->requests = [&out](int pass) { return scripted_keys(pass, out.loads); };
    p->on_present = [&out, p, audio](int) {
        if (audio->blocks != out.tap.blocks_shown) {
            out.tap.blocks_shown = audio->blocks;
            out.tap.pictures.insert(out.tap.pictures.end(), p->last_shown.begin(), p->last_shown.end());
        }
    };
    s.presenter = std::move(player);
    s.set_audio(std::move(heard));
    s.input_backend = std::make_unique<WalkingHands>(7, WalkingHands::Polls{10, 14}, WalkingHands::Polls{30, 34});
    ASSERT_EQ("", s.start_video_recording(video));
    out.frames = s.run(frames);
    out.tap.samples = audio->samples;
    out.tap.blocks = audio->blocks;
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
    auto script = std::make_unique<ScriptedPresenter>();
    ScriptedPresenter* keys = script.get();
    keys->on_pump = [&s](int pass) {
        if (pass == 100) {
            s.options.video_format = 1; // the menu's row
        }
    };
    keys->requests = [](int pass) {
        PlayerRequests r;
        r.video_record = pass == 10 || pass == 70 || pass == 100 || pass == 130;
        return r;
    };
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
    EXPECT_EQ("codec_name=h264|profile=High 4:4:4 Predictive|width=288|height=224|nb_read_frames=60",
              test::probed_stream(files[0], "v:0", "codec_name,profile,width,height,nb_read_frames"));
    EXPECT_EQ("codec_name=h264|profile=High|width=288|height=224|nb_read_frames=30",
              test::probed_stream(files[1], "v:0", "codec_name,profile,width,height,nb_read_frames"));
    ASSERT_EQ(4u, keys->messages.size());
    EXPECT_EQ("Recording video " + shown_in("videos", files[0]), keys->messages[0]);
    EXPECT_EQ("Video saved: 60 frames, " + shown_in("videos", files[0]), keys->messages[1]);
    EXPECT_EQ("Recording video " + shown_in("videos", files[1]), keys->messages[2]);
    EXPECT_EQ("Video saved: 30 frames, " + shown_in("videos", files[1]), keys->messages[3]);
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
