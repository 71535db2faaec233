// The run's input movie (see movie_deck.h): recording the real timeline's
// inputs and events, playing a movie in place of the player's inputs, and
// keeping the recording on the timeline the player is on after rewinds and
// state loads.
#include "record/movie_deck.h"

#include <cstdio>
#include <system_error>

#include "platform/system.h"
#include "record/state_file.h"
#include "shared/file_io.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

namespace {

// A recording in progress is written out this often, so a crash loses at
// most these frames (five seconds).
constexpr std::uint32_t kMovieFlushFrames = 303;

} // namespace

std::string MovieDeck::start_recording(const Board& board, const std::filesystem::path& to, bool from_state) {
    if (player.playing()) {
        return "a movie is playing";
    }
    std::vector<std::uint8_t> start;
    if (from_state) {
        start = encode_state_file(board, MW_VERSION);
    }
    recorder.start(board, MW_VERSION, std::move(start));
    recorder.movie.assists.competition = competition;
    if (from_state && loaded_movie_) {
        // The state was saved while a movie recorded: the new recording
        // goes on with the inputs that led to it.
        recorder.restore(*loaded_movie_);
    }
    path = to;
    // Refused before anything is played: a path that cannot be written. The
    // file itself is first written after the first frame, so that a run
    // refused at start-up leaves an earlier movie of that name as it was.
    const std::string why = check_writable(path);
    if (!why.empty()) {
        recorder = MovieRecorder{};
        return "Cannot write " + path_to_system_text(path) + ": " + why;
    }
    flushed_at_ = 0;
    written_ = false;
    return {};
}

bool MovieDeck::stop_recording(const Board& board) {
    if (!recorder.recording()) {
        return true;
    }
    recorder.stop(board);
    std::string error;
    if (!write_movie_file(path, recorder.movie, error)) {
        failed_ = true;
        std::fprintf(stderr, "%s: the movie's last %u frames were not saved%s\n", error.c_str(),
                     recorder.movie.frames() - (written_ ? flushed_at_ : 0),
                     written_ ? " (the file keeps its last write)" : "");
        std::fflush(stderr);
        return false;
    }
    return true;
}

std::string MovieDeck::start_playback(Board& board, const std::filesystem::path& from,
                                      std::span<const std::uint8_t> power_on, MovieRefusal* refusal) {
    if (recorder.recording()) {
        return "a movie is being recorded";
    }
    MoviePlayer next;
    MovieRefusal kind = MovieRefusal::None;
    std::string refused = read_movie_file(from, next.movie, kind, board.set_identity);
    if (refusal != nullptr) {
        *refusal = kind;
    }
    if (refused.empty() && next.movie.start == MovieStart::PowerOn && power_on.empty()) {
        refused = "the board's power-on state is not known";
    }
    if (refused.empty()) {
        refused = next.start(board, power_on);
    }
    if (!refused.empty()) {
        return refused;
    }
    player = std::move(next);
    desync_told_ = false;
    return {};
}

void MovieDeck::before_frame(Board& board, InputState& in, FrameHelp help) {
    loaded_movie_.reset();
    const bool script = script_next_;
    script_next_ = false;
    if (player.playing()) {
        in = player.next(board);
        return;
    }
    if (!recorder.recording()) {
        return;
    }
    const std::uint8_t bits = movie_switch_bits(board.switches);
    if (bits != recorder.switches_now()) {
        recorder.event(MovieEventKind::Switches, bits);
    }
    MovieAssists& a = recorder.movie.assists;
    a.paused_frames += help.paused_advance ? 1 : 0;
    a.run_ahead_frames += help.run_ahead ? 1 : 0;
    recorder.input(in, script);
}

std::optional<Notice> MovieDeck::after_frame(Board& board) {
    const UiText& t = ui_text(language);
    if (player.playing() || player.position() > 0) {
        std::optional<Notice> said;
        if (!player.frame_done(board) && player.desync_frame >= 0 && !desync_told_) {
            desync_told_ = true;
            const int frame = int(player.desync_frame);
            said = Notice{fill_text(t.msg_movie_desync, frame),
                          "The movie is desynchronised at frame " + std::to_string(frame)};
        }
        if (!player.playing()) {
            player = MoviePlayer{};
            said = Notice{t.msg_movie_ended, {}};
        }
        return said;
    }
    if (!recorder.recording()) {
        return std::nullopt;
    }
    recorder.frame_done(board);
    const std::uint32_t n = recorder.movie.frames();
    // Written after the first frame, then every kMovieFlushFrames frames of
    // the recording (and after a rewind took it back past its last write).
    const bool due = n - flushed_at_ >= kMovieFlushFrames || n < flushed_at_;
    if (!written_ || due) {
        if (due) {
            flushed_at_ = n;
        }
        std::string error;
        if (!recorder.flush(path, board, error, 3)) {
            // A full disk or a lost folder: the recording stops here, with
            // what the file held at its last write.
            recorder = MovieRecorder{};
            failed_ = true;
            return Notice{t.msg_movie_unwritable,
                          error + ": the movie recording stopped at frame " + std::to_string(n) +
                              (written_ ? ", the file keeps its last write" : "")};
        }
        written_ = true;
    }
    return std::nullopt;
}

bool MovieDeck::resets_next() const {
    if (!player.playing()) {
        return false;
    }
    for (const MovieEvent& e : player.movie.events) {
        if (e.frame == player.position() && e.kind == MovieEventKind::SoftReset) {
            return true;
        }
    }
    return false;
}

std::optional<Notice> MovieDeck::soft_reset() {
    if (recorder.recording()) {
        recorder.event(MovieEventKind::SoftReset, 0);
    } else if (player.playing()) {
        player = MoviePlayer{};
        return Notice{ui_text(language).msg_movie_stopped, {}};
    }
    return std::nullopt;
}

bool MovieDeck::may_rewind() const { return !recorder.recording() || recorder.movie.frames() > 0; }

void MovieDeck::rewound(bool first_step) {
    if (recorder.recording()) {
        recorder.rewind_to(recorder.movie.frames() - 1, first_step);
        ++recorder.movie.assists.rewind_steps;
    } else if (player.playing()) {
        player = MoviePlayer{};
    }
}

std::vector<std::uint8_t> MovieDeck::for_state() const {
    if (!recorder.recording()) {
        return {};
    }
    return encode_movie(recorder.movie, 3);
}

std::optional<Notice> MovieDeck::state_loaded(const Board& board, std::optional<Movie> carried) {
    loaded_movie_ = std::move(carried);
    if (player.playing()) {
        player = MoviePlayer{};
        return Notice{ui_text(language).msg_movie_stopped, {}};
    }
    if (!recorder.recording()) {
        return std::nullopt;
    }
    // The movie as it stood when this state was saved, in this session or
    // another: the inputs that led to it, whatever was recorded since.
    if (!loaded_movie_) {
        // A state saved while nothing recorded: the inputs that led to it
        // are not known.
        stop_recording(board);
        return Notice{ui_text(language).msg_movie_off_timeline, {}};
    }
    recorder.restore(*loaded_movie_);
    ++recorder.movie.assists.state_loads;
    return std::nullopt;
}

std::string MovieDeck::mark() const {
    const UiText& t = ui_text(language);
    if (recorder.recording()) {
        return fill_text(t.mark_recording, int(recorder.movie.frames()));
    }
    if (player.playing()) {
        return fill_text(t.mark_playing, int(player.position()));
    }
    return {};
}

Notice MovieDeck::toggle_recording(const Board& board, const std::filesystem::path& folder,
                                   const std::string& set_name, bool from_state) {
    const UiText& t = ui_text(language);
    if (recorder.recording()) {
        const int frames = int(recorder.movie.frames());
        if (stop_recording(board)) {
            return {fill_text(t.msg_movie_recorded, frames_text(t, frames), path_to_system_text(folder_and_name(path))),
                    {}};
        }
        return {fill_text(t.msg_movie_record_failed, t.reason_unwritable), {}};
    }
    if (player.playing()) {
        return {fill_text(t.msg_movie_record_failed, t.reason_movie_playing), {}};
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the first write says so
    const std::filesystem::path to = dated_file_path(folder, set_name, local_time_now(), ".mwmovie");
    const std::string why = start_recording(board, to, from_state);
    if (!why.empty()) {
        return {fill_text(t.msg_movie_record_failed, t.reason_unwritable),
                "Cannot record the movie " + path_to_system_text(to) + ": " + why};
    }
    return {fill_text(t.msg_movie_recording, path_to_system_text(folder_and_name(to))), {}};
}

Notice MovieDeck::play(Board& board, const std::filesystem::path& from, std::span<const std::uint8_t> power_on,
                       bool& ok) {
    const UiText& t = ui_text(language);
    ok = false;
    if (recorder.recording()) {
        return {fill_text(t.msg_movie_play_failed, t.reason_movie_recording), {}};
    }
    MovieRefusal kind = MovieRefusal::None;
    const std::string why = start_playback(board, from, power_on, &kind);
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
        return {fill_text(t.msg_movie_play_failed, reason),
                "Cannot play the movie " + path_to_system_text(from) + ": " + why};
    }
    ok = true;
    return {fill_text(t.msg_movie_playing, path_to_system_text(folder_and_name(from))), {}};
}

} // namespace mw
