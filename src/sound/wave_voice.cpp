// Wavetable voice chip: RAM access and the renderer. The chip steps 192000
// times per second; each output frame gets the average of the chip steps that
// fall into it (exactly four at 48000 Hz).
#include "sound/wave_voice.h"

#include <algorithm>

namespace mw {

namespace {

// Phase units per hertz: one waveform pass is 2^24 units, 192000 steps a second.
constexpr double kHzPerUnit = 192000.0 / 16777216.0; // 0.011444091796875

} // namespace

template <typename Io, typename Self>
void wave_voice_state(Io& io, Self& w) {
    io.field(w.ram);
    io.field(w.phase);
    io.field(w.noise_accum);
    io.field(w.lfsr);
    io.field(w.noise_bit);
    io.field(w.noise_divider);
    io.field(w.step_accum);
    // Below any output rate the chip is rendered at; a larger one would make
    // the next render step the chip for a very long time.
    io.require(io.last >= 0 && io.last < (1 << 22), "the wavetable chip's rate accumulator is out of range");
}

void WaveVoice::write_state(StateWriter& out) const { wave_voice_state(out, *this); }
void WaveVoice::read_state(StateReader& in) { wave_voice_state(in, *this); }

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

const WaveVoice::ToneCache& WaveVoice::tone_levels(int v) {
    ToneCache& c = tone_cache[std::size_t(v)];
    std::array<std::uint8_t, 21> source;
    const std::uint32_t regs = kVoiceBase + 8 * std::uint32_t(v);
    const std::uint32_t wave = std::uint32_t(voice_waveform(v)) * 16;
    std::copy_n(ram.begin() + regs, 5, source.begin());
    std::copy_n(ram.begin() + wave, 16, source.begin() + 5);
    if (c.valid && c.source == source) {
        return c;
    }
    c.source = source;
    c.valid = true;
    const int left = voice_left_volume(v);
    const int right = voice_right_volume(v);
    const float factor = fade_factor(voice_frequency(v));
    for (int pos = 0; pos < 32; ++pos) {
        // sample number pos within the waveform: high nibble first
        const std::uint8_t byte = source[5 + std::size_t(pos / 2)];
        const int sample = ((pos & 1) != 0 ? (byte & 0x0F) : (byte >> 4)) - 8;
        c.level[std::size_t(pos)] = {float(sample * left) * factor, float(sample * right) * factor};
    }
    return c;
}

void WaveVoice::render(std::span<float> frames, int rate) {
    if (rate < 1) {
        return;
    }
    const auto r = std::uint32_t(rate);

    // Registers are fixed for the length of one render call: every register
    // write is preceded by a catch-up render.
    std::array<const ToneLevel*, kVoices> tone{};   // null: noise mode
    std::array<std::uint32_t, kVoices> frequency{};
    std::array<ToneLevel, 2 * kVoices> noise_level{}; // noise voice v: [2v] for bit 0, [2v+1] for bit 1
    for (int v = 0; v < kVoices; ++v) {
        const auto i = std::size_t(v);
        if (voice_is_noise(v)) {
            const int left = voice_noise_left_volume(v);
            const int right = voice_noise_right_volume(v);
            noise_level[2 * i] = {float(-7 * left), float(-7 * right)};
            noise_level[2 * i + 1] = {float(7 * left), float(7 * right)};
        } else {
            tone[i] = tone_levels(v).level.data();
            frequency[i] = voice_frequency(v);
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
            // Each voice adds float(s x volume) x factor, voices in order.
            for (std::size_t v = 0; v < kVoices; ++v) {
                const ToneLevel* level;
                if (tone[v] != nullptr) {
                    // The sample comes from the phase before this step's increment.
                    level = &tone[v][(phase[v] >> 19) & 31];
                    phase[v] += frequency[v];
                } else {
                    // The output is taken before this step's update.
                    level = &noise_level[2 * v + (noise_bit[v] != 0 ? 1 : 0)];
                    step_noise(int(v));
                }
                left += level->left;
                right += level->right;
            }
        }
        if (steps > 0) {
            const float scale = float(1024 * steps);
            out[0] += left / scale;
            out[1] += right / scale;
        }
    }
}

void WaveVoice::step_noise(int v) {
    const auto i = std::size_t(v);
    if (noise_divider[i] != 0) {
        --noise_divider[i];
        return;
    }
    noise_divider[i] = 8; // one update every ninth chip step
    const std::uint32_t t = noise_accum[i] + 16u * std::uint32_t(voice_noise_rate(v));
    noise_accum[i] = t & 0xFFF;
    for (std::uint32_t k = t >> 12; k != 0; --k) {
        const std::uint32_t x = lfsr[i];
        if (((x ^ (x >> 1)) & 1) != 0) {
            noise_bit[i] ^= 1;
        }
        lfsr[i] = ((x & 1) != 0 ? x ^ 0x28000u : x) >> 1;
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
