// The rewind history of the frames played, and what a clip of it needs:
// the input of each frame that led to one of its states. The loop records
// a frame after it is shown; the rewind key steps back through it; F4 saves
// it as a movie that starts from its oldest state.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "session/rewind.h"
#include "shared/notice.h"

namespace mw {

class History {
public:
    RewindBuffer buffer; // the states of the frames run, newest last

    // After a real frame: its state kept (with `keep`) beside the input that
    // led to it. `reset_before`: a soft reset of the movie's came before it.
    void after_frame(Board& board, const InputState& in, bool reset_before, bool keep);
    // A soft reset since the last frame: the board left the history.
    void note_reset() { reset_pending_ = true; }
    // The board left the history other than by a frame (a load, a hard
    // reset, a movie, the debugger).
    void note_jump() { jumped_ = true; }
    void clear();
    bool empty() const { return buffer.newest().empty(); }

    // One frame back: the state before the newest put on the board. False
    // at the oldest frame (the board as it was).
    bool step_back(Board& board);

    // F4: the history as a movie that starts from its oldest state (back to
    // the last state load) and ends at the board as it is now, into
    // "<folder>/<set>-clip-YYYYMMDD-HHMMSS.mwmovie". `written` gets the file,
    // or an empty path. The board is left as it was.
    Notice save_clip(Board& board, const std::filesystem::path& folder, const std::string& set_name, int language,
                     std::filesystem::path& written);

private:
    struct ClipFrame {
        InputState input;
        std::uint8_t switches = 0; // movie switch bits the frame ran with
        bool reset_before = false; // a soft reset came before the frame
        bool after_jump = false;   // the frame ran from a state outside the history (a load)
    };
    // The input of each frame that led to one of the history's states,
    // newest last, aligned with it from the newest back.
    std::deque<ClipFrame> frames_;
    bool reset_pending_ = false; // a soft reset since the last frame
    bool jumped_ = false;        // the board left the history since the last frame
    std::vector<std::uint8_t> state_; // a byte "with picture", then the board's state (sized once)
};

} // namespace mw
