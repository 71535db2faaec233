// The player's keys as a player presses them: a windowed demo run under a
// private X server, with real X key events (xdotool) sent to its window.
// F5 saves the slot, F7 loads it back exactly, and Backspace held walks
// back through the frames shown; play goes on from there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "record/state_file.h"
#include "shared/file_io.h"
#include "support/demo_window.h"

namespace mw {
namespace {

std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

const test::DemoWindow::Message* find_message(const std::vector<test::DemoWindow::Message>& all,
                                              const std::string& text) {
    for (const auto& m : all) {
        if (m.text == text) {
            return &m;
        }
    }
    return nullptr;
}

// Every picture shown is kept with its frame, every message with the board
// as it was then.
class PlayerWindow : public test::DemoWindow {};

TEST_F(PlayerWindow, KeysSaveLoadAndRewindTheRunningGame) {
    keep_presented = true;
    Session& s = open_window(2);
    ASSERT_TRUE(s.options.rewind);
    ASSERT_EQ(s.options.state_slot, 0);

    // The keys go out once the game has run a while; each waits for the
    // previous one to have shown its effect.
    constexpr int kSaveAt = 40;
    constexpr int kHeldPresents = 120; // two seconds of rewind
    int load_sent_at = 0, rewind_down_at = 0, rewind_up_at = 0;
    after_present = [&](int n) {
        const bool saved = find_message(messages, "State 0 saved") != nullptr;
        const bool loaded = find_message(messages, "State 0 loaded") != nullptr;
        if (n == kSaveAt) {
            xdotool("key F5");
        } else if (saved && load_sent_at == 0 && n >= kSaveAt + 60) {
            xdotool("key F7");
            load_sent_at = n;
        } else if (loaded && rewind_down_at == 0 && n >= load_sent_at + 150) {
            xdotool("keydown BackSpace");
            rewind_down_at = n;
        } else if (rewind_down_at > 0 && rewind_up_at == 0 && n >= rewind_down_at + kHeldPresents) {
            xdotool("keyup BackSpace");
            rewind_up_at = n;
        }
    };
    constexpr int kFrames = 420;
    ASSERT_EQ(s.run(kFrames), kFrames);
    ASSERT_GT(rewind_up_at, 0) << "the keys did not all go out";

    // F5 wrote the slot: the board as it was when the message came.
    const auto* saved = find_message(messages, "State 0 saved");
    ASSERT_NE(saved, nullptr);
    const std::filesystem::path slot = data.path() / "states" / "gloamrot-0.mwstate";
    ASSERT_TRUE(std::filesystem::exists(slot));
    Board from_file;
    from_file.load(set);
    from_file.reset(false);
    ASSERT_EQ(decode_state_file(read_whole_file(slot), from_file), "");
    EXPECT_EQ(state_of(from_file), saved->state);

    // F7 put that board back exactly, frames after it was saved.
    const auto* loaded = find_message(messages, "State 0 loaded");
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->frame, 0u);
    EXPECT_EQ(loaded->frame, saved->frame);
    EXPECT_EQ(loaded->state, saved->state);
    bool went_on_before_load = false;
    for (const auto& shown : presented) {
        went_on_before_load |= shown.frame > saved->frame + 30;
    }
    EXPECT_TRUE(went_on_before_load);

    // Backspace held: the frames shown went back one at a time, each the
    // picture first shown for that frame, then forwards again after release.
    std::map<std::uint64_t, const std::vector<std::uint32_t>*> first_shown;
    std::size_t longest_back = 0, run = 0, mismatched = 0;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const auto& shown = presented[i];
        if (i > 0 && shown.frame + 1 == presented[i - 1].frame) {
            ++run;
            longest_back = std::max(longest_back, run);
            const auto it = first_shown.find(shown.frame);
            mismatched += it == first_shown.end() || *it->second != shown.picture;
        } else {
            run = 0;
            first_shown.emplace(shown.frame, &shown.picture);
        }
    }
    // The key's press and release reach the loop a pass or two late.
    EXPECT_GE(longest_back, std::size_t(kHeldPresents - 10));
    EXPECT_LE(longest_back, std::size_t(kHeldPresents + 10));
    EXPECT_EQ(mismatched, 0u);
    ASSERT_FALSE(presented.empty());
    EXPECT_GT(presented.back().frame, presented[std::size_t(rewind_up_at) - 1].frame);

    // Play went on from the rewound frame as if it had always been there.
    RunConfig probe;
    probe.headless = true;
    Session straight(probe);
    straight.load(set);
    straight.reset(false);
    while (straight.board.frame_counter < s.board.frame_counter) {
        straight.run_frame();
    }
    EXPECT_EQ(state_of(straight.board), state_of(s.board));
}

// F9 then F10: the frame advances and the window still says the game is
// paused, in its corner, until F9 again.
TEST_F(PlayerWindow, PausedStaysShownAcrossFrameAdvances) {
    Session& s = open_window(2);
    presenter->quit_at = 3600;
    int stage = 0;
    std::uint64_t paused_frame = 0;
    std::string mark_after_advances;
    bool paused_after_advances = false;
    presenter->on_pump = [&](int) {
        if (stage == 0 && s.board.frame_counter >= 30) {
            xdotool("key F9");
            stage = 1;
        } else if (stage == 1 && s.paused && window->overlay.mark() == "PAUSED") {
            paused_frame = s.board.frame_counter;
            xdotool("key F10");
            stage = 2;
        } else if (stage == 2 && s.board.frame_counter == paused_frame + 1) {
            xdotool("key F10");
            stage = 3;
        } else if (stage == 3 && s.board.frame_counter == paused_frame + 2) {
            mark_after_advances = window->overlay.mark();
            paused_after_advances = s.paused;
            xdotool("key F9");
            stage = 4;
        } else if (stage == 4 && !s.paused) {
            stage = 5;
        }
    };
    s.run(60 + 2);
    ASSERT_EQ(stage, 5);
    EXPECT_TRUE(paused_after_advances);
    EXPECT_EQ(mark_after_advances, "PAUSED");
    EXPECT_EQ(window->overlay.mark(), ""); // resumed: the corner is clear
}

} // namespace
} // namespace mw
