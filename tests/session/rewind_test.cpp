// The rewind history on made-up states: every step back gives exactly the
// state pushed before, through changes of every shape (none, one byte, the
// tail, everything, another size), a full arena and a full frame index.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "session/rewind.h"

namespace mw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A sequence of states, each a few sparse changes away from the one before.
std::vector<Bytes> walk(std::size_t count, std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> out;
    Bytes s(size);
    for (auto& b : s) b = std::uint8_t(rng());
    for (std::size_t i = 0; i < count; ++i) {
        const int changes = int(rng() % 40);
        for (int c = 0; c < changes; ++c) s[rng() % s.size()] = std::uint8_t(rng());
        out.push_back(s);
    }
    return out;
}

// Pushes every state (through a copy, as push may take the buffer) and
// walks back, checking each one; returns how many steps it took.
std::size_t push_and_walk_back(RewindBuffer& h, const std::vector<Bytes>& states) {
    for (const Bytes& s : states) {
        Bytes copy = s;
        h.push(copy);
        EXPECT_EQ(h.newest(), s);
    }
    std::size_t steps = 0;
    for (std::size_t i = states.size() - 1; h.step_back(); ++steps) {
        --i;
        EXPECT_EQ(h.newest(), states[i]) << "state " << i;
        if (h.newest() != states[i]) break;
    }
    return steps;
}

TEST(Rewind, EveryShapeOfChangeStepsBackExactly) {
    Bytes base(1003); // not a multiple of eight: a tail of three bytes
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = std::uint8_t(i * 7);
    std::vector<Bytes> states{base};
    const auto next = [&](auto change) {
        Bytes s = states.back();
        change(s);
        states.push_back(s);
    };
    next([](Bytes&) {});                                  // nothing changed
    next([](Bytes& s) { s[0] ^= 1; });                    // the first byte
    next([](Bytes& s) { s[1002] ^= 0x80; });              // the last byte, in the tail
    next([](Bytes& s) { s[999] ^= 1; s[1000] ^= 2; });    // across the last word and the tail
    next([](Bytes& s) { for (auto& b : s) b ^= 0xFF; });  // everything
    next([](Bytes& s) { s.resize(500); });                // smaller
    next([](Bytes& s) { s.resize(2000, 0x55); });         // larger
    next([](Bytes& s) { s[1500] = 1; });
    next([](Bytes& s) { for (std::size_t i = 0; i < s.size(); i += 16) s[i] ^= 3; }); // every other word
    RewindBuffer h;
    EXPECT_EQ(push_and_walk_back(h, states), states.size() - 1);
    EXPECT_EQ(h.frames_back(), 0u);
    EXPECT_FALSE(h.step_back());
    EXPECT_EQ(h.newest(), states.front());
}

TEST(Rewind, EmptyAndSingleStatesHaveNothingBehind) {
    RewindBuffer h;
    EXPECT_FALSE(h.step_back());
    EXPECT_TRUE(h.newest().empty());
    Bytes s{1, 2, 3};
    h.push(s);
    EXPECT_EQ(h.newest(), (Bytes{1, 2, 3}));
    EXPECT_FALSE(h.step_back());
    EXPECT_EQ(h.newest(), (Bytes{1, 2, 3}));
}

TEST(Rewind, AFullArenaDropsTheOldestAndKeepsTheRestExact) {
    // Random bytes hardly compress: about 40 changed words a frame.
    const std::vector<Bytes> states = walk(3000, 4096, 1);
    RewindBuffer h(64 * 1024, RewindBuffer::kMaxFrames);
    const std::size_t steps = push_and_walk_back(h, states);
    EXPECT_GT(steps, 50u);
    EXPECT_LT(steps, 3000u);
    EXPECT_LE(h.memory_bytes(), 64u * 1024 + 6 * 4096 + RewindBuffer::kMaxFrames * 16);
}

TEST(Rewind, TheFrameIndexLimitsTheHistory) {
    const std::vector<Bytes> states = walk(300, 256, 2);
    RewindBuffer h(RewindBuffer::kArenaBytes, 100);
    EXPECT_EQ(push_and_walk_back(h, states), 100u);
}

TEST(Rewind, SteppingBackThenPushingAgainWrapsTheRingCorrectly) {
    // Back and forth over a small arena: the freed room is reused, the ring
    // wraps in the middle of it, and every reachable state stays exact.
    const std::vector<Bytes> states = walk(4000, 2048, 3);
    RewindBuffer h(32 * 1024, 1000);
    std::vector<Bytes> pushed;
    std::mt19937 rng(4);
    for (std::size_t i = 0; i < states.size(); ++i) {
        Bytes copy = states[i];
        h.push(copy);
        pushed.push_back(states[i]);
        if (rng() % 5 == 0) {
            const std::size_t back = rng() % 8;
            for (std::size_t k = 0; k < back && h.step_back(); ++k) {
                pushed.pop_back();
                ASSERT_EQ(h.newest(), pushed.back()) << i;
            }
        }
    }
    std::size_t steps = 0;
    while (h.step_back()) {
        pushed.pop_back();
        ASSERT_EQ(h.newest(), pushed.back());
        ++steps;
    }
    EXPECT_GT(steps, 10u);
}

TEST(Rewind, ClearForgetsEverything) {
    const std::vector<Bytes> states = walk(20, 512, 5);
    RewindBuffer h;
    for (Bytes s : states) h.push(s);
    EXPECT_EQ(h.frames_back(), 19u);
    EXPECT_GT(h.stored_bytes(), 0u);
    h.clear();
    EXPECT_EQ(h.frames_back(), 0u);
    EXPECT_EQ(h.stored_bytes(), 0u);
    EXPECT_TRUE(h.newest().empty());
    EXPECT_FALSE(h.step_back());
    EXPECT_EQ(push_and_walk_back(h, states), 19u);
}

} // namespace
} // namespace mw

namespace mw {
namespace {

TEST(Rewind, StateBackRebuildsEveryHeldStateAndLeavesTheHistoryAlone) {
    // A short frame index, so the oldest states have been dropped as well.
    const std::vector<Bytes> states = walk(800, 2048, 3);
    RewindBuffer h(RewindBuffer::kArenaBytes, 300);
    for (const Bytes& s : states) {
        Bytes copy = s;
        h.push(copy);
    }
    const std::size_t held = h.frames_back();
    ASSERT_EQ(held, 300u);
    Bytes out;
    for (const std::size_t steps : {std::size_t(0), std::size_t(1), held / 2, held}) {
        ASSERT_TRUE(h.state_back(steps, out)) << steps;
        EXPECT_EQ(out, states[states.size() - 1 - steps]) << steps;
    }
    EXPECT_FALSE(h.state_back(held + 1, out));
    EXPECT_EQ(h.frames_back(), held);
    EXPECT_EQ(h.newest(), states.back());
    std::size_t steps = 0;
    while (h.step_back()) {
        ++steps;
    }
    EXPECT_EQ(steps, held);
    EXPECT_EQ(h.newest(), states[states.size() - 1 - held]);
}

} // namespace
} // namespace mw
