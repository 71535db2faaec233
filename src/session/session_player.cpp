// The player's keys and the board's jumps: each request goes to its part,
// and a change of the board other than a frame (a load, a movie's start, a
// rewind, the debugger) is told to the parts it concerns — run-ahead's kept
// frames, the rewind history, the movie.
#include <algorithm>
#include <string>

#include "platform/system.h"
#include "record/state_load.h"
#include "session/competition.h"
#include "session/session.h"
#include "shared/error.h"
#include "shared/file_io.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

namespace {

// A path given as UTF-8 text (what SDL's dialogs hand out).
std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

void Session::board_jumped() {
    drop_run_ahead();
    ahead.show_board();
    history.note_jump();
}

void Session::save_state(const std::filesystem::path& path) {
    write_whole_file(path, encode_state_file(board, MW_VERSION, 3, movie.for_state()));
}

std::string Session::try_load_state(const std::filesystem::path& path, StateRefusal& kind) {
    std::optional<Movie> carried;
    const std::string why = load_state_file(path, board, kind, carried);
    if (!why.empty()) {
        if (kind == StateRefusal::Damaged) {
            drop_run_ahead(); // the board may have been put back from a copy
        }
        return why;
    }
    board_jumped(); // the loaded state's picture is the board's
    sync_language();
    notify(movie.state_loaded(board, std::move(carried)));
    return {};
}

void Session::load_state(const std::filesystem::path& path) {
    if (competition()) {
        throw Error("Cannot load state " + path_to_system_text(path) + ": refused in competition mode");
    }
    StateRefusal kind = StateRefusal::None;
    const std::string why = try_load_state(path, kind);
    if (!why.empty()) {
        throw Error("Cannot load state " + path_to_system_text(path) + ": " + why);
    }
}

bool Session::save_slot() {
    sync_language();
    bool ok = false;
    notify(slots.save(board, std::clamp(options.state_slot, 0, 9), movie.for_state(), ok));
    return ok;
}

bool Session::refuse_in_competition(Assist what) {
    if (!competition()) {
        return false;
    }
    notify(competition_refusal(what, options.language));
    return true;
}

bool Session::load_slot() {
    if (refuse_in_competition(Assist::StateLoad)) {
        return false;
    }
    sync_language();
    const int slot = std::clamp(options.state_slot, 0, 9);
    std::error_code ec;
    if (!std::filesystem::exists(slots.path(slot), ec)) {
        notify(slots.empty(slot));
        return false;
    }
    StateRefusal kind = StateRefusal::None;
    const std::string why = try_load_state(slots.path(slot), kind);
    notify(slots.loaded(slot, why, kind));
    return why.empty();
}

void Session::toggle_pause() {
    paused = !paused;
    const UiText& t = ui_text(options.language);
    notify(Notice{paused ? t.msg_paused : t.msg_resumed, {}});
    show_marks();
}

std::filesystem::path Session::screenshot(bool window) {
    sync_language();
    const Slots::Writer write = [&](const std::filesystem::path& path, std::string& error) {
        if (window) {
            if (!presenter) {
                error = "no window";
                return false;
            }
            return presenter->save_window_picture(path, error);
        }
        return write_picture && write_picture(path, shown_picture(), kScreenWidth, kScreenHeight, error);
    };
    std::filesystem::path written;
    notify(slots.screenshot(write, written));
    return written;
}

bool Session::rewind_step() {
    // A recording cannot go back past its own start.
    if (competition() || !movie.may_rewind() || !history.step_back(board)) {
        return false;
    }
    drop_run_ahead();
    ahead.show_board();
    movie.rewound(!rewind_counted_);
    rewind_counted_ = true;
    return true;
}

std::filesystem::path Session::save_clip() {
    std::filesystem::path written;
    notify(history.save_clip(board, data_subfolder(config.data_folder, "movies"), slots.set_name, options.language,
                             written));
    drop_run_ahead();
    return written;
}

std::string Session::start_movie_recording(const std::filesystem::path& path, bool from_state) {
    movie.competition = competition() && !from_state;
    return movie.start_recording(board, path, from_state);
}

bool Session::stop_movie_recording() { return movie.stop_recording(board); }

std::string Session::start_movie_playback(const std::filesystem::path& path, MovieRefusal* kind) {
    const std::string why = movie.start_playback(board, path, power_on, kind);
    if (why.empty()) {
        board_jumped();
    }
    return why;
}

bool Session::play_movie(const std::filesystem::path& path) {
    sync_language();
    bool ok = false;
    notify(movie.play(board, path, power_on, ok));
    if (ok) {
        board_jumped();
    }
    return ok;
}

std::string Session::start_video_recording(const std::filesystem::path& path) {
    return video.start(path, options.video_scale, config.headless);
}

bool Session::handle_player_requests(const PlayerRequests& r) {
    const std::filesystem::path& data = config.data_folder;
    sync_language();
    if (r.slot_step != 0) {
        options.state_slot = step_slot(options.state_slot, r.slot_step);
        options.dirty = true;
        notify(slots.stepped(options.state_slot));
    }
    if (r.save_state) {
        save_slot();
    }
    if (r.load_state) {
        load_slot();
    }
    if (r.toggle_pause) {
        toggle_pause();
    }
    if (r.screenshot_game) {
        screenshot(false);
    }
    if (r.screenshot_window) {
        screenshot(true);
    }
    if (r.movie_record) {
        // In competition mode a recording starts from power-on: the board
        // is put there first.
        const bool from_power_on = competition() && !movie.recording() && !movie.playing() && !power_on.empty();
        if (from_power_on && board.read_state(power_on).empty()) {
            board_jumped();
            history.clear();
        }
        movie.competition = from_power_on;
        notify(movie.toggle_recording(board, data_subfolder(data, "movies"), slots.set_name, !from_power_on));
    }
    if (!r.movie_to_play.empty()) {
        play_movie(path_from_utf8(r.movie_to_play));
    }
    if (r.save_clip) {
        save_clip();
    }
    if (r.toggle_stats) {
        options.show_stats = !options.show_stats;
        options.dirty = true;
    }
    if (r.toggle_inputs) {
        options.show_inputs = !options.show_inputs;
        options.dirty = true;
    }
    if (r.video_record) {
        notify(video.toggle(data_subfolder(data, "videos"), slots.set_name, options.video_format, options.video_scale,
                            config.headless));
        show_marks();
    }
    return r.advance_frame && paused;
}

std::string Session::debug_refusal() const {
    if (competition()) {
        return "competition mode is on";
    }
    if (movie.recording()) {
        return "a movie is recording; frames the debugger runs or edits would escape it";
    }
    if (movie.playing()) {
        return "a movie is playing; frames the debugger runs or edits would escape it";
    }
    if (video.recording()) {
        return "a video is recording; frames the debugger runs would escape it";
    }
    return {};
}

void Session::debug_window(bool open) {
    if (open && competition()) {
        // The window may show; the debugger behind it does not open.
        if (!debugger_refused_) {
            refuse_in_competition(Assist::Debugger);
        }
        debugger_refused_ = true;
        open = false;
    } else if (!open) {
        debugger_refused_ = false;
    }
    if (open == debug.open()) {
        return;
    }
    if (open) {
        debug.opened(board, *presenter, config.presses(), config.data_folder, scripts.console);
    } else if (debug.closed(board)) {
        board_jumped();
    }
}

bool Session::debug_pass() {
    const bool moved = debug.pass(polled_input_, option_switches(), debug_refusal());
    if (const std::optional<DebugRequest> action = debug.session->take_script_action()) {
        script_action(*action);
    }
    return moved;
}

} // namespace mw
