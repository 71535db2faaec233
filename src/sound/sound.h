// The board's sound hardware as one block: the YM2151 FM chip, the wavetable
// voice chip and two 8-bit DAC channels with their gain register. The sound
// CPU, the MCU and (for the wavetable RAM) the main and sub CPUs reach it only
// through the register operations below.
//
// Rendering is lazy: the board opens a frame on its float buffer, moves the
// emulated "now" forward with `advance_to`, and every register write first
// renders the output up to that moment with the old register values. So a
// write is heard from the output frame at which it happened, however many
// writes a frame holds, and nothing is rendered twice. Rendering happens in
// place in the board's buffer; nothing allocates per frame, write or sample.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "shared/state_io.h"
#include "sound/wave_voice.h"
#include "sound/ym2151.h"

namespace mw {

class Sound {
public:
    static constexpr int kDefaultRate = 48000; // output rate when no backend is set

    std::unique_ptr<Ym2151> fm;          // the FM chip
    std::unique_ptr<WaveVoice> wave;     // the wavetable voice chip and its RAM
    std::array<std::uint8_t, 2> dac{};   // DAC channel 0 (left) and 1 (right); unsigned, 0x80 is silence
    std::uint8_t dac_gain = 0;           // gain register, layout at `dac_left_gain`
    int rate = kDefaultRate;             // output frames per second, set by whoever plays the blocks
    bool wants_unmute = false;           // set by FM writes and resets; the player of the blocks clears it
    float* buffer = nullptr;             // current frame's interleaved stereo block; null between frames
    std::uint64_t buffer_length = 0;     // floats in `buffer` (twice the stereo frames)
    std::uint64_t target = 0;            // stereo frame up to which output is wanted (emulated now)
    std::uint64_t rendered = 0;          // stereo frames already rendered into `buffer`

    Sound();  // chips built and reset, DACs and gain 0, rate 48000
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Board reset: frame state cleared, FM engine and wavetable chip reset,
    // both DACs at 0x80, gain 0; then `wants_unmute`.
    void reset();
    void set_rate(int frames_per_second) { rate = frames_per_second; }

    // The DACs, the gain and both chips. Saved between frames only: the frame
    // state (buffer, target, rendered) is empty then; the rate belongs to
    // whoever plays the blocks.
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    // Register interface.
    void fm_write(int port, std::uint8_t value);          // port bit 0: 0 address, 1 data
    std::uint8_t fm_read(int port);                       // status; both ports alike; no catch-up
    void wave_write(std::uint32_t address, std::uint8_t value); // 10 address bits used
    std::uint8_t wave_read(std::uint32_t address) const;  // no catch-up
    void dac_write(int channel, std::uint8_t value);      // channels above 1 are ignored
    void dac_gain_write(std::uint8_t value);

    // Frame protocol: begin_frame, then advance_to and register operations as
    // the CPUs run, then end_frame; the board then submits the buffer.
    void begin_frame(std::span<float> samples); // zeroes the whole block
    void advance_to(std::uint64_t frame);       // clamped to the block end; renders nothing
    void end_frame();                           // renders the rest, then clears the frame state

    // Catch-up: renders stereo frames `rendered` to `frame` - 1 (limited to the
    // block end) with the current register values.
    void render_to(std::uint64_t frame);

    // DAC gain register:
    //
    //   bit  7 6 5 4 3 2 1 0
    //        - - - R R L - L
    //
    //   left  = bit 0 + 2 x bit 2, 0-3 (DAC channel 0)
    //   right = bits 3-4 as a number 0-3 (DAC channel 1)
    //   gain  = 0.25 x value + 0.25, from 0.25 to 1.0
    static float dac_left_gain(std::uint8_t gain) { return 0.25f * float((gain & 1) + 2 * ((gain >> 2) & 1)) + 0.25f; }
    static float dac_right_gain(std::uint8_t gain) { return 0.25f * float((gain >> 3) & 3) + 0.25f; }

    // Output rate: 48000 unless set otherwise.
    int output_rate() const { return rate; }
};

} // namespace mw
