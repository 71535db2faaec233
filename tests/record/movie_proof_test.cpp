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

#include <zstd.h>

#include "board/board.h"
#include "record/movie.h"
#include "romset/fake_set.h"
#include "shared/bytes.h"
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
        {"whole", whole, true, "frames 1 to 700 covered by 2 checkpoints\nC\n700 frames, hash H, ok\n"},
        {"stripped", stripped, false, "no frame covered by a checkpoint\nC\n700 frames, hash H, nothing proven (no checkpoint)\n"},
        {"tail open", tail_open, false, "frames 1 to 600 covered by 1 checkpoint\nC\n700 frames, hash H, frames 601 to 700 not proven\n"},
        {"empty", empty, false, "no frame covered by a checkpoint\nC\n0 frames, hash H, nothing proven (no checkpoint)\n"},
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
        if (const std::size_t at = expected.find("\nC\n"); at != std::string::npos) {
            expected.replace(at + 1, 1, "clean: from power-on, no assists");
        }
        if (const std::size_t at = expected.find("hash H"); at != std::string::npos) {
            expected.replace(at + 5, 1, hex(v.final_hash));
        }
        EXPECT_EQ(expected, verdict_text(v));
    }
    // The whole movie replays to the recording board's own final state.
    auto board = blank_board();
    EXPECT_EQ(hash, verify_movie(whole, *board, start).final_hash);
}

// 700 frames recorded as the movie deck records them: before frame f
// (from 0) the switch bits `switches(f)` and a script's input when
// `script(f)`.
template <typename Switches, typename Script>
Movie recorded_with(Switches switches, Script script) {
    auto board = blank_board();
    MovieRecorder rec;
    rec.start(*board, "test");
    for (std::uint32_t f = 0; f < 700; ++f) {
        if (switches(f) != rec.switches_now()) {
            rec.event(MovieEventKind::Switches, switches(f));
        }
        rec.input(input_of(f), script(f));
        set_movie_switches(switches(f), board->switches);
        board->run_frame(input_of(f));
        rec.frame_done(*board);
    }
    rec.stop(*board);
    return rec.movie;
}

// The file of `movie` as format 1 wrote it: no assists after the checkpoints.
std::vector<std::uint8_t> as_format_1(const Movie& movie) {
    const std::vector<std::uint8_t> file = encode_movie(movie);
    std::vector<std::uint8_t> body(get_le(file.data() + 48, 4));
    EXPECT_EQ(body.size(), ZSTD_decompress(body.data(), body.size(), file.data() + kMovieHeaderSize,
                                           file.size() - kMovieHeaderSize));
    body.resize(body.size() - kMovieAssistBytes);
    std::vector<std::uint8_t> old(kMovieHeaderSize + ZSTD_compressBound(body.size()));
    const std::size_t n = ZSTD_compress(old.data() + kMovieHeaderSize, old.size() - kMovieHeaderSize, body.data(),
                                        body.size(), 3);
    old.resize(kMovieHeaderSize + n);
    std::copy(file.begin(), file.begin() + kMovieHeaderSize, old.begin());
    put_le(old.data() + 8, 1, 4);
    put_le(old.data() + 48, body.size(), 4);
    put_le(old.data() + 52, n, 4);
    put_le(old.data() + 56, fnv1a64(std::span(old).subspan(kMovieHeaderSize), fnv1a64(std::span(old).first(56))), 8);
    return old;
}

TEST(MovieProof, VerifySaysWhatHelpedTheRunAndWhereTheRecordIsWrong) {
    const auto none = [](std::uint32_t) { return std::uint8_t(0); };
    const auto never = [](std::uint32_t) { return false; };
    // Invincible before frames 101 to 300 (1-based), stage select before 651 to 700.
    const auto some = [](std::uint32_t f) {
        return std::uint8_t((f >= 100 && f < 300 ? kMovieInvincible : 0) | (f >= 650 ? kMovieStageSelect : 0));
    };
    const auto late_script = [](std::uint32_t f) { return f >= 690 || f == 10; };

    const Movie clean = recorded_with(none, never);
    Movie competition = clean;
    competition.assists.competition = true;
    competition.assists.run_ahead_frames = 700;
    Movie assisted = recorded_with(some, late_script);
    assisted.assists.state_loads = 12;
    assisted.assists.rewind_steps = 340;
    assisted.assists.paused_frames = 1;
    Movie record_edited = assisted; // the invincible frames taken out of the record
    record_edited.assists.switch_frames[2] = 0;
    Movie events_edited = assisted; // the invincible frames taken out of the events
    std::erase_if(events_edited.events, [](const MovieEvent& e) { return e.frame == 100 || e.frame == 300; });
    Movie script_hidden = assisted; // the script's frames taken out of the record
    script_hidden.assists.script_frames = 0;
    Movie competition_loads = competition;
    competition_loads.assists.state_loads = 1;

    struct Case {
        const char* name;
        const Movie& movie;
        bool holds;
        const char* line; // the assists line
    };
    const Case cases[] = {
        {"clean", clean, true, "clean: from power-on, no assists"},
        {"competition", competition, true,
         "clean: from power-on, no assists; recorded in competition mode, run-ahead on 700 frames"},
        {"assisted", assisted, true,
         "assists: 12 state loads, 340 rewind steps, stage select on frames 651-700, invincible on frames "
         "101-300, script input on frames 11, 691-700; 1 frame advanced while paused"},
        {"record edited", record_edited, false,
         "assist record disagrees with the replay: invincible on 0 frames recorded, 200 replayed"},
        {"events edited", events_edited, false,
         "assist record disagrees with the replay: invincible on 200 frames recorded, 0 replayed"},
        {"script hidden", script_hidden, false,
         "assist record disagrees with the replay: script input on 0 frames recorded, 11 replayed"},
        {"competition with a load", competition_loads, false,
         "assist record disagrees with itself: recorded in competition mode, yet with assists"},
    };
    const std::vector<std::uint8_t> start = power_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the file, as --verify-movie reads it.
        Movie read;
        MovieRefusal kind = MovieRefusal::None;
        ASSERT_EQ("", decode_movie(encode_movie(c.movie), read, kind));
        auto board = blank_board();
        const MovieVerdict v = verify_movie(read, *board, start);
        EXPECT_TRUE(v.proves_all()); // the switches change nothing on this board: the hashes agree
        EXPECT_EQ(c.holds, v.holds());
        const std::string text = verdict_text(v);
        EXPECT_EQ("frames 1 to 700 covered by 2 checkpoints\n" + std::string(c.line) + "\n700 frames, hash " +
                      hex(v.final_hash) + (c.holds ? ", ok\n" : ", not verified (its assist record disagrees)\n"),
                  text);
    }

    // A movie of format 1 (which had no script events), read as today's files are.
    Movie old;
    MovieRefusal kind = MovieRefusal::None;
    ASSERT_EQ("", decode_movie(as_format_1(recorded_with(some, never)), old, kind));
    auto board = blank_board();
    const MovieVerdict v = verify_movie(old, *board, start);
    EXPECT_TRUE(v.holds());
    EXPECT_EQ("frames 1 to 700 covered by 2 checkpoints\nassists unknown (older movie)\n700 frames, hash " +
                  hex(v.final_hash) + ", ok\n",
              verdict_text(v));
}

TEST(MovieProof, TheRecorderCountsTheSwitchAndScriptFramesOfTheTimelineItKeeps) {
    const auto some = [](std::uint32_t f) { return std::uint8_t(f >= 100 && f < 300 ? kMovieUntouchable : 0); };
    const auto script = [](std::uint32_t f) { return f >= 250 && f < 260; };
    Movie m = recorded_with(some, script);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 0, 0, 200}),
              std::vector<std::uint32_t>(std::begin(m.assists.switch_frames), std::end(m.assists.switch_frames)));
    EXPECT_EQ(10u, m.assists.script_frames);
    // Cut back to 255 frames: untouchable before frames 101-255, the script before 251-255.
    MovieRecorder rec;
    auto board = blank_board();
    rec.start(*board, "test");
    rec.restore(m);
    ASSERT_TRUE(rec.rewind_to(255));
    EXPECT_EQ(155u, rec.movie.assists.switch_frames[3]);
    EXPECT_EQ(5u, rec.movie.assists.script_frames);
    // Recording on: the script's input goes on, the switch is off again.
    rec.event(MovieEventKind::Switches, 0);
    rec.input(input_of(255), true);
    rec.input(input_of(256), false);
    EXPECT_EQ(155u, rec.movie.assists.switch_frames[3]);
    EXPECT_EQ(6u, rec.movie.assists.script_frames);
    EXPECT_EQ((MovieEvent{256, MovieEventKind::ScriptInput, 0}), rec.movie.events.back());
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
