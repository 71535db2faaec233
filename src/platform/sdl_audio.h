// The windowed audio output: one SDL audio stream on the default playback
// device, fed by the session once per emulated frame with the board's
// interleaved stereo floats. SDL converts the stream to the device format and
// drains it from its own thread; SDL locks the stream itself, so nothing here
// locks.
//
// The board makes 792 stereo frames per emulated frame and the session paces
// the loop at 60.6 frames per second, but with vertical sync a 60 Hz display
// holds the loop to 60: 1 % too little audio would reach the device and it
// would starve within seconds. `RateControl` keeps the stream fed by steering its
// playback ratio gently towards a queue of about two blocks, within ±1.5 %.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio_backend.h"

struct SDL_AudioStream;

namespace mw {

// Dynamic rate control: after every block, the queued amount steers the
// ratio at which the stream consumes its input (1.0 = nominal rate; above 1
// plays faster and drains the queue). Proportional on a smoothed queue
// level, with a slow integral so the steady state sits on the target.
class RateControl {
public:
    static constexpr double kLimit = 0.015;  // ratio stays within 1 ± 1.5 %

    // `queued_frames`: stereo frames still queued right after a block of
    // `block_frames` was put. Returns the new ratio.
    double update(double queued_frames, double block_frames);
    // Forgets everything (a new stream).
    void reset();
    double ratio() const { return ratio_; }

private:
    double level_ = -1.0;  // smoothed queue level in stereo frames, -1 = none yet
    double integral_ = 0.0;
    double ratio_ = 1.0;
};

class SdlAudio final : public IAudioBackend {
public:
    SDL_AudioStream* stream = nullptr;  // owned; null until open and after close
    bool holds_subsystem = false;       // open started SDL's audio subsystem; close ends it
    int rate = 48000;                   // frames per second, as passed to open
    int channel_count = 2;              // interleaved channels, as passed to open
    bool muted = false;
    bool mono = false;
    bool paused = false;
    float applied_gain = 1.0f;          // the last gain handed to SDL
    std::vector<float> scratch;         // silence or the mono mix
    RateControl rate_control;
    double applied_ratio = 1.0;         // the last frequency ratio handed to SDL
    int submits = 0;                    // blocks submitted since the stream opened
    int underruns = 0;                  // submits that found the queue empty
    int guard_clears = 0;               // times the latency guard dropped the queue
    double last_queued_ms = 0.0;        // the queue right after the last block was put

    SdlAudio() = default;
    ~SdlAudio() override = default;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool open(int sample_rate, int channels) override;
    void submit(std::span<const float> samples) override;
    int sample_rate() const override { return rate; }
    void set_muted(bool on) override { muted = on; }
    void set_gain(float gain) override;
    void set_mono(bool on) override { mono = on; }
    void set_paused(bool on) override;
    void clear_queue() override;
    double queued_ms() const override { return last_queued_ms; }
    double rate_ratio() const override { return applied_ratio; }
    void close() override;

    // Takes ownership of a stream made elsewhere instead of opening the
    // device: an unbound stream lets a test act as the device and drain it
    // at a simulated rate.
    void adopt_stream(SDL_AudioStream* s, int sample_rate, int channels);
};

std::unique_ptr<IAudioBackend> make_sdl_audio();

} // namespace mw
