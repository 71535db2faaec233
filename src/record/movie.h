// Recording and playing input movies around the board. The recorder takes
// the input bytes of every real frame, the events between frames and a
// checkpoint hash every 600 frames; going back to an earlier frame while
// recording (a state load, a rewind) cuts the movie there and counts a
// rerecord. The player hands out the recorded inputs and events frame by
// frame and compares the checkpoints; `verify_movie` replays a whole movie
// on a board as fast as it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/movie_file.h"

namespace mw {

class Board;

// Counts the switch and script frames of `movie`'s assists from its start
// switches and its events, as a replay sees them.
void count_timeline(Movie& movie);

class MovieRecorder {
public:
    Movie movie;

    // Starts a recording of `board` as it stands: from power-on, or from
    // the state file `start_state` (the board's state now) when not empty.
    void start(const Board& board, std::string_view program_version, std::vector<std::uint8_t> start_state = {});
    bool recording() const { return recording_; }
    // The next frame's input, before it runs; `script` when a script gave
    // it (recorded as an event when that changes, and counted).
    void input(const InputState& in, bool script = false);
    // After the frame ran: a checkpoint every kMovieCheckpointInterval frames.
    void frame_done(const Board& board);
    // An event before the next frame (a soft reset, switches changed).
    void event(MovieEventKind kind, std::uint8_t value);
    // The recording goes back to `frame` (frames from its start): what came
    // after it is cut off, and the rerecord count goes up when `count` (a
    // held rewind counts once, not once a frame). False, with nothing
    // changed, for a frame after its end.
    bool rewind_to(std::uint32_t frame, bool count = true);
    // The recording goes back to a moment of its timeline: `earlier` is the
    // movie as it stood then, in this session or another (its start, inputs,
    // events and checkpoints are taken); the rerecord count goes up, from
    // the larger of the two.
    void restore(const Movie& earlier);
    // The switch bits in effect for the next frame.
    std::uint8_t switches_now() const;
    // Whether the last frame recorded took a script's input.
    bool script_now() const;
    // Ends the recording with a checkpoint of the board's state now.
    void stop(const Board& board);
    // Writes the recording as it stands to `path` (through a temporary file
    // and a rename), ending with a checkpoint of `board` now when its last
    // frame has none, so that a file left by a crash proves every frame it
    // holds. The checkpoint goes into the file only: the recording's own
    // stay every kMovieCheckpointInterval frames and at its stop. False
    // with a reason when the file cannot be written.
    bool flush(const std::filesystem::path& path, const Board& board, std::string& error, int level = 3);

private:
    bool recording_ = false;
};

// Plays a movie frame by frame into a board the caller runs.
class MoviePlayer {
public:
    Movie movie;

    // Puts the board at the movie's start and its switches at the movie's.
    // The start is the embedded state, or power-on: `power_on`, the board's
    // sections as they stood right after its set was loaded and hard reset
    // (a reset alone keeps what the processors' registers held, as the
    // chips do). Returns why the start was refused (the board then as it
    // was), or an empty text.
    std::string start(Board& board, std::span<const std::uint8_t> power_on);
    bool playing() const { return playing_ && next_ < movie.frames(); }
    // Frames played so far.
    std::uint32_t position() const { return next_; }
    // Applies the events due before the next frame (resets, switches) and
    // returns its input bytes. Only while playing().
    InputState next(Board& board);
    // Whether the frame last handed out took a script's input when recorded.
    bool script_input() const { return script_; }
    // After the frame ran: compares a checkpoint of this frame. False at
    // the first one that differs (and `desync_frame` names it).
    bool frame_done(Board& board);
    std::int64_t desync_frame = -1;
    // Frames from the start up to the last checkpoint that matched: what
    // the replay so far has proven to be the recording's.
    std::uint32_t proven() const { return proven_; }

private:
    std::uint32_t proven_ = 0;
    std::uint32_t next_ = 0;
    std::size_t event_ = 0;
    std::size_t checkpoint_ = 0;
    bool playing_ = false;
    bool script_ = false;
};

struct MovieVerdict {
    std::uint32_t frames = 0;       // frames replayed
    std::uint64_t final_hash = 0;   // movie_state_hash after the last of them
    std::int64_t desync_frame = -1; // first checkpoint that differed, or -1
    std::uint32_t proven = 0;       // frames 1..proven covered by checkpoints that matched
    std::uint32_t checkpoints = 0;  // checkpoints that matched
    std::string refused;            // the start state was refused (nothing replayed)
    // What the replay itself saw: the frames (1-based, first and last) with
    // each switch on, in bit order, and the frames that took a script's input.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> switch_runs[4];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> script_runs;
    MovieAssists assists; // the movie's own record
    bool from_state = false; // the movie starts from an embedded state
    // Where the record and the replay disagree ("invincible on 0 frames
    // recorded, 3100 replayed"), or empty.
    std::string record_disagrees;

    // Every frame replayed and covered by a checkpoint; a movie of no frame
    // proves nothing.
    bool proves_all() const { return desync_frame < 0 && frames > 0 && proven == frames; }
    // And its assist record agrees with the replay (a record not known, of
    // an older movie, agrees with anything).
    bool holds() const { return proves_all() && record_disagrees.empty(); }
};

// Replays the whole movie on `board` (loaded with its set) headless;
// `power_on` as for MoviePlayer::start.
MovieVerdict verify_movie(const Movie& movie, Board& board, std::span<const std::uint8_t> power_on);

// What --verify-movie prints for a verdict of a movie that was not
// refused, each line ending in '\n': the frames its checkpoints cover, its
// assists (below), then
//   "N frames, hash H, ok"                          every frame proven
//   "N frames, hash H, frames K+1 to N not proven"  the last checkpoint at K
//   "N frames, hash H, nothing proven (no checkpoint)"
//   "N frames, hash H, not verified (its assist record disagrees)"
//   "desynchronised at frame K"                     (that line alone)
// with H the final hash in 16 hexadecimal digits. The assists line:
//   "clean: from power-on, no assists"
//   "assists: 12 state loads, 340 rewind steps, invincible on frames 900-4000"
//   "assists unknown (older movie)"
//   "assist record disagrees with the replay: invincible on 0 frames recorded, 3100 replayed"
// with "recorded in competition mode" and the frames that are no assist
// (advanced while paused, run-ahead) after a "; ".
std::string verdict_text(const MovieVerdict& verdict);
// The assists line alone, without its '\n'.
std::string assists_text(const MovieVerdict& verdict);
// The verdict as one JSON object, for a score board's scripts: frames,
// final hash, coverage, assists, switches, the set and the program.
std::string verdict_json(const MovieVerdict& verdict, const Movie& movie, std::string_view set_name,
                         std::string_view program_version);

// Reads and checks a movie file; the reason it was refused, or empty. A
// file that cannot be read is named for what it is ("not found", "a FIFO,
// not a regular file", "too large (N bytes, at most M)", ...), with `kind`
// None.
std::string read_movie_file(const std::filesystem::path& path, Movie& movie, MovieRefusal& kind,
                            std::uint64_t set_identity);
// Writes the movie through a temporary file and a rename; false with a reason.
bool write_movie_file(const std::filesystem::path& path, const Movie& movie, std::string& error, int level = 9);

} // namespace mw
