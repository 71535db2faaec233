// The debug window's debugger in the loop (see debug_desk.h).
#include "session/debug_desk.h"

#include "debugger/panels/debug_panels.h"
#include "shared/file_names.h"

namespace mw {

void DebugDesk::opened(Board& board, IPresentBackend& presenter, const ScriptedPresses& presses,
                       const std::filesystem::path& data_folder, const ScriptConsole& scripts) {
    open_ = true;
    if (!session) {
        session = std::make_unique<DebugSession>(board);
        session->say("Commands as in docs/debugger.md: bp, wp, bi, bl, bd, go, step, over, out, run, back, regs, "
                     "reg, stack, dump, poke, dasm, search, watch, freeze, trace, script. The buttons send the same lines.");
    } else if (board.frame_counter != left_frame_ || board.main_cpu.total_cycles != left_cycles_) {
        session->renew();
    }
    session->debugger().presses = presses;
    session->debugger().trace_places = {data_subfolder(data_folder, "traces"), {}, false};
    session->touch();
    if (!panels_) {
        panels_ = make_debug_panels(*session, board, DebugTab::Main, &scripts);
    }
    presenter.set_debug_panels(panels_.get());
}

bool DebugDesk::pass(const InputState& input, const Switches& switches, const std::string& refusal) {
    if (!session) {
        return false;
    }
    session->debugger().frame_input = input;
    session->debugger().switches = switches;
    if (!session->has_requests() && !session->running()) {
        return false;
    }
    return session->pass(refusal);
}

bool DebugDesk::closed(const Board& board) {
    open_ = false;
    if (!session) {
        return false;
    }
    session->pause();
    const bool moved = session->finish_frame();
    left_frame_ = board.frame_counter;
    left_cycles_ = board.main_cpu.total_cycles;
    return moved;
}

void DebugDesk::before_restart() {
    if (session) {
        session->finish_frame();
    }
}

void DebugDesk::after_restart() {
    if (session && open_) {
        session->renew(); // its kept frame starts lead to the board before the reset
    }
}

bool DebugDesk::before_frame(bool allowed) {
    if (!session || session->debugger().frozen().empty() || !allowed) {
        return false;
    }
    session->debugger().write_frozen();
    return true;
}

} // namespace mw
