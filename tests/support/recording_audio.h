// An audio output for the session tests that plays nothing and keeps every
// block and call: the samples as submitted, each block as it would be heard
// (silence while muted), whether it was muted then, the pauses and the
// queues cleared. Set `muted` before handing it over for an output that
// starts muted, as a real one does until the board first asks.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "platform/audio_backend.h"

namespace mw::test {

class RecordingAudio final : public IAudioBackend {
public:
    std::vector<float> samples;             // every block as submitted, one after the other
    std::vector<std::vector<float>> heard;  // every block as heard
    std::vector<bool> muted_at_submit;
    int blocks = 0;
    int clears = 0;
    bool muted = false;
    bool paused = false;

    bool open(int, int) override { return true; }
    void submit(std::span<const float> s) override {
        samples.insert(samples.end(), s.begin(), s.end());
        heard.emplace_back(s.begin(), s.end());
        if (muted) {
            std::fill(heard.back().begin(), heard.back().end(), 0.0f);
        }
        muted_at_submit.push_back(muted);
        ++blocks;
    }
    int sample_rate() const override { return 48000; }
    void set_muted(bool on) override { muted = on; }
    void set_gain(float) override {}
    void set_mono(bool) override {}
    void set_paused(bool on) override { paused = on; }
    void clear_queue() override { ++clears; }
    void close() override {}
};

} // namespace mw::test
