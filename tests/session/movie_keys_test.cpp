// The window's movie keys in a (windowless) session: Insert records into
// movies/ and stops, the chosen movie plays in place of the player's hands
// and hands back at its end, and F4 keeps the rewind history as a clip that
// verifies to the board as it was — across a soft reset, a switch turned on
// and a held rewind, and from the last state load on.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/shown_in.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "support/walking_hands.h"
#include "session/session.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

using test::shown_in;


// The player's keys by pass, from a table; messages and marks are kept. The
// player's hands: a different direction every few polls, a coin early.
using test::ScriptedPresenter;
using test::WalkingHands;

struct Rig {
    test::TempFolder dir;
    test::FakeTime time;
    std::unique_ptr<Session> s;
    ScriptedPresenter* keys = nullptr;

    Rig() {
        s = test::windowless_demo_session(dir.path(), time);
        s->options.rewind = true;
        s->options.run_ahead = 1;
        auto p = std::make_unique<ScriptedPresenter>();
        keys = p.get();
        s->presenter = std::move(p);
        s->set_audio(make_null_audio());
        s->input_backend = std::make_unique<WalkingHands>(7, WalkingHands::Polls{20, 24});
    }
    Movie read(const std::filesystem::path& path) const {
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ("", read_movie_file(path, m, kind, s->board.set_identity));
        return m;
    }
    MovieVerdict verify(const Movie& m) const {
        Board fresh;
        fresh.load(test::demo_prepared_set());
        fresh.reset(false);
        return verify_movie(m, fresh, s->power_on);
    }
    std::vector<std::filesystem::path> movies() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / "movies", ec)) {
            out.push_back(e.path());
        }
        return out;
    }
};

TEST(MovieKeys, InsertRecordsIntoTheMoviesFolderAndTheChosenMoviePlaysThenHandsBack) {
    Rig r;
    std::string chosen;
    r.keys->requests = [&](int pass) {
        PlayerRequests q;
        q.movie_record = pass == 40 || pass == 190;
        if (pass == 240) {
            q.movie_to_play = chosen;
        }
        return q;
    };
    ASSERT_EQ(240, r.s->run(240));
    const auto files = r.movies();
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(r.s->slots.set_name + "-[0-9]{8}-[0-9]{6}\\.mwmovie")))
        << files[0];
    const Movie m = r.read(files[0]);
    // Passes 40-189 ran the recorded frames; the start is the board at 40.
    EXPECT_EQ(MovieStart::State, m.start);
    EXPECT_EQ(150u, m.frames());
    ASSERT_FALSE(m.checkpoints.empty());
    EXPECT_EQ(150u, m.checkpoints.back().frame);
    const MovieVerdict v = r.verify(m);
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(m.checkpoints.back().hash, v.final_hash);
    ASSERT_GE(r.keys->messages.size(), 2u);
    // The folder is said with the name, once.
    EXPECT_EQ("Recording " + shown_in("movies", files[0]), r.keys->messages[0]);
    EXPECT_EQ("Movie saved: 150 frames, " + shown_in("movies", files[0]), r.keys->messages[1]);
    EXPECT_EQ("REC 1", r.keys->marks.front());
    EXPECT_EQ("REC 150", r.keys->marks[r.keys->marks.size() - 2]);
    EXPECT_EQ("", r.keys->marks.back());

    // Played from pass 240 on: its 150 frames take the
    // board where the recording ended, whatever the hands do meanwhile; then
    // the player has the controls and the board runs on.
    chosen = files[0].string();
    r.keys->marks.clear();
    r.keys->messages.clear();
    ASSERT_EQ(150, r.s->run(150));
    EXPECT_EQ(m.checkpoints.back().hash, movie_state_hash(r.s->board));
    EXPECT_EQ((std::vector<std::string>{"Playing " + shown_in("movies", files[0]),
                                        "The movie has ended: the controls are yours"}),
              r.keys->messages);
    EXPECT_EQ("PLAY 1", r.keys->marks.front());
    EXPECT_EQ("", r.keys->marks.back());
    ASSERT_EQ(10, r.s->run(10));
    EXPECT_NE(m.checkpoints.back().hash, movie_state_hash(r.s->board));
}

TEST(MovieKeys, ARefusedMovieToldAndTheBoardKept) {
    Rig r;
    ASSERT_EQ(30, r.s->run(30));
    const std::uint64_t before = movie_state_hash(r.s->board);
    EXPECT_FALSE(r.s->play_movie(r.dir / "missing.mwmovie"));
    EXPECT_EQ(before, movie_state_hash(r.s->board));
    EXPECT_EQ("Cannot play the movie: the file cannot be read", r.keys->messages.back());
}

// F4 after a run with a soft reset, the invincibility switch turned on and
// a held rewind; with `load_at` >= 0, a state saved at pass 100 is loaded
// again then, and the clip starts after it.
struct ClipCase {
    int load_at;
    std::uint32_t frames; // the clip's frames, worked out from the passes
};

class MovieClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(MovieClip, F4KeepsTheRewindHistoryAsAMovieThatVerifiesToTheBoard) {
    const ClipCase c = GetParam();
    Rig r;
    r.keys->restarts = {150};
    r.keys->on_pump = [&](int pass) {
        if (pass == 170) {
            r.s->options.invincible = true;
        }
    };
    r.keys->requests = [&](int pass) {
        PlayerRequests q;
        q.save_state = pass == 100;
        q.rewind_held = pass >= 200 && pass < 220;
        q.load_state = pass == c.load_at;
        return q;
    };
    // 380 frames over 400 passes: the 20 rewind passes run none.
    ASSERT_EQ(380, r.s->run(380));
    const std::uint64_t now = movie_state_hash(r.s->board);
    r.keys->messages.clear();
    EXPECT_FALSE(r.s->handle_player_requests(PlayerRequests{.save_clip = true}));
    const auto files = r.movies();
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(r.s->slots.set_name + "-clip-[0-9]{8}-[0-9]{6}\\.mwmovie")))
        << files[0];
    const Movie m = r.read(files[0]);
    EXPECT_EQ(MovieStart::State, m.start);
    EXPECT_EQ(c.frames, m.frames());
    const MovieVerdict v = r.verify(m);
    EXPECT_EQ("", v.refused);
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(m.frames(), v.frames);
    EXPECT_EQ(now, v.final_hash);
    EXPECT_TRUE(v.holds()) << verdict_text(v); // its assist record agrees with the replay: the switch's frames
    EXPECT_GT(m.assists.switch_frames[2], 0u);
    EXPECT_EQ(movie_state_hash(r.s->board), now); // saving the clip left the board alone
    EXPECT_EQ((std::vector<std::string>{"Clip saved: " + std::to_string(c.frames) + " frames, " + shown_in("movies", files[0])}),
              r.keys->messages);
    if (c.load_at < 0) {
        // The reset and the switch are events of the clip.
        bool reset = false;
        bool invincible = false;
        for (const MovieEvent& e : m.events) {
            reset = reset || e.kind == MovieEventKind::SoftReset;
            invincible = invincible || (e.kind == MovieEventKind::Switches && (e.value & kMovieInvincible) != 0);
        }
        EXPECT_TRUE(reset);
        EXPECT_TRUE(invincible);
    }
}

// Without a load: every frame of the history but its first (it ran from the
// hard reset before the history began): 380 run, 20 taken back, 1.
// With a load at pass 300: the frames of passes 301-399.
INSTANTIATE_TEST_SUITE_P(Cases, MovieClip, ::testing::Values(ClipCase{-1, 359}, ClipCase{300, 99}));

TEST(MovieKeys, F4WithoutHistoryIsTold) {
    Rig r;
    r.s->options.rewind = false;
    ASSERT_EQ(20, r.s->run(20));
    EXPECT_TRUE(r.s->save_clip().empty());
    EXPECT_EQ("No rewind history to save as a clip", r.keys->messages.back());
    EXPECT_TRUE(r.movies().empty());
}

} // namespace
} // namespace mw
