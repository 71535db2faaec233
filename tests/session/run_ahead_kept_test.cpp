// Run-ahead that keeps its frames ahead from one frame to the next: over a
// scripted play whose inputs change at random frames, every picture shown
// and every sound block heard equal run-ahead worked out by hand on a second
// board (the real frame; then a save, the frames ahead with the same input,
// their picture, and the save put back) — with one and two frames ahead,
// with rewind on and off, through a state load, a reset, a rewind,
// fast-forward, a switch changed in the options and the count of frames
// ahead changed, and while a movie with a reset and a switch change plays.
// And the frames ahead run again only when the input, a switch or the board
// changed under them: exactly once for each, as many frames as are ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "session/session.h"
#include "support/demo_prepared_set.h"
#include "support/recording_audio.h"

#include "../counting_new.h"

namespace mw {
namespace {

// A player's hands: now and then (one frame in six on average) another
// direction, jump or attack, a start press or a coin; the same between, and
// while held steady.
class RandomHands final : public IInputBackend {
public:
    explicit RandomHands(std::uint32_t seed) : rng_(seed) {}
    InputState last;
    bool steady = false;
    void poll(InputState& in) override {
        if (rng_() % 6 == 0 && !steady) {
            last = InputState{};
            last.bytes[InputState::kPlayer] = std::uint8_t(~(rng_() & 0xBF));
            if (rng_() % 5 == 0) {
                last.press(InputState::kSystem, InputState::kCoin1);
            }
        }
        in = last;
    }

private:
    std::mt19937 rng_;
};

// The picture run-ahead shows after `board`'s real frame: `ahead` frames
// more with the same input, the board put back as it was.
std::vector<std::uint32_t> picture_ahead(Board& board, const InputState& in, int ahead) {
    std::vector<std::uint8_t> saved;
    board.write_state(saved);
    for (int i = 0; i < ahead; ++i) {
        board.run_frame(in);
    }
    std::vector<std::uint32_t> picture = board.frame;
    EXPECT_EQ("", board.read_state(saved));
    return picture;
}

bool same_picture(std::span<const std::uint32_t> shown, const std::vector<std::uint32_t>& expected) {
    return std::ranges::equal(shown, expected);
}

struct Case {
    int ahead;
    bool rewind;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.ahead << " ahead, rewind " << (c.rewind ? "on" : "off"); }

class RunAheadKept : public ::testing::TestWithParam<Case> {};

TEST_P(RunAheadKept, ShowsAndSoundsAsRunAheadByHand) {
    const Case c = GetParam();
    const PreparedSet& set = test::demo_prepared_set();
    test::TempFolder dir;
    RunConfig cfg;
    cfg.headless = !c.rewind; // only a player's session keeps a history
    cfg.data_folder = dir.path();
    Session s(cfg);
    s.options.rewind = c.rewind;
    s.options.run_ahead = c.ahead;
    s.load(set);
    s.reset(false);
    auto heard = std::make_unique<test::RecordingAudio>();
    test::RecordingAudio& audio = *heard;
    s.set_audio(std::move(heard));
    auto hands_owned = std::make_unique<RandomHands>(std::uint32_t(1234 + c.ahead));
    RandomHands& hands = *hands_owned;
    s.input_backend = std::move(hands_owned);

    Board ref;
    ref.load(set);
    ref.reset(false);
    std::vector<std::uint8_t> ref_saved;
    std::vector<std::vector<std::uint8_t>> ref_history; // the state after each frame, as the session's history keeps it

    const std::filesystem::path state_path = dir / "mid.mwstate";
    const int frames = 300;
    std::uint64_t expected_reruns = 0;
    InputState before;
    int ahead_before = 0;
    std::uint8_t switches_before = 0;
    bool board_moved = true;
    for (int f = 0; f < frames; ++f) {
        // The input the same on both sides of every event: only the event
        // can make the frames ahead run again there.
        hands.steady = std::ranges::any_of(std::array{100, 140, 170, 200, 215, 225, 240, 255, 270},
                                           [f](int event) { return f >= event - 3 && f <= event + 3; });
        // Events between frames, on both boards.
        if (f == 100) {
            s.save_state(state_path);
            ref_saved.clear();
            ref.write_state(ref_saved);
        }
        if (f == 140 && c.rewind) {
            for (int i = 0; i < 12; ++i) {
                ASSERT_TRUE(s.rewind_step());
                ref_history.pop_back();
            }
            const std::vector<std::uint8_t>& back = ref_history.back();
            ASSERT_EQ("", ref.read_state(std::span(back).subspan(1), back.front() != 0));
            board_moved = true;
        }
        if (f == 170) {
            s.load_state(state_path);
            ASSERT_EQ("", ref.read_state(ref_saved));
            board_moved = true;
        }
        if (f == 200) {
            s.reset(true);
            ref.reset(true);
            board_moved = true;
        }
        s.fast_forwarding = f >= 215 && f < 225;
        s.options.invincible = f >= 240;
        s.options.run_ahead = f >= 255 && f < 270 ? 3 - c.ahead : c.ahead;

        s.run_frame();
        const InputState in = hands.last;
        const int ahead = s.fast_forwarding ? 0 : s.run_ahead_frames();
        ref.switches = s.board.switches;
        ref.sound.set_rate(s.board.sound.rate);
        ref.sound.set_band_limited(s.board.sound.band_limited);
        ref.run_frame(in);
        ASSERT_EQ(audio.heard.size(), std::size_t(f + 1));
        ASSERT_TRUE(audio.heard.back() == ref.samples) << "sound of frame " << f;
        if (c.rewind) {
            const bool whole = ref.video.idle();
            ref_history.push_back({std::uint8_t(whole ? 1 : 0)});
            ref.write_state(ref_history.back(), whole);
        }
        if (ahead > 0) {
            ASSERT_TRUE(same_picture(s.shown_picture(), picture_ahead(ref, in, ahead))) << "picture of frame " << f;
            const std::uint8_t switches = movie_switch_bits(ref.switches);
            if (board_moved || ahead != ahead_before || in.bytes != before.bytes || switches != switches_before) {
                expected_reruns += std::uint64_t(ahead);
            }
            switches_before = switches;
        } else {
            ASSERT_TRUE(same_picture(s.shown_picture(), ref.frame)) << "picture of frame " << f;
        }
        ASSERT_EQ(s.run_ahead_reruns(), expected_reruns) << "after frame " << f;
        before = in;
        ahead_before = ahead;
        board_moved = false;
    }
    // The real timeline is the reference's.
    std::vector<std::uint8_t> real;
    s.board.write_state(real);
    std::vector<std::uint8_t> reference;
    ref.write_state(reference);
    EXPECT_TRUE(real == reference);
    // Kept frames do most of the work: far fewer frames ran again than the
    // frames shown ahead.
    EXPECT_GT(expected_reruns, 0u);
    EXPECT_LT(expected_reruns, std::uint64_t(frames * c.ahead / 2));
}

INSTANTIATE_TEST_SUITE_P(, RunAheadKept,
                         ::testing::Values(Case{1, false}, Case{2, false}, Case{1, true}, Case{2, true}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return "Ahead" + std::to_string(i.param.ahead) +
                                    (i.param.rewind ? "Rewind" : "NoRewind");
                         });

// A movie recorded with a soft reset and a switch changed part-way, played
// back with two frames ahead: the movie's own reset and switch change come
// between frames, inside the session's frame.
TEST(RunAheadKeptMovie, PlaybackShowsAndSoundsAsRunAheadByHand) {
    const PreparedSet& set = test::demo_prepared_set();
    test::TempFolder dir;
    RunConfig cfg;
    cfg.headless = false;
    cfg.data_folder = dir.path();
    Session s(cfg);
    s.options.rewind = true;
    s.options.run_ahead = 2;
    s.load(set);
    s.reset(false);
    auto heard = std::make_unique<test::RecordingAudio>();
    test::RecordingAudio& audio = *heard;
    s.set_audio(std::move(heard));
    auto hands_owned = std::make_unique<RandomHands>(99);
    RandomHands& hands = *hands_owned;
    s.input_backend = std::move(hands_owned);

    const std::filesystem::path movie_path = dir / "play.mwmovie";
    ASSERT_EQ("", s.start_movie_recording(movie_path, false));
    const int frames = 160;
    for (int f = 0; f < frames; ++f) {
        // The input the same on both sides of the movie's events: only they
        // can make the frames ahead run again there.
        hands.steady = (f >= 65 && f <= 75) || (f >= 105 && f <= 115);
        if (f == 70) {
            s.reset(true);
        }
        s.options.untouchable = f >= 110;
        s.run_frame();
    }
    ASSERT_TRUE(s.stop_movie_recording());

    Movie movie;
    MovieRefusal kind = MovieRefusal::None;
    ASSERT_EQ("", read_movie_file(movie_path, movie, kind, s.board.set_identity));
    const auto has = [&](MovieEventKind kind, std::uint32_t frame) {
        return std::ranges::any_of(movie.events, [&](const MovieEvent& e) { return e.kind == kind && e.frame == frame; });
    };
    ASSERT_TRUE(has(MovieEventKind::SoftReset, 70));
    ASSERT_TRUE(has(MovieEventKind::Switches, 110));

    Board ref;
    ref.load(set);
    ref.reset(false);
    MoviePlayer player;
    player.movie = movie;
    ASSERT_EQ("", player.start(ref, s.power_on));
    ASSERT_EQ("", s.start_movie_playback(movie_path));
    audio.heard.clear();
    const std::uint64_t reruns_before = s.run_ahead_reruns();
    int input_changes = 0; // frames whose input is not the frame before's
    InputState before;
    for (int f = 0; f < frames; ++f) {
        s.run_frame();
        const InputState in = player.next(ref);
        if (f > 0 && in.bytes != before.bytes) {
            ++input_changes;
        }
        before = in;
        ref.sound.set_rate(s.board.sound.rate);
        ref.sound.set_band_limited(s.board.sound.band_limited);
        ref.run_frame(in);
        ASSERT_TRUE(audio.heard.back() == ref.samples) << "sound of frame " << f;
        ASSERT_TRUE(same_picture(s.shown_picture(), picture_ahead(ref, in, 2))) << "picture of frame " << f;
    }
    // The two frames ahead ran again on the first frame (the playback's
    // start put the board back at power-on), on the movie's reset (frame
    // 70), on its switch change (frame 110: only "untouchable", which the
    // demo's picture and sound do not show) and on every frame whose input
    // was not the frame before's. The input is held around the reset and
    // the switch change, so no two of these fall on one frame.
    ASSERT_GT(input_changes, 0);
    const std::uint64_t reruns = s.run_ahead_reruns() - reruns_before;
    EXPECT_EQ(reruns, 2u * std::uint64_t(1 + 1 + 1 + input_changes));
    EXPECT_LT(reruns, std::uint64_t(frames));
}

// A change of any one of the four switches alone, with the input held,
// runs the frames ahead again once: they ran with the old switches. Each
// case costs exactly `ahead` re-runs on the frame the switch changes and
// on the frame it changes back, and none on the steady frames between.
TEST(RunAheadKeptSwitches, EachSwitchAloneRunsTheFramesAheadAgain) {
    struct Case {
        const char* name;
        bool Options::*option; // the player's option that sets the switch
        int ahead;
    };
    const Case cases[] = {
        {"stage select", &Options::stage_select, 1}, {"stage select", &Options::stage_select, 2},
        {"fast boot", &Options::skip_checksum, 1},   {"fast boot", &Options::skip_checksum, 2},
        {"invincible", &Options::invincible, 1},     {"invincible", &Options::invincible, 2},
        {"untouchable", &Options::untouchable, 1},   {"untouchable", &Options::untouchable, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.ahead) + " ahead");
        RunConfig cfg;
        cfg.headless = true;
        Session s(cfg);
        s.options.stage_select = s.options.skip_checksum = s.options.invincible = s.options.untouchable = false;
        s.options.run_ahead = c.ahead;
        s.load(test::demo_prepared_set());
        s.reset(false);
        s.set_audio(make_null_audio());
        // No input backend: every frame runs with the same bytes.
        const auto frames = [&](int n) {
            const std::uint64_t before = s.run_ahead_reruns();
            for (int f = 0; f < n; ++f) {
                s.run_frame();
            }
            return s.run_ahead_reruns() - before;
        };
        // The first frame after the reset runs them; the rest keep them.
        ASSERT_EQ(frames(20), std::uint64_t(c.ahead));
        s.options.*c.option = true;
        EXPECT_EQ(frames(1), std::uint64_t(c.ahead)) << "the frame the switch went on";
        EXPECT_EQ(frames(10), 0u) << "steady frames with the switch on";
        s.options.*c.option = false;
        EXPECT_EQ(frames(1), std::uint64_t(c.ahead)) << "the frame the switch went off";
        EXPECT_EQ(frames(10), 0u) << "steady frames with the switch off";
    }
}

// Counts the board's diagnostic lines.
class CountedLog final : public BoardLog {
public:
    int lines = 0;
    void line(const char*) override { ++lines; }
};

// Once every buffer has its size, frames with run-ahead allocate nothing,
// whether the frames ahead are kept or run again, with a log or without.
TEST(RunAheadKeptAllocation, WarmFramesAllocateNothing) {
    for (const bool logged : {false, true}) {
        RunConfig cfg;
        cfg.headless = true;
        Session s(cfg);
        s.options.run_ahead = 2;
        s.load(test::demo_prepared_set());
        s.reset(false);
        s.set_audio(make_null_audio());
        s.input_backend = std::make_unique<RandomHands>(7);
        CountedLog log;
        s.board.log = logged ? &log : nullptr;
        for (int f = 0; f < 150; ++f) {
            s.run_frame();
        }
        const std::uint64_t reruns = s.run_ahead_reruns();
        const int lines = log.lines;
        const std::uint64_t before = g_allocations;
        for (int f = 0; f < 150; ++f) {
            s.run_frame();
        }
        EXPECT_EQ(g_allocations, before) << (logged ? "with" : "without") << " a log";
        EXPECT_GT(s.run_ahead_reruns(), reruns); // some frames ran the frames ahead again
        EXPECT_LT(s.run_ahead_reruns() - reruns, 2u * 150u); // and some kept them
        if (logged) {
            EXPECT_GT(log.lines, lines);
        }
    }
}

} // namespace
} // namespace mw
