// The board's YM2151 FM synthesiser, driven by the ymfm engine. The sound CPU
// writes it through two ports at 0x4000 (address, data) and reads its status
// there. The chip's two timers are not connected to anything: they never
// expire, the status never shows a timer flag or the busy bit, and the chip
// never raises an interrupt (the sound CPU's interrupt comes from the board).
//
// `render` converts the engine's output to the host rate, either by sample
// and hold or band-limited: a 32-tap interpolating low-pass over the engine's
// newest samples, whose coefficients libsoxr designs once. It is flat to
// 20 kHz, 54 dB down at 28 kHz and more than 60 dB down above, where the
// images of the engine rate lie that the hold passes on (folded into the
// audible band at 48000 Hz). The band-limited output lags the engine by 16
// engine samples (0.29 ms).
// The taps read only the engine's last 32 output pairs, which the state
// carries, so a state round trip continues to the bit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shared/state_io.h"

namespace mw {

class Ym2151 {
public:
    static constexpr std::uint32_t kClock = 3579545; // input clock, Hz

    struct Impl; // the ymfm engine with its interface object; defined in ym2151.cpp
    std::unique_ptr<Impl> impl;

    static constexpr int kTaps = 32;       // band-limited filter length, engine samples
    static constexpr int kPhases = 512;    // filter phases per engine sample

    Ym2151();   // engine built and reset, resampler state zero
    ~Ym2151();
    Ym2151(const Ym2151&) = delete;
    Ym2151& operator=(const Ym2151&) = delete;

    // Engine reset; resampler phase, the held output pair and the history back to 0.
    void reset();
    // port 0: register address, port 1: register data (only bit 0 of port is used).
    void write(int port, std::uint8_t value);
    // The status byte (timer flags, busy in bit 7); here always without busy.
    std::uint8_t read_status();
    // Engine samples per second: clock / (32 operators x clock prescaler) = 55930.
    std::uint32_t sample_rate() const;

    // Adds the FM output, scaled to +-0.5, to every stereo frame of `frames`
    // (interleaved left, right) at `rate` output frames per second. The engine
    // runs whenever the resampling phase reaches `rate`; each output frame
    // takes the newest engine pair, or with `band_limited` the filter over
    // the last kTaps pairs at the frame's distance past the newest one.
    // Nothing happens when rate < 1.
    void render(std::span<float> frames, int rate, bool band_limited = false);

    // The engine's own saved state and the resampler (phase, held pair and
    // the engine's last kTaps output pairs).
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    // Resampler state, for inspection.
    std::uint64_t phase() const;        // accumulator in engine-rate units
    std::int32_t last_left() const;     // newest engine output pair
    std::int32_t last_right() const;
    // Engine output `age` samples before the newest (0 = newest), 0 <= age < kTaps.
    std::int32_t history_left(int age) const;
    std::int32_t history_right(int age) const;
};

} // namespace mw
