// A replay proves the frames its checkpoints cover and no more: a movie whose
// checkpoints were taken away proves nothing, one whose last checkpoint was
// taken away leaves its last frames unproven, an empty one proves nothing;
// a recording flushed part-way ends with a checkpoint of the frame it
// reached, kept out of the recording itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "record/movie.h"
#include "romset/fake_set.h"
#include "shared/file_io.h"

namespace mw {
namespace {

// A board on blank images (NOPs for every processor), loaded and hard reset;
// its state does not hang on the inputs, only on the frames run and resets.
std::unique_ptr<Board> blank_board() {
    static const PreparedSet set = [] {
        PreparedSet s;
        s.name = "blank";
        s.main_rom.assign(4194304, 0x12);
        s.audio_cpu_rom.assign(65536, 0x12);
        s.mcu_rom.assign(4096, 0x01);
        s.voice_rom.assign(65536, 0x80);
        s.tile_gfx.assign(64 * 256, 1);
        s.tile_mask.assign(8 * 256, 0xFF);
        s.sprite_gfx.assign(512 * 16, 1);
        return s;
    }();
    auto b = std::make_unique<Board>();
    b->load(set);
    b->reset(false);
    return b;
}

std::vector<std::uint8_t> power_on() {
    std::vector<std::uint8_t> s;
    blank_board()->write_state(s);
    return s;
}

InputState input_of(std::uint32_t f) {
    InputState in;
    in.bytes[0] = std::uint8_t(0xFF ^ (1u << (f / 5 % 8)));
    return in;
}

// `frames` frames recorded and stopped; `hash` gets the recording board's
// final hash.
Movie recorded(std::uint32_t frames, std::uint64_t& hash) {
    auto board = blank_board();
    MovieRecorder rec;
    rec.start(*board, "test");
    for (std::uint32_t f = 0; f < frames; ++f) {
        rec.input(input_of(f));
        board->run_frame(input_of(f));
        rec.frame_done(*board);
    }
    rec.stop(*board);
    hash = movie_state_hash(*board);
    return rec.movie;
}

std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

TEST(MovieProof, AReplaySaysWhichFramesItsCheckpointsProve) {
    std::uint64_t hash = 0;
    const Movie whole = recorded(700, hash);
    ASSERT_EQ((std::vector<MovieCheckpoint>{{600, whole.checkpoints[0].hash}, {700, hash}}), whole.checkpoints);

    Movie stripped = whole; // every input replaced, every checkpoint gone
    for (InputState& in : stripped.inputs) {
        in.bytes[0] = 0x00;
    }
    stripped.checkpoints.clear();
    Movie tail_open = whole; // the last checkpoint gone
    tail_open.checkpoints.pop_back();
    Movie empty = whole;
    empty.inputs.clear();
    empty.checkpoints.clear();
    Movie doctored = whole; // a soft reset the recording never had
    doctored.events.insert(doctored.events.begin(), MovieEvent{100, MovieEventKind::SoftReset, 0});

    struct Case {
        const char* name;
        const Movie& movie;
        bool all;
        std::string text; // what verify prints, "H" standing for the final hash
    };
    const Case cases[] = {
        {"whole", whole, true, "frames 1 to 700 covered by 2 checkpoints\n700 frames, hash H, ok\n"},
        {"stripped", stripped, false, "no frame covered by a checkpoint\n700 frames, hash H, nothing proven (no checkpoint)\n"},
        {"tail open", tail_open, false, "frames 1 to 600 covered by 1 checkpoint\n700 frames, hash H, frames 601 to 700 not proven\n"},
        {"empty", empty, false, "no frame covered by a checkpoint\n0 frames, hash H, nothing proven (no checkpoint)\n"},
        {"doctored", doctored, false, "desynchronised at frame 600\n"},
    };
    const std::vector<std::uint8_t> start = power_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto board = blank_board();
        const MovieVerdict v = verify_movie(c.movie, *board, start);
        EXPECT_EQ("", v.refused);
        EXPECT_EQ(c.all, v.proves_all());
        std::string expected = c.text;
        if (const std::size_t at = expected.find("hash H"); at != std::string::npos) {
            expected.replace(at + 5, 1, hex(v.final_hash));
        }
        EXPECT_EQ(expected, verdict_text(v));
    }
    // The whole movie replays to the recording board's own final state.
    auto board = blank_board();
    EXPECT_EQ(hash, verify_movie(whole, *board, start).final_hash);
}

TEST(MovieProof, AFlushEndsTheFileWithACheckpointKeptOutOfTheRecording) {
    test::TempFolder dir;
    const std::filesystem::path path = dir / "part.mwmovie";
    auto board = blank_board();
    MovieRecorder rec;
    rec.start(*board, "test");
    std::string error;
    std::vector<Movie> flushed;
    for (std::uint32_t f = 0; f < 1000; ++f) {
        rec.input(input_of(f));
        board->run_frame(input_of(f));
        rec.frame_done(*board);
        if (f + 1 == 303 || f + 1 == 600 || f + 1 == 1000) {
            ASSERT_TRUE(rec.flush(path, *board, error)) << error;
            Movie m;
            MovieRefusal kind = MovieRefusal::None;
            ASSERT_EQ("", read_movie_file(path, m, kind, board->set_identity));
            EXPECT_EQ(movie_state_hash(*board), m.checkpoints.back().hash);
            flushed.push_back(m);
        }
    }
    // In the files: a checkpoint at each flushed frame, none twice.
    ASSERT_EQ(3u, flushed.size());
    const auto frames_of = [](const Movie& m) {
        std::vector<std::uint32_t> f;
        for (const MovieCheckpoint& c : m.checkpoints) {
            f.push_back(c.frame);
        }
        return f;
    };
    EXPECT_EQ((std::vector<std::uint32_t>{303}), frames_of(flushed[0]));
    EXPECT_EQ((std::vector<std::uint32_t>{600}), frames_of(flushed[1]));
    EXPECT_EQ((std::vector<std::uint32_t>{600, 1000}), frames_of(flushed[2]));
    // In the recording: every 600 frames only, and at its stop.
    EXPECT_EQ((std::vector<std::uint32_t>{600}), frames_of(rec.movie));
    rec.stop(*board);
    EXPECT_EQ((std::vector<std::uint32_t>{600, 1000}), frames_of(rec.movie));

    // A file left by a crash after 303 frames proves all of them.
    auto replay = blank_board();
    const MovieVerdict v = verify_movie(flushed[0], *replay, power_on());
    EXPECT_TRUE(v.proves_all());
    EXPECT_EQ(303u, v.proven);
}

} // namespace
} // namespace mw
