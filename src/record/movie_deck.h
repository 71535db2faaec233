// The run's input movie, recording or playing: the part the loop calls
// before a frame (the movie's input in place of the player's, or the
// player's input and switches recorded) and after it (checkpoints, the
// periodic write, the end of a playback), and that follows the player's
// moves off the timeline (soft resets, rewinds, state loads). What the
// player must be told comes back as notices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "record/movie.h"
#include "shared/notice.h"

namespace mw {

// What the loop says of the next frame besides its input, for the
// recording's assist record.
struct FrameHelp {
    bool paused_advance = false; // played paused, one frame at a time
    bool run_ahead = false;      // shown with run-ahead on
};

class MovieDeck {
public:
    MovieRecorder recorder;
    MoviePlayer player;
    std::filesystem::path path; // where the recording goes
    int language = 0;           // of the notices
    bool competition = false;   // recordings started now are marked as in competition mode

    bool recording() const { return recorder.recording(); }
    bool playing() const { return player.playing(); }
    // A write of a recording failed (said on standard error) since the run began.
    bool failed() const { return failed_; }

    // Starts recording the run from the board as it stands: from power-on,
    // or with the board's state held in the movie. The file is written after
    // the first frame and then every few seconds. Returns why it cannot (the
    // path cannot be written, a movie plays), or an empty text.
    std::string start_recording(const Board& board, const std::filesystem::path& to, bool from_state);
    // Ends the recording and writes the whole movie; false when the file
    // could not be written (said on standard error).
    bool stop_recording(const Board& board);
    // Plays the movie at `from` in place of the player's inputs: the board
    // goes to its start (`power_on`: the board's sections right after its
    // set was loaded and hard reset). Returns why it was refused (the board
    // then as it was), or empty; `kind` gets the refusal's kind when given.
    std::string start_playback(Board& board, const std::filesystem::path& from, std::span<const std::uint8_t> power_on,
                               MovieRefusal* kind = nullptr);

    // Before a frame: the movie's input in place of `in` while it plays;
    // the input (and a change of switches) recorded while it records.
    void before_frame(Board& board, InputState& in, FrameHelp help = {});
    // The next frame's input comes from a script: said by the script's
    // host before before_frame, for that one frame. A recording notes it
    // (an event where that changes, and the frames counted).
    void script_input() { script_next_ = true; }
    // After the frame: the playback checked and ended, or the recording's
    // checkpoint and periodic write.
    std::optional<Notice> after_frame(Board& board);
    // Whether the movie playing has a soft reset due before its next frame.
    bool resets_next() const;

    // A soft reset of the player's: recorded, or the playback stopped.
    std::optional<Notice> soft_reset();
    // Whether the player may rewind: a recording cannot go back past its start.
    bool may_rewind() const;
    // One step back through the history (the first of a hold counts a rerecord).
    void rewound(bool first_step);
    // The movie a state saved now carries: the recording as it stands.
    std::vector<std::uint8_t> for_state() const;
    // A state was loaded, carrying `carried` (or no movie): the recording
    // goes on with the inputs that led to it, or stops when they are not
    // known; a playback stops.
    std::optional<Notice> state_loaded(const Board& board, std::optional<Movie> carried);

    // The corner mark: "REC n" or "PLAY n", or empty.
    std::string mark() const;

    // Insert: starts recording into "<folder>/<set>-YYYYMMDD-HHMMSS.mwmovie"
    // from the board as it stands (its state held in the movie, unless
    // `from_state` is false: the board is then at power-on), or ends the
    // recording going on.
    Notice toggle_recording(const Board& board, const std::filesystem::path& folder, const std::string& set_name,
                            bool from_state = true);
    // Shift+Insert: plays the movie at `from`; `ok` says whether it plays.
    Notice play(Board& board, const std::filesystem::path& from, std::span<const std::uint8_t> power_on, bool& ok);

private:
    // The movie the last loaded state carried, until the next frame runs: a
    // recording started from that state goes on with its timeline.
    std::optional<Movie> loaded_movie_;
    std::uint32_t flushed_at_ = 0; // frames of the recording in its file
    bool written_ = false;         // the file was written since the recording started
    bool failed_ = false;          // a recording's write failed
    bool desync_told_ = false;
    bool script_next_ = false;  // script_input() was said for the next frame
};

} // namespace mw
