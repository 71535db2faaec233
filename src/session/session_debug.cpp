// The debug window's debugger in the run loop: it is made when the window
// first opens, runs the panels' requests between frames while the window is
// open (the session is idle then), and leaves the board between frames when
// the window closes. With the window closed it costs nothing per frame.
#include "debugger/panels/debug_panels.h"
#include "session/session.h"

namespace mw {

std::string Session::debug_refusal() const {
    if (movie_recorder.recording()) {
        return "a movie is recording; frames the debugger runs or edits would escape it";
    }
    if (movie_player.playing()) {
        return "a movie is playing; frames the debugger runs or edits would escape it";
    }
    if (video.recording()) {
        return "a video is recording; frames the debugger runs would escape it";
    }
    return {};
}

void Session::debug_opened() {
    debug_open_ = true;
    if (!debug) {
        debug = std::make_unique<DebugSession>(board);
        debug->say("Commands as in docs/debugger.md: bp, wp, bi, bl, bd, go, step, over, out, run, back, regs, reg, "
                   "stack, dump, poke, dasm, search, watch, freeze, trace. The buttons send the same lines.");
    } else if (board.frame_counter != debug_left_frame_ || board.main_cpu.total_cycles != debug_left_cycles_) {
        debug->renew();
    }
    debug->debugger().frame_input = [this] { return with_scripted_presses(polled_input_); };
    debug->touch();
    if (!debug_panels_) {
        debug_panels_ = make_debug_panels(*debug, board);
    }
    if (presenter) {
        presenter->set_debug_panels(debug_panels_.get());
    }
}

void Session::debug_moved() {
    drop_run_ahead();
    showing_ahead = false;
    // The rewind history and a clip cannot tell these frames apart from played ones.
    clip_jumped_ = true;
}

bool Session::debug_pass() {
    if (!debug) {
        return false;
    }
    debug->debugger().switches =
        Switches{options.stage_select, options.skip_checksum, options.invincible, options.untouchable};
    if (!debug->has_requests() && !debug->running()) {
        return false;
    }
    const bool moved = debug->pass(debug_refusal());
    if (moved) {
        debug_moved();
    }
    return moved;
}

void Session::debug_closed() {
    debug_open_ = false;
    if (!debug) {
        return;
    }
    debug->pause();
    if (debug->finish_frame()) {
        debug_moved();
    }
    debug_left_frame_ = board.frame_counter;
    debug_left_cycles_ = board.main_cpu.total_cycles;
}

} // namespace mw
