// Recording and playing input movies (movie.h).
#include "record/movie.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "board/board.h"
#include "record/state_file.h"
#include "shared/file_io.h"

namespace mw {

namespace {

constexpr const char* kSwitchNames[4] = {"stage select", "fast boot", "invincible", "untouchable"};
constexpr const char* kSwitchKeys[4] = {"stage_select", "fast_boot", "invincible", "untouchable"};

} // namespace

void count_timeline(Movie& m) {
    MovieAssists& a = m.assists;
    std::fill(std::begin(a.switch_frames), std::end(a.switch_frames), 0u);
    a.script_frames = 0;
    std::uint8_t bits = m.switches;
    bool script = false;
    std::size_t e = 0;
    for (std::uint32_t f = 0; f < m.frames(); ++f) {
        for (; e < m.events.size() && m.events[e].frame <= f; ++e) {
            if (m.events[e].kind == MovieEventKind::Switches) {
                bits = m.events[e].value;
            } else if (m.events[e].kind == MovieEventKind::ScriptInput) {
                script = m.events[e].value != 0;
            }
        }
        for (int i = 0; i < 4; ++i) {
            a.switch_frames[i] += (bits >> i) & 1u;
        }
        a.script_frames += script ? 1 : 0;
    }
}

namespace {

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

void extend(Runs& runs, std::uint32_t frame) {
    if (!runs.empty() && runs.back().second + 1 == frame) {
        runs.back().second = frame;
    } else {
        runs.emplace_back(frame, frame);
    }
}

std::uint32_t run_frames(const Runs& runs) {
    std::uint32_t n = 0;
    for (const auto& [first, last] : runs) {
        n += last - first + 1;
    }
    return n;
}

std::string plural(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "on frames 900-4000, 5000-5100", or "on 3000 frames in 12 stretches".
std::string runs_text(const Runs& runs) {
    if (runs.size() > 4) {
        return "on " + plural(run_frames(runs), "frame", "frames") + " in " + std::to_string(runs.size()) +
               " stretches";
    }
    std::string text = runs.size() == 1 && runs[0].first == runs[0].second ? "on frame " : "on frames ";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(runs[i].first);
        if (runs[i].second != runs[i].first) {
            text += "-" + std::to_string(runs[i].second);
        }
    }
    return text;
}

std::string json_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_runs(const Runs& runs) {
    std::string out = "[";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        out += (i > 0 ? "," : "") + std::string("[") + std::to_string(runs[i].first) + "," +
               std::to_string(runs[i].second) + "]";
    }
    return out + "]";
}

std::string hex16(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

// Where the record and the replay (or the record and its own mode) disagree.
std::string check_record(const MovieVerdict& v) {
    const MovieAssists& a = v.assists;
    if (!a.known) {
        return {};
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t replayed = run_frames(v.switch_runs[i]);
        if (replayed != a.switch_frames[i]) {
            return std::string("assist record disagrees with the replay: ") + kSwitchNames[i] + " on " +
                   std::to_string(a.switch_frames[i]) + " frames recorded, " + std::to_string(replayed) +
                   " replayed";
        }
    }
    const std::uint32_t script = run_frames(v.script_runs);
    if (script != a.script_frames) {
        return "assist record disagrees with the replay: script input on " + std::to_string(a.script_frames) +
               " frames recorded, " + std::to_string(script) + " replayed";
    }
    if (a.competition && (v.from_state || a.state_loads > 0 || a.rewind_steps > 0 || a.script_frames > 0 ||
                          a.debugger_edits > 0 ||
                          std::any_of(std::begin(a.switch_frames), std::end(a.switch_frames),
                                      [](std::uint32_t n) { return n > 0; }))) {
        return "assist record disagrees with itself: recorded in competition mode, yet with assists";
    }
    return {};
}

} // namespace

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

void MovieRecorder::input(const InputState& in, bool script) {
    if (!recording_) {
        return;
    }
    if (script != script_now()) {
        event(MovieEventKind::ScriptInput, script ? 1 : 0);
    }
    const std::uint8_t bits = switches_now();
    for (int i = 0; i < 4; ++i) {
        movie.assists.switch_frames[i] += (bits >> i) & 1u;
    }
    movie.assists.script_frames += script ? 1 : 0;
    movie.inputs.push_back(in);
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
    count_timeline(movie);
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
    // What was done counts from the larger of the two records, as the
    // rerecords do; the frames of the timeline are the earlier movie's.
    MovieAssists& a = movie.assists;
    const MovieAssists& b = earlier.assists;
    a.known = a.known && b.known;
    a.competition = a.competition && b.competition;
    a.state_loads = std::max(a.state_loads, b.state_loads);
    a.rewind_steps = std::max(a.rewind_steps, b.rewind_steps);
    a.debugger_edits = std::max(a.debugger_edits, b.debugger_edits);
    a.paused_frames = std::max(a.paused_frames, b.paused_frames);
    a.run_ahead_frames = std::max(a.run_ahead_frames, b.run_ahead_frames);
    count_timeline(movie);
}

bool MovieRecorder::script_now() const {
    for (auto e = movie.events.rbegin(); e != movie.events.rend(); ++e) {
        if (e->kind == MovieEventKind::ScriptInput) {
            return e->value != 0;
        }
    }
    return false;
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
    script_ = false;
    return {};
}

InputState MoviePlayer::next(Board& board) {
    while (event_ < movie.events.size() && movie.events[event_].frame <= next_) {
        const MovieEvent& e = movie.events[event_++];
        if (e.kind == MovieEventKind::SoftReset) {
            board.reset(true);
        } else if (e.kind == MovieEventKind::Switches) {
            set_movie_switches(e.value, board.switches);
        } else {
            script_ = e.value != 0;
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
    verdict.assists = movie.assists;
    verdict.from_state = movie.start == MovieStart::State;
    while (player.playing()) {
        const InputState in = player.next(board);
        // The switches the board runs this frame with, as the replay set them.
        const std::uint8_t bits = movie_switch_bits(board.switches);
        for (int i = 0; i < 4; ++i) {
            if ((bits >> i) & 1u) {
                extend(verdict.switch_runs[i], player.position());
            }
        }
        if (player.script_input()) {
            extend(verdict.script_runs, player.position());
        }
        board.run_frame(in);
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
    verdict.record_disagrees = check_record(verdict);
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
    // The assists before the last line: a fully proven movie ends with the
    // line earlier versions printed.
    text += assists_text(v) + "\n";
    text += std::to_string(v.frames) + " frames, hash " + hex16(v.final_hash);
    if (!v.record_disagrees.empty()) {
        text += ", not verified (its assist record disagrees)\n";
    } else if (v.proves_all()) {
        text += ", ok\n";
    } else if (v.proven > 0) {
        text += ", frames " + std::to_string(v.proven + 1) + " to " + std::to_string(v.frames) + " not proven\n";
    } else {
        text += ", nothing proven (no checkpoint)\n";
    }
    return text;
}

std::string assists_text(const MovieVerdict& v) {
    const MovieAssists& a = v.assists;
    if (!a.known) {
        return "assists unknown (older movie)";
    }
    if (!v.record_disagrees.empty()) {
        return v.record_disagrees;
    }
    std::vector<std::string> used;
    if (v.from_state) {
        used.push_back("from a state");
    }
    if (a.state_loads > 0) {
        used.push_back(plural(a.state_loads, "state load", "state loads"));
    }
    if (a.rewind_steps > 0) {
        used.push_back(plural(a.rewind_steps, "rewind step", "rewind steps"));
    }
    // Fast boot only runs the power-on tests unpaced: it changes nothing the
    // board does, so it is said beside the assists, like run-ahead.
    constexpr int kFastBoot = 1;
    for (int i = 0; i < 4; ++i) {
        if (!v.switch_runs[i].empty() && i != kFastBoot) {
            used.push_back(std::string(kSwitchNames[i]) + " " + runs_text(v.switch_runs[i]));
        }
    }
    if (!v.script_runs.empty()) {
        used.push_back("script input " + runs_text(v.script_runs));
    }
    if (a.debugger_edits > 0) {
        used.push_back(plural(a.debugger_edits, "debugger edit", "debugger edits"));
    }
    std::vector<std::string> besides;
    if (a.competition) {
        besides.push_back("recorded in competition mode");
    }
    if (!v.switch_runs[kFastBoot].empty()) {
        besides.push_back(std::string(kSwitchNames[kFastBoot]) + " " + runs_text(v.switch_runs[kFastBoot]));
    }
    if (a.paused_frames > 0) {
        besides.push_back(plural(a.paused_frames, "frame", "frames") + " advanced while paused");
    }
    if (a.run_ahead_frames > 0) {
        besides.push_back("run-ahead on " + plural(a.run_ahead_frames, "frame", "frames"));
    }
    const auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) {
            out += (out.empty() ? "" : ", ") + item;
        }
        return out;
    };
    std::string text = used.empty() ? "clean: from power-on, no assists" : "assists: " + join(used);
    if (!besides.empty()) {
        text += "; " + join(besides);
    }
    return text;
}

std::string verdict_json(const MovieVerdict& v, const Movie& movie, std::string_view set_name,
                         std::string_view program_version) {
    const MovieAssists& a = v.assists;
    const char* result = v.desync_frame >= 0      ? "desynchronised"
                         : !v.record_disagrees.empty() ? "record disagrees"
                         : v.proves_all()          ? "ok"
                         : v.proven > 0            ? "not proven"
                                                   : "nothing proven";
    std::string j = "{";
    j += "\"result\":" + json_text(result);
    j += ",\"frames\":" + std::to_string(v.frames);
    j += ",\"final_hash\":" + json_text(hex16(v.final_hash));
    j += ",\"proven\":" + std::to_string(v.proven);
    j += ",\"checkpoints\":" + std::to_string(v.checkpoints);
    j += ",\"desync_frame\":" + (v.desync_frame >= 0 ? std::to_string(v.desync_frame) : std::string("null"));
    j += ",\"rerecords\":" + std::to_string(movie.rerecords);
    j += ",\"start\":" + json_text(v.from_state ? "state" : "power-on");
    if (!a.known) {
        j += ",\"assists\":null";
    } else {
        const bool clean = assists_text(v).starts_with("clean:");
        j += ",\"assists\":{\"clean\":" + std::string(clean ? "true" : "false");
        j += ",\"competition\":" + std::string(a.competition ? "true" : "false");
        j += ",\"state_loads\":" + std::to_string(a.state_loads);
        j += ",\"rewind_steps\":" + std::to_string(a.rewind_steps);
        j += ",\"script_frames\":" + std::to_string(a.script_frames);
        j += ",\"debugger_edits\":" + std::to_string(a.debugger_edits);
        j += ",\"paused_frames\":" + std::to_string(a.paused_frames);
        j += ",\"run_ahead_frames\":" + std::to_string(a.run_ahead_frames) + "}";
    }
    j += ",\"record_disagrees\":" + (v.record_disagrees.empty() ? std::string("null") : json_text(v.record_disagrees));
    j += ",\"switches\":{";
    for (int i = 0; i < 4; ++i) {
        j += (i > 0 ? ",\"" : "\"") + std::string(kSwitchKeys[i]) + "\":" + json_runs(v.switch_runs[i]);
    }
    j += "},\"script_input\":" + json_runs(v.script_runs);
    j += ",\"set\":{\"name\":" + json_text(set_name) + ",\"identity\":" + json_text(hex16(movie.set_identity)) + "}";
    j += ",\"program\":{\"recorded_with\":" + json_text(movie.program_version) +
         ",\"verified_with\":" + json_text(program_version) + "}";
    return j + "}\n";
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
