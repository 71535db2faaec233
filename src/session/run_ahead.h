// Run-ahead: each real frame is followed by one or two frames run silently
// with the same input, whose picture is shown, and the board put back; the
// player sees the game that many frames sooner.
//
// The frames ahead are kept from one frame to the next: while the real
// input (and the switches and sound settings) stay those they assumed, the
// first of them is the next real frame — its state, sound and diagnostic
// lines are taken instead of running it again — and only one new frame is
// run at the far end. Any other input runs them all again. What is shown and
// heard is the same to the bit either way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"

namespace mw {

class RunAhead {
public:
    // The real frame from `in`, with `ahead` frames (0..2) to be shown past
    // it: taken from the kept frames when they still hold, else run. The
    // board is then the real board after its frame, its sound block the
    // real frame's.
    void real_frame(Board& board, const InputState& in, int ahead);
    // After the real frame's sound has been handed on: the frames ahead
    // kept or run again from the real board, the last one's picture kept
    // to be shown, the real board put back. With `ahead` 0 the board's own
    // picture is shown.
    void frames_ahead(Board& board, const InputState& in, int ahead);

    // The picture the player sees now: the last frame ahead, or the board's.
    std::span<const std::uint32_t> shown(const Board& board) const;
    // Whether the picture shown is a frame ahead's rather than the board's.
    bool showing() const { return showing_; }
    // The board's own picture is shown from now on (a state load, a rewind).
    void show_board() { showing_ = false; }
    // Drops the kept frames ahead. Every change of the board other than a
    // frame (resets, state loads, rewinds, movies, the debugger) calls it.
    void drop() { kept_ = 0; }
    // Frames ahead run again: the frames ahead of each real frame whose
    // input was not the one they assumed, or after the board was changed
    // other than by a frame. A frame kept costs one frame; a frame that runs
    // them again costs this many more.
    std::uint64_t reruns() const { return reruns_; }

private:
    // One frame ahead of the real one: the board after it, and what the frame
    // gives out beside its state, to be handed on when it becomes real.
    struct AheadFrame {
        std::vector<std::uint8_t> state;                                  // the board after it
        std::vector<float> samples = std::vector<float>(kFloatsPerBlock); // its sound block
        std::string log;     // its diagnostic lines, each ended by a zero byte (with a log installed)
        bool unmute = false; // it asked for the output to be unmuted
    };
    // The frames ahead, in the order of `order_`: the first `kept_` of them
    // follow the real board, and one more is spare.
    std::array<AheadFrame, 3> frames_;
    std::array<std::uint8_t, 3> order_{0, 1, 2};
    int kept_ = 0;           // frames ahead kept; 0: none (run them all on the next frame)
    bool took_kept_ = false; // this real frame was taken from the kept ones
    bool showing_ = false;   // the last shown picture is `picture_`
    std::vector<std::uint8_t> frame_state_; // the real board after its frame
    std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(kFramePixels);
    // What the kept frames assumed: the real input and the settings they ran with.
    InputState input_;
    Switches switches_;
    int rate_ = 0;
    bool band_limited_ = false;
    bool logged_ = false;
    // The real board they follow, as a check that nothing else moved it.
    std::uint64_t from_frame_ = 0;  // its frame counter
    std::uint64_t from_cycles_ = 0; // its main CPU's cycle count
    std::uint64_t reruns_ = 0;

    AheadFrame& frame(int i) { return frames_[order_[std::size_t(i)]]; }
    bool still_holds(const Board& board, const InputState& in, int ahead) const;
    void run_one(Board& board, const InputState& in, AheadFrame& into);
    void run_all(Board& board, const InputState& in, int ahead);
    void take_first(Board& board, const InputState& in, int ahead);
    void keep(Board& board, const InputState& in, int ahead);
};

} // namespace mw
