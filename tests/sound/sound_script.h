// Scripts that drive a sound block the same way with and without a side
// work, for the tests that compare the two: one of register writes, reads,
// frame marks, a rate change and a state round trip; one that queues more
// writes in a frame than the queue holds; and one that changes the side work
// inside frames.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "shared/side_work.h"
#include "shared/types.h"
#include "sound/sound.h"
#include "sound_test_util.h"

namespace mw::test {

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

// `work` null: all in place.
inline Trace drive(SideWork* work, bool band_limited = false) {
    Sound sound;
    sound.set_band_limited(band_limited);
    sound.set_side_work(work);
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
    sound.set_side_work(nullptr);
    return t;
}

// Every float of two runs compared as bits: the same float, not a near one.
inline void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << "float " << i;
    }
}

inline void expect_same_trace(const Trace& got, const Trace& want) {
    expect_same_bits(got.samples, want.samples);
    EXPECT_EQ(got.reads, want.reads);
    EXPECT_EQ(got.state, want.state);
}

// More writes in one frame than the queue holds: the caller waits for room.
// The DAC writes between them are noted by the caller. The block.
inline std::vector<float> full_queue_block(SideWork* work) {
    Sound sound;
    sound.set_side_work(work);
    sound.reset();
    std::vector<float> block(kFloatsPerBlock);
    sound.begin_frame(block);
    for (int i = 0; i < 50000; ++i) {
        sound.advance_to(std::uint64_t(i) * kFramesPerBlock / 50000);
        sound.dac_write(i & 1, std::uint8_t(i * 7));
        sound.wave_write(std::uint32_t(i) & 0xFF, std::uint8_t(i * 5));
    }
    sound.end_frame();
    sound.set_side_work(nullptr);
    return block;
}

// Four frames of DAC and gain writes, the side work changed at a step that
// moves from frame to frame: `works` in turn, round and round. The blocks.
inline std::vector<float> switched_blocks(const std::vector<SideWork*>& works) {
    Sound sound;
    sound.reset();
    std::vector<float> all;
    std::vector<float> block(kFloatsPerBlock);
    std::size_t next = 0;
    for (int frame = 0; frame < 4; ++frame) {
        sound.begin_frame(block);
        for (int step = 0; step < 400; ++step) {
            if (!works.empty() && (step == 100 + 50 * frame || step == 300 - 20 * frame)) {
                sound.set_side_work(works[next++ % works.size()]);
            }
            sound.advance_to(std::uint64_t(step) * kFramesPerBlock / 400);
            sound.dac_write(step & 1, std::uint8_t(step * 13 + frame));
            if (step % 37 == 0) {
                sound.dac_gain_write(std::uint8_t(step));
                sound.wave_write(std::uint32_t(step) & 0xFF, std::uint8_t(step));
            }
        }
        sound.end_frame();
        all.insert(all.end(), block.begin(), block.end());
    }
    sound.set_side_work(nullptr);
    return all;
}

} // namespace mw::test
