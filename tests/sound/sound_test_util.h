// Helpers shared by the sound tests: frame loops
// and a pitch estimate from zero crossings.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/types.h"
#include "sound/sound.h"

namespace mw::test {

// Voice register address: 8 bytes per voice from 0x100.
constexpr std::uint32_t voice_addr(int voice, int offset) {
    return 0x100u + 8u * std::uint32_t(voice) + std::uint32_t(offset);
}

// Runs `frames` video frames with no register activity and returns all the
// interleaved samples one after the other.
inline std::vector<float> run_frames(Sound& sound, int frames) {
    std::vector<float> out;
    out.reserve(std::size_t(frames) * kFloatsPerBlock);
    std::vector<float> block(kFloatsPerBlock);
    for (int f = 0; f < frames; ++f) {
        sound.begin_frame(block);
        sound.end_frame();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Fundamental frequency of one channel (0 left, 1 right) of interleaved
// stereo samples, from the rising crossings through the signal's mean.
inline double fundamental_hz(const std::vector<float>& samples, int channel, double rate) {
    const std::size_t n = samples.size() / 2;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mean += samples[2 * i + std::size_t(channel)];
    }
    mean /= double(n);
    long first = -1;
    long last = -1;
    long crossings = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double a = samples[2 * (i - 1) + std::size_t(channel)] - mean;
        const double b = samples[2 * i + std::size_t(channel)] - mean;
        if (a < 0.0 && b >= 0.0) {
            if (first < 0) {
                first = long(i);
            }
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0.0;
    }
    return double(crossings - 1) * rate / double(last - first);
}

inline double rms(const float* interleaved, std::size_t frames, int channel) {
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = interleaved[2 * i + std::size_t(channel)];
        sum += x * x;
    }
    return frames == 0 ? 0.0 : std::sqrt(sum / double(frames));
}

} // namespace mw::test
