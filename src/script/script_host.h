// A Lua script beside play: the part the loop calls before a frame (the
// frame-start callbacks, then the script's input over the player's) and
// after it (the frame-end callbacks, then the script's coroutine resumed to
// its next emu.frameadvance). A script that hooks memory has its frames run
// by the part: with exec events only, whole, the cores calling out at the
// marked addresses; with read or write events, one step at a time through
// the debugger's log-only points. What the loop must do for it (a
// reset, a pause, the board changed) comes back in a ScriptReport.
//
// The script's clock (the runaway limit) lives here; the board never sees it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "platform/present_backend.h"

namespace mw {

struct ScriptSetup {
    std::filesystem::path path;           // the script, as named on the command line
    std::filesystem::path scripts_folder; // "<data>/scripts": files, dofile and require stay inside it
    bool allow_files = false;             // full io and os (--lua-allow-files)
    double time_limit_s = 1.0;            // script time without a frameadvance before it is stopped
    std::size_t memory_limit = std::size_t(64) << 20; // bytes the script's Lua state may hold
    std::string program_version;          // written into the states it saves
    std::string set_name;                 // emu.set()
    // Where print's lines go (standard output, the window's console); each ends in a newline.
    std::function<void(std::string_view)> print;
};

// The movie of the run, as movie.mode(), movie.frames() and movie.rerecords() give it.
struct MovieStatus {
    const char* mode = nullptr; // "record", "play" or null
    std::uint32_t frames = 0;
    std::uint32_t rerecords = 0;
};

// What the loop does for the script after its turn.
struct ScriptReport {
    bool reset = false;          // emu.reset(): a soft reset before the next frame
    std::optional<bool> pause;   // emu.pause() / emu.unpause()
    bool board_changed = false;  // memory or a register written: frames run ahead are stale
    bool state_loaded = false;   // savestate.load: the board jumped
};

// One shape of gui.*, in the board picture's 288 x 224 coordinates.
using ScriptDrawing = OverlayShape;

class ScriptHost {
public:
    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Loads the script and runs it to its first frameadvance (or its end),
    // before the board's next frame. False when it failed: the line saying
    // why ("PATH:LINE: message") has gone to standard error and `error()`.
    bool start(const ScriptSetup& setup, Board& board, const MovieStatus& movie);
    // Closes the script (its callbacks and points go with it).
    void stop();

    // A script is loaded and has neither ended nor failed.
    bool running() const;
    // The script's body has returned (its callbacks stay until it is stopped).
    bool finished() const;
    // The last error line, or empty.
    const std::string& error() const;
    bool failed() const { return !error().empty(); }

    // Before a frame: the frame-start callbacks, then joypad.set's actions
    // pressed in `in`.
    ScriptReport before_frame(Board& board, InputState& in, const MovieStatus& movie);
    // Whether the part runs the frame itself (memory hooks are set).
    bool runs_frame() const;
    // The frame, one step at a time, with the memory hooks called as they hit.
    void run_frame(Board& board, const InputState& in);
    // After a frame: the frame-end callbacks, then the script's turn.
    ScriptReport after_frame(Board& board, const MovieStatus& movie);

    // The shapes drawn for the frame last shown (replaced at each turn).
    const std::vector<ScriptDrawing>& drawings() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace mw
