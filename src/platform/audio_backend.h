// The audio output service, as the session (src/app) sees it. After every
// emulated frame the session hands the board's block of interleaved stereo
// floats to `submit`; before it, it tells the board's sound block the rate
// `sample_rate` reports, which the block resamples to. When the sound block
// asks to be heard again (after FM writes and resets) the session calls
// `set_muted(false)`, unless fast-forward keeps the output muted.
//
// Free of SDL and of any operating-system header: SdlAudio
// (platform/sdl_audio.h) is the device, WavRecorder (app/wav_recorder.h)
// records what passes through to another backend, and `NullAudio`, the
// stand-in for headless and probe runs, lives here, header-only.
#pragma once

#include <memory>
#include <span>

namespace mw {

class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;

    // Opens the output for interleaved 32-bit float samples; false on failure.
    virtual bool open(int sample_rate, int channels) = 0;
    // Queues one block of interleaved stereo floats; the block is copied.
    virtual void submit(std::span<const float> samples) = 0;
    // The rate the output plays at, in frames per second.
    virtual int sample_rate() const = 0;
    // While on, every submitted block is replaced by silence of the same length.
    virtual void set_muted(bool on) = 0;
    // Linear output gain, 0 to 1.
    virtual void set_gain(float gain) = 0;
    // While on, left and right are averaged before output.
    virtual void set_mono(bool on) = 0;
    // Pauses or resumes the output device.
    virtual void set_paused(bool on) = 0;
    // Drops the samples queued and not yet played (none by default).
    virtual void clear_queue() {}
    // Sound waiting to be played, in ms, as last seen.
    virtual double queued_ms() const { return 0.0; }
    // The rate the queue is drained at against the nominal one (1.0: none).
    virtual double rate_ratio() const { return 1.0; }
    // Stops and releases the output.
    virtual void close() = 0;
};

// Accepts everything and plays nothing; only remembers what `open` was given.
class NullAudio final : public IAudioBackend {
public:
    int rate = 48000;     // frames per second, as last passed to `open`
    int channel_count = 2; // as last passed to `open`

    bool open(int sample_rate, int channels) override {
        rate = sample_rate;
        channel_count = channels;
        return true;
    }
    void submit(std::span<const float>) override {}
    int sample_rate() const override { return rate; }
    void set_muted(bool) override {}
    void set_gain(float) override {}
    void set_mono(bool) override {}
    void set_paused(bool) override {}
    void close() override {}
};

inline std::unique_ptr<IAudioBackend> make_null_audio() {
    return std::make_unique<NullAudio>();
}

} // namespace mw
