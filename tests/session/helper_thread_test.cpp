// The session's helper thread as a side work: a queue applied in order and
// each item once, whoever applies it; split jobs whose every part runs once;
// and the sound block and the board on it against the same in place, to the
// bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "session/helper_thread.h"
#include "board/side_work_board.h"
#include "sound/sound_script.h"
#include "sound/test_side_works.h"

namespace mw {
namespace {

// A producer whose items are their own numbers (offset by `first_value`):
// applying one appends it to `seen`.
struct Numbers {
    std::vector<std::uint64_t> ring = std::vector<std::uint64_t>(64);
    std::vector<std::uint64_t> seen;
    std::uint64_t written = 0;
    std::uint64_t room_until = 64;

    static void apply(void* self, std::uint64_t first, std::uint64_t end) {
        Numbers& n = *static_cast<Numbers*>(self);
        for (std::uint64_t i = first; i < end; ++i) {
            n.seen.push_back(n.ring[i % n.ring.size()]);
        }
    }
    void push(SideWork& work, std::uint64_t value) {
        if (written >= room_until) {
            work.publish(written);
            room_until = work.wait(written - ring.size() + 1) + ring.size();
        }
        ring[written % ring.size()] = value;
        ++written;
    }
};

TEST(HelperThread, AppliesTheQueueInOrderEachItemOnce) {
    HelperThread helper;
    for (int round = 0; round < 3; ++round) {
        // Attached again, the producer's numbers start at 0.
        Numbers n;
        helper.attach(&Numbers::apply, &n);
        constexpr std::uint64_t kItems = 200000;
        for (std::uint64_t i = 0; i < kItems; ++i) {
            n.push(helper, 1000 * std::uint64_t(round) + i);
            if (i % 97 == 0) {
                helper.publish(n.written);
            }
            if (i % 5003 == 0) {
                helper.publish(n.written);
                EXPECT_GE(helper.wait(n.written), n.written);
                ASSERT_EQ(n.seen.size(), n.written);
            }
        }
        helper.publish(n.written);
        EXPECT_EQ(helper.wait(n.written), kItems);
        helper.detach();
        ASSERT_EQ(n.seen.size(), kItems);
        for (std::uint64_t i = 0; i < kItems; ++i) {
            ASSERT_EQ(n.seen[i], 1000 * std::uint64_t(round) + i) << "item " << i;
        }
    }
}

// Every part once, from both ends, with queue items still being applied
// beside it; a job of one part, and none.
TEST(HelperThread, RunsEveryPartOfASplitJobOnce) {
    HelperThread helper;
    Numbers n;
    helper.attach(&Numbers::apply, &n);
    struct Job {
        std::vector<int> runs;
    };
    const auto part = [](void* context, int index) { ++static_cast<Job*>(context)->runs[std::size_t(index)]; };
    for (int round = 0; round < 3000; ++round) {
        const int parts = round % 17;
        for (int i = 0; i < round % 40; ++i) {
            n.push(helper, std::uint64_t(i));
        }
        helper.publish(n.written);
        Job job{std::vector<int>(std::size_t(parts), 0)};
        helper.split(parts, part, &job);
        ASSERT_EQ(job.runs, std::vector<int>(std::size_t(parts), 1)) << "round " << round;
    }
    helper.wait(n.written);
    helper.detach();
    EXPECT_EQ(n.seen.size(), n.written);
}

TEST(HelperThread, SoundGivesTheSameBlocksReadsAndStateAsInPlace) {
    HelperThread helper;
    test::expect_same_trace(test::drive(&helper), test::drive(nullptr));
    test::expect_same_bits(test::full_queue_block(&helper), test::full_queue_block(nullptr));
    test::LazySideWork lazy;
    test::expect_same_bits(test::switched_blocks({&helper, nullptr, &lazy}), test::switched_blocks({}));
}

TEST(HelperThread, BoardMatchesTheBoardInPlace) {
    HelperThread helper;
    test::EagerSideWork eager;
    test::expect_board_matches_in_place(helper, eager);
}

} // namespace
} // namespace mw
