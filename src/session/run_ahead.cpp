// Run-ahead's kept frames: when they still hold, when they are taken, and
// how they are run again (see run_ahead.h).
#include "session/run_ahead.h"

#include <algorithm>

#include "shared/error.h"

namespace mw {

namespace {

// Keeps the diagnostic lines of a frame run ahead, each ended by a zero
// byte, for the real log when the frame becomes real.
class KeptLog final : public BoardLog {
public:
    explicit KeptLog(std::string& into) : into_(into) {}
    void line(const char* text) override {
        into_.append(text);
        into_.push_back('\0');
    }

private:
    std::string& into_;
};

bool same_switches(const Switches& a, const Switches& b) {
    return a.stage_select == b.stage_select && a.fast_boot == b.fast_boot && a.invincible == b.invincible &&
           a.untouchable == b.untouchable;
}

} // namespace

void RunAhead::real_frame(Board& board, const InputState& in, int ahead) {
    took_kept_ = ahead > 0 && still_holds(board, in, ahead);
    if (took_kept_) {
        take_first(board, in, ahead);
    } else {
        board.run_frame(in);
    }
}

void RunAhead::frames_ahead(Board& board, const InputState& in, int ahead) {
    if (took_kept_) {
        keep(board, in, ahead);
    } else if (ahead > 0) {
        run_all(board, in, ahead);
    } else {
        showing_ = false;
        drop();
    }
}

std::span<const std::uint32_t> RunAhead::shown(const Board& board) const {
    const std::vector<std::uint32_t>& p = showing_ ? picture_ : board.frame;
    return std::span<const std::uint32_t>(p.data(), p.size());
}

// The kept frames ahead are the board's future when they start from the
// real board as it stands and ran with what this frame runs with.
bool RunAhead::still_holds(const Board& board, const InputState& in, int ahead) const {
    return kept_ == ahead && showing_ && in.bytes == input_.bytes && same_switches(board.switches, switches_) &&
           board.sound.rate == rate_ && board.sound.band_limited == band_limited_ &&
           (board.log != nullptr) == logged_ && board.frame_counter == from_frame_ &&
           board.main_cpu.total_cycles == from_cycles_;
}

// One frame ahead from the board as it stands, silent and without lines in
// the real log: its sound, lines and state go into `into`.
void RunAhead::run_one(Board& board, const InputState& in, AheadFrame& into) {
    BoardLog* const log = board.log;
    KeptLog kept_log(into.log);
    into.log.clear();
    if (log != nullptr && into.log.capacity() < 4096) {
        into.log.reserve(4096); // once: a frame's few lines then never grow it
    }
    board.log = log != nullptr ? &kept_log : nullptr;
    board.sound.wants_unmute = false;
    board.run_frame(in);
    into.unmute = board.sound.wants_unmute;
    board.log = log;
    board.samples.swap(into.samples);
    into.state.clear();
    board.write_state(into.state);
}

// The frames ahead all run again from the real board after its frame; the
// last one's picture is shown and the real board put back.
void RunAhead::run_all(Board& board, const InputState& in, int ahead) {
    frame_state_.clear();
    board.write_state(frame_state_);
    for (int i = 0; i < ahead; ++i) {
        run_one(board, in, frame(i));
    }
    reruns_ += std::uint64_t(ahead);
    // Keep the picture; putting the state back restores the real one.
    picture_.swap(board.frame);
    const std::string refused = board.read_state(frame_state_);
    showing_ = refused.empty();
    if (!showing_) {
        picture_.swap(board.frame); // cannot happen: the bytes are the board's own
        drop();
        return;
    }
    board.frame.resize(kFramePixels);
    keep(board, in, ahead);
}

// The input is the one the frames ahead assumed: the first of them is this
// real frame. One new frame is run at the far end from the last, its
// picture is shown, and the board becomes the first one, with the sound,
// the lines and the unmute request its frame gave.
void RunAhead::take_first(Board& board, const InputState& in, int ahead) {
    const bool unmute_before = board.sound.wants_unmute;
    AheadFrame& spare = frame(ahead);
    // Neither state can be refused: the bytes are the board's own.
    std::string refused = board.read_state(frame(ahead - 1).state);
    if (!refused.empty()) {
        throw Error("Cannot put back a frame run ahead: " + refused);
    }
    run_one(board, in, spare);
    picture_.swap(board.frame);
    AheadFrame& real = frame(0);
    frame_state_.swap(real.state);
    refused = board.read_state(frame_state_);
    if (!refused.empty()) {
        throw Error("Cannot put back a frame run ahead: " + refused);
    }
    board.frame.resize(kFramePixels);
    board.samples.swap(real.samples);
    if (board.log != nullptr) {
        for (std::size_t at = 0; at < real.log.size(); at += std::char_traits<char>::length(&real.log[at]) + 1) {
            board.log->line(&real.log[at]);
        }
    }
    board.sound.wants_unmute = unmute_before || real.unmute;
    // The real frame's buffers are the spare ones from now on.
    std::rotate(order_.begin(), order_.begin() + 1, order_.begin() + ahead + 1);
}

// Notes what the frames ahead now kept assumed, after the real frame's own
// unmute request was handed over: theirs wait for the next real frame.
void RunAhead::keep(Board& board, const InputState& in, int ahead) {
    bool unmute = false;
    for (int i = 0; i < ahead; ++i) {
        unmute = unmute || frame(i).unmute;
    }
    board.sound.wants_unmute = unmute;
    kept_ = ahead;
    input_ = in;
    switches_ = board.switches;
    rate_ = board.sound.rate;
    band_limited_ = board.sound.band_limited;
    logged_ = board.log != nullptr;
    from_frame_ = board.frame_counter;
    from_cycles_ = board.main_cpu.total_cycles;
}

} // namespace mw
