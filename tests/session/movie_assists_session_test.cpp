// A recording's assist record from a scripted session: a state saved and
// loaded back, a few rewind steps, a switch turned on for a while, frames
// from a script, frames advanced while paused and with run-ahead on — each
// counted as worked out below, read back from the movie's file, and said
// by verify.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session/session.h"
#include "support/demo_prepared_set.h"
#include "support/demo_session.h"
#include "support/fake_time.h"

namespace mw {
namespace {

TEST(MovieAssistsSession, TheRecordCountsWhatTheSessionDid) {
    test::TempFolder dir;
    test::FakeTime time;
    auto s = test::windowless_demo_session(dir.path(), time);
    s->options.rewind = true;
    s->options.run_ahead = 0;
    const std::filesystem::path path = dir / "run.mwmovie";
    ASSERT_EQ("", s->start_movie_recording(path, false));
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s->run_frame();
        }
    };
    frames(50);                         // frames 1-50
    ASSERT_TRUE(s->save_slot());        // the movie at 50 frames goes into the state
    frames(30);                         // 51-80
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(s->rewind_step());  // back to 75: 5 steps, one rerecord
    }
    frames(20);                         // 76-95
    ASSERT_TRUE(s->load_slot());        // back to 50: one load, a second rerecord
    s->options.invincible = true;
    frames(40);                         // 51-90 invincible
    s->options.invincible = false;
    frames(10);                         // 91-100
    for (int i = 0; i < 5; ++i) {
        s->movie.script_input();        // 101-105 from a script
        s->run_frame();
    }
    s->paused = true;
    frames(3);                          // 106-108 advanced while paused
    s->paused = false;
    s->options.run_ahead = 1;
    frames(4);                          // 109-112 with run-ahead
    s->options.run_ahead = 0;
    ASSERT_TRUE(s->stop_movie_recording());

    Movie m;
    MovieRefusal kind = MovieRefusal::None;
    ASSERT_EQ("", read_movie_file(path, m, kind, s->board.set_identity));
    EXPECT_EQ(112u, m.frames());
    EXPECT_EQ(2u, m.rerecords);
    MovieAssists expected;
    expected.state_loads = 1;
    expected.rewind_steps = 5;
    expected.switch_frames[2] = 40;
    expected.script_frames = 5;
    expected.paused_frames = 3;
    expected.run_ahead_frames = 4;
    EXPECT_EQ(expected, m.assists);

    Board fresh;
    fresh.load(test::demo_prepared_set());
    fresh.reset(false);
    const MovieVerdict v = verify_movie(m, fresh, s->power_on);
    EXPECT_TRUE(v.holds());
    EXPECT_EQ("assists: 1 state load, 5 rewind steps, invincible on frames 51-90, script input on frames 101-105; "
              "3 frames advanced while paused, run-ahead on 4 frames",
              assists_text(v));
}

} // namespace
} // namespace mw
