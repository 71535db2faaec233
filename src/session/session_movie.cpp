// The session's input movies: recording the real timeline's inputs and
// events, playing a movie in place of the player's inputs, and keeping the
// recording on the timeline the player is on after rewinds and state loads.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "session/session.h"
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
    if (from_state && loaded_movie) {
        // The state was saved while a movie recorded: the new recording
        // goes on with the inputs that led to it.
        movie_recorder.restore(*loaded_movie);
    }
    movie_path = path;
    // Refused before anything is played: a path that cannot be written.
    std::string error;
    if (!write_movie_file(movie_path, movie_recorder.movie, error, 3)) {
        movie_recorder = MovieRecorder{};
        return error;
    }
    movie_flushed_at = 0;
    return {};
}

bool Session::stop_movie_recording() {
    if (!movie_recorder.recording()) {
        return true;
    }
    movie_recorder.stop(board);
    std::string error;
    if (!write_movie_file(movie_path, movie_recorder.movie, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        return false;
    }
    return true;
}

std::string Session::start_movie_playback(const std::filesystem::path& path, MovieRefusal* refusal) {
    if (movie_recorder.recording()) {
        return "a movie is being recorded";
    }
    MoviePlayer player;
    MovieRefusal kind = MovieRefusal::None;
    std::string refused = read_movie_file(path, player.movie, kind, board.set_identity);
    if (refusal != nullptr) {
        *refusal = kind;
    }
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
    drop_run_ahead();
    showing_ahead = false;
    clip_jumped_ = true;
    return {};
}

void Session::movie_before_frame(InputState& in) {
    loaded_movie.reset();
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
        if (!movie_recorder.flush(movie_path, board, error, 3)) {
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

std::vector<std::uint8_t> Session::movie_for_state() const {
    if (!movie_recorder.recording()) {
        return {};
    }
    return encode_movie(movie_recorder.movie, 3);
}

void Session::movie_state_loaded(std::optional<Movie> carried) {
    loaded_movie = std::move(carried);
    if (movie_player.playing()) {
        movie_player = MoviePlayer{};
        notify(ui_text(options.language).msg_movie_stopped);
        return;
    }
    if (!movie_recorder.recording()) {
        return;
    }
    // The movie as it stood when this state was saved, in this session or
    // another: the inputs that led to it, whatever was recorded since.
    if (!loaded_movie) {
        // A state saved while nothing recorded: the inputs that led to it
        // are not known.
        stop_movie_recording();
        notify(ui_text(options.language).msg_movie_off_timeline);
        return;
    }
    movie_recorder.restore(*loaded_movie);
}

bool Session::movie_resets_next() const {
    if (!movie_player.playing()) {
        return false;
    }
    for (const MovieEvent& e : movie_player.movie.events) {
        if (e.frame == movie_player.position() && e.kind == MovieEventKind::SoftReset) {
            return true;
        }
    }
    return false;
}

void Session::show_marks() {
    const UiText& t = ui_text(options.language);
    std::string mark;
    if (movie_recorder.recording()) {
        mark = format_text(t.mark_recording, int(movie_recorder.movie.frames()));
    } else if (movie_player.playing()) {
        mark = format_text(t.mark_playing, int(movie_player.position()));
    }
    if (video.recording()) {
        mark += (mark.empty() ? "" : "  ") + format_text(t.mark_video, int(video.frames()));
    }
    // Fast-forward and rewind say so whatever else shows.
    const char* moving = nullptr;
    std::string speed;
    if (fast_forwarding) {
        speed = format_text(t.mark_fast_forward, std::clamp(options.fast_forward_max, 2, 16));
        moving = speed.c_str();
    } else if (rewinding) {
        moving = t.mark_rewinding;
    }
    if (moving != nullptr) {
        mark = mark.empty() ? std::string(moving) : std::string(moving) + "  " + mark;
    }
    if (mark != movie_mark_ && presenter) {
        presenter->show_mark(mark);
    }
    movie_mark_ = mark;
}

std::filesystem::path Session::movies_folder() const {
    const std::filesystem::path data = config.data_folder.empty() ? std::filesystem::path(".") : config.data_folder;
    return data / "movies";
}

void Session::toggle_movie_recording() {
    const UiText& t = ui_text(options.language);
    if (movie_recorder.recording()) {
        const int frames = int(movie_recorder.movie.frames());
        if (stop_movie_recording()) {
            notify(format_text(t.msg_movie_recorded, frames, path_to_system_text(movie_path.filename())));
        } else {
            notify(format_text(t.msg_movie_record_failed, 0, t.reason_unwritable));
        }
        return;
    }
    if (movie_player.playing()) {
        notify(format_text(t.msg_movie_record_failed, 0, t.reason_movie_playing));
        return;
    }
    const std::filesystem::path folder = movies_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the first write says so
    const std::filesystem::path path = screenshot_path(folder, set_name, local_time_now(), ".mwmovie");
    const std::string why = start_movie_recording(path, true);
    if (!why.empty()) {
        notify_error(format_text(t.msg_movie_record_failed, 0, t.reason_unwritable),
                     "Cannot record the movie " + path_to_system_text(path) + ": " + why);
        return;
    }
    notify(format_text(t.msg_movie_recording, 0, path_to_system_text(path.filename())));
}

bool Session::play_movie(const std::filesystem::path& path) {
    const UiText& t = ui_text(options.language);
    if (movie_recorder.recording()) {
        notify(format_text(t.msg_movie_play_failed, 0, t.reason_movie_recording));
        return false;
    }
    MovieRefusal kind = MovieRefusal::None;
    const std::string why = start_movie_playback(path, &kind);
    if (!why.empty()) {
        const char* reason = t.reason_unreadable;
        switch (kind) {
        case MovieRefusal::NotAMovie: reason = t.reason_not_a_movie; break;
        case MovieRefusal::NewerFormat: reason = t.reason_newer; break;
        case MovieRefusal::OlderFormat: reason = t.reason_older; break;
        case MovieRefusal::Damaged: reason = t.reason_damaged; break;
        case MovieRefusal::OtherSet: reason = t.reason_other_set; break;
        case MovieRefusal::None: break;
        }
        notify_error(format_text(t.msg_movie_play_failed, 0, reason),
                     "Cannot play the movie " + path_to_system_text(path) + ": " + why);
        return false;
    }
    movie_desync_told = false;
    notify(format_text(t.msg_movie_playing, 0, path_to_system_text(path.filename())));
    return true;
}

std::filesystem::path Session::save_clip() {
    const UiText& t = ui_text(options.language);
    // The frames whose start and end states are both in the history, back
    // from the board now to the oldest held state or the last state load.
    std::size_t take = 0;
    // A reset since the last frame has left the board off the history too.
    if (!clip_jumped_ && !clip_reset_pending_ && !rewind.newest().empty()) {
        const std::size_t held = std::min(rewind.frames_back(), clip_frames_.size());
        while (take < held && !clip_frames_[clip_frames_.size() - 1 - take].after_jump) {
            ++take;
        }
    }
    std::vector<std::uint8_t> oldest;
    if (take == 0 || !rewind.state_back(take, oldest) || oldest.empty()) {
        notify(t.msg_clip_empty);
        return {};
    }

    // The oldest state as a state file: put on the board for a moment, the
    // board's own state put back afterwards.
    std::vector<std::uint8_t> now;
    board.write_state(now);
    const std::string refused = board.read_state(std::span(oldest).subspan(1), oldest.front() != 0);
    std::vector<std::uint8_t> start;
    if (refused.empty()) {
        start = encode_state_file(board, MW_VERSION);
    }
    board.read_state(now);
    drop_run_ahead();
    if (!refused.empty()) {
        notify(t.msg_clip_empty); // cannot happen: the bytes are the board's own
        return {};
    }

    Movie clip;
    clip.program_version = MW_VERSION;
    clip.set_identity = board.set_identity;
    clip.start = MovieStart::State;
    clip.start_state = std::move(start);
    const std::size_t first = clip_frames_.size() - take;
    clip.switches = clip_frames_[first].switches;
    std::uint8_t switches = clip.switches;
    for (std::size_t i = 0; i < take; ++i) {
        const ClipFrame& f = clip_frames_[first + i];
        const auto frame = std::uint32_t(i);
        if (f.reset_before) {
            clip.events.push_back({frame, MovieEventKind::SoftReset, 0});
        }
        if (f.switches != switches) {
            clip.events.push_back({frame, MovieEventKind::Switches, f.switches});
            switches = f.switches;
        }
        clip.inputs.push_back(f.input);
    }
    clip.checkpoints.push_back({clip.frames(), movie_state_hash(board)});

    const std::filesystem::path folder = movies_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the write says so
    const std::filesystem::path path = screenshot_path(folder, set_name + "-clip", local_time_now(), ".mwmovie");
    std::string error;
    if (!write_movie_file(path, clip, error)) {
        notify_error(format_text(t.msg_clip_failed, 0, t.reason_unwritable), error);
        return {};
    }
    notify(format_text(t.msg_clip_saved, int(clip.frames()), path_to_system_text(path.filename())));
    return path;
}

} // namespace mw
