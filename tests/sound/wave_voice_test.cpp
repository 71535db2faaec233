// Wavetable voice chip: RAM access, sample levels, nibble order, the fade of
// high tones, noise mode and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sound/wave_voice.h"
#include "sound_test_util.h"

namespace mw {
namespace {

using test::voice_addr;

std::vector<float> render(WaveVoice& chip, std::size_t frames, int rate = 48000) {
    std::vector<float> out(2 * frames, 0.0f);
    chip.render(out, rate);
    return out;
}

// Voice `v` at volume 15 both sides on waveform 0, frequency 0.
void constant_voice(WaveVoice& chip, int v) {
    chip.write(voice_addr(v, 0), 0x0F);
    chip.write(voice_addr(v, 1), 0x00);
    chip.write(voice_addr(v, 2), 0x00);
    chip.write(voice_addr(v, 3), 0x00);
    chip.write(voice_addr(v, 4), 0x0F);
}

void set_frequency(WaveVoice& chip, int v, std::uint32_t freq, int waveform = 0) {
    chip.write(voice_addr(v, 1), std::uint8_t(waveform << 4 | (freq >> 16 & 0x0F)));
    chip.write(voice_addr(v, 2), std::uint8_t(freq >> 8));
    chip.write(voice_addr(v, 3), std::uint8_t(freq));
}

TEST(WaveVoice, ResetStateIsSilentToneModeWithShiftRegistersAtOne) {
    WaveVoice chip;
    chip.ram.fill(0x5A);
    chip.phase.fill(123);
    chip.noise_bit.fill(1);
    chip.noise_divider.fill(3);
    chip.noise_accum.fill(77);
    chip.step_accum = 999;
    chip.reset();
    for (std::uint32_t a = 0; a < 1024; ++a) {
        ASSERT_EQ(chip.ram[a], 0) << a;
    }
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(chip.phase[v], 0u);
        EXPECT_EQ(chip.lfsr[v], 1u);
        EXPECT_EQ(chip.noise_bit[v], 0);
        EXPECT_EQ(chip.noise_divider[v], 0);
        EXPECT_EQ(chip.noise_accum[v], 0u);
        EXPECT_FALSE(chip.voice_is_noise(v));
    }
    EXPECT_EQ(chip.step_accum, 0u);
    for (float x : render(chip, 200)) {
        ASSERT_EQ(x, 0.0f);
    }
}

// Waveform 0 starts with 0xF0: sample 15 - 8 = 7 at volume 15 on both sides.
TEST(WaveVoice, ConstantSampleLevelsForOneAndEightVoices) {
    struct Case {
        int voices;
        float expected;
    };
    const Case cases[] = {
        {1, 105.0f / 1024.0f},
        {2, 210.0f / 1024.0f},
        {8, 0.8203125f},
    };
    for (const Case& c : cases) {
        WaveVoice chip;
        chip.reset();
        chip.write(0x000, 0xF0);
        for (int v = 0; v < c.voices; ++v) {
            constant_voice(chip, v);
        }
        const auto out = render(chip, 100);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_FLOAT_EQ(out[i], c.expected) << c.voices << " voices, float " << i;
        }
    }
}

TEST(WaveVoice, LeftAndRightVolumesAreIndependent) {
    WaveVoice chip;
    chip.reset();
    chip.write(0x000, 0xF0);
    constant_voice(chip, 2);
    chip.write(voice_addr(2, 0), 0x03); // left 3
    chip.write(voice_addr(2, 4), 0x0A); // right 10
    const auto out = render(chip, 4);
    EXPECT_FLOAT_EQ(out[0], 7.0f * 3.0f / 1024.0f);
    EXPECT_FLOAT_EQ(out[1], 7.0f * 10.0f / 1024.0f);
}

// Frequency 0x20000 moves a quarter sample per chip step, so at 48000 Hz
// (four chip steps per output frame) output frame k plays sample k exactly,
// provided the sample is taken before the phase moves.
TEST(WaveVoice, PlaysWaveformNibblesHighFirstFromTheChosenWaveform) {
    WaveVoice chip;
    chip.reset();
    // waveform 3: nibbles 0,1,2,...,15 then 15,14,...,0
    const std::uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                    0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    for (int i = 0; i < 16; ++i) {
        chip.write(0x30 + std::uint32_t(i), bytes[i]);
        chip.write(0x20 + std::uint32_t(i), 0xFF); // waveform 2 is a decoy
    }
    chip.write(voice_addr(5, 0), 0x0F);
    chip.write(voice_addr(5, 4), 0x01);
    set_frequency(chip, 5, 0x20000, 3);

    const auto out = render(chip, 64);
    for (int k = 0; k < 64; ++k) {
        const int pos = k % 32;
        const int nibble = pos < 16 ? pos : 31 - pos;
        const float expected = float(nibble - 8) / 1024.0f;
        ASSERT_FLOAT_EQ(out[2 * k], 15.0f * expected) << "frame " << k;
        ASSERT_FLOAT_EQ(out[2 * k + 1], expected) << "frame " << k;
    }
}

// Constant waveform (every sample 7) so the output is 105 x factor / 1024.
TEST(WaveVoice, HighTonesFadeBetween5000And5500Hz) {
    struct Case {
        std::uint32_t freq;
        double factor; // worked out from hz = freq x 192000 / 2^24
    };
    const Case cases[] = {
        {0x00000, 1.0},                                   // frequency 0
        {0x00001, 1.0},
        {0x6AAAA, 1.0},                                   // 4999.99 Hz
        {0x6AAAB, (5500.0 - 436907 * 0.011444091796875) / 500.0 * 0.94 + 0.06}, // 5000.004 Hz
        {0x6C000, 0.8825},                                // 5062.5 Hz
        {0x70000, 0.53},                                  // 5250 Hz
        {0x78000, 0.06},                                  // 5625 Hz
        {0x80000, 0.06},                                  // 6000 Hz
        {0xFFFFF, 0.06},
    };
    for (const Case& c : cases) {
        WaveVoice chip;
        chip.reset();
        for (std::uint32_t a = 0; a < 16; ++a) {
            chip.write(a, 0xFF);
        }
        constant_voice(chip, 0);
        set_frequency(chip, 0, c.freq);
        const auto out = render(chip, 50);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], 105.0 * c.factor / 1024.0, 1e-6) << std::hex << c.freq;
        }
    }
    EXPECT_LT(WaveVoice::fade_factor(0x6AAAB), 1.0f);
}

// Bit 7 of voice v's register 4 turns voice v + 1 (mod 8) to noise. A noise
// voice right after reset (rate 0) plays -7 at volume bits 1-3 (0x0F -> 7);
// a tone voice on waveform 0 (0xF0) plays +7 at volume 15.
TEST(WaveVoice, NoiseEnableBitActsOnTheNextVoice) {
    for (int v = 0; v < 8; ++v) {
        const int next = (v + 1) % 8;
        {
            WaveVoice chip;
            chip.reset();
            chip.write(0x000, 0xF0);
            chip.write(voice_addr(v, 4), 0x80);
            constant_voice(chip, next);
            EXPECT_TRUE(chip.voice_is_noise(next));
            const auto out = render(chip, 10);
            EXPECT_FLOAT_EQ(out[18], -49.0f / 1024.0f) << "noise bit in voice " << v;
            EXPECT_FLOAT_EQ(out[19], -49.0f / 1024.0f) << "noise bit in voice " << v;
        }
        {
            WaveVoice chip;
            chip.reset();
            chip.write(0x000, 0xF0);
            constant_voice(chip, v);
            chip.write(voice_addr(v, 4), 0x8F); // its own bit does not make it noise
            EXPECT_FALSE(chip.voice_is_noise(v));
            const auto out = render(chip, 10);
            EXPECT_FLOAT_EQ(out[18], 105.0f / 1024.0f) << "voice " << v;
            EXPECT_FLOAT_EQ(out[19], 105.0f / 1024.0f) << "voice " << v;
        }
    }
}

TEST(WaveVoice, NoiseWithRateZeroNeverStepsAfterReset) {
    WaveVoice chip;
    chip.reset();
    chip.write(voice_addr(3, 4), 0x80);
    chip.write(voice_addr(4, 0), 0x0E);
    chip.write(voice_addr(4, 4), 0x0E);
    chip.write(voice_addr(4, 1), 0x12); // waveform and frequency do not matter in noise mode
    chip.write(voice_addr(4, 2), 0x34);
    const auto out = render(chip, 2000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_FLOAT_EQ(out[i], -49.0f / 1024.0f) << i;
    }
    EXPECT_EQ(chip.lfsr[4], 1u);
    EXPECT_EQ(chip.phase[4], 0u); // the phase does not move in noise mode
}

// Rate 0xFF after reset, worked by hand chip step by chip step: updates on
// steps 0, 9, 18, ...; the accumulator gains 4080 per update, so step 0 does
// not shift, and every later update shifts once. The shift at step 9 toggles
// the output (lfsr 1: bits 0 and 1 differ) and leaves 0x14000; the next
// toggle comes when bit 14 reaches bit 1, at step 135, and the next at step
// 144 (lfsr 5). Output is taken before the update: -7 on steps 0-9, +7 on
// 10-135, -7 on 136-144, +7 from 145. Averaged over 4 steps per frame at
// volume 7: 49/1024 per unit of 7.
TEST(WaveVoice, NoiseWithFullRateFollowsTheShiftRegister) {
    WaveVoice chip;
    chip.reset();
    chip.write(voice_addr(7, 4), 0x80); // voice 0 plays noise
    chip.write(voice_addr(0, 0), 0x0E);
    chip.write(voice_addr(0, 4), 0x0E);
    chip.write(voice_addr(0, 3), 0xFF);

    std::vector<double> expected(37);
    expected[0] = expected[1] = -49.0;
    expected[2] = 0.0; // steps 8, 9 at -7; 10, 11 at +7
    for (int f = 3; f <= 33; ++f) {
        expected[std::size_t(f)] = 49.0;
    }
    expected[34] = expected[35] = -49.0;
    expected[36] = (-7.0 + 3 * 7.0) / 4.0 * 7.0; // step 144 at -7, 145-147 at +7

    const auto out = render(chip, expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        ASSERT_NEAR(out[2 * f], expected[f] / 1024.0, 1e-6) << "frame " << f;
        ASSERT_NEAR(out[2 * f + 1], expected[f] / 1024.0, 1e-6) << "frame " << f;
    }
    EXPECT_EQ(chip.noise_accum[0], (4080u * 17u) % 4096u); // 17 updates in 148 steps
}

TEST(WaveVoice, AddressesWrapAtTenBitsAndOffsetFiveReadsThePosition) {
    WaveVoice chip;
    chip.reset();
    chip.write(0x540, 0x77);
    EXPECT_EQ(chip.ram[0x140], 0x77);
    EXPECT_EQ(chip.read(0x140), 0x77);
    EXPECT_EQ(chip.read(0x540), 0x77);
    EXPECT_EQ(chip.read(0xFD40), 0x77);

    chip.write(0x104, 0x9C);
    chip.write(0x145, 0xAB); // plain RAM: offset 5 is only special inside the registers
    chip.write(0x105, 0xEE); // stored, no effect
    EXPECT_EQ(chip.read(0x104), 0x9C);
    EXPECT_EQ(chip.read(0x145), 0xAB);
    EXPECT_EQ(chip.ram[0x105], 0xEE);
    EXPECT_EQ(chip.read(0x105), 0); // voice 0 position

    // 0x20000 per step: a quarter sample per step, one sample per frame at 48000 Hz.
    set_frequency(chip, 6, 0x20000);
    struct Case {
        std::size_t frames; // rendered in total so far
        std::uint8_t position;
    };
    const Case cases[] = {{1, 1}, {5, 5}, {31, 31}, {32, 0}, {45, 13}};
    std::size_t done = 0;
    for (const Case& c : cases) {
        render(chip, c.frames - done);
        done = c.frames;
        EXPECT_EQ(chip.read(voice_addr(6, 5)), c.position) << c.frames;
        EXPECT_EQ(chip.read(voice_addr(6, 5) + 0x400), c.position) << c.frames;
        EXPECT_EQ(chip.read(voice_addr(0, 5)), 0);
    }
}

// Steps per output frame: 192000 / rate, carried in step_accum.
TEST(WaveVoice, ChipStepsAreConvertedToTheOutputRate) {
    struct Case {
        int rate;
        std::uint32_t frames;
        std::uint32_t accum_after; // (frames x 192000) mod rate
    };
    const Case cases[] = {
        {48000, 792, 0},
        {44100, 792, 7200},
        {96000, 3, 0},
        {192000, 5, 0},
        {250000, 7, 7 * 192000 - 5 * 250000},
    };
    for (const Case& c : cases) {
        WaveVoice chip;
        chip.reset();
        set_frequency(chip, 0, 1);
        render(chip, c.frames, c.rate);
        EXPECT_EQ(chip.step_accum, c.accum_after) << c.rate;
        EXPECT_EQ(chip.phase[0], std::uint64_t(c.frames) * 192000 / std::uint32_t(c.rate)) << c.rate;
    }
    // A rate above the chip's step rate leaves some frames with no step: they get nothing.
    WaveVoice chip;
    chip.reset();
    chip.write(0x000, 0xF0);
    constant_voice(chip, 0);
    const auto out = render(chip, 4, 250000);
    EXPECT_EQ(out[0], 0.0f); // 192000 < 250000: no step yet
    EXPECT_FLOAT_EQ(out[2], 105.0f / 1024.0f);
    // Rate below 1 renders nothing and keeps the state.
    const auto none = render(chip, 4, 0);
    for (float x : none) {
        EXPECT_EQ(x, 0.0f);
    }
    EXPECT_EQ(chip.step_accum, 4u * 192000u - 3u * 250000u);
}

TEST(WaveVoice, RenderAddsToWhatIsAlreadyThere) {
    WaveVoice chip;
    chip.reset();
    chip.write(0x000, 0xF0);
    constant_voice(chip, 1);
    std::vector<float> out(8, 0.5f);
    chip.render(out, 48000);
    for (float x : out) {
        EXPECT_FLOAT_EQ(x, 0.5f + 105.0f / 1024.0f);
    }
}

// A plain transcription of the chip's rules, one chip step at a time, with
// no precomputation, to hold the optimised renderer against.
struct ReferenceChip {
    std::uint8_t ram[1024] = {};
    std::uint32_t phase[8] = {};
    std::uint32_t accum[8] = {};
    std::uint32_t lfsr[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int bit[8] = {};
    int divider[8] = {};
    std::uint32_t step_accum = 0;

    void render(std::vector<float>& out, std::size_t first, std::size_t frames, std::uint32_t rate) {
        for (std::size_t i = first; i < first + frames; ++i) {
            step_accum += 192000;
            int j = 0;
            float l = 0.0f;
            float r = 0.0f;
            while (step_accum >= rate) {
                step_accum -= rate;
                ++j;
                for (int v = 0; v < 8; ++v) {
                    const std::uint8_t* reg = &ram[0x100 + 8 * v];
                    const bool noise = (ram[0x100 + 8 * ((v + 7) % 8) + 4] & 0x80) != 0;
                    int s;
                    int lv;
                    int rv;
                    float f = 1.0f;
                    if (noise) {
                        s = bit[v] == 1 ? 7 : -7;
                        if (divider[v] != 0) {
                            divider[v] -= 1;
                        } else {
                            divider[v] = 8;
                            const std::uint32_t t = accum[v] + 16 * reg[3];
                            accum[v] = t & 0xFFF;
                            for (std::uint32_t k = 0; k < (t >> 12); ++k) {
                                if ((lfsr[v] & 1) != ((lfsr[v] >> 1) & 1)) {
                                    bit[v] = 1 - bit[v];
                                }
                                if ((lfsr[v] & 1) == 1) {
                                    lfsr[v] ^= 0x28000;
                                }
                                lfsr[v] >>= 1;
                            }
                        }
                        lv = (reg[0] >> 1) & 7;
                        rv = (reg[4] >> 1) & 7;
                    } else {
                        const std::uint32_t freq = (reg[1] & 0x0Fu) * 65536u + reg[2] * 256u + reg[3];
                        const std::uint32_t n = (reg[1] >> 4) * 32u + ((phase[v] >> 19) & 31u);
                        const std::uint8_t byte = ram[n / 2];
                        s = (n % 2 == 1 ? byte & 0x0F : byte >> 4) - 8;
                        phase[v] += freq;
                        lv = reg[0] & 0x0F;
                        rv = reg[4] & 0x0F;
                        if (freq != 0) {
                            const double hz = freq * 0.011444091796875;
                            if (hz > 5500) {
                                f = 0.06f;
                            } else if (hz > 5000) {
                                f = float((5500 - hz) / 500 * 0.94 + 0.06);
                            }
                        }
                    }
                    l += float(s * lv) * f;
                    r += float(s * rv) * f;
                }
            }
            if (j > 0) {
                out[2 * i] += l / float(1024 * j);
                out[2 * i + 1] += r / float(1024 * j);
            }
        }
    }
};

// Random register and waveform writes between render calls of random
// lengths, some through write() and some straight into the RAM: the
// renderer must match the reference bit for bit.
TEST(WaveVoice, MatchesAPlainReferenceThroughRandomWrites) {
    for (const std::uint32_t rate : {48000u, 44100u, 31250u}) {
        WaveVoice chip;
        chip.reset();
        ReferenceChip ref;
        std::uint32_t seed = 12345 + rate;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (std::uint32_t a = 0; a < 0x140; ++a) {
            const auto value = std::uint8_t(next());
            chip.write(a, value);
            ref.ram[a] = value;
        }
        std::vector<float> got(2 * 4000, 0.0f);
        std::vector<float> want(2 * 4000, 0.0f);
        std::size_t done = 0;
        while (done < 4000) {
            const std::size_t n = std::min<std::size_t>(next() % 60, 4000 - done);
            chip.render(std::span<float>(got).subspan(2 * done, 2 * n), int(rate));
            ref.render(want, done, n, rate);
            done += n;
            for (std::uint32_t w = next() % 4; w > 0; --w) {
                const std::uint32_t a = next() % 0x140;
                const auto value = std::uint8_t(next());
                if (w % 2 == 0) {
                    chip.write(a, value);
                } else {
                    chip.ram[a] = value;
                }
                ref.ram[a] = value;
            }
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "rate " << rate << ", float " << i;
        }
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(chip.phase[v], ref.phase[v]);
            EXPECT_EQ(chip.lfsr[v], ref.lfsr[v]);
        }
    }
}

// freq = hz / 0.011444091796875; a square wave (16 samples 15, 16 samples 0)
// gives one rising crossing per period.
TEST(WaveVoice, ToneHasTheExpectedFundamental) {
    for (const int rate : {48000, 44100}) {
        for (const double hz : {110.0, 440.0, 1234.0, 3000.0}) {
            Sound sound;
            sound.set_rate(rate);
            sound.reset();
            for (std::uint32_t a = 0; a < 8; ++a) {
                sound.wave_write(0x70 + a, 0xFF); // waveform 7
            }
            const auto freq = std::uint32_t(hz / 0.011444091796875 + 0.5);
            const double exact = freq * 0.011444091796875;
            sound.wave_write(voice_addr(2, 0), 0x0F);
            sound.wave_write(voice_addr(2, 1), std::uint8_t(0x70 | (freq >> 16)));
            sound.wave_write(voice_addr(2, 2), std::uint8_t(freq >> 8));
            sound.wave_write(voice_addr(2, 3), std::uint8_t(freq));
            const auto out = test::run_frames(sound, 3 * 61); // about three seconds
            const double measured = test::fundamental_hz(out, 0, rate);
            EXPECT_NEAR(measured, exact, exact * 0.01) << hz << " Hz at " << rate;
            // only the left volume was set
            EXPECT_EQ(test::rms(out.data(), out.size() / 2, 1), 0.0);
        }
    }
}

} // namespace
} // namespace mw
