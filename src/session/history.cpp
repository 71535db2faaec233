// The rewind history and its clips (see history.h).
#include "session/history.h"

#include <algorithm>
#include <system_error>

#include "platform/system.h"
#include "record/movie.h"
#include "record/state_file.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

void History::after_frame(Board& board, const InputState& in, bool reset_before, bool keep) {
    if (keep) {
        // The history leaves the picture out (it is most of a state's change
        // from frame to frame) and composes it again on the way back; an
        // idle frame cannot be composed, so it is kept with its picture.
        const bool whole = board.video.idle();
        state_.clear();
        state_.push_back(whole ? 1 : 0);
        board.write_state(state_, whole);
        buffer.push(state_);
        frames_.push_back({in, movie_switch_bits(board.switches), reset_pending_ || reset_before, jumped_});
        if (frames_.size() > RewindBuffer::kMaxFrames + 1) {
            frames_.pop_front();
        }
    }
    reset_pending_ = false;
    jumped_ = false;
}

void History::clear() {
    buffer.clear();
    frames_.clear();
}

bool History::step_back(Board& board) {
    if (!buffer.step_back()) {
        return false;
    }
    const std::vector<std::uint8_t>& state = buffer.newest();
    const std::string refused =
        state.empty() ? "empty" : board.read_state(std::span(state).subspan(1), state.front() != 0);
    if (!refused.empty()) {
        // Cannot happen: the bytes are the board's own. Keep the board.
        clear();
        return false;
    }
    if (!frames_.empty()) {
        frames_.pop_back();
    }
    reset_pending_ = false;
    jumped_ = false;
    return true;
}

Notice History::save_clip(Board& board, const std::filesystem::path& folder, const std::string& set_name,
                          int language, std::filesystem::path& written) {
    const UiText& t = ui_text(language);
    written.clear();
    // The frames whose start and end states are both in the history, back
    // from the board now to the oldest held state or the last state load.
    std::size_t take = 0;
    // A reset since the last frame has left the board off the history too.
    if (!jumped_ && !reset_pending_ && !empty()) {
        const std::size_t held = std::min(buffer.frames_back(), frames_.size());
        while (take < held && !frames_[frames_.size() - 1 - take].after_jump) {
            ++take;
        }
    }
    std::vector<std::uint8_t> oldest;
    if (take == 0 || !buffer.state_back(take, oldest) || oldest.empty()) {
        return {t.msg_clip_empty, {}};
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
    if (!refused.empty()) {
        return {t.msg_clip_empty, {}}; // cannot happen: the bytes are the board's own
    }

    Movie clip;
    clip.program_version = MW_VERSION;
    clip.set_identity = board.set_identity;
    clip.start = MovieStart::State;
    clip.start_state = std::move(start);
    const std::size_t first = frames_.size() - take;
    clip.switches = frames_[first].switches;
    std::uint8_t switches = clip.switches;
    for (std::size_t i = 0; i < take; ++i) {
        const ClipFrame& f = frames_[first + i];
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
    // Its start, a state, says that it was helped; the history keeps no
    // count of the loads and rewinds before it.
    count_timeline(clip);

    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the write says so
    const std::filesystem::path path = dated_file_path(folder, set_name + "-clip", local_time_now(), ".mwmovie");
    std::string error;
    if (!write_movie_file(path, clip, error)) {
        return {fill_text(t.msg_clip_failed, t.reason_unwritable), error};
    }
    written = path;
    return {fill_text(t.msg_clip_saved, frames_text(t, int(clip.frames())), path_to_system_text(folder_and_name(path))),
            {}};
}

} // namespace mw
