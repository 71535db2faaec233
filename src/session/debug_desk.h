// The debug window's debugger in the loop: made when the window first
// opens, it runs the panels' requests between frames while the window is
// open (the loop is idle then), and leaves the board between frames when
// the window closes. Bytes frozen in it hold in play too: before each
// frame they are written, unless a recording or a movie would miss them.
// With no debugger made it costs nothing per frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "board/board.h"
#include "debugger/debug_session.h"
#include "debugger/script_console.h"
#include "platform/debug_panel_host.h"
#include "platform/present_backend.h"
#include "shared/run_config.h"

namespace mw {

class DebugDesk {
public:
    std::unique_ptr<DebugSession> session; // made when the window first opens

    bool open() const { return open_; }
    // The window opened: the debugger made (or renewed when the board ran on
    // without it) and its panels handed to `presenter`, their Scripts tab
    // showing `scripts` (which outlives the desk). Its traces go in the
    // data folder's traces/.
    void opened(Board& board, IPresentBackend& presenter, const ScriptedPresses& presses,
                const std::filesystem::path& data_folder, const ScriptConsole& scripts);
    // One idle pass with the window open: the requests run and, while it
    // runs, one frame with `input` (the devices' input of the last frame
    // played) and `switches`. `refusal` says why the board may not change
    // now, or is empty. True when the board may have changed.
    bool pass(const InputState& input, const Switches& switches, const std::string& refusal);
    // The window closed: a frame the debugger stopped inside is run to its
    // end, so that normal play goes on from between frames. True when the
    // board changed.
    bool closed(const Board& board);
    // A restart: the frame under way finished, then (after the reset) the
    // debugger's kept frame starts renewed.
    void before_restart();
    void after_restart();

    // Before a frame of play: the frozen bytes written, unless `allowed` is
    // false (a movie or video records). True when bytes were written, so
    // that frames run ahead before the write are no longer the board's.
    bool before_frame(bool allowed);

private:
    std::unique_ptr<IDebugPanels> panels_;
    bool open_ = false; // the debug window was open at the last pass
    // Where the board stood when the window last closed (frame, main CPU cycles).
    std::uint64_t left_frame_ = 0;
    std::uint64_t left_cycles_ = 0;
};

} // namespace mw
