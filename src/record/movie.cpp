// Recording and playing input movies (movie.h).
#include "record/movie.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "board/board.h"
#include "record/state_file.h"
#include "shared/file_io.h"

namespace mw {

void MovieRecorder::start(const Board& board, std::string_view program_version,
                          std::vector<std::uint8_t> start_state) {
    movie = Movie{};
    movie.program_version = std::string(program_version);
    movie.set_identity = board.set_identity;
    movie.switches = movie_switch_bits(board.switches);
    movie.start = start_state.empty() ? MovieStart::PowerOn : MovieStart::State;
    movie.start_state = std::move(start_state);
    recording_ = true;
}

void MovieRecorder::input(const InputState& in) {
    if (recording_) {
        movie.inputs.push_back(in);
    }
}

void MovieRecorder::frame_done(const Board& board) {
    if (recording_ && movie.frames() % kMovieCheckpointInterval == 0 && movie.frames() > 0) {
        movie.checkpoints.push_back({movie.frames(), movie_state_hash(board)});
    }
}

void MovieRecorder::event(MovieEventKind kind, std::uint8_t value) {
    if (recording_) {
        movie.events.push_back({movie.frames(), kind, value});
    }
}

bool MovieRecorder::rewind_to(std::uint32_t frame, bool count) {
    if (!recording_ || frame > movie.frames()) {
        return false;
    }
    movie.inputs.resize(frame);
    // Events at `frame` happened before it ran and stay with the frames kept.
    std::erase_if(movie.events, [frame](const MovieEvent& e) { return e.frame > frame; });
    std::erase_if(movie.checkpoints, [frame](const MovieCheckpoint& c) { return c.frame > frame; });
    if (count) {
        ++movie.rerecords;
    }
    return true;
}

void MovieRecorder::restore(const Movie& earlier) {
    if (!recording_) {
        return;
    }
    movie.start = earlier.start;
    movie.start_state = earlier.start_state;
    movie.switches = earlier.switches;
    movie.inputs = earlier.inputs;
    movie.events = earlier.events;
    movie.checkpoints = earlier.checkpoints;
    movie.rerecords = std::max(movie.rerecords, earlier.rerecords) + 1;
}

std::uint8_t MovieRecorder::switches_now() const {
    for (auto e = movie.events.rbegin(); e != movie.events.rend(); ++e) {
        if (e->kind == MovieEventKind::Switches) {
            return e->value;
        }
    }
    return movie.switches;
}

void MovieRecorder::stop(const Board& board) {
    if (!recording_) {
        return;
    }
    recording_ = false;
    const std::uint32_t n = movie.frames();
    if (n > 0 && (movie.checkpoints.empty() || movie.checkpoints.back().frame != n)) {
        movie.checkpoints.push_back({n, movie_state_hash(board)});
    }
}

bool MovieRecorder::flush(const std::filesystem::path& path, const Board& board, std::string& error, int level) {
    const std::uint32_t n = movie.frames();
    const bool end_checkpoint = n > 0 && (movie.checkpoints.empty() || movie.checkpoints.back().frame != n);
    if (end_checkpoint) {
        movie.checkpoints.push_back({n, movie_state_hash(board)});
    }
    const bool written = write_movie_file(path, movie, error, level);
    if (end_checkpoint) {
        movie.checkpoints.pop_back();
    }
    return written;
}

std::string MoviePlayer::start(Board& board, std::span<const std::uint8_t> power_on) {
    if (movie.start == MovieStart::State) {
        const std::string refused = decode_state_file(movie.start_state, board);
        if (!refused.empty()) {
            return "its start state is refused: " + refused;
        }
    } else {
        const std::string refused = board.read_state(power_on);
        if (!refused.empty()) {
            return "the board's power-on state is refused: " + refused;
        }
    }
    set_movie_switches(movie.switches, board.switches);
    next_ = 0;
    event_ = 0;
    checkpoint_ = 0;
    proven_ = 0;
    desync_frame = -1;
    playing_ = true;
    return {};
}

InputState MoviePlayer::next(Board& board) {
    while (event_ < movie.events.size() && movie.events[event_].frame <= next_) {
        const MovieEvent& e = movie.events[event_++];
        if (e.kind == MovieEventKind::SoftReset) {
            board.reset(true);
        } else {
            set_movie_switches(e.value, board.switches);
        }
    }
    return movie.inputs[next_++];
}

bool MoviePlayer::frame_done(Board& board) {
    if (checkpoint_ < movie.checkpoints.size() && movie.checkpoints[checkpoint_].frame == next_) {
        const MovieCheckpoint& c = movie.checkpoints[checkpoint_++];
        if (movie_state_hash(board) != c.hash) {
            if (desync_frame < 0) {
                desync_frame = c.frame;
            }
            return false;
        }
        if (desync_frame < 0) {
            proven_ = c.frame;
        }
    }
    return true;
}

MovieVerdict verify_movie(const Movie& movie, Board& board, std::span<const std::uint8_t> power_on) {
    MovieVerdict verdict;
    MoviePlayer player;
    player.movie = movie;
    verdict.refused = player.start(board, power_on);
    if (!verdict.refused.empty()) {
        return verdict;
    }
    while (player.playing()) {
        board.run_frame(player.next(board));
        if (!player.frame_done(board)) {
            break;
        }
    }
    verdict.frames = player.position();
    verdict.desync_frame = player.desync_frame;
    verdict.proven = player.proven();
    for (const MovieCheckpoint& c : movie.checkpoints) {
        verdict.checkpoints += c.frame <= verdict.proven ? 1 : 0;
    }
    verdict.final_hash = movie_state_hash(board);
    return verdict;
}

std::string verdict_text(const MovieVerdict& v) {
    if (v.desync_frame >= 0) {
        return "desynchronised at frame " + std::to_string(v.desync_frame) + "\n";
    }
    std::string text;
    if (v.proven == 0) {
        text = "no frame covered by a checkpoint\n";
    } else {
        text = "frames 1 to " + std::to_string(v.proven) + " covered by " + std::to_string(v.checkpoints) +
               (v.checkpoints == 1 ? " checkpoint\n" : " checkpoints\n");
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llX", static_cast<unsigned long long>(v.final_hash));
    text += std::to_string(v.frames) + " frames, hash " + hash;
    if (v.proves_all()) {
        text += ", ok\n";
    } else if (v.proven > 0) {
        text += ", frames " + std::to_string(v.proven + 1) + " to " + std::to_string(v.frames) + " not proven\n";
    } else {
        text += ", nothing proven (no checkpoint)\n";
    }
    return text;
}

std::string read_movie_file(const std::filesystem::path& path, Movie& movie, MovieRefusal& kind,
                            std::uint64_t set_identity) {
    std::vector<std::uint8_t> bytes;
    try {
        // Far above any real movie; the header check refuses anything bigger anyway.
        bytes = read_whole_file(path, std::uintmax_t(kMaxMovieBody) + kMovieHeaderSize);
    } catch (const FileReadError& e) {
        kind = MovieRefusal::None; // no fault of the file's bytes: the reason says it
        return e.reason();
    } catch (const std::exception&) {
        kind = MovieRefusal::None;
        return "cannot be read";
    }
    return decode_movie(bytes, movie, kind, set_identity);
}

bool write_movie_file(const std::filesystem::path& path, const Movie& movie, std::string& error, int level) {
    try {
        write_whole_file(path, encode_movie(movie, level));
        return true;
    } catch (const WriteError& e) {
        error = e.what();
        if (!e.reason.empty()) {
            error += " (" + e.reason + ")";
        }
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace mw
