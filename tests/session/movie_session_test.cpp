// A recording in a (windowless) session as a player makes one: inputs that
// change, a state saved, a held rewind, the state loaded back, a restart,
// run-ahead 2 and fast-forward. The movie holds the real timeline: it
// verifies on a fresh board to the session's final state, with one
// rerecord for the rewind and one for the load.
#include <gtest/gtest.h>

#include <memory>

#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "support/walking_hands.h"
#include "session/session.h"
#include "shared/file_io.h"
#include "support/demo_prepared_set.h"
#include "shared/bytes.h"

namespace mw {
namespace {

using test::ScriptedPresenter;
using test::WalkingHands;

// Scripted keys by pass: save on 150, rewind held on 200-239, fast-forward
// on 260-279, load on 300, a restart on 350.
std::unique_ptr<ScriptedPresenter> scripted_player() {
    auto p = std::make_unique<ScriptedPresenter>();
    p->restarts = {350};
    p->requests = [](int pass) {
        PlayerRequests r;
        r.save_state = pass == 150;
        r.rewind_held = pass >= 200 && pass < 240;
        r.fast_forward_held = pass >= 260 && pass < 280;
        r.load_state = pass == 300;
        return r;
    };
    return p;
}

// The player's hands: a different direction every few polls, a coin early.
std::unique_ptr<WalkingHands> scripted_hands() { return std::make_unique<WalkingHands>(9, WalkingHands::Polls{20, 24}); }

TEST(MovieSession, RewindsLoadsAndRunAheadKeepTheRealTimeline) {
    test::TempFolder dir;
    test::FakeTime time;
    const auto session = test::windowless_demo_session(dir.path(), time);
    Session& s = *session;
    s.options.run_ahead = 2;
    s.options.rewind = true;
    s.presenter = scripted_player();
    s.set_audio(make_null_audio());
    s.input_backend = scripted_hands();

    const std::filesystem::path movie_path = dir / "run.mwmovie";
    ASSERT_EQ("", s.start_movie_recording(movie_path, false));
    const int frames = s.run(600);
    ASSERT_EQ(600, frames);

    Movie movie;
    MovieRefusal kind = MovieRefusal::None;
    ASSERT_EQ("", read_movie_file(movie_path, movie, kind, s.board.set_identity));
    EXPECT_EQ(2u, movie.rerecords);
    // Passes 0-149 run frames 1-150 and the state is saved at 150; passes
    // 150-199 run on to 200, the rewind takes 40 back to 160, passes
    // 240-299 run on to 220; the load goes back to 150 and the 340 frames
    // left of the 600 follow it, the restart at 200 of that timeline.
    EXPECT_EQ(490u, movie.frames());
    ASSERT_EQ(1u, movie.events.size());
    EXPECT_EQ((MovieEvent{200, MovieEventKind::SoftReset, 0}), movie.events[0]);
    ASSERT_EQ(1u, movie.checkpoints.size());
    EXPECT_EQ(490u, movie.checkpoints[0].frame);

    Board fresh;
    fresh.load(test::demo_prepared_set());
    fresh.reset(false);
    const MovieVerdict v = verify_movie(movie, fresh, s.power_on);
    EXPECT_EQ("", v.refused);
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(movie.frames(), v.frames);
    EXPECT_EQ(movie_state_hash(s.board), v.final_hash);
}

std::unique_ptr<Session> headless_session(const std::filesystem::path& data) {
    RunConfig cfg;
    cfg.headless = true;
    cfg.data_folder = data;
    auto s = std::make_unique<Session>(cfg);
    s->load(test::demo_prepared_set());
    s->reset(false);
    s->set_audio(make_null_audio());
    s->input_backend = scripted_hands();
    return s;
}

Movie read_back(const std::filesystem::path& path, const Session& s) {
    Movie movie;
    MovieRefusal kind = MovieRefusal::None;
    EXPECT_EQ("", read_movie_file(path, movie, kind, s.board.set_identity));
    return movie;
}

void expect_verifies(const Movie& movie, const Session& s) {
    Board fresh;
    fresh.load(test::demo_prepared_set());
    fresh.reset(false);
    const MovieVerdict v = verify_movie(movie, fresh, s.power_on);
    EXPECT_EQ("", v.refused);
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(movie.frames(), v.frames);
    EXPECT_EQ(movie_state_hash(s.board), v.final_hash);
}

// A state file saved while recording carries the movie as it stood; another
// session that loads it records on along that timeline, from the first
// session's start: recording from the loaded state, or already recording.
TEST(MovieSession, AStateSavedWhileRecordingCarriesItsTimelineIntoAnotherSession) {
    test::TempFolder dir;
    const std::filesystem::path mid = dir / "mid.mwstate";
    {
        auto a = headless_session(dir.path());
        ASSERT_EQ("", a->start_movie_recording(dir / "first.mwmovie", false));
        for (int i = 0; i < 100; ++i) {
            a->run_frame();
        }
        a->save_state(mid);
        for (int i = 0; i < 50; ++i) {
            a->run_frame();
        }
        ASSERT_TRUE(a->stop_movie_recording());
    }

    auto b = headless_session(dir.path());
    b->load_state(mid);
    ASSERT_EQ("", b->start_movie_recording(dir / "second.mwmovie", true));
    for (int i = 0; i < 80; ++i) {
        b->run_frame();
    }
    ASSERT_TRUE(b->stop_movie_recording());
    const Movie second = read_back(dir / "second.mwmovie", *b);
    EXPECT_EQ(MovieStart::PowerOn, second.start);
    EXPECT_EQ(180u, second.frames());
    EXPECT_EQ(1u, second.rerecords);
    expect_verifies(second, *b);

    auto c = headless_session(dir.path());
    for (int i = 0; i < 30; ++i) {
        c->run_frame();
    }
    ASSERT_EQ("", c->start_movie_recording(dir / "third.mwmovie", true));
    for (int i = 0; i < 10; ++i) {
        c->run_frame();
    }
    c->load_state(mid);
    for (int i = 0; i < 20; ++i) {
        c->run_frame();
    }
    ASSERT_TRUE(c->stop_movie_recording());
    const Movie third = read_back(dir / "third.mwmovie", *c);
    EXPECT_EQ(MovieStart::PowerOn, third.start);
    EXPECT_EQ(120u, third.frames());
    EXPECT_EQ(1u, third.rerecords);
    expect_verifies(third, *c);

    // A plain state (nothing recording when it was saved) loaded while
    // recording: the inputs that led to it are not known, the recording stops.
    const std::filesystem::path plain = dir / "plain.mwstate";
    c->save_state(plain);
    ASSERT_EQ("", c->start_movie_recording(dir / "fourth.mwmovie", true));
    c->run_frame();
    c->load_state(plain);
    EXPECT_FALSE(c->movie.recorder.recording());
}

// A state whose carried movie is refused is refused whole, the board as it
// was: its checksum made right again over a flipped byte of the movie.
TEST(MovieSession, AStateWhoseMovieIsDamagedIsRefusedWhole) {
    test::TempFolder dir;
    auto a = headless_session(dir.path());
    ASSERT_EQ("", a->start_movie_recording(dir / "a.mwmovie", false));
    for (int i = 0; i < 40; ++i) {
        a->run_frame();
    }
    const std::filesystem::path path = dir / "s.mwstate";
    a->save_state(path);
    std::vector<std::uint8_t> file = read_whole_file(path);
    const std::size_t movie_at = file.size() - state_file_movie(file).size();
    file[movie_at + 70] ^= 0x10;
    const std::uint64_t sum = fnv1a64(std::span(file).subspan(64), fnv1a64(std::span(file).first(56)));
    for (int i = 0; i < 8; ++i) {
        file[56 + std::size_t(i)] = std::uint8_t(sum >> (8 * i));
    }
    write_whole_file(path, file);

    auto b = headless_session(dir.path());
    b->run_frame();
    std::vector<std::uint8_t> before;
    b->board.write_state(before);
    StateRefusal kind = StateRefusal::None;
    const std::string why = b->try_load_state(path, kind);
    EXPECT_EQ(0u, why.rfind("damaged (the movie it carries: damaged", 0)) << why;
    EXPECT_EQ(StateRefusal::Damaged, kind);
    std::vector<std::uint8_t> after;
    b->board.write_state(after);
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace mw
