// The YM2151 through the real ymfm engine, programmed as the sound CPU does
// it: register number to port 0, value to port 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "shared/types.h"
#include "sound/sound.h"
#include "sound_test_util.h"

namespace mw {
namespace {

void reg(Sound& sound, std::uint8_t address, std::uint8_t value) {
    sound.fm_write(0, address);
    sound.fm_write(1, value);
}

// Channel 0, connection 7 (every operator straight to the output), only M1
// audible: a plain sine at the key code's pitch with multiplier 1. Attack at
// the fastest rate, no decay, release rate `rr` (0-15). Both outputs on.
void sine_patch(Sound& sound, std::uint8_t key_code, std::uint8_t rr) {
    reg(sound, 0x20, 0xC7);  // RL on, feedback 0, connection 7
    reg(sound, 0x28, key_code);
    reg(sound, 0x30, 0x00);  // key fraction
    reg(sound, 0x38, 0x00);  // no LFO sensitivity
    const std::uint8_t slots[4] = {0x00, 0x08, 0x10, 0x18}; // M1, M2, C1, C2 of channel 0
    for (const std::uint8_t s : slots) {
        reg(sound, std::uint8_t(0x40 + s), 0x01);                  // DT1 0, MUL 1
        reg(sound, std::uint8_t(0x60 + s), s == 0 ? 0x00 : 0x7F);  // total level: M1 loud, others off
        reg(sound, std::uint8_t(0x80 + s), 0x1F);                  // attack rate 31
        reg(sound, std::uint8_t(0xA0 + s), 0x00);                  // first decay rate 0
        reg(sound, std::uint8_t(0xC0 + s), 0x00);                  // second decay rate 0
        reg(sound, std::uint8_t(0xE0 + s), std::uint8_t(rr & 0x0F)); // D1L 0, release rate
    }
}

void key_on(Sound& sound) { reg(sound, 0x08, 0x78); }  // all four slots of channel 0
void key_off(Sound& sound) { reg(sound, 0x08, 0x00); }

// Note codes in an octave: C#=0, D=1, D#=2, E=4, F=5, F#=6, G=8, G#=9, A=10,
// A#=12, B=13, C=14; octave 4 note A is 440 Hz at the 3.579545 MHz clock.
TEST(Fm, KeyedSineHasTheNotesFundamental) {
    struct Case {
        std::uint8_t key_code;
        double hz;
    };
    const Case cases[] = {
        {0x4A, 440.0},
        {0x3A, 220.0},
        {0x5A, 880.0},
        {0x40, 440.0 * std::pow(2.0, -8.0 / 12.0)}, // C#4
        {0x4E, 440.0 * std::pow(2.0, 3.0 / 12.0)},  // C5
    };
    for (const Case& c : cases) {
        Sound sound;
        sound.reset();
        sine_patch(sound, c.key_code, 8);
        key_on(sound);
        const auto out = test::run_frames(sound, 3 * 61);
        double peak = 0.0;
        for (const float x : out) {
            peak = std::max(peak, double(std::fabs(x)));
        }
        EXPECT_GT(peak, 0.05) << std::hex << int(c.key_code);
        EXPECT_LE(peak, 0.5) << std::hex << int(c.key_code);
        EXPECT_NEAR(test::fundamental_hz(out, 0, 48000.0), c.hz, c.hz * 0.02) << std::hex << int(c.key_code);
        EXPECT_NEAR(test::fundamental_hz(out, 1, 48000.0), c.hz, c.hz * 0.02) << std::hex << int(c.key_code);
    }
}

TEST(Fm, OutputSelectBitsRouteTheChannel) {
    struct Case {
        std::uint8_t rl; // bits 7-6 of register 0x20
        bool left;
        bool right;
    };
    const Case cases[] = {{0x40, true, false}, {0x80, false, true}, {0x00, false, false}};
    for (const Case& c : cases) {
        Sound sound;
        sound.reset();
        sine_patch(sound, 0x4A, 8);
        reg(sound, 0x20, std::uint8_t(c.rl | 0x07));
        key_on(sound);
        const auto out = test::run_frames(sound, 5);
        EXPECT_EQ(test::rms(out.data(), out.size() / 2, 0) > 0.01, c.left) << std::hex << int(c.rl);
        EXPECT_EQ(test::rms(out.data(), out.size() / 2, 1) > 0.01, c.right) << std::hex << int(c.rl);
    }
}

TEST(Fm, KeyOffDecaysToSilence) {
    Sound sound;
    sound.reset();
    sine_patch(sound, 0x4A, 6);
    key_on(sound);
    const auto on = test::run_frames(sound, 30);
    const double level = test::rms(on.data() + on.size() - kFloatsPerBlock, kFramesPerBlock, 0);
    ASSERT_GT(level, 0.03);

    key_off(sound);
    const auto off = test::run_frames(sound, 240);
    std::vector<double> per_frame;
    for (std::size_t f = 0; f < 240; ++f) {
        per_frame.push_back(test::rms(off.data() + f * kFloatsPerBlock, kFramesPerBlock, 0));
    }
    // The release is gradual at this rate: well below the held level after a
    // while, never louder later than earlier (10-frame windows), and silent at the end.
    EXPECT_LT(per_frame[0], level * 1.01);
    EXPECT_GT(per_frame[0], level * 0.2);
    for (std::size_t w = 10; w + 10 <= per_frame.size(); w += 10) {
        EXPECT_LE(per_frame[w], per_frame[w - 10] + 1e-9) << "frame " << w;
    }
    EXPECT_LT(per_frame.back(), level * 0.01);
}

TEST(Fm, KeyOnAtAMarkerLeavesEarlierFramesUntouched) {
    Sound sound;
    sound.reset();
    sine_patch(sound, 0x4A, 8);
    std::vector<float> block(kFloatsPerBlock);
    sound.begin_frame(block);
    sound.advance_to(300);
    key_on(sound);
    sound.end_frame();
    for (int f = 0; f < 300; ++f) {
        ASSERT_EQ(block[2 * f], 0.0f) << f;
        ASSERT_EQ(block[2 * f + 1], 0.0f) << f;
    }
    EXPECT_GT(test::rms(block.data() + 2 * 310, 100, 0), 0.01);
}

// Timer A at its shortest period, timer B too, both loaded with their
// interrupts enabled: with the timers unconnected no flag, no busy bit and
// no interrupt ever appears.
TEST(Fm, StatusStaysZeroWhateverTheTimersAreToldToDo) {
    Sound sound;
    sound.reset();
    const std::uint8_t writes[][2] = {
        {0x10, 0xFF}, {0x11, 0x03}, {0x12, 0xFF}, {0x14, 0x3F}, {0x14, 0x0F},
        {0x14, 0x8F}, {0x01, 0x00}, {0x1B, 0xC0},
    };
    for (const auto& w : writes) {
        sound.fm_write(0, w[0]);
        EXPECT_EQ(sound.fm_read(0), 0);
        sound.fm_write(1, w[1]);
        EXPECT_EQ(sound.fm_read(0), 0); // no busy bit right after a data write
        EXPECT_EQ(sound.fm_read(1), 0);
    }
    std::vector<float> block(kFloatsPerBlock);
    for (int f = 0; f < 30; ++f) {
        sound.begin_frame(block);
        for (std::uint64_t m = 0; m <= 792; m += 99) {
            sound.advance_to(m);
            sound.fm_write(0, 0x14);
            sound.fm_write(1, 0x0F);
            ASSERT_EQ(sound.fm_read(0), 0) << f;
            ASSERT_EQ(sound.fm_read(1), 0) << f;
        }
        sound.end_frame();
    }
    EXPECT_EQ(sound.fm->read_status(), 0);
}

// The engine rate is the clock over 32 slots and the prescaler of 2.
TEST(Fm, EngineRateIs55930) {
    Ym2151 chip;
    EXPECT_EQ(chip.sample_rate(), 3579545u / 64u);
    EXPECT_EQ(chip.sample_rate(), 55930u);
}

// Sample and hold: each output frame adds the newest engine pair, scaled
// by 0.5 / 32768; the engine runs as often as the phase reaches the rate.
TEST(Fm, RenderHoldsTheNewestEnginePair) {
    Ym2151 a;
    Ym2151 b;
    for (Ym2151* chip : {&a, &b}) {
        chip->write(0, 0x20);
        chip->write(1, 0xC7);
        chip->write(0, 0x28);
        chip->write(1, 0x4A);
        chip->write(0, 0x80);
        chip->write(1, 0x1F);
        chip->write(0, 0x60);
        chip->write(1, 0x00);
        chip->write(0, 0x08);
        chip->write(1, 0x08);
    }
    // a renders one frame at a time; b renders 50 frames at once: identical.
    std::vector<float> one(100, 0.0f);
    for (int f = 0; f < 50; ++f) {
        a.render(std::span<float>(one).subspan(std::size_t(2 * f), 2), 48000);
        EXPECT_FLOAT_EQ(one[std::size_t(2 * f)], float(a.last_left()) * 0.5f / 32768.0f) << f;
        EXPECT_FLOAT_EQ(one[std::size_t(2 * f + 1)], float(a.last_right()) * 0.5f / 32768.0f) << f;
    }
    std::vector<float> all(100, 0.0f);
    b.render(all, 48000);
    EXPECT_EQ(one, all);
    EXPECT_EQ(a.phase(), (50u * 55930u) % 48000u);
    double energy = 0.0;
    for (float x : all) {
        energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
}

// A change of output rate starts the new rate afresh: whatever phase the old
// rate left behind, the next frame runs the engine as a frame at the new rate
// does (here exactly once per frame), never phase / rate times.
TEST(Fm, LowerRateAfterAHugeOneRunsTheEngineAtTheNewRate) {
    Ym2151 a;
    Ym2151 b;
    for (Ym2151* chip : {&a, &b}) {
        const std::uint8_t writes[][2] = {{0x20, 0xC7}, {0x28, 0x4A}, {0x80, 0x1F}, {0x60, 0x00}, {0x08, 0x08}};
        for (const auto& w : writes) {
            chip->write(0, w[0]);
            chip->write(1, w[1]);
        }
    }
    // 2000 frames at a huge rate: 2000 x 55930 of phase gathered, no engine sample.
    std::vector<float> scratch(4000, 0.0f);
    a.render(scratch, 2'000'000'000);
    EXPECT_EQ(a.phase(), 2000u * 55930u);
    // An empty span at the lower rate already brings the phase below it.
    a.render(std::span<float>(), 48000);
    EXPECT_LT(a.phase(), 48000u);

    // At the engine's own rate every frame is one engine sample, for both.
    std::vector<float> out_a(400, 0.0f);
    std::vector<float> out_b(400, 0.0f);
    a.render(out_a, 55930);
    b.render(out_b, 55930);
    EXPECT_EQ(out_a, out_b);
    EXPECT_LT(a.phase(), 55930u);
    double energy = 0.0;
    for (float x : out_b) {
        energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
}

} // namespace
} // namespace mw
