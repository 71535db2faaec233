// Wavetable voice chip: RAM access and the renderer. The chip steps 192000
// times per second; each output frame gets the average of the chip steps that
// fall into it (exactly four at 48000 Hz).
#include "sound/wave_voice.h"

#include <algorithm>

namespace mw {

namespace {

// Phase units per hertz: one waveform pass is 2^24 units, 192000 steps a second.
constexpr double kHzPerUnit = 192000.0 / 16777216.0; // 0.011444091796875

// Register state of one voice, fixed for the length of one render call
// (every register write is preceded by a catch-up render).
struct VoiceSetup {
    bool noise;
    std::uint32_t frequency;
    std::uint32_t wave_base; // first sample number of the waveform, 32 per waveform
    int left;
    int right;
    float factor;
};

} // namespace

std::uint8_t WaveVoice::read(std::uint32_t address) const {
    const std::uint32_t p = address & kAddressMask;
    if (p >= kVoiceBase && p < kVoiceEnd && (p & 7) == kPositionOffset) {
        return std::uint8_t(voice_position(int((p - kVoiceBase) / 8)));
    }
    return ram[p];
}

float WaveVoice::fade_factor(std::uint32_t frequency) {
    if (frequency == 0) {
        return 1.0f;
    }
    const double hz = frequency * kHzPerUnit;
    if (hz > 5500.0) {
        return 0.06f;
    }
    if (hz > 5000.0) {
        return float((5500.0 - hz) / 500.0 * 0.94 + 0.06);
    }
    return 1.0f;
}

void WaveVoice::render(std::span<float> frames, int rate) {
    if (rate < 1) {
        return;
    }
    const auto r = std::uint32_t(rate);

    std::array<VoiceSetup, kVoices> setup;
    for (int v = 0; v < kVoices; ++v) {
        VoiceSetup& s = setup[v];
        s.noise = voice_is_noise(v);
        s.frequency = voice_frequency(v);
        s.wave_base = std::uint32_t(voice_waveform(v)) * 32;
        if (s.noise) {
            s.left = voice_noise_left_volume(v);
            s.right = voice_noise_right_volume(v);
            s.factor = 1.0f;
        } else {
            s.left = voice_left_volume(v);
            s.right = voice_right_volume(v);
            s.factor = fade_factor(s.frequency);
        }
    }

    const std::size_t count = frames.size() / 2;
    float* out = frames.data();
    for (std::size_t i = 0; i < count; ++i, out += 2) {
        step_accum += kChipRate;
        std::uint32_t steps = 0;
        float left = 0.0f;
        float right = 0.0f;
        while (step_accum >= r) {
            step_accum -= r;
            ++steps;
            for (int v = 0; v < kVoices; ++v) {
                const VoiceSetup& s = setup[v];
                int sample;
                if (s.noise) {
                    // The output is taken before this step's update.
                    sample = noise_bit[v] ? 7 : -7;
                    if (noise_divider[v] != 0) {
                        --noise_divider[v];
                    } else {
                        noise_divider[v] = 8; // one update every ninth chip step
                        const std::uint32_t t = noise_accum[v] + 16u * std::uint32_t(voice_noise_rate(v));
                        noise_accum[v] = t & 0xFFF;
                        for (std::uint32_t k = t >> 12; k != 0; --k) {
                            const std::uint32_t x = lfsr[v];
                            if (((x ^ (x >> 1)) & 1) != 0) {
                                noise_bit[v] ^= 1;
                            }
                            lfsr[v] = ((x & 1) != 0 ? x ^ 0x28000u : x) >> 1;
                        }
                    }
                } else {
                    // The sample comes from the phase before this step's increment.
                    const std::uint32_t n = s.wave_base + ((phase[v] >> 19) & 31);
                    const std::uint8_t byte = ram[n / 2];
                    const int nibble = (n & 1) != 0 ? (byte & 0x0F) : (byte >> 4);
                    sample = nibble - 8;
                    phase[v] += s.frequency;
                }
                left += float(sample * s.left) * s.factor;
                right += float(sample * s.right) * s.factor;
            }
        }
        if (steps > 0) {
            const float scale = float(1024 * steps);
            out[0] += left / scale;
            out[1] += right / scale;
        }
    }
}

void WaveVoice::reset() {
    ram.fill(0);
    phase.fill(0);
    noise_accum.fill(0);
    lfsr.fill(1);
    noise_bit.fill(0);
    noise_divider.fill(0);
    step_accum = 0;
}

} // namespace mw
