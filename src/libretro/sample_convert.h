// The board's sound block (interleaved stereo floats, full scale ±1.0) as
// the int16 samples libretro's audio batch takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

namespace mw::libretro {

// Scaled by 32768, clipped to -32768..32767, then rounded to the nearest
// integer (halves to even): -1.0 gives -32768, +1.0 clips to 32767, and
// anything beyond full scale clips to the nearest end.
inline std::int16_t to_int16(float sample) {
    float v = sample * 32768.0f;
    v = v > 32767.0f ? 32767.0f : (v >= -32768.0f ? v : -32768.0f); // NaN: the low end
    return std::int16_t(std::nearbyint(v));
}

// `out` holds as many samples as `in`.
inline void to_int16(std::span<const float> in, std::span<std::int16_t> out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[i] = to_int16(in[i]);
    }
}

} // namespace mw::libretro
