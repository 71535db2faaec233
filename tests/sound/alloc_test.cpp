// The sound block renders in place: a run of busy frames, with FM, wavetable
// and DAC writes spread over them, makes no heap allocation at all. This file
// replaces the global allocation functions of the test program with counting
// ones (malloc underneath, so AddressSanitizer still checks every block).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "shared/types.h"
#include "sound/sound.h"

#define MW_COUNTING_NEW_DEFINE
#include "../counting_new.h"

namespace mw {
namespace {

void reg(Sound& sound, std::uint8_t address, std::uint8_t value) {
    sound.fm_write(0, address);
    sound.fm_write(1, value);
}

TEST(SoundAllocation, BusyFramesAllocateNothing) {
    Sound sound;
    sound.reset();
    for (int ch = 0; ch < 8; ++ch) {
        reg(sound, std::uint8_t(0x20 + ch), 0xC4);
        reg(sound, std::uint8_t(0x28 + ch), std::uint8_t(0x30 + 4 * ch));
        for (int op = 0; op < 4; ++op) {
            const auto slot = std::uint8_t(ch + 8 * op);
            reg(sound, std::uint8_t(0x40 + slot), 0x21);
            reg(sound, std::uint8_t(0x60 + slot), 0x10);
            reg(sound, std::uint8_t(0x80 + slot), 0x1F);
            reg(sound, std::uint8_t(0xE0 + slot), 0x0F);
        }
        reg(sound, 0x08, std::uint8_t(0x78 | ch));
    }
    for (std::uint32_t a = 0; a < 256; ++a) {
        sound.wave_write(a, std::uint8_t(a * 37));
    }
    for (std::uint32_t v = 0; v < 8; ++v) {
        sound.wave_write(0x100 + 8 * v, 0x0F);
        sound.wave_write(0x101 + 8 * v, std::uint8_t(v << 4 | 0x01));
        sound.wave_write(0x104 + 8 * v, v == 2 ? 0x8F : 0x0F); // voice 3 plays noise
    }

    std::vector<float> block(kFloatsPerBlock);
    auto frame = [&](int n) {
        sound.begin_frame(block);
        for (std::uint64_t m = 0; m < 792; m += 32) {
            sound.advance_to(m);
            sound.dac_write(0, std::uint8_t(m + n));
            sound.dac_write(1, std::uint8_t(255 - m));
            sound.wave_write(0x103 + 8 * (m % 8), std::uint8_t(m));
            reg(sound, std::uint8_t(0x28 + m % 8), std::uint8_t(0x20 + m % 0x50));
        }
        sound.dac_gain_write(std::uint8_t(n));
        sound.end_frame();
    };
    frame(0); // warm-up outside the count

    const std::uint64_t before = g_allocations;
    for (int n = 1; n <= 20; ++n) {
        frame(n);
    }
    const std::uint64_t during = g_allocations - before;
    EXPECT_EQ(during, 0u);

    // The counter itself works: a heap allocation is seen.
    const std::uint64_t probe = g_allocations;
    auto* p = new std::vector<int>(10);
    delete p;
    EXPECT_GE(g_allocations - probe, 2u);
}

} // namespace
} // namespace mw
