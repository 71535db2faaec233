// The movie keys as a player presses them: a windowed demo run under a
// private X server, with real X key events (xdotool) sent to its window.
// Insert starts a recording with run-ahead 2, coin and moves go in, F5 saves
// a state, Backspace rewinds for a while, F7 loads the state back, start goes
// in, F4 keeps the rewind history as a clip, Insert stops; both movies verify
// headless to the board as it was when their message came, the recording
// counts the rewind and the load as rerecords, and the corner mark said
// "REC" and "REWIND".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/demo_window.h"

namespace mw {
namespace {

using test::message_starting;

class MovieWindow : public test::DemoWindow {};

TEST_F(MovieWindow, InsertRecordsAndF4KeepsAClipThatBothVerify) {
    Session& s = open_window(2);
    s.options.run_ahead = 2;
    ASSERT_TRUE(s.options.rewind);

    // Each key waits for the one before to have shown its effect.
    int step = 0;
    int at = 0;
    after_present = [&](int n) {
        const auto next = [&](const char* keys, bool ready = true) {
            if (ready && n >= at + 20) {
                xdotool(keys);
                at = n;
                ++step;
            }
        };
        switch (step) {
        case 0: next("key Insert", n >= 30); break;
        // Held across a few polls: a press and release between two frames is missed.
        case 1: next("keydown 5", message_starting(messages, "Recording ") != nullptr); break;
        case 2: next("keyup 5"); break;
        case 3: next("keydown Right"); break;
        case 4: next("keyup Right"); break;
        case 5: next("key F5"); break;
        case 6: next("keydown Left", message_starting(messages, "State 0 saved") != nullptr); break;
        case 7: next("keyup Left"); break;
        case 8: next("keydown BackSpace"); break;
        case 9: next("keyup BackSpace"); break;
        case 10: next("key F7"); break;
        case 11: next("keydown 1", message_starting(messages, "State 0 loaded") != nullptr); break;
        case 12: next("keyup 1"); break;
        case 13: next("key F4"); break;
        case 14: next("key Insert", message_starting(messages, "Clip saved: ") != nullptr); break;
        default: break;
        }
    };
    constexpr int kFrames = 400;
    ASSERT_EQ(s.run(kFrames), kFrames);
    ASSERT_EQ(step, 15) << "the keys did not all go out";

    const auto* recorded = message_starting(messages, "Movie saved: ");
    const auto* clipped = message_starting(messages, "Clip saved: ");
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(clipped, nullptr);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(data.path() / "movies")) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 2u);
    for (const auto& path : files) {
        const bool clip = path.filename().string().find("-clip-") != std::string::npos;
        const auto* told = clip ? clipped : recorded;
        EXPECT_NE(told->text.find(path.filename().string()), std::string::npos) << told->text;
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        ASSERT_EQ("", read_movie_file(path, m, kind, s.board.set_identity)) << path;
        EXPECT_EQ(told->text.find(" " + std::to_string(m.frames()) + " frames"),
                  told->text.find(' ', told->text.find(':'))) << told->text;
        Board fresh;
        fresh.load(set);
        fresh.reset(false);
        const MovieVerdict v = verify_movie(m, fresh, s.power_on);
        EXPECT_EQ(v.refused, "") << path;
        EXPECT_EQ(v.desync_frame, -1) << path;
        EXPECT_EQ(v.final_hash, told->hash) << path;
        bool coin = false;
        bool right = false;
        for (const InputState& in : m.inputs) {
            coin = coin || in.pressed(InputState::kSystem, InputState::kCoin1);
            right = right || in.pressed(InputState::kPlayer, InputState::kRight);
        }
        if (!clip) {
            EXPECT_TRUE(coin) << path;
            EXPECT_TRUE(right) << path;
            EXPECT_EQ(2u, m.rerecords) << "a held rewind and a load";
        }
        bool start = false;
        for (const InputState& in : m.inputs) {
            start = start || in.pressed(InputState::kPlayer, InputState::kStart1);
        }
        EXPECT_TRUE(start) << path;
    }
    // The mark counted the frames recorded, in the corner, and went away.
    ASSERT_GE(presenter->marks.size(), 3u);
    EXPECT_EQ(presenter->marks.front(), "REC 1");
    EXPECT_EQ(presenter->marks.back(), "");
    EXPECT_NE(std::find_if(presenter->marks.begin(), presenter->marks.end(),
                           [](const std::string& m) { return m.rfind("REWIND  REC ", 0) == 0; }),
              presenter->marks.end());
}

} // namespace
} // namespace mw
