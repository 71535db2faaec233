// The sound block rendered on its helper thread against the same block on
// the calling thread: one script of register writes, reads, frame marks, a
// rate change and a state round trip, driven into both; every block, every
// read and the saved state must agree to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "shared/types.h"
#include "sound/sound.h"
#include "sound_test_util.h"

namespace mw {
namespace {

struct Trace {
    std::vector<float> samples;        // every block, one after the other
    std::vector<std::uint8_t> reads;   // every read the script made
    std::vector<std::uint8_t> state;   // saved at the end
};

// A small LCG so that the script is the same for both runs.
struct Lcg {
    std::uint32_t s = 0x12345678u;
    std::uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

Trace drive(bool threaded) {
    Sound sound;
    sound.set_threaded(threaded);
    sound.reset();
    Trace t;
    Lcg rng;
    std::vector<float> block(kFloatsPerBlock);
    // An FM voice, keyed on, on channel 0 (algorithm 7: all four carriers).
    const std::uint8_t patch[][2] = {{0x20, 0xC7}, {0x28, 0x4A}, {0x60, 0x10}, {0x68, 0x10}, {0x70, 0x10},
                                     {0x78, 0x10}, {0x80, 0x1F}, {0x88, 0x1F}, {0x90, 0x1F}, {0x98, 0x1F},
                                     {0xE0, 0x0F}, {0xE8, 0x0F}, {0xF0, 0x0F}, {0xF8, 0x0F}, {0x08, 0x78}};
    for (const auto& rv : patch) {
        sound.fm_write(0, rv[0]);
        sound.fm_write(1, rv[1]);
    }
    // Waveform 0 and three voices, one of them noise.
    for (std::uint32_t a = 0; a < 16; ++a) {
        sound.wave_write(a, std::uint8_t(a * 0x11 + 0x38));
    }
    for (int v = 0; v < 3; ++v) {
        sound.wave_write(test::voice_addr(v, 0), 0x0C);
        sound.wave_write(test::voice_addr(v, 1), 0x01);
        sound.wave_write(test::voice_addr(v, 2), std::uint8_t(0x20 + 0x31 * v));
        sound.wave_write(test::voice_addr(v, 4), v == 1 ? 0x8C : 0x0C);
    }
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 25) {
            sound.set_rate(44100); // the next frames step against another rate
        }
        sound.begin_frame(block);
        for (int slice = 0; slice < 1584; ++slice) {
            sound.advance_to(std::uint64_t(kFramesPerBlock) * std::uint64_t(slice * 16) / 25344);
            const std::uint32_t r = rng.next();
            switch (r % 23) {
            case 0: sound.dac_write(int(r >> 8) & 1, std::uint8_t(r >> 12)); break;
            case 1: sound.dac_gain_write(std::uint8_t(r >> 9)); break;
            case 2:
                sound.fm_write(0, 0x28);
                sound.fm_write(1, std::uint8_t(0x30 + (r >> 10) % 0x40));
                break;
            case 3: sound.wave_write(test::voice_addr(int(r >> 8) % 3, 2), std::uint8_t(r >> 12)); break;
            case 4: t.reads.push_back(sound.wave_read(test::voice_addr(int(r >> 8) % 3, 5))); break; // position
            case 5: t.reads.push_back(sound.wave_read((r >> 8) & 0x3FF)); break;
            case 6: t.reads.push_back(sound.fm_read(int(r >> 8) & 1)); break;
            case 7:
                // A DAC write is the newest catch-up point the read sees.
                sound.dac_write(int(r >> 8) & 1, std::uint8_t(r >> 12));
                t.reads.push_back(sound.wave_read(test::voice_addr(int(r >> 9) % 3, 5)));
                break;
            case 8:
                // Two writes at one moment: the second holds.
                sound.dac_write(0, std::uint8_t(r >> 12));
                sound.dac_gain_write(std::uint8_t(r >> 16));
                sound.dac_write(0, std::uint8_t(r >> 20));
                break;
            default: break;
            }
        }
        if (frame % 3 == 0) {
            sound.close_frame(); // the block finishes behind the caller's back
            sound.sync();
        } else {
            sound.end_frame();
        }
        t.samples.insert(t.samples.end(), block.begin(), block.end());
        if (frame == 17) {
            // A state round trip between frames.
            std::vector<std::uint8_t> bytes;
            StateWriter out(bytes);
            sound.write_state(out);
            StateReader in(bytes, true);
            sound.read_state(in);
            EXPECT_TRUE(in.ok());
        }
        // Writes between frames land, but render nothing.
        sound.wave_write(0x150, std::uint8_t(frame));
    }
    StateWriter out(t.state);
    sound.write_state(out);
    return t;
}

TEST(SoundThreaded, GivesTheSameBlocksReadsAndStateAsTheCallingThread) {
    const Trace plain = drive(false);
    const Trace helper = drive(true);
    ASSERT_EQ(helper.samples.size(), plain.samples.size());
    for (std::size_t i = 0; i < plain.samples.size(); ++i) {
        // Compared as bits: the same float, not a near one.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(helper.samples[i]), std::bit_cast<std::uint32_t>(plain.samples[i]))
            << "float " << i;
    }
    EXPECT_EQ(helper.reads, plain.reads);
    EXPECT_EQ(helper.state, plain.state);
    // The script made sound and read moving positions: not a silent run.
    bool loud = false;
    for (float f : plain.samples) {
        loud = loud || f != 0.0f;
    }
    EXPECT_TRUE(loud);
    EXPECT_GT(plain.reads.size(), 100u);
}

TEST(SoundThreaded, HelperRunsCallsInOrderAndCanBeTurnedOff) {
    Sound sound;
    sound.set_threaded(true);
    EXPECT_TRUE(sound.threaded());
    std::vector<int> order;
    auto add = [](void* p) { static_cast<std::vector<int>*>(p)->push_back(int(static_cast<std::vector<int>*>(p)->size())); };
    for (int i = 0; i < 5; ++i) {
        sound.run_on_helper(add, &order);
    }
    sound.sync();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    sound.wave_write(0x200, 0x5A);
    sound.set_threaded(false); // waits for the write first
    EXPECT_FALSE(sound.threaded());
    EXPECT_EQ(sound.wave->ram[0x200], 0x5A);
    sound.run_on_helper(add, &order); // not threaded: runs at once
    EXPECT_EQ(order.size(), 6u);
}

// More writes in one frame than the queue holds: the caller waits for room.
// The DAC writes between them are noted on the calling thread.
TEST(SoundThreaded, AFullQueueMakesTheCallerWait) {
    Sound plain;
    Sound helper;
    helper.set_threaded(true);
    plain.reset();
    helper.reset();
    std::vector<float> a(kFloatsPerBlock), b(kFloatsPerBlock);
    plain.begin_frame(a);
    helper.begin_frame(b);
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t at = std::uint64_t(i) * kFramesPerBlock / 50000;
        plain.advance_to(at);
        helper.advance_to(at);
        plain.dac_write(i & 1, std::uint8_t(i * 7));
        helper.dac_write(i & 1, std::uint8_t(i * 7));
        plain.wave_write(std::uint32_t(i) & 0xFF, std::uint8_t(i * 5));
        helper.wave_write(std::uint32_t(i) & 0xFF, std::uint8_t(i * 5));
    }
    plain.end_frame();
    helper.end_frame();
    EXPECT_EQ(a, b);
}

// The helper turned on and off inside frames: the DAC levels on either side
// of each switch land where the calling thread puts them.
TEST(SoundThreaded, SwitchingInsideAFrameKeepsTheBlock) {
    Sound plain;
    Sound switched;
    plain.reset();
    switched.reset();
    std::vector<float> a(kFloatsPerBlock), b(kFloatsPerBlock);
    for (int frame = 0; frame < 4; ++frame) {
        plain.begin_frame(a);
        switched.begin_frame(b);
        for (int step = 0; step < 400; ++step) {
            if (step == 100 + 50 * frame) {
                switched.set_threaded(!switched.threaded());
            }
            const std::uint64_t at = std::uint64_t(step) * kFramesPerBlock / 400;
            plain.advance_to(at);
            switched.advance_to(at);
            plain.dac_write(step & 1, std::uint8_t(step * 13 + frame));
            switched.dac_write(step & 1, std::uint8_t(step * 13 + frame));
            if (step % 37 == 0) {
                plain.dac_gain_write(std::uint8_t(step));
                switched.dac_gain_write(std::uint8_t(step));
            }
        }
        plain.end_frame();
        switched.end_frame();
        ASSERT_EQ(a, b) << "frame " << frame;
    }
}

} // namespace
} // namespace mw
