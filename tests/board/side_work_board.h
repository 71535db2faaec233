// A board with a side work against the same board in place, for the tests
// that give it one: the same pictures, blocks and state frame by frame,
// through a soft reset, a state saved by one and loaded into the other, the
// side work taken away and given back, and changed for another mid-run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/board.h"
#include "record/state_file.h"
#include "busy_set.h"
#include "shared/side_work.h"

namespace mw::test {

inline void expect_board_matches_in_place(SideWork& work, SideWork& other) {
    static const PreparedSet set = busy_set();
    const auto fresh = [] {
        auto b = std::make_unique<Board>();
        b->load(set);
        b->reset(false);
        return b;
    };
    const auto sections = [](const Board& b) {
        std::vector<std::uint8_t> out;
        b.write_state(out);
        return out;
    };
    auto plain = fresh();
    auto given = fresh();
    given->set_side_work(&work);
    ASSERT_EQ(given->side_work(), &work);
    for (int i = 0; i < 260; ++i) {
        if (i == 60) {
            plain->reset(true);
            given->reset(true);
        }
        if (i == 120) {
            ASSERT_EQ(decode_state_file(encode_state_file(*plain, "test"), *given), "");
        }
        if (i == 150) {
            given->set_side_work(nullptr);
        }
        if (i == 170) {
            given->set_side_work(&work);
        }
        if (i == 200) {
            given->set_side_work(&other);
        }
        // Inputs that change over the run: coin, start and a walk right.
        InputState in;
        if (plain->frame_counter % 97 < 5) {
            in.press(InputState::kSystem, InputState::kCoin1);
        }
        if (plain->frame_counter % 41 < 20) {
            in.press(InputState::kPlayer, InputState::kRight);
        }
        plain->run_frame(in);
        given->run_frame(in);
        ASSERT_EQ(given->frame, plain->frame) << "frame " << i;
        ASSERT_EQ(given->samples, plain->samples) << "frame " << i;
        if (i % 40 == 0) {
            ASSERT_EQ(sections(*given), sections(*plain)) << "frame " << i;
        }
    }
    EXPECT_EQ(sections(*given), sections(*plain));
    given->set_side_work(nullptr);
}

} // namespace mw::test
