// SDL audio output: one F32 stream on the default playback device, with the
// user's gain, the mono mix, mute, pause, the latency guard and the dynamic
// rate control that keeps the device fed when the display paces the loop.
#include "platform/sdl_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL3/SDL.h>

namespace mw {

namespace {

// The queue level the rate control steers to, in blocks: enough to ride
// over the device's own pulls and one late frame, little enough to keep the
// delay at about two video frames.
constexpr double kTargetBlocks = 2.0;
// A proportional-integral loop on the smoothed level. Per submit the queue
// changes by -(ratio - 1) blocks, so the error e (in blocks) follows
// e'' + kProportional e' + kIntegral e = 0: kProportional = 2 sqrt(kIntegral)
// damps it critically, with a time constant of 100 blocks (1.7 s).
constexpr double kLevelSmoothing = 0.05; // weight of the newest reading
constexpr double kProportional = 0.02;   // ratio change per block of error
constexpr double kIntegral = 0.0001;     // ratio drift per block of error per submit
// Ratio changes smaller than this are not worth a call into SDL.
constexpr double kRatioStep = 1e-5;

} // namespace

double RateControl::update(double queued_frames, double block_frames) {
    if (block_frames <= 0.0) {
        return ratio_;
    }
    level_ = level_ < 0.0 ? queued_frames : level_ + kLevelSmoothing * (queued_frames - level_);
    const double error = (level_ - kTargetBlocks * block_frames) / block_frames;
    integral_ = std::clamp(integral_ + kIntegral * error, -kLimit, kLimit);
    ratio_ = 1.0 + std::clamp(kProportional * error + integral_, -kLimit, kLimit);
    return ratio_;
}

void RateControl::reset() {
    level_ = -1.0;
    integral_ = 0.0;
    ratio_ = 1.0;
}

bool SdlAudio::open(int sample_rate, int channels) {
    rate = sample_rate;
    channel_count = channels;
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, channels, sample_rate};
    // The subsystem is counted: each open holds it once until its close.
    if (!holds_subsystem) {
        if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
            return false;
        }
        holds_subsystem = true;
    }
    stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (stream == nullptr) {
        return false;
    }
    submits = 0;
    rate_control.reset();
    applied_ratio = 1.0;
    // A stream opened this way starts with its device paused.
    SDL_ResumeAudioStreamDevice(stream);
    return true;
}

void SdlAudio::adopt_stream(SDL_AudioStream* s, int sample_rate, int channels) {
    close();
    stream = s;
    rate = sample_rate;
    channel_count = channels;
    submits = 0;
    rate_control.reset();
    applied_ratio = 1.0;
}

void SdlAudio::submit(std::span<const float> samples) {
    const std::size_t n = samples.size();
    if (stream == nullptr || n == 0) {
        return;
    }
    const int queued = SDL_GetAudioStreamQueued(stream);
    if (queued == 0 && submits > 0 && !paused) {
        ++underruns;
    }
    ++submits;
    // Latency guard: more than three blocks of this size waiting means the
    // loop runs ahead of real time; drop the backlog instead of delaying.
    if (queued > 0 && std::size_t(queued) > n * 12) {
        SDL_ClearAudioStream(stream);
        ++guard_clears;
    }

    const float* data = samples.data();
    if (muted) {
        scratch.resize(n);
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        data = scratch.data();
    } else if (mono && n >= 2) {
        scratch.resize(n);
        for (std::size_t k = 0; 2 * k + 1 < n; ++k) {
            const float m = (samples[2 * k] + samples[2 * k + 1]) * 0.5f;
            scratch[2 * k] = m;
            scratch[2 * k + 1] = m;
        }
        if (n % 2 != 0) {
            scratch[n - 1] = samples[n - 1];
        }
        data = scratch.data();
    }
    SDL_PutAudioStreamData(stream, data, int(n * sizeof(float)));

    // Dynamic rate control on the queue as it stands after this block.
    const int frame_bytes = int(sizeof(float)) * (channel_count > 0 ? channel_count : 2);
    const int after = SDL_GetAudioStreamQueued(stream);
    if (after >= 0) {
        last_queued_ms = 1000.0 * double(after) / frame_bytes / (rate > 0 ? rate : 48000);
        const double block_frames = double(n * sizeof(float)) / frame_bytes;
        const double ratio = rate_control.update(double(after) / frame_bytes, block_frames);
        if (std::fabs(ratio - applied_ratio) >= kRatioStep) {
            if (SDL_SetAudioStreamFrequencyRatio(stream, float(ratio))) {
                applied_ratio = ratio;
            }
        }
    }
}

void SdlAudio::set_gain(float gain) {
    if (stream == nullptr) {
        return;
    }
    const float g = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    if (g != applied_gain) {
        applied_gain = g;
        SDL_SetAudioStreamGain(stream, g);
    }
}

void SdlAudio::set_paused(bool on) {
    if (stream == nullptr || on == paused) {
        return;
    }
    paused = on;
    if (on) {
        SDL_PauseAudioStreamDevice(stream);
    } else {
        SDL_ResumeAudioStreamDevice(stream);
    }
}

void SdlAudio::clear_queue() {
    if (stream != nullptr) {
        SDL_ClearAudioStream(stream);
    }
}

void SdlAudio::close() {
    if (stream != nullptr) {
        SDL_DestroyAudioStream(stream);
        stream = nullptr;
        // A diagnostic, not one of the lines launchers read on standard output.
        std::fprintf(stderr, "Audio underruns: %d (%d blocks, %d latency clears)\n", underruns, submits,
                     guard_clears);
    }
    if (holds_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        holds_subsystem = false;
    }
}

std::unique_ptr<IAudioBackend> make_sdl_audio() { return std::make_unique<SdlAudio>(); }

} // namespace mw
