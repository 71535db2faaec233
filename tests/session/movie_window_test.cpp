// The movie keys as a player presses them: a windowed demo run under a
// private X server, with real X key events (xdotool) sent to its window.
// Insert starts a recording with run-ahead 2, coin and moves go in, F5 saves
// a state, Backspace rewinds for a while, F7 loads the state back, start goes
// in, F4 keeps the rewind history as a clip, Insert stops; both movies verify
// headless to the board as it was when their message came, the recording
// counts the rewind and the load as rerecords, and the corner mark said
// "REC" and "REWIND".
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_launch.h"
#include "session/session.h"
#include "session/watching_presenter.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"

namespace mw {
namespace {

using test::message_starting;
using test::WatchingPresenter;

TEST(MovieWindow, InsertRecordsAndF4KeepsAClipThatBothVerify) {
    test::Xvfb x;
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    test::TempFolder t;
    const PreparedSet set = load_prepared_set(prepare_demo(t.path()));

    RunConfig windowed;
    windowed.scale = 2;
    windowed.data_folder = t.path();
    Session s(windowed);
    auto watching = std::make_unique<WatchingPresenter>(std::make_unique<SdlPresent>(&s.options), s);
    WatchingPresenter* w = watching.get();
    s.presenter = std::move(watching);
    s.input_backend = make_sdl_input(&s.options);
    s.set_audio(make_sdl_audio());
    s.load(set);
    s.reset(false);
    s.options.run_ahead = 2;
    ASSERT_TRUE(s.options.rewind);

    // Each key waits for the one before to have shown its effect.
    int step = 0;
    int at = 0;
    w->after_present = [&](int n) {
        const auto next = [&](const char* keys, bool ready = true) {
            if (ready && n >= at + 20) {
                w->keys(keys);
                at = n;
                ++step;
            }
        };
        switch (step) {
        case 0: next("key Insert", n >= 30); break;
        // Held across a few polls: a press and release between two frames is missed.
        case 1: next("keydown 5", message_starting(w->messages, "Recording ") != nullptr); break;
        case 2: next("keyup 5"); break;
        case 3: next("keydown Right"); break;
        case 4: next("keyup Right"); break;
        case 5: next("key F5"); break;
        case 6: next("keydown Left", message_starting(w->messages, "State 0 saved") != nullptr); break;
        case 7: next("keyup Left"); break;
        case 8: next("keydown BackSpace"); break;
        case 9: next("keyup BackSpace"); break;
        case 10: next("key F7"); break;
        case 11: next("keydown 1", message_starting(w->messages, "State 0 loaded") != nullptr); break;
        case 12: next("keyup 1"); break;
        case 13: next("key F4"); break;
        case 14: next("key Insert", message_starting(w->messages, "Clip saved: ") != nullptr); break;
        default: break;
        }
    };
    constexpr int kFrames = 400;
    ASSERT_EQ(s.run(kFrames), kFrames);
    ASSERT_EQ(step, 15) << "the keys did not all go out";

    const auto* recorded = message_starting(w->messages, "Movie saved: ");
    const auto* clipped = message_starting(w->messages, "Clip saved: ");
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(clipped, nullptr);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(t.path() / "movies")) {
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
    ASSERT_GE(w->marks.size(), 3u);
    EXPECT_EQ(w->marks.front(), "REC 1");
    EXPECT_EQ(w->marks.back(), "");
    EXPECT_NE(std::find_if(w->marks.begin(), w->marks.end(),
                           [](const std::string& m) { return m.rfind("REWIND  REC ", 0) == 0; }),
              w->marks.end());
}

} // namespace
} // namespace mw
