// The board's 8-voice wavetable chip. Its 1 KiB RAM holds sixteen 4-bit
// waveforms, the eight voices' registers and a block of general RAM that the
// CPUs share. The sound CPU reaches it at 0x5000, the main and sub CPUs through
// the bank controller; `Sound` serialises every access and calls `render` from
// its catch-up step.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shared/state_io.h"

namespace mw {

class WaveVoice {
public:
    static constexpr int kVoices = 8;
    static constexpr std::uint32_t kRamSize = 1024;
    static constexpr std::uint32_t kAddressMask = kRamSize - 1;
    static constexpr std::uint32_t kVoiceBase = 0x100;   // 8 voices x 8 bytes
    static constexpr std::uint32_t kVoiceEnd = 0x140;    // plain RAM from here
    static constexpr std::uint32_t kChipRate = 192000;   // chip steps per second
    static constexpr std::uint32_t kPositionOffset = 5;  // register read back as the position

    // RAM layout:
    //   0x000-0x0FF  16 waveforms x 16 bytes, two 4-bit samples a byte, high
    //                nibble first; 8 is the zero level
    //   0x100-0x13F  voice registers, voice v at 0x100 + 8v
    //   0x140-0x3FF  plain RAM, no function in the chip
    std::array<std::uint8_t, kRamSize> ram{};
    std::array<std::uint32_t, kVoices> phase{};        // bits 19-23: sample position 0-31; wraps mod 2^32
    std::array<std::uint32_t, kVoices> noise_accum{};  // noise rate accumulator, 12 bits
    std::array<std::uint32_t, kVoices> lfsr{};         // noise shift register
    std::array<std::uint8_t, kVoices> noise_bit{};     // current noise output, 0 or 1
    std::array<std::uint8_t, kVoices> noise_divider{}; // chip steps left until the next noise update
    std::uint32_t step_accum = 0;                      // converts 192000 steps/s to the output rate

    // Voice registers, 8 bytes at 0x100 + 8v:
    //
    //   offset  7 6 5 4 3 2 1 0
    //     0     - - - - [ L vol ]   tone: 0-15; noise: bits 1-3, 0-7
    //     1     [ wave  ] [f19-16]  waveform number; frequency bits 16-19
    //     2     [ frequency 15-8 ]
    //     3     [ frequency 7-0  ]  noise mode: the noise rate
    //     4     N - - - [ R vol ]   N: the NEXT voice plays noise; R as L
    //     5     stored; a read returns the voice's waveform position
    //     6,7   stored, no effect
    std::uint8_t voice_reg(int v, int offset) const { return ram[kVoiceBase + 8 * v + offset]; }
    std::uint32_t voice_frequency(int v) const {  // 20-bit phase increment per chip step
        return std::uint32_t(voice_reg(v, 1) & 0x0F) << 16 | std::uint32_t(voice_reg(v, 2)) << 8 | voice_reg(v, 3);
    }
    int voice_waveform(int v) const { return voice_reg(v, 1) >> 4; }
    int voice_left_volume(int v) const { return voice_reg(v, 0) & 0x0F; }
    int voice_right_volume(int v) const { return voice_reg(v, 4) & 0x0F; }
    int voice_noise_left_volume(int v) const { return (voice_reg(v, 0) >> 1) & 7; }
    int voice_noise_right_volume(int v) const { return (voice_reg(v, 4) >> 1) & 7; }
    int voice_noise_rate(int v) const { return voice_reg(v, 3); }
    // Bit 7 of the previous voice's register 4 (voice 7's for voice 0).
    bool voice_is_noise(int v) const { return (voice_reg((v + kVoices - 1) % kVoices, 4) & 0x80) != 0; }
    // Sample position 0-31 the voice is playing.
    int voice_position(int v) const { return int(phase[v] >> 19) & 31; }

    // Stores into the RAM; takes effect from the next chip step.
    void write(std::uint32_t address, std::uint8_t value) { ram[address & kAddressMask] = value; }
    // RAM read, except that offset 5 of each voice returns its waveform position.
    std::uint8_t read(std::uint32_t address) const;

    // Adds the chip's output to every stereo frame of `frames` (interleaved
    // left, right) at `rate` output frames per second; nothing when rate < 1.
    void render(std::span<float> frames, int rate);

    // RAM, phases and noise state zero, every shift register 1.
    void reset();

    // RAM and the hidden per-voice state (not the renderer cache).
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    // Level factor of a tone voice: tones above 5 kHz fade to 6 % at 5.5 kHz.
    static float fade_factor(std::uint32_t frequency);

    // Renderer cache, derived from the RAM and checked against it at every
    // render call (so direct changes to `ram` are seen too): for each voice,
    // the tone-mode contribution float(s x volume) x factor of each of its 32
    // waveform positions, left and right, with the bytes it was built from.
    struct ToneLevel {
        float left;
        float right;
    };
    struct ToneCache {
        bool valid = false;
        std::array<std::uint8_t, 21> source{}; // registers 0-4, then the 16 waveform bytes
        std::array<ToneLevel, 32> level{};
    };
    std::array<ToneCache, kVoices> tone_cache{};

private:
    const ToneCache& tone_levels(int v);
    void step_noise(int v); // one noise-mode chip step: divider, accumulator, shift register
};

} // namespace mw
