// The session's input movies: recording the real timeline's inputs and
// events, playing a movie in place of the player's inputs, and keeping the
// recording on the timeline the player is on after rewinds and state loads.
#include <cstdio>
#include <system_error>

#include "app/session.h"
#include "platform/system.h"
#include "shared/error.h"
#include "ui/ui_text.h"

namespace mw {

namespace {

// A recording in progress is written out this often, so a crash loses at
// most these frames (five seconds).
constexpr std::uint32_t kMovieFlushFrames = 303;

} // namespace

std::string Session::start_movie_recording(const std::filesystem::path& path, bool from_state) {
    if (movie_player.playing()) {
        return "a movie is playing";
    }
    std::vector<std::uint8_t> start;
    if (from_state) {
        start = encode_state_file(board, MW_VERSION);
    }
    movie_recorder.start(board, MW_VERSION, std::move(start));
    movie_path = path;
    movie_states.clear();
    // Refused before anything is played: a path that cannot be written.
    std::string error;
    if (!write_movie_file(movie_path, movie_recorder.movie, error, 3)) {
        movie_recorder = MovieRecorder{};
        return error;
    }
    movie_flushed_at = 0;
    return {};
}

void Session::stop_movie_recording() {
    if (!movie_recorder.recording()) {
        return;
    }
    movie_recorder.stop(board);
    std::string error;
    if (!write_movie_file(movie_path, movie_recorder.movie, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
    }
}

std::string Session::start_movie_playback(const std::filesystem::path& path) {
    if (movie_recorder.recording()) {
        return "a movie is being recorded";
    }
    MoviePlayer player;
    MovieRefusal kind = MovieRefusal::None;
    std::string refused = read_movie_file(path, player.movie, kind, board.set_identity);
    if (refused.empty() && player.movie.start == MovieStart::PowerOn && power_on.empty()) {
        refused = "the board's power-on state is not known";
    }
    if (refused.empty()) {
        refused = player.start(board, power_on);
    }
    if (!refused.empty()) {
        return refused;
    }
    movie_player = std::move(player);
    showing_ahead = false;
    return {};
}

void Session::movie_before_frame(InputState& in) {
    if (movie_player.playing()) {
        in = movie_player.next(board);
        return;
    }
    if (!movie_recorder.recording()) {
        return;
    }
    const std::uint8_t bits = movie_switch_bits(board.switches);
    if (bits != movie_recorder.switches_now()) {
        movie_recorder.event(MovieEventKind::Switches, bits);
    }
    movie_recorder.input(in);
}

void Session::movie_after_frame() {
    if (movie_player.playing() || movie_player.position() > 0) {
        if (!movie_player.frame_done(board) && movie_player.desync_frame >= 0 && !movie_desync_told) {
            movie_desync_told = true;
            const int frame = int(movie_player.desync_frame);
            notify_error(format_text(ui_text(options.language).msg_movie_desync, frame),
                         "The movie is desynchronised at frame " + std::to_string(frame));
        }
        if (!movie_player.playing()) {
            movie_player = MoviePlayer{};
            notify(ui_text(options.language).msg_movie_ended);
        }
        return;
    }
    if (!movie_recorder.recording()) {
        return;
    }
    movie_recorder.frame_done(board);
    const std::uint32_t n = movie_recorder.movie.frames();
    if (n - movie_flushed_at >= kMovieFlushFrames || n < movie_flushed_at) {
        std::string error;
        if (!write_movie_file(movie_path, movie_recorder.movie, error, 3)) {
            // A full disk or a lost folder: the recording stops here, with
            // what the file held at its last write.
            movie_recorder = MovieRecorder{};
            notify_error(ui_text(options.language).msg_movie_unwritable, error);
        }
        movie_flushed_at = n;
    }
}

void Session::movie_soft_reset() {
    if (movie_recorder.recording()) {
        movie_recorder.event(MovieEventKind::SoftReset, 0);
    } else if (movie_player.playing()) {
        movie_player = MoviePlayer{};
        notify(ui_text(options.language).msg_movie_stopped);
    }
}

bool Session::movie_may_rewind() const {
    return !movie_recorder.recording() || movie_recorder.movie.frames() > 0;
}

void Session::movie_rewound(bool first_step) {
    if (movie_recorder.recording()) {
        movie_recorder.rewind_to(movie_recorder.movie.frames() - 1, first_step);
    } else if (movie_player.playing()) {
        movie_player = MoviePlayer{};
    }
}

void Session::movie_state_saved() {
    if (movie_recorder.recording()) {
        movie_states[movie_state_hash(board)] = movie_recorder.movie;
    }
}

void Session::movie_state_loaded() {
    if (movie_player.playing()) {
        movie_player = MoviePlayer{};
        notify(ui_text(options.language).msg_movie_stopped);
        return;
    }
    if (!movie_recorder.recording()) {
        return;
    }
    // The movie as it stood when this state was saved: the inputs that led
    // to it, whatever was recorded since.
    const auto at = movie_states.find(movie_state_hash(board));
    if (at == movie_states.end()) {
        // A state from outside this recording: the inputs that led to it
        // are not in the movie.
        stop_movie_recording();
        notify(ui_text(options.language).msg_movie_off_timeline);
        return;
    }
    movie_recorder.restore(at->second);
}

} // namespace mw
