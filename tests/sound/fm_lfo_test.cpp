// The YM2151's low-frequency oscillator at the edges that matter for the
// board: with the LFO rate register at 0 the chip's LFO still advances, very
// slowly (one step of its 256 every 2^18 engine samples); a write to the
// rate register restarts the counter that times the steps, and a reset of
// the chip clears the LFO, counter and position. All are heard through
// amplitude modulation of a plain sine, rendered one output frame per engine
// sample.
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

// The left output of the next `samples` engine samples.
std::vector<float> left_over(Ym2151& fm, std::uint32_t samples) {
    std::vector<float> block(std::size_t(samples) * 2, 0.0f);
    fm.render(block, int(fm.sample_rate()));
    std::vector<float> left;
    for (std::size_t i = 0; i < block.size(); i += 2) {
        left.push_back(block[i]);
    }
    return left;
}

double peak_of(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double peak = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, double(std::fabs(samples[i])));
    }
    return peak;
}

// The modulated sine of `modulated_sine` with its key-on held back: the LFO
// runs from here while the channel is silent.
void modulated_sine_unkeyed(Ym2151& fm, std::uint8_t lfo_rate) {
    modulated_sine(fm, lfo_rate);
    reg(fm, 0x08, 0x00);
}

TEST(FmLfo, RateWriteRestartsTheCounter) {
    // Rate 0x40: the counter gains 16 << 4 = 256 a sample, so the LFO takes a
    // step every 2^22 / 256 = 16384 samples. Two chips run the LFO silently,
    // one for exactly three steps, one for three steps and 10000 samples;
    // then each rewrites the rate with the same value and keys the note.
    // The restart throws away the 10000 samples of the unfinished step:
    // both stand at step 3 with a fresh counter, take step 4 16384 samples
    // later and play the same samples throughout.
    constexpr std::uint32_t kStep = 16384;
    Ym2151 exact;
    modulated_sine_unkeyed(exact, 0x40);
    left_over(exact, 3 * kStep);
    Ym2151 late;
    modulated_sine_unkeyed(late, 0x40);
    left_over(late, 3 * kStep + 10000);
    for (Ym2151* fm : {&exact, &late}) {
        reg(*fm, 0x18, 0x40);
        reg(*fm, 0x08, 0x78);
    }
    const std::vector<float> a = left_over(exact, 20000);
    const std::vector<float> b = left_over(late, 20000);
    ASSERT_EQ(a, b);
    // The step does show: triangle AM 248 at step 3 and 246 at step 4, times
    // 127/128: 246 and 244 units of 0.09375 dB, the note 0.1875 dB louder
    // from sample 16384 on. Without the restart the late chip would take
    // that step after 6384 samples.
    const double ratio = peak_of(a, 17000, 20000) / peak_of(a, 0, 6000);
    EXPECT_GT(ratio, std::pow(10.0, 0.1 / 20.0)) << ratio;
    EXPECT_LT(ratio, std::pow(10.0, 0.3 / 20.0)) << ratio;
}

TEST(FmLfo, RateWriteKeepsThePosition) {
    // At rate 0x40 a chip rewritten at 40960 samples, halfway through step 2,
    // starts that step's count again: keyed 8192 samples later, its LFO
    // stands where that of a chip never rewritten stands at 40960 samples,
    // and from their key-ons the two play the same, across the step to 3
    // 8192 samples on. Without the restart the rewritten chip would already
    // be at step 3 (AM 2 lower); with its position cleared, at step 0 (AM 4
    // higher).
    Ym2151 rewritten;
    modulated_sine_unkeyed(rewritten, 0x40);
    left_over(rewritten, 40960);
    reg(rewritten, 0x18, 0x40);
    left_over(rewritten, 8192);
    reg(rewritten, 0x08, 0x78);
    Ym2151 plain;
    modulated_sine_unkeyed(plain, 0x40);
    left_over(plain, 2 * 16384 + 8192);
    reg(plain, 0x08, 0x78);
    const std::vector<float> a = left_over(rewritten, 12000);
    const std::vector<float> b = left_over(plain, 12000);
    EXPECT_EQ(a, b);
}

TEST(FmLfo, ResetClearsTheLfo) {
    // A fast LFO (rate 0x92: 18 << 9 per sample) runs for half a second,
    // about 61 of its 256 steps, where the triangle is half as deep; then the
    // chip is reset and programmed with rate 0. The LFO starts over from its
    // first step with a cleared counter, exactly as on a chip never run.
    Ym2151 fresh;
    fresh.reset();
    modulated_sine(fresh, 0x00);
    const std::vector<float> a = left_over(fresh, 5593);

    Ym2151 fm;
    fm.reset();
    modulated_sine(fm, 0x92);
    const double before_reset = peak_of(left_over(fm, 27965), 22372, 27965);
    fm.reset();
    modulated_sine(fm, 0x00);
    const std::vector<float> b = left_over(fm, 5593);
    EXPECT_EQ(a, b);
    // Step 61 of the triangle, AM 132 (130 units), against 254 (252 units)
    // at the start: the note before the reset was 11.4 dB louder.
    const double ratio = before_reset / peak_of(a, 0, a.size());
    EXPECT_GT(ratio, std::pow(10.0, 10.0 / 20.0)) << ratio;
    EXPECT_LT(ratio, std::pow(10.0, 12.5 / 20.0)) << ratio;
}

} // namespace
} // namespace mw
