// SDL audio output: opening on SDL's dummy driver, the latency guard, the
// mono and mute paths, gain and pause only on change, and the dynamic rate
// control against a simulated device that drains at exactly 48000 frames
// per second while blocks arrive at display rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/sdl_audio.h"
#include "shared/types.h"

namespace mw {
namespace {

constexpr int kBlockBytes = kFloatsPerBlock * 4;  // 6336

class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    // A stream bound to no device: the test is the device.
    static SDL_AudioStream* unbound_stream() {
        const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSampleRate};
        SDL_AudioStream* s = SDL_CreateAudioStream(&spec, &spec);
        EXPECT_NE(s, nullptr) << SDL_GetError();
        return s;
    }

    static std::vector<float> block_of(float left, float right) {
        std::vector<float> b(kFloatsPerBlock);
        for (std::size_t i = 0; i < b.size(); i += 2) {
            b[i] = left;
            b[i + 1] = right;
        }
        return b;
    }

    // Everything the stream holds, converted.
    static std::vector<float> drain(SDL_AudioStream* s) {
        SDL_FlushAudioStream(s);
        std::vector<float> out;
        float buf[512];
        for (;;) {
            const int got = SDL_GetAudioStreamData(s, buf, int(sizeof buf));
            if (got <= 0) {
                break;
            }
            out.insert(out.end(), buf, buf + got / 4);
        }
        return out;
    }
};

TEST_F(AudioTest, ClosedBackendAnswersTheRateAndIgnoresEverythingElse) {
    SdlAudio audio;
    EXPECT_EQ(audio.sample_rate(), 48000);
    const auto b = block_of(0.5f, 0.5f);
    audio.submit(b);
    audio.set_gain(0.3f);
    audio.set_paused(true);
    audio.close();
    EXPECT_EQ(audio.stream, nullptr);
    EXPECT_EQ(audio.applied_gain, 1.0f);
    EXPECT_FALSE(audio.paused);
    EXPECT_EQ(audio.submits, 0);
}

TEST_F(AudioTest, OpenOnTheDefaultDeviceStartsPlaying) {
    SdlAudio audio;
    ASSERT_TRUE(audio.open(44100, 2)) << SDL_GetError();
    ASSERT_NE(audio.stream, nullptr);
    EXPECT_EQ(audio.sample_rate(), 44100);
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(audio.stream));
    SDL_AudioSpec in{}, out{};
    ASSERT_TRUE(SDL_GetAudioStreamFormat(audio.stream, &in, &out));
    EXPECT_EQ(in.format, SDL_AUDIO_F32LE);
    EXPECT_EQ(in.channels, 2);
    EXPECT_EQ(in.freq, 44100);
    audio.close();
    EXPECT_EQ(audio.stream, nullptr);
    audio.close(); // closing twice is harmless
}

TEST_F(AudioTest, LatencyGuardClearsOnlyBeyondThreeBlocks) {
    SdlAudio audio;
    ASSERT_TRUE(audio.open(kSampleRate, 2));
    audio.set_paused(true); // the device stops pulling, so the queue is exact
    const auto b = block_of(0.25f, -0.25f);
    for (int i = 1; i <= 4; ++i) {
        audio.submit(b); // queued before: 0, 1, 2, 3 blocks; never more than three
        EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), i * kBlockBytes) << "block " << i;
    }
    audio.submit(b); // four blocks waiting (> 3): dropped, then this one queued
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), kBlockBytes);
    EXPECT_EQ(audio.guard_clears, 1);

    // The guard is sized by the block in hand: a half block sees 4 > 1.5.
    audio.submit(std::span<const float>(b).first(kFloatsPerBlock / 2));
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), kBlockBytes + kBlockBytes / 2);
    audio.submit(std::span<const float>(b).first(kFloatsPerBlock / 4));
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), kBlockBytes / 4);
    EXPECT_EQ(audio.guard_clears, 2);
    audio.close();
}

TEST_F(AudioTest, EmptyBlockDoesNothingEvenWithALongQueue) {
    SdlAudio audio;
    ASSERT_TRUE(audio.open(kSampleRate, 2));
    audio.set_paused(true);
    const auto b = block_of(0.1f, 0.1f);
    for (int i = 0; i < 4; ++i) {
        audio.submit(b);
    }
    audio.submit(std::span<const float>());
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), 4 * kBlockBytes);
    EXPECT_EQ(audio.guard_clears, 0);
    EXPECT_EQ(audio.submits, 4);
    audio.close();
}

TEST_F(AudioTest, MonoAveragesLeftAndRight) {
    SdlAudio audio;
    audio.adopt_stream(unbound_stream(), kSampleRate, 2);
    audio.set_mono(true);
    const auto b = block_of(1.0f, 0.0f);
    audio.submit(b);
    const std::vector<float> out = drain(audio.stream);
    ASSERT_GE(out.size(), std::size_t(kFloatsPerBlock) * 9 / 10);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
    }
    // Away from the resampler's edges the level is the average.
    for (std::size_t i = 200; i < 1200; i += 2) {
        ASSERT_NEAR(out[i], 0.5f, 1e-3f) << "frame " << i / 2;
    }
    // The caller's block is left as it was.
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[1], 0.0f);
    audio.close();
}

TEST_F(AudioTest, MonoOffPassesStereoThrough) {
    SdlAudio audio;
    audio.adopt_stream(unbound_stream(), kSampleRate, 2);
    audio.submit(block_of(0.75f, -0.25f));
    const std::vector<float> out = drain(audio.stream);
    ASSERT_GE(out.size(), 1200u);
    for (std::size_t i = 200; i < 1200; i += 2) {
        ASSERT_NEAR(out[i], 0.75f, 1e-3f);
        ASSERT_NEAR(out[i + 1], -0.25f, 1e-3f);
    }
    audio.close();
}

TEST_F(AudioTest, MuteSendsSilenceOfTheSameLength) {
    SdlAudio audio;
    audio.adopt_stream(unbound_stream(), kSampleRate, 2);
    audio.set_muted(true);
    audio.submit(block_of(0.9f, -0.9f));
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), kBlockBytes);
    const std::vector<float> out = drain(audio.stream);
    ASSERT_FALSE(out.empty());
    for (float v : out) {
        ASSERT_EQ(v, 0.0f);
    }
    audio.set_muted(false);
    audio.submit(block_of(0.9f, -0.9f));
    const std::vector<float> loud = drain(audio.stream);
    ASSERT_GE(loud.size(), 1200u);
    EXPECT_NEAR(loud[600], 0.9f, 1e-3f);
    audio.close();
}

TEST_F(AudioTest, ClearQueueDropsWhatIsWaitingAndPlaysOnAfter) {
    SdlAudio audio;
    audio.clear_queue(); // no stream yet: nothing to do
    audio.adopt_stream(unbound_stream(), kSampleRate, 2);
    audio.submit(block_of(0.5f, 0.5f));
    audio.submit(block_of(0.5f, 0.5f));
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), 2 * kBlockBytes);
    audio.clear_queue();
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.stream), 0);
    audio.submit(block_of(0.25f, -0.25f));
    const std::vector<float> out = drain(audio.stream);
    ASSERT_GE(out.size(), 1200u);
    EXPECT_NEAR(out[600], 0.25f, 1e-3f);
    audio.close();
}

TEST_F(AudioTest, GainIsClampedAndHandedToSdlOnlyOnChange) {
    SdlAudio audio;
    audio.adopt_stream(unbound_stream(), kSampleRate, 2);
    SDL_AudioStream* s = audio.stream;

    audio.set_gain(-0.2f);
    EXPECT_EQ(audio.applied_gain, 0.0f);
    EXPECT_EQ(SDL_GetAudioStreamGain(s), 0.0f);
    audio.set_gain(1.5f);
    EXPECT_EQ(audio.applied_gain, 1.0f);
    EXPECT_EQ(SDL_GetAudioStreamGain(s), 1.0f);
    audio.set_gain(0.5f);
    EXPECT_EQ(SDL_GetAudioStreamGain(s), 0.5f);

    // Someone else changes the stream's gain: the same value again is not
    // re-sent, so SDL keeps the foreign value; a new value is sent.
    ASSERT_TRUE(SDL_SetAudioStreamGain(s, 0.25f));
    audio.set_gain(0.5f);
    EXPECT_EQ(SDL_GetAudioStreamGain(s), 0.25f);
    audio.set_gain(0.7f);
    EXPECT_EQ(SDL_GetAudioStreamGain(s), 0.7f);
    audio.close();
}

TEST_F(AudioTest, PauseOnlyOnChangeAndSubmitsStillQueueWhilePaused) {
    SdlAudio audio;
    ASSERT_TRUE(audio.open(kSampleRate, 2));
    SDL_AudioStream* s = audio.stream;
    audio.set_paused(true);
    EXPECT_TRUE(SDL_AudioStreamDevicePaused(s));
    // Resumed behind its back: the same state again makes no call.
    ASSERT_TRUE(SDL_ResumeAudioStreamDevice(s));
    audio.set_paused(true);
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(s));
    audio.set_paused(false);
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(s));
    audio.set_paused(true);
    EXPECT_TRUE(SDL_AudioStreamDevicePaused(s));

    audio.submit(block_of(0.2f, 0.2f));
    EXPECT_EQ(SDL_GetAudioStreamQueued(s), kBlockBytes);
    audio.close();
}

// The simulated device: pulls `pull_frames` output frames at a time, exactly
// 48000 frames per second, while the loop submits 792-frame blocks at
// `block_hz`. Reports what happened after the first second.
struct DrcRun {
    int underruns_after_first_second = 0;
    int starved_pulls_after_first_second = 0;
    int guard_clears = 0;
    double min_ratio = 1.0, max_ratio = 1.0;
    double final_ratio = 1.0;
    double mean_queue_blocks_last_second = 0.0;
};

DrcRun simulate_drc(double block_hz, int pull_frames, double seconds) {
    SdlAudio audio;
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSampleRate};
    audio.adopt_stream(SDL_CreateAudioStream(&spec, &spec), kSampleRate, 2);
    const std::vector<float> block(kFloatsPerBlock, 0.1f);
    std::vector<float> pulled(2 * std::size_t(pull_frames));

    DrcRun run;
    const double pull_period = double(pull_frames) / kSampleRate;
    const double block_period = 1.0 / block_hz;
    double next_pull = 0.0;
    double next_block = 0.0;
    int underruns_at_1s = -1;
    double queue_sum = 0.0;
    int queue_samples = 0;
    while (next_block < seconds || next_pull < seconds) {
        if (next_block <= next_pull) {
            audio.submit(block);
            const float r = SDL_GetAudioStreamFrequencyRatio(audio.stream);
            run.min_ratio = std::min(run.min_ratio, double(r));
            run.max_ratio = std::max(run.max_ratio, double(r));
            if (next_block >= seconds - 1.0) {
                queue_sum += double(SDL_GetAudioStreamQueued(audio.stream)) / kBlockBytes;
                ++queue_samples;
            }
            next_block += block_period;
        } else {
            const int want = int(pulled.size() * sizeof(float));
            const int got = SDL_GetAudioStreamData(audio.stream, pulled.data(), want);
            if (got < want && next_pull >= 1.0) {
                ++run.starved_pulls_after_first_second;
            }
            next_pull += pull_period;
        }
        if (underruns_at_1s < 0 && next_block >= 1.0 && next_pull >= 1.0) {
            underruns_at_1s = audio.underruns;
        }
    }
    run.underruns_after_first_second = audio.underruns - underruns_at_1s;
    run.guard_clears = audio.guard_clears;
    run.final_ratio = audio.rate_control.ratio();
    run.mean_queue_blocks_last_second = queue_samples > 0 ? queue_sum / queue_samples : 0.0;
    audio.close();
    return run;
}

struct DrcCase {
    double block_hz;
    int pull_frames; // 240: 5 ms pulls; 1024: SDL's default device buffer at 48 kHz
};

class RateControlFeeds : public AudioTest, public ::testing::WithParamInterface<DrcCase> {};

// A 60 Hz display holding the loop (47520 frames per second in) and the
// loop's own 16.5 ms pacing (48000 in): the device never waits for data.
TEST_P(RateControlFeeds, TheDeviceNeverStarvesAfterTheFirstSecond) {
    const DrcCase c = GetParam();
    const DrcRun run = simulate_drc(c.block_hz, c.pull_frames, 30.0);
    EXPECT_EQ(run.underruns_after_first_second, 0);
    EXPECT_EQ(run.starved_pulls_after_first_second, 0);
    EXPECT_EQ(run.guard_clears, 0);
    EXPECT_GE(run.min_ratio, 1.0 - RateControl::kLimit - 1e-6);
    EXPECT_LE(run.max_ratio, 1.0 + RateControl::kLimit + 1e-6);
    // The ratio settles where input and output rates meet.
    EXPECT_NEAR(run.final_ratio, 792.0 * c.block_hz / 48000.0, 0.002);
    EXPECT_GT(run.mean_queue_blocks_last_second, 1.0);
    EXPECT_LT(run.mean_queue_blocks_last_second, 3.0);
}

INSTANTIATE_TEST_SUITE_P(DisplayRates, RateControlFeeds,
                         ::testing::Values(DrcCase{60.0, 240}, DrcCase{60.0, 1024}, DrcCase{1.0 / 0.0165, 240},
                                           DrcCase{1.0 / 0.0165, 1024}),
                         [](const ::testing::TestParamInfo<DrcCase>& info) {
                             const int centi_hz = int(info.param.block_hz * 100.0 + 0.5);
                             return "Hz" + std::to_string(centi_hz / 100) + "_" + std::to_string(centi_hz % 100) +
                                    "_pull" + std::to_string(info.param.pull_frames);
                         });

TEST_F(AudioTest, RateControlAt75HzStaysWithinItsLimitAndNeverEmpties) {
    // Far more audio than the device plays: the ratio runs at its upper
    // limit and the latency guard sheds the rest.
    const DrcRun run = simulate_drc(75.0, 240, 30.0);
    EXPECT_EQ(run.underruns_after_first_second, 0);
    EXPECT_GE(run.min_ratio, 1.0 - RateControl::kLimit - 1e-6);
    EXPECT_LE(run.max_ratio, 1.0 + RateControl::kLimit + 1e-6);
    EXPECT_NEAR(run.final_ratio, 1.0 + RateControl::kLimit, 1e-6);
    EXPECT_GT(run.guard_clears, 0);
}

TEST_F(AudioTest, WithoutRateControlA60HzLoopStarves) {
    // The fault being mended: at ratio 1 the 1 % shortfall empties the queue.
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSampleRate};
    SDL_AudioStream* s = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(s, nullptr);
    const std::vector<float> block(kFloatsPerBlock, 0.1f);
    std::vector<float> pulled(480);
    int starved = 0;
    double next_pull = 0.0, next_block = 0.0;
    for (int i = 0; i < 3; ++i) {
        SDL_PutAudioStreamData(s, block.data(), kBlockBytes); // a head start of three blocks
    }
    while (next_block < 10.0) {
        if (next_block <= next_pull) {
            SDL_PutAudioStreamData(s, block.data(), kBlockBytes);
            next_block += 1.0 / 60.0;
        } else {
            const int want = int(pulled.size() * 4);
            starved += SDL_GetAudioStreamData(s, pulled.data(), want) < want ? 1 : 0;
            next_pull += 240.0 / kSampleRate;
        }
    }
    SDL_DestroyAudioStream(s);
    EXPECT_GT(starved, 0);
}

TEST(RateControl, StaysWithinItsLimitForAnyQueue) {
    RateControl rc;
    const double levels[] = {0, 0, 0, 50000, 50000, 1584, 0, 100000, 3, 1584};
    for (double q : levels) {
        for (int i = 0; i < 200; ++i) {
            const double r = rc.update(q, 792);
            ASSERT_GE(r, 1.0 - RateControl::kLimit);
            ASSERT_LE(r, 1.0 + RateControl::kLimit);
        }
    }
    // A long-empty queue drives the ratio to its floor (play slower), a long
    // backlog to its ceiling.
    rc.reset();
    for (int i = 0; i < 500; ++i) {
        rc.update(0, 792);
    }
    EXPECT_DOUBLE_EQ(rc.ratio(), 1.0 - RateControl::kLimit);
    for (int i = 0; i < 2000; ++i) {
        rc.update(10 * 792, 792);
    }
    EXPECT_DOUBLE_EQ(rc.ratio(), 1.0 + RateControl::kLimit);
    // At the target from a fresh start nothing moves.
    rc.reset();
    for (int i = 0; i < 100; ++i) {
        rc.update(2 * 792, 792);
    }
    EXPECT_DOUBLE_EQ(rc.ratio(), 1.0);
}

} // namespace
} // namespace mw
