// The FM chip's conversion to the output rate. A pure tone (connection 7,
// one operator, no modulation) is measured against the ideal sine that fits
// it best: the held samples carry the images of the 55930 Hz engine rate,
// the band-limited ones must not. The band-limited output also keeps the
// engine's pitch, lags it by 16 engine samples and goes on to the bit after
// a state round trip, each side with its own history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "shared/bytes.h"
#include "shared/state_io.h"
#include "shared/types.h"
#include "sound/sound.h"
#include "sound/ym2151.h"

namespace mw {
namespace {

constexpr double kRate = 48000.0;

void reg(Ym2151& fm, std::uint8_t address, std::uint8_t value) {
    fm.write(0, address);
    fm.write(1, value);
}

// Channel 0, connection 7, only M1 audible at multiplier 1: a sine at the
// key code's pitch. Fastest attack, no decay, both outputs on; keyed on.
void key_on_sine(Ym2151& fm, std::uint8_t key_code) {
    reg(fm, 0x20, 0xC7);
    reg(fm, 0x28, key_code);
    reg(fm, 0x30, 0x00);
    reg(fm, 0x38, 0x00);
    const std::uint8_t slots[4] = {0x00, 0x08, 0x10, 0x18}; // M1, M2, C1, C2
    for (const std::uint8_t s : slots) {
        reg(fm, std::uint8_t(0x40 + s), 0x01);
        reg(fm, std::uint8_t(0x60 + s), s == 0 ? 0x08 : 0x7F);
        reg(fm, std::uint8_t(0x80 + s), 0x1F);
        reg(fm, std::uint8_t(0xA0 + s), 0x00);
        reg(fm, std::uint8_t(0xC0 + s), 0x00);
        reg(fm, std::uint8_t(0xE0 + s), 0x0F);
    }
    reg(fm, 0x08, 0x78);
}

// The left channel of `frames` output frames at `rate`, after `skip` frames.
std::vector<double> left_output(Ym2151& fm, int rate, bool band_limited, int skip, int frames) {
    std::vector<float> block(std::size_t(2 * (skip + frames)), 0.0f);
    fm.render(block, rate, band_limited);
    std::vector<double> out;
    for (int i = skip; i < skip + frames; ++i) {
        out.push_back(double(block[std::size_t(2 * i)]));
    }
    return out;
}

// Least squares of x against a + b cos(wn) + c sin(wn): the residual power,
// and the sine's power in `signal`. Plain normal equations, solved by
// Cramer's rule.
double residual_power(const std::vector<double>& x, double w, double& signal) {
    double s[3][3] = {};
    double t[3] = {};
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double b[3] = {1.0, std::cos(w * double(n)), std::sin(w * double(n))};
        for (int i = 0; i < 3; ++i) {
            t[i] += b[i] * x[n];
            for (int j = 0; j < 3; ++j) {
                s[i][j] += b[i] * b[j];
            }
        }
    }
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(s);
    double k[3];
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[i][j] = j == c ? t[i] : s[i][j];
            }
        }
        k[c] = det(m) / d;
    }
    double e = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double r = x[n] - (k[0] + k[1] * std::cos(w * double(n)) + k[2] * std::sin(w * double(n)));
        e += r * r;
    }
    signal = (k[1] * k[1] + k[2] * k[2]) / 2.0;
    return e / double(x.size());
}

// Signal to noise and distortion in dB: the best-fitting sine near
// `nominal_hz` (its frequency found by a golden-section search over +-2%)
// against everything else.
double sinad_db(const std::vector<double>& x, double nominal_hz, double rate) {
    double lo = 2.0 * std::numbers::pi * nominal_hz * 0.98 / rate;
    double hi = 2.0 * std::numbers::pi * nominal_hz * 1.02 / rate;
    // A coarse scan first: the residual has side minima away from the tone.
    double best = lo;
    double best_e = 1e300;
    for (int i = 0; i <= 400; ++i) {
        const double w = lo + (hi - lo) * double(i) / 400.0;
        double sig = 0.0;
        const double e = residual_power(x, w, sig);
        if (e < best_e) {
            best_e = e;
            best = w;
        }
    }
    const double step = (hi - lo) / 400.0;
    lo = best - step;
    hi = best + step;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 60; ++i) {
        const double a = hi - g * (hi - lo);
        const double b = lo + g * (hi - lo);
        double sa = 0.0;
        double sb = 0.0;
        if (residual_power(x, a, sa) < residual_power(x, b, sb)) {
            hi = b;
        } else {
            lo = a;
        }
    }
    double signal = 0.0;
    const double noise = residual_power(x, (lo + hi) / 2.0, signal);
    return 10.0 * std::log10(signal / noise);
}

struct Tone {
    std::uint8_t key_code;
    double hz;
    double band_limited_at_least; // dB
};

// A4, A6 and A7.
constexpr Tone kTones[] = {
    {0x4A, 440.0, 48.0},
    {0x6A, 1760.0, 45.0},
    {0x7A, 3520.0, 45.0},
};

TEST(FmResampler, PureToneKeepsItsSinad) {
    for (const Tone& tone : kTones) {
        double figures[3] = {};
        // The engine's own samples, then held and band-limited at 48000 Hz.
        const int rates[3] = {55930, 48000, 48000};
        for (int k = 0; k < 3; ++k) {
            Ym2151 fm;
            key_on_sine(fm, tone.key_code);
            // 0.1 s for the attack, then 0.25 s measured.
            const int rate = rates[k];
            const std::vector<double> x = left_output(fm, rate, k == 2, rate / 10, rate / 4);
            figures[k] = sinad_db(x, tone.hz, double(rate));
        }
        std::printf("FM tone %.0f Hz: SINAD %.1f dB at the engine rate, %.1f dB held, %.1f dB band-limited\n",
                    tone.hz, figures[0], figures[1], figures[2]);
        EXPECT_GE(figures[2], tone.band_limited_at_least) << tone.hz;
        // The filter passes the tone and takes away only the part of the
        // engine's own noise and distortion above 20 kHz, a small share of
        // it: not much better than the engine is possible. The hold is far
        // worse.
        EXPECT_LE(figures[2], figures[0] + 3.0) << tone.hz;
        EXPECT_LT(figures[1], figures[2] - 8.0) << tone.hz;
    }
}

// The band-limited output follows the held one 16 engine samples later
// (13.7 output frames at 48000 Hz): the lag with the smallest difference.
TEST(FmResampler, LagsTheHoldBySixteenEngineSamples) {
    Ym2151 held;
    Ym2151 filtered;
    key_on_sine(held, 0x4A);
    key_on_sine(filtered, 0x4A);
    const std::vector<double> a = left_output(held, 48000, false, 4800, 4800);
    const std::vector<double> b = left_output(filtered, 48000, true, 4800, 4800);
    int best = -1;
    double best_e = 1e300;
    for (int lag = 0; lag < 40; ++lag) {
        double e = 0.0;
        for (std::size_t n = 40; n < a.size(); ++n) {
            const double d = b[n] - a[n - std::size_t(lag)];
            e += d * d;
        }
        if (e < best_e) {
            best_e = e;
            best = lag;
        }
    }
    // The hold itself shows each engine sample half a frame late on average.
    const double expected = 16.0 * kRate / 55930.0 - 0.5;
    EXPECT_NEAR(double(best), expected, 1.0);
}

// A script of notes with writes between frames, through the whole block.
std::vector<float> play(Sound& sound, int first, int frames) {
    std::vector<float> all;
    std::vector<float> block(kFloatsPerBlock);
    for (int f = first; f < first + frames; ++f) {
        sound.begin_frame(block);
        if (f % 7 == 0) {
            sound.advance_to(std::uint64_t(f * 37 % 700));
            sound.fm_write(0, 0x28);
            sound.fm_write(1, std::uint8_t(0x3A + (f * 5) % 0x40));
            sound.fm_write(0, 0x08);
            sound.fm_write(1, f % 14 == 0 ? 0x78 : 0x00);
        }
        sound.end_frame();
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

void start(Sound& sound) {
    sound.set_band_limited(true);
    sound.reset();
    key_on_sine(*sound.fm, 0x4A);
    // Some modulation, so every tap carries a different value.
    sound.fm_write(0, 0x68);
    sound.fm_write(1, 0x10);
    sound.fm_write(0, 0x20);
    sound.fm_write(1, 0xC5);
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FmResampler, SameInputSameBits) {
    Sound a;
    Sound b;
    start(a);
    start(b);
    const std::vector<float> x = play(a, 0, 60);
    EXPECT_TRUE(same_bits(x, play(b, 0, 60)));
    // And the filter did something: not the held output.
    Sound c;
    start(c);
    c.set_band_limited(false);
    EXPECT_FALSE(same_bits(x, play(c, 0, 60)));
}

TEST(FmResampler, StateRoundTripGoesOnToTheBit) {
    Sound a;
    start(a);
    play(a, 0, 25);
    std::vector<std::uint8_t> bytes;
    StateWriter w(bytes);
    a.write_state(w);
    std::vector<std::int32_t> history;
    for (int age = 0; age < Ym2151::kTaps; ++age) {
        history.push_back(a.fm->history_left(age));
        history.push_back(a.fm->history_right(age));
    }
    const std::vector<float> straight = play(a, 25, 40);

    Sound b;
    b.set_band_limited(true);
    StateReader r(bytes, true);
    b.read_state(r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.at_end());
    for (int age = 0; age < Ym2151::kTaps; ++age) {
        EXPECT_EQ(b.fm->history_left(age), history[std::size_t(2 * age)]) << age;
        EXPECT_EQ(b.fm->history_right(age), history[std::size_t(2 * age + 1)]) << age;
    }
    EXPECT_TRUE(same_bits(play(b, 25, 40), straight));
}

// A note panned to one side (register 0x20: bit 6 the left output, bit 7
// the right) saved while it sounds: the state carries each side's history
// of its own, so the silent side's is zero and the other's is the note's,
// and the band-limited output after a load goes on to the bit.
TEST(FmResampler, StateKeepsEachSidesHistoryOfItsOwn) {
    struct Case {
        const char* name;
        std::uint8_t pan_connection; // register 0x20: one output bit, connection 7
        bool left_sounds;
    };
    const Case cases[] = {{"left only", 0x47, true}, {"right only", 0x87, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ym2151 a;
        key_on_sine(a, 0x4A);
        reg(a, 0x20, c.pan_connection);
        std::vector<float> block(kFloatsPerBlock, 0.0f);
        for (int f = 0; f < 5; ++f) {
            a.render(block, int(kRate), true);
        }
        std::vector<std::uint8_t> bytes;
        StateWriter w(bytes);
        a.write_state(w);
        // The saved histories: after the phase (8 bytes) and the newest
        // pair (4 + 4), ages 1 to 31 as left, right pairs of 4 bytes each.
        ASSERT_GE(bytes.size(), std::size_t(16 + 31 * 8));
        std::vector<std::int32_t> saved_left, saved_right, sounding;
        for (int age = 1; age < Ym2151::kTaps; ++age) {
            const std::size_t at = std::size_t(16 + (age - 1) * 8);
            saved_left.push_back(std::int32_t(std::uint32_t(get_le(&bytes[at], 4))));
            saved_right.push_back(std::int32_t(std::uint32_t(get_le(&bytes[at + 4], 4))));
            sounding.push_back(c.left_sounds ? a.history_left(age) : a.history_right(age));
        }
        const std::vector<std::int32_t> silence(saved_left.size(), 0);
        EXPECT_NE(sounding, silence) << "the note sounds at the save";
        EXPECT_EQ(c.left_sounds ? saved_left : saved_right, sounding);
        EXPECT_EQ(c.left_sounds ? saved_right : saved_left, silence);

        Ym2151 b;
        StateReader r(bytes, true);
        b.read_state(r);
        ASSERT_TRUE(r.ok()) << r.error;
        for (int age = 0; age < Ym2151::kTaps; ++age) {
            EXPECT_EQ(b.history_left(age), a.history_left(age)) << age;
            EXPECT_EQ(b.history_right(age), a.history_right(age)) << age;
        }
        for (int f = 0; f < 10; ++f) {
            std::vector<float> x(kFloatsPerBlock, 0.0f), y(kFloatsPerBlock, 0.0f);
            a.render(x, int(kRate), true);
            b.render(y, int(kRate), true);
            // The straight run is heard on the note's side only.
            bool left_heard = false, right_heard = false;
            for (std::size_t i = 0; i < x.size(); i += 2) {
                left_heard = left_heard || x[i] != 0.0f;
                right_heard = right_heard || x[i + 1] != 0.0f;
            }
            EXPECT_EQ(left_heard, c.left_sounds) << "block " << f;
            EXPECT_EQ(right_heard, !c.left_sounds) << "block " << f;
            if (!same_bits(x, y)) {
                ADD_FAILURE() << "block " << f << " after the load differs";
                break;
            }
        }
    }
}

TEST(FmResampler, HistoryHoldsTheLastEngineSamplesAndStateRefusesWideOnes) {
    Ym2151 fm;
    key_on_sine(fm, 0x7A);
    // One output frame per engine sample: the held output is the history.
    const int n = 100;
    std::vector<float> block(2 * n, 0.0f);
    fm.render(block, 55930, false);
    for (int age = 0; age < Ym2151::kTaps; ++age) {
        const float held = block[std::size_t(2 * (n - 1 - age))];
        EXPECT_EQ(float(fm.history_left(age)) * 0.5f / 32768.0f, held) << age;
    }
    std::vector<std::uint8_t> bytes;
    StateWriter w(bytes);
    fm.write_state(w);
    // After the phase (8 bytes) and the held pair (8): age 1's left value.
    for (const std::int32_t wide : {32768, -32769}) {
        std::vector<std::uint8_t> bad = bytes;
        for (int i = 0; i < 4; ++i) {
            bad[std::size_t(16 + i)] = std::uint8_t(std::uint32_t(wide) >> (8 * i));
        }
        Ym2151 other;
        StateReader r(bad, true);
        other.read_state(r);
        EXPECT_FALSE(r.ok()) << wide;
        EXPECT_EQ(other.history_left(1), 0) << wide;
    }
}

} // namespace
} // namespace mw
