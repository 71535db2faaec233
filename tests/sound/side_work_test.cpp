// The sound block with its rendering handed to a side work against the same
// block rendered in place: the same blocks, reads and state to the bit,
// whether the side work applies the queue as soon as it is published or only
// at the last moment a wait allows, with a full queue, and with the side
// work changed inside frames.
#include <gtest/gtest.h>

#include <vector>

#include "sound_script.h"
#include "test_side_works.h"

namespace mw {
namespace {

using test::EagerSideWork;
using test::LazySideWork;

TEST(SoundSideWork, GivesTheSameBlocksReadsAndStateAsInPlace) {
    for (const bool band_limited : {false, true}) {
        SCOPED_TRACE(band_limited ? "band-limited FM" : "held FM");
        const test::Trace plain = test::drive(nullptr, band_limited);
        // The script made sound and read moving positions: not a silent run.
        bool loud = false;
        for (float f : plain.samples) {
            loud = loud || f != 0.0f;
        }
        EXPECT_TRUE(loud);
        EXPECT_GT(plain.reads.size(), 100u);

        EagerSideWork eager;
        LazySideWork lazy;
        for (test::RecordingSideWork* work : {static_cast<test::RecordingSideWork*>(&eager),
                                              static_cast<test::RecordingSideWork*>(&lazy)}) {
            const test::Trace queued = test::drive(work, band_limited);
            test::expect_same_trace(queued, plain);
            // The rendering went through the queue: 40 frames of marks at least.
            EXPECT_GT(work->items_applied, 40u * 12u);
        }
    }
}

TEST(SoundSideWork, AFullQueueMakesTheCallerWait) {
    const std::vector<float> plain = test::full_queue_block(nullptr);
    EagerSideWork eager;
    LazySideWork lazy;
    test::expect_same_bits(test::full_queue_block(&eager), plain);
    test::expect_same_bits(test::full_queue_block(&lazy), plain);
    EXPECT_GT(lazy.items_applied, 50000u);
}

// The DAC levels on either side of each change land where the block in place
// puts them.
TEST(SoundSideWork, ChangingTheSideWorkInsideAFrameKeepsTheBlock) {
    const std::vector<float> plain = test::switched_blocks({});
    EagerSideWork eager;
    LazySideWork lazy;
    test::expect_same_bits(test::switched_blocks({&lazy, nullptr}), plain);
    test::expect_same_bits(test::switched_blocks({&eager, &lazy, nullptr}), plain);
    EXPECT_GE(lazy.attachments, 4);
}

// What the caller reads back needs no wait: the wavetable RAM is mirrored.
TEST(SoundSideWork, ReadsOfWrittenRamNeedNoWait) {
    LazySideWork lazy;
    Sound sound;
    sound.set_side_work(&lazy);
    sound.reset();
    sound.wave_write(0x200, 0x5A);
    EXPECT_EQ(sound.wave_read(0x200), 0x5A);
    EXPECT_EQ(sound.wave->ram[0x200], 0) << "applied before any wait";
    sound.sync();
    EXPECT_EQ(sound.wave->ram[0x200], 0x5A);
    sound.set_side_work(nullptr);
    EXPECT_EQ(sound.side_work(), nullptr);
}

} // namespace
} // namespace mw
