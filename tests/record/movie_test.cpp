// Movies on the demo board: a recording with changing inputs, a soft reset
// and switches replays to the recorder's own state; a movie with one input
// changed reports the first checkpoint after the change; a rerecord cuts the
// movie and still verifies; a movie from a state starts there.
#include <gtest/gtest.h>

#include <memory>

#include "record/movie.h"
#include "board/board.h"
#include "record/state_file.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

std::unique_ptr<Board> demo_board() {
    auto b = std::make_unique<Board>();
    b->load(test::demo_prepared_set());
    b->reset(false);
    return b;
}

// The demo board's sections at power-on.
const std::vector<std::uint8_t>& power_on() {
    static const std::vector<std::uint8_t> sections = [] {
        std::vector<std::uint8_t> s;
        demo_board()->write_state(s);
        return s;
    }();
    return sections;
}

// A player's inputs: the bits change every few frames, a coin at frame 30
// and start at frame 90.
InputState play_input(std::uint32_t f) {
    InputState in;
    std::uint32_t x = f / 7 * 2654435761u;
    x ^= x >> 13;
    in.bytes[0] = std::uint8_t(0x40 | (x & 0x3F) | 0x80);
    if (f >= 30 && f < 34) {
        in.press(InputState::kSystem, InputState::kCoin1);
    }
    if (f >= 90 && f < 94) {
        in.press(InputState::kPlayer, InputState::kStart1);
    }
    return in;
}

// Records `frames` frames from the board as it stands, with a soft reset
// before frame 400 and invincibility from frame 500.
Movie record(Board& board, std::uint32_t frames, std::vector<std::uint8_t> start_state = {}) {
    MovieRecorder rec;
    rec.start(board, "test", std::move(start_state));
    for (std::uint32_t f = 0; f < frames; ++f) {
        if (f == 400) {
            board.reset(true);
            rec.event(MovieEventKind::SoftReset, 0);
        }
        if (f == 500) {
            board.switches.invincible = true;
            rec.event(MovieEventKind::Switches, movie_switch_bits(board.switches));
        }
        const InputState in = play_input(f);
        rec.input(in);
        board.run_frame(in);
        rec.frame_done(board);
    }
    rec.stop(board);
    return rec.movie;
}

TEST(Movie, ReplaysToTheRecordedState) {
    auto board = demo_board();
    const Movie movie = record(*board, 1300);
    ASSERT_EQ(1300u, movie.frames());
    // Every 600 frames and at the end.
    ASSERT_EQ(3u, movie.checkpoints.size());
    EXPECT_EQ(1300u, movie.checkpoints.back().frame);
    EXPECT_EQ(2u, movie.events.size());

    auto fresh = demo_board();
    // Whatever the board did before, the movie starts at power-on, which a
    // hard reset alone would not give (the processors keep their registers).
    fresh->run_frame();
    fresh->reset(false);
    const MovieVerdict v = verify_movie(movie, *fresh, power_on());
    EXPECT_EQ("", v.refused);
    EXPECT_EQ(1300u, v.frames);
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(movie_state_hash(*board), v.final_hash);
    EXPECT_EQ(board->frame, fresh->frame);
    EXPECT_EQ(board->samples, fresh->samples);
}

TEST(Movie, ADoctoredInputShowsAtTheNextCheckpoint) {
    auto board = demo_board();
    Movie movie = record(*board, 1300);
    // Another coin at frame 700, through the file.
    for (std::uint32_t f = 700; f < 704; ++f) {
        movie.inputs[f].press(InputState::kSystem, InputState::kCoin1);
    }
    Movie doctored;
    MovieRefusal kind = MovieRefusal::Damaged;
    ASSERT_EQ("", decode_movie(encode_movie(movie), doctored, kind, board->set_identity));
    auto fresh = demo_board();
    const MovieVerdict v = verify_movie(doctored, *fresh, power_on());
    EXPECT_EQ(1200, v.desync_frame);
    EXPECT_EQ(1200u, v.frames);
}

TEST(Movie, ARerecordCutsTheMovieAndStillVerifies) {
    auto board = demo_board();
    MovieRecorder rec;
    rec.start(*board, "test");
    std::vector<std::uint8_t> saved;
    for (std::uint32_t f = 0; f < 900; ++f) {
        if (f == 250) {
            saved = encode_state_file(*board, "test");
        }
        rec.input(play_input(f));
        board->run_frame(play_input(f));
        rec.frame_done(*board);
    }
    // Back to frame 250 (a state load), then another way on.
    ASSERT_EQ("", decode_state_file(saved, *board));
    ASSERT_TRUE(rec.rewind_to(250));
    EXPECT_FALSE(rec.rewind_to(251));
    for (std::uint32_t f = 250; f < 700; ++f) {
        const InputState in = play_input(f + 3);
        rec.input(in);
        board->run_frame(in);
        rec.frame_done(*board);
    }
    rec.stop(*board);
    EXPECT_EQ(1u, rec.movie.rerecords);
    EXPECT_EQ(700u, rec.movie.frames());
    ASSERT_EQ(2u, rec.movie.checkpoints.size()); // 600 of the new way, and the end
    auto fresh = demo_board();
    const MovieVerdict v = verify_movie(rec.movie, *fresh, power_on());
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(movie_state_hash(*board), v.final_hash);
}

TEST(Movie, StartsFromItsEmbeddedState) {
    auto board = demo_board();
    for (std::uint32_t f = 0; f < 120; ++f) {
        board->run_frame(play_input(f));
    }
    const Movie movie = record(*board, 650, encode_state_file(*board, "test"));
    EXPECT_EQ(MovieStart::State, movie.start);
    auto fresh = demo_board();
    const MovieVerdict v = verify_movie(movie, *fresh, power_on());
    EXPECT_EQ(-1, v.desync_frame);
    EXPECT_EQ(650u, v.frames);
    EXPECT_EQ(movie_state_hash(*board), v.final_hash);

    // A start state the board refuses: nothing replayed, the board as it was.
    Movie broken = movie;
    broken.start_state.back() ^= 1;
    auto other = demo_board();
    const std::uint64_t before = movie_state_hash(*other);
    const MovieVerdict refused = verify_movie(broken, *other, power_on());
    EXPECT_NE("", refused.refused);
    EXPECT_EQ(0u, refused.frames);
    EXPECT_EQ(before, movie_state_hash(*other));
}

} // namespace
} // namespace mw
