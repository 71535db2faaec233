// Sound block: frame protocol, catch-up rendering at register writes, DAC mix
// and gains, output-rate handling and the calls it makes to the backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/types.h"
#include "sound/sound.h"
#include "sound_test_util.h"

namespace mw {
namespace {

using test::voice_addr;

// The loudest positive DAC level. A DAC byte is centred on 0x80, so 0xFF gives (255 - 128) / 128 =
// 127/128, while 0x00 reaches a full -1.0.
constexpr float kDacFull = 127.0f / 128.0f;

// Gives every test its own block, already reset and with no side work set. Writes are therefore
// applied at once, and the tests can look into sound.wave, sound.fm and the counters directly;
// with a side work attached they would have to call sync() first.
class SoundTest : public ::testing::Test {
protected:
    SoundTest() { sound.reset(); }
    Sound sound;
    // begin_frame keeps a pointer into this vector until end_frame or reset, so a test must not
    // resize it while a frame is open.
    std::vector<float> block = std::vector<float>(kFloatsPerBlock, 0.0f);

    // Samples are interleaved: stereo frame f has its left float at 2f and its right float at 2f +
    // 1.
    float left(int frame) const { return block[2 * std::size_t(frame)]; }
    float right(int frame) const { return block[2 * std::size_t(frame) + 1]; }
};

// Needs a Sound of its own because the fixture's has been through reset(), which moves the DACs
// from 0 to their 0x80 midpoint and raises wants_unmute.
TEST_F(SoundTest, ConstructionStateBeforeTheFirstReset) {
    Sound fresh;
    EXPECT_EQ(fresh.dac[0], 0);
    EXPECT_EQ(fresh.dac[1], 0);
    EXPECT_EQ(fresh.dac_gain, 0);
    EXPECT_EQ(fresh.rate, 48000);
    EXPECT_FALSE(fresh.wants_unmute);
    EXPECT_EQ(fresh.buffer, nullptr);
    EXPECT_EQ(fresh.buffer_length, 0u);
    EXPECT_EQ(fresh.target, 0u);
    EXPECT_EQ(fresh.rendered, 0u);
    EXPECT_EQ(fresh.fm->phase(), 0u);
    EXPECT_EQ(fresh.fm->last_left(), 0);
    EXPECT_EQ(fresh.fm->last_right(), 0);
    EXPECT_EQ(fresh.wave->step_accum, 0u);
}

TEST_F(SoundTest, AfterResetAFrameIsExactSilence) {
    EXPECT_EQ(sound.dac[0], 0x80);
    EXPECT_EQ(sound.dac[1], 0x80);
    EXPECT_EQ(sound.dac_gain, 0);
    for (int f = 0; f < 3; ++f) {
        // Assigning the same size keeps the storage and fills it with a non-zero value, so a float
        // that begin_frame failed to clear would show up below.
        block.assign(block.size(), 1.0f); // begin_frame must clear it
        sound.begin_frame(block);
        sound.advance_to(400);
        sound.end_frame();
        for (std::size_t i = 0; i < block.size(); ++i) {
            ASSERT_EQ(block[i], 0.0f) << "frame " << f << " float " << i;
        }
    }
}

TEST_F(SoundTest, ResetClearsFrameStateChipsAndDacs) {
    sound.begin_frame(block);
    sound.advance_to(300);
    sound.dac_write(0, 0x10);
    sound.dac_write(1, 0x20);
    sound.dac_gain_write(0x1F);
    sound.wave_write(0x200, 0x44);
    sound.fm_write(0, 0x28);
    sound.fm_write(1, 0x4A);
    // The reset comes while a frame is open and marked at 300. It must let go of the caller's
    // buffer as well as clear the chips, since no end_frame follows.
    sound.reset();
    EXPECT_EQ(sound.buffer, nullptr);
    EXPECT_EQ(sound.buffer_length, 0u);
    EXPECT_EQ(sound.target, 0u);
    EXPECT_EQ(sound.rendered, 0u);
    EXPECT_EQ(sound.dac[0], 0x80);
    EXPECT_EQ(sound.dac[1], 0x80);
    EXPECT_EQ(sound.dac_gain, 0);
    EXPECT_EQ(sound.wave_read(0x200), 0);
    // The noise register starts at 1, not at 0 like the rest of the cleared state.
    EXPECT_EQ(sound.wave->lfsr[3], 1u);
    EXPECT_EQ(sound.fm->phase(), 0u);
}

TEST_F(SoundTest, FrameProtocolKeepsItsCounters) {
    sound.begin_frame(block);
    EXPECT_EQ(sound.buffer, block.data());
    EXPECT_EQ(sound.buffer_length, 1584u);
    EXPECT_EQ(sound.target, 0u);
    EXPECT_EQ(sound.rendered, 0u);

    // The board's marker: 792 x cycles / 25344, one frame per 32 cycles.
    sound.advance_to(792u * 3200u / 25344u);
    EXPECT_EQ(sound.target, 100u);
    EXPECT_EQ(sound.rendered, 0u); // advance_to renders nothing
    // A register write is what triggers rendering: the block first catches up to the marker with
    // the old values, then applies the write. The address and value do not matter here.
    sound.wave_write(0x300, 1);
    EXPECT_EQ(sound.rendered, 100u);

    sound.advance_to(5000); // beyond the block: limited to its end
    EXPECT_EQ(sound.target, 792u);
    // The largest marker checks that the limit holds without wrapping, as it could if the marker
    // were doubled into a float index before being compared.
    sound.advance_to(~std::uint64_t(0));
    EXPECT_EQ(sound.target, 792u);

    sound.end_frame();
    EXPECT_EQ(sound.buffer, nullptr);
    EXPECT_EQ(sound.buffer_length, 0u);
    EXPECT_EQ(sound.target, 0u);
    EXPECT_EQ(sound.rendered, 0u);

    // Between frames the marker stays at 0 and writes only change registers.
    sound.advance_to(100);
    EXPECT_EQ(sound.target, 0u);
    sound.dac_write(0, 0xFF);
    // With no buffer there is nowhere to render to, so even a direct request leaves the counter at
    // 0.
    sound.render_to(500);
    EXPECT_EQ(sound.rendered, 0u);
    EXPECT_EQ(sound.dac[0], 0xFF);
}

// DAC 0 feeds the left side and DAC 1 the right. The gain is (1 + low bit + 2 x high bit) / 4,
// with bits 0 and 2 for DAC 0 and bits 3 and 4 for DAC 1. Gain 0 is thus a quarter, not mute. For
// 0x04 and byte 0x00: (1 + 0 + 2) / 4 x -1.0 = -0.75.
TEST_F(SoundTest, DacGainsAndChannelRouting) {
    struct Case {
        std::uint8_t gain;
        std::uint8_t dac0;
        std::uint8_t dac1;
        float left;
        float right;
    };
    const Case cases[] = {
        {0x00, 0xFF, 0x80, 0.25f * kDacFull, 0.0f},
        {0x05, 0xFF, 0x80, kDacFull, 0.0f},       // bits 0 and 2
        {0x18, 0x80, 0x00, 0.0f, -1.0f},          // bits 3 and 4
        {0x01, 0x00, 0x80, -0.5f, 0.0f},
        {0x04, 0x00, 0x80, -0.75f, 0.0f},         // bit 2 counts twice
        {0x02, 0x00, 0x80, -0.25f, 0.0f},         // bit 1 is not a gain bit
        {0x08, 0x80, 0x00, 0.0f, -0.5f},
        {0x10, 0x80, 0x00, 0.0f, -0.75f},
        {0xE2, 0x00, 0x00, -0.25f, -0.25f},       // bits 1, 5, 6, 7 ignored
        {0x1D, 0xC0, 0x40, 0.5f, -0.5f},
        {0x00, 0x81, 0x7F, 0.25f / 128.0f, -0.25f / 128.0f},
    };
    for (const Case& c : cases) {
        sound.reset();
        // Written before the frame opens, these values hold from its first stereo frame, so the
        // whole block must have one level.
        sound.dac_gain_write(c.gain);
        sound.dac_write(0, c.dac0);
        sound.dac_write(1, c.dac1);
        sound.begin_frame(block);
        sound.end_frame();
        for (int f = 0; f < kFramesPerBlock; ++f) {
            ASSERT_FLOAT_EQ(left(f), c.left) << std::hex << int(c.gain) << " frame " << std::dec << f;
            ASSERT_FLOAT_EQ(right(f), c.right) << std::hex << int(c.gain) << " frame " << std::dec << f;
        }
    }
}

TEST_F(SoundTest, DacChannelsAboveOneAreIgnoredAndRenderNothing) {
    sound.begin_frame(block);
    sound.advance_to(200);
    for (const int channel : {2, 3, 255, -1}) {
        sound.dac_write(channel, 0x00);
        // The marker is at 200, so a valid DAC write would have rendered 200 frames. An ignored
        // channel must return before the catch-up, and -1 must not index the DAC array.
        EXPECT_EQ(sound.rendered, 0u) << channel;
        EXPECT_EQ(sound.dac[0], 0x80);
        EXPECT_EQ(sound.dac[1], 0x80);
    }
    sound.end_frame();
    for (float x : block) {
        ASSERT_EQ(x, 0.0f);
    }
}

// A write made at marker k is heard from output frame k on, with the old
// value in frames before k. Checked for every kind of source.
TEST_F(SoundTest, WritesTakeEffectFromTheirOwnStereoFrame) {
    // The ends matter most: at 0 there is nothing to render before the write, and at 791 just the
    // last frame hears the new value.
    for (const int k : {0, 1, 100, 511, 791}) {
        // DAC
        sound.reset();
        sound.begin_frame(block);
        sound.advance_to(std::uint64_t(k));
        sound.dac_write(0, 0xFF);
        sound.end_frame();
        for (int f = 0; f < kFramesPerBlock; ++f) {
            ASSERT_FLOAT_EQ(left(f), f < k ? 0.0f : 0.25f * kDacFull) << "dac, write at " << k << ", frame " << f;
        }

        // DAC gain
        sound.reset();
        // DAC 1 sits at -1.0, so the gain alone moves the output: -0.25 at gain 0, then -1.0 once
        // bits 3 and 4 are set.
        sound.dac_write(1, 0x00);
        sound.begin_frame(block);
        sound.advance_to(std::uint64_t(k));
        sound.dac_gain_write(0x18);
        sound.end_frame();
        for (int f = 0; f < kFramesPerBlock; ++f) {
            ASSERT_FLOAT_EQ(right(f), f < k ? -0.25f : -1.0f) << "gain, write at " << k << ", frame " << f;
        }

        // wavetable volume
        sound.reset();
        // The voice's frequency is left at 0 after the reset, so it stays on the first sample of
        // waveform 0. Its output is a constant level, and the volume write shows as a single step
        // at frame k.
        sound.wave_write(0x000, 0xF0);
        sound.begin_frame(block);
        sound.advance_to(std::uint64_t(k));
        sound.wave_write(voice_addr(0, 0), 0x0F);
        sound.end_frame();
        for (int f = 0; f < kFramesPerBlock; ++f) {
            ASSERT_FLOAT_EQ(left(f), f < k ? 0.0f : 105.0f / 1024.0f) << "wave, write at " << k << ", frame " << f;
        }
    }
}

TEST_F(SoundTest, WritesAtTheSameMomentRenderNothingBetweenThem) {
    sound.begin_frame(block);
    sound.advance_to(100);
    sound.dac_write(0, 0x00);
    EXPECT_EQ(sound.rendered, 100u);
    sound.dac_write(0, 0xFF);
    EXPECT_EQ(sound.rendered, 100u);
    sound.dac_gain_write(0x00);
    sound.wave_write(0x3FF, 0);
    sound.fm_write(0, 0x20);
    EXPECT_EQ(sound.rendered, 100u);
    sound.advance_to(300);
    sound.dac_write(0, 0x80);
    EXPECT_EQ(sound.rendered, 300u);
    sound.end_frame();
    for (int f = 0; f < kFramesPerBlock; ++f) {
        const float expected = (f >= 100 && f < 300) ? 0.25f * kDacFull : 0.0f;
        ASSERT_FLOAT_EQ(left(f), expected) << f; // 0x00 is never heard
    }
}

// Renders never run backwards: a marker moved back (not something the board
// does) neither re-renders nor unrenders.
TEST_F(SoundTest, NothingIsRenderedTwice) {
    sound.dac_write(0, 0xFF);
    sound.begin_frame(block);
    sound.advance_to(400);
    sound.wave_write(0x200, 0);
    sound.advance_to(200);
    sound.dac_write(0, 0x00);
    // The catch-up target lies behind what is already rendered, so the write renders nothing and
    // its value is first heard at frame 400, not 200.
    EXPECT_EQ(sound.rendered, 400u);
    sound.end_frame();
    for (int f = 0; f < kFramesPerBlock; ++f) {
        ASSERT_FLOAT_EQ(left(f), f < 400 ? 0.25f * kDacFull : -0.25f) << f;
    }
}

TEST_F(SoundTest, ShortBlocksAndOddLengthsAreRespected) {
    std::vector<float> small(21, 7.0f); // 10 stereo frames and a stray float
    sound.dac_write(0, 0xFF);
    sound.begin_frame(small);
    EXPECT_EQ(sound.buffer_length, 21u);
    sound.advance_to(50);
    EXPECT_EQ(sound.target, 10u);
    sound.end_frame();
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(small[i], i % 2 == 0 ? 0.25f * kDacFull : 0.0f) << i;
    }
    EXPECT_EQ(small[20], 0.0f); // cleared, never rendered into
}

// With a backend reporting 44100 the converters step against 44100, but the
// block still holds 792 frames: FM runs 792 x 55930 / 44100 engine samples,
// the wave chip 792 x 192000 / 44100 steps, with the remainders carried.
TEST_F(SoundTest, OutputRateComesFromTheBackend) {
    struct Case {
        int rate;
        std::uint64_t fm_phase;     // (792 x 55930) mod rate
        std::uint32_t wave_accum;   // (792 x 192000) mod rate
        std::uint32_t wave_steps;   // 792 x 192000 / rate
    };
    const Case cases[] = {
        {44100, 20160, 7200, 3448},
        {48000, 40560, 0, 3168},
        {96000, 40560, 0, 1584},
        {22050, 20160, 7200, 6896},
    };
    for (const Case& c : cases) {
        // reset() keeps the rate, so it can be set first; the reset then zeroes both accumulators,
        // which makes the remainders below exact. At 44100 the FM phase gathers 792 x 55930 =
        // 44296560, which is 1004 engine samples and 20160 left over.
        sound.set_rate(c.rate);
        sound.reset();
        sound.wave_write(0x000, 0xF0);
        sound.wave_write(voice_addr(1, 0), 0x0F);
        sound.wave_write(voice_addr(1, 3), 0x01); // frequency 1: phase counts chip steps
        sound.begin_frame(block);
        sound.end_frame();
        EXPECT_EQ(sound.fm->phase(), c.fm_phase) << c.rate;
        EXPECT_EQ(sound.wave->step_accum, c.wave_accum) << c.rate;
        EXPECT_EQ(sound.wave->phase[1], c.wave_steps) << c.rate;
        for (int f = 0; f < kFramesPerBlock; ++f) {
            // Even the 6896 steps of the 22050 case are too few at frequency 1 to reach the next
            // sample, so the level stays constant at every rate.
            ASSERT_FLOAT_EQ(left(f), 105.0f / 1024.0f) << c.rate << " frame " << f;
        }
        // Since reset() does not restore the rate, the default has to be put back for the check
        // after the loop.
        sound.set_rate(Sound::kDefaultRate);
    }

    // The default rate: 48000.
    sound.reset();
    sound.begin_frame(block);
    sound.end_frame();
    EXPECT_EQ(sound.fm->phase(), 40560u);
    EXPECT_EQ(sound.output_rate(), 48000);
}

// A rate of 0 cannot be divided by, so neither chip is run and both accumulators stay at 0. The
// wave voice is set up to be audible, which proves that it is left out of the mix.
TEST_F(SoundTest, RateBelowOneMixesOnlyTheDacs) {
    sound.set_rate(0);
    sound.reset();
    sound.wave_write(0x000, 0xF0);
    sound.wave_write(voice_addr(0, 0), 0x0F);
    sound.dac_write(0, 0xFF);
    sound.begin_frame(block);
    sound.end_frame();
    for (int f = 0; f < kFramesPerBlock; ++f) {
        ASSERT_FLOAT_EQ(left(f), 0.25f * kDacFull) << f;
    }
    EXPECT_EQ(sound.fm->phase(), 0u);
    EXPECT_EQ(sound.wave->step_accum, 0u);
}

TEST_F(SoundTest, AsksForUnmuteAfterFmWritesAndResets) {
    sound.reset();
    EXPECT_TRUE(sound.wants_unmute);
    // Cleared by hand so that the next check sees just the calls made after it. A write to either
    // FM port raises the flag, even one that merely selects a register.
    sound.wants_unmute = false;
    sound.wave_write(0x100, 1);
    sound.dac_write(0, 1);
    sound.dac_gain_write(1);
    (void)sound.fm_read(0);
    EXPECT_FALSE(sound.wants_unmute); // only FM writes and resets ask
    sound.fm_write(0, 0x08);
    EXPECT_TRUE(sound.wants_unmute);
    sound.wants_unmute = false;
    sound.fm_write(1, 0x00);
    EXPECT_TRUE(sound.wants_unmute);
}


TEST_F(SoundTest, WaveRamIsReachedThroughTheBlock) {
    // Address bits above the tenth are dropped: 0x7C0 & 0x3FF = 0x3C0.
    sound.wave_write(0x7C0, 0x5D); // ten address bits
    EXPECT_EQ(sound.wave_read(0x3C0), 0x5D);
    EXPECT_EQ(sound.wave->ram[0x3C0], 0x5D);
    // A read here returns the voice's live position, which is still 0 because nothing has been
    // rendered since the reset.
    sound.wave_write(0x10D, 0x99);
    EXPECT_EQ(sound.wave_read(0x10D), 0); // voice 1 position, not the byte
}

} // namespace
} // namespace mw
