// Stopping the board between any two steps of any of its processors: the
// demo set run frame by frame, against the same frames broken into single
// steps of chosen processors at many points and resumed. Pictures, sample
// blocks and the whole state must equal the straight run's after every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/demo_prepared_set.h"
#include "board/board.h"

namespace mw {
namespace {

constexpr int kFrames = 48;

// Inputs that keep the programs busy: the joystick moving, a coin and a
// start now and then.
InputState input_for(int frame) {
    InputState in;
    in.bytes[InputState::kPlayer] = std::uint8_t(0xFF ^ ((frame / 3) % 4 == 0 ? InputState::kRight : InputState::kLeft));
    if (frame % 20 == 5) in.bytes[InputState::kPlayer] &= std::uint8_t(~InputState::kStart1);
    if (frame % 16 == 7) in.bytes[InputState::kSystem] = 0xFE;
    return in;
}

std::unique_ptr<Board> demo_board() {
    auto b = std::make_unique<Board>();
    b->load(test::demo_prepared_set());
    b->reset(false);
    return b;
}

struct FrameOutput {
    std::vector<std::uint32_t> picture;
    std::vector<float> samples;
    std::vector<std::uint8_t> state;
    bool operator==(const FrameOutput& o) const {
        return picture == o.picture && state == o.state && samples.size() == o.samples.size() &&
               std::memcmp(samples.data(), o.samples.data(), samples.size() * sizeof(float)) == 0;
    }
};

FrameOutput output_of(const Board& b) {
    FrameOutput out{b.frame, b.samples, {}};
    b.write_state(out.state);
    return out;
}

const std::vector<FrameOutput>& straight_run() {
    static const std::vector<FrameOutput> outputs = [] {
        std::vector<FrameOutput> v;
        auto b = demo_board();
        for (int f = 0; f < kFrames; ++f) {
            b->run_frame(input_for(f));
            v.push_back(output_of(*b));
        }
        return v;
    }();
    return outputs;
}

// Steps `cpu` `n` times (the others as the schedule runs them); false when
// the frame ends first.
bool step_cpu(Board& b, CpuId cpu, int n) {
    for (int done = 0; done < n;) {
        CpuId who{};
        if (!b.next_step(who)) return false;
        b.step_next();
        if (who == cpu) ++done;
    }
    return true;
}

TEST(FrameSteps, EveryStepOfEveryFrameAloneGivesTheStraightRun) {
    const auto& expected = straight_run();
    auto b = demo_board();
    int steps[4] = {};
    for (int f = 0; f < kFrames; ++f) {
        b->begin_stepped_frame(input_for(f));
        CpuId who{};
        while (b->next_step(who)) {
            b->step_next();
            ++steps[int(who)];
        }
        EXPECT_FALSE(b->cursor.in_frame);
        ASSERT_TRUE(output_of(*b) == expected[std::size_t(f)]) << "frame " << f;
    }
    // All four processors ran, so every kind of stop was met.
    for (int c = 0; c < 4; ++c) EXPECT_GT(steps[c], 1000) << "processor " << c;
}

TEST(FrameSteps, BrokenAtManyPointsAndResumedGivesTheStraightRun) {
    const auto& expected = straight_run();
    struct Pattern {
        const char* name;
        std::vector<std::pair<CpuId, int>> stops; // steps of a processor, one stop after each group
    };
    const Pattern patterns[] = {
        {"main once", {{CpuId::Main, 1}}},
        {"sub deep", {{CpuId::Sub, 2500}}},
        {"sound then mcu", {{CpuId::Sound, 7}, {CpuId::Mcu, 300}}},
        {"mcu then main", {{CpuId::Mcu, 1}, {CpuId::Main, 999}}},
        {"all four", {{CpuId::Main, 13}, {CpuId::Sub, 17}, {CpuId::Sound, 19}, {CpuId::Mcu, 23}, {CpuId::Main, 4000}}},
        {"late", {{CpuId::Sound, 3000}}},
    };
    for (const Pattern& p : patterns) {
        auto b = demo_board();
        for (int f = 0; f < kFrames; ++f) {
            b->begin_stepped_frame(input_for(f));
            // The stops move a little every frame, so they fall at many points.
            for (const auto& [cpu, n] : p.stops) step_cpu(*b, cpu, n + f * 3);
            b->finish_frame();
            ASSERT_FALSE(b->cursor.in_frame);
            ASSERT_TRUE(output_of(*b) == expected[std::size_t(f)]) << p.name << ", frame " << f;
        }
    }
}

TEST(FrameSteps, SteppedAndWholeFramesMix) {
    const auto& expected = straight_run();
    auto b = demo_board();
    for (int f = 0; f < kFrames; ++f) {
        if (f % 3 == 0) {
            b->run_frame(input_for(f));
        } else {
            b->begin_stepped_frame(input_for(f));
            if (f % 3 == 1) step_cpu(*b, CpuId(f % 4), 50 * f);
            b->finish_frame();
        }
        ASSERT_TRUE(output_of(*b) == expected[std::size_t(f)]) << "frame " << f;
    }
}

TEST(FrameSteps, StateOfABoardNotStoppedIsUnchangedByTheCursor) {
    // A board that has finished a stepped frame writes the same state as one
    // that ran it whole, byte for byte (compared above), and a load puts the
    // cursor back between frames.
    auto b = demo_board();
    b->run_frame(input_for(0));
    std::vector<std::uint8_t> saved;
    b->write_state(saved);
    b->begin_stepped_frame(input_for(1));
    step_cpu(*b, CpuId::Main, 10);
    ASSERT_TRUE(b->cursor.in_frame);
    ASSERT_EQ(b->read_state(saved), "");
    EXPECT_FALSE(b->cursor.in_frame);
    b->run_frame(input_for(1));
    EXPECT_TRUE(output_of(*b) == straight_run()[1]);
}

} // namespace
} // namespace mw
