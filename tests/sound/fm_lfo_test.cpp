// The YM2151's low-frequency oscillator at the edges that matter for the
// board: with the LFO rate register at 0 the chip's LFO still advances, very
// slowly (one step of its 256 every 2^18 engine samples), and a reset of the
// chip's registers leaves the LFO where it was. Both are heard through
// amplitude modulation of a plain sine, rendered one output frame per
// engine sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/ym2151.h"

namespace mw {
namespace {

void reg(Ym2151& fm, std::uint8_t address, std::uint8_t value) {
    fm.write(0, address);
    fm.write(1, value);
}

// Channel 0 with connection 7 and only M1 audible: a sine at A4, attack at
// the fastest rate and no decay, so the level holds still once keyed. M1 has
// amplitude modulation enabled with the channel's AM sensitivity 1 (the
// 23.9 dB range) and the chip's AM depth at its maximum, 127, so each step of
// the LFO's triangle wave (2 of its 255 AM levels) moves the attenuation by
// about 2 units of 0.09375 dB.
void modulated_sine(Ym2151& fm, std::uint8_t lfo_rate) {
    reg(fm, 0x18, lfo_rate);
    reg(fm, 0x19, 0x7F);  // bit 7 clear: AM depth 127
    reg(fm, 0x1B, 0x02);  // LFO waveform 2, triangle
    reg(fm, 0x20, 0xC7);  // both outputs, feedback 0, connection 7
    reg(fm, 0x28, 0x4A);  // key code: octave 4, note A
    reg(fm, 0x30, 0x00);
    reg(fm, 0x38, 0x01);  // PM sensitivity 0, AM sensitivity 1
    const std::uint8_t slots[4] = {0x00, 0x08, 0x10, 0x18};  // M1, M2, C1, C2 of channel 0
    for (const std::uint8_t s : slots) {
        reg(fm, std::uint8_t(0x40 + s), 0x01);                  // DT1 0, MUL 1
        reg(fm, std::uint8_t(0x60 + s), s == 0 ? 0x00 : 0x7F);  // total level: M1 loud, others off
        reg(fm, std::uint8_t(0x80 + s), 0x1F);                  // attack rate 31
        reg(fm, std::uint8_t(0xA0 + s), 0x80);                  // AM enabled, first decay rate 0
        reg(fm, std::uint8_t(0xC0 + s), 0x00);
        reg(fm, std::uint8_t(0xE0 + s), 0x0F);
    }
    reg(fm, 0x08, 0x78);  // key on, all four slots of channel 0
}

// Runs the engine for `samples` engine samples and returns the largest
// absolute left output among them.
double peak_over(Ym2151& fm, std::uint32_t samples) {
    std::vector<float> block;
    double peak = 0.0;
    const int rate = int(fm.sample_rate());  // one output frame per engine sample
    while (samples > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(samples, 8192);
        block.assign(std::size_t(n) * 2, 0.0f);
        fm.render(block, rate);
        for (std::size_t i = 0; i < block.size(); i += 2) {
            peak = std::max(peak, double(std::fabs(block[i])));
        }
        samples -= n;
    }
    return peak;
}

TEST(FmLfo, RateZeroStillAdvancesTheLfoSlowly) {
    Ym2151 fm;
    fm.reset();
    modulated_sine(fm, 0x00);
    const std::uint32_t rate = fm.sample_rate();
    ASSERT_EQ(rate, 55930u);
    const std::uint32_t window = rate / 5;  // 0.2 s, 88 periods of the sine
    const double start = peak_over(fm, window);
    ASSERT_GT(start, 0.005);  // about 23.6 dB under full scale
    // At rate 0 the counter gains 16 per sample and the LFO position is its
    // bits 22-29: positions 1 and 2 come after 4.7 s and 9.4 s. Ten seconds
    // in, the triangle stands two steps on: AM 250 instead of 254, scaled by
    // 127/128 to 248 instead of 252 units, 0.375 dB less attenuation.
    peak_over(fm, 10 * rate - 2 * window);
    const double end = peak_over(fm, window);
    const double ratio = end / start;
    EXPECT_GT(ratio, std::pow(10.0, 0.25 / 20.0)) << "start " << start << ", after ten seconds " << end;
    EXPECT_LT(ratio, std::pow(10.0, 0.5 / 20.0)) << "start " << start << ", after ten seconds " << end;
}

TEST(FmLfo, ResetKeepsTheLfoPosition) {
    // The LFO at its start: the triangle's largest AM value.
    Ym2151 fresh;
    fresh.reset();
    modulated_sine(fresh, 0x00);
    const double at_start = peak_over(fresh, 5593);

    // A fast LFO (rate 0x92: 18 << 9 per sample) runs for half a second, about
    // 61 of its 256 steps, where the triangle is half as deep; then the chip
    // is reset and programmed again with rate 0. The LFO carries on from there.
    Ym2151 fm;
    fm.reset();
    modulated_sine(fm, 0x92);
    peak_over(fm, 27965);
    fm.reset();
    modulated_sine(fm, 0x00);
    const double after_reset = peak_over(fm, 5593);
    // Step 61 of the triangle: AM 132, 130 units instead of 252, 11.4 dB less
    // attenuation than at the LFO's start.
    EXPECT_GT(after_reset / at_start, std::pow(10.0, 8.0 / 20.0)) << at_start << " vs " << after_reset;
}

} // namespace
} // namespace mw
