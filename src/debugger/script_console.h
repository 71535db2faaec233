// What the debug window's Scripts tab shows of the Lua script beside play:
// the script's path, how it stands, and its console — the lines it printed
// and its error lines. The session fills it as the script runs (the script
// engine sits above the debugger); the tab only reads it, and asks for a
// load, a stop or a reload with the debugger's requests (ScriptLoad,
// ScriptStop, ScriptReload).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "debugger/debug_session.h"

namespace mw {

class ScriptConsole {
public:
    // Lines kept, as in the debugger's console; older ones are dropped.
    static constexpr std::size_t kLines = DebugSession::kConsoleLines;

    enum class Status {
        None,     // no script asked for yet
        Running,  // loaded; its body has neither returned nor failed
        Finished, // its body returned; its callbacks go on until it is stopped
        Stopped,  // stopped by the player
        Failed,   // stopped by an error: `error` holds the line
        Refused,  // not started (competition mode): `error` holds the line
    };

    struct Line {
        std::string text;
        bool error = false; // an error line ("PATH:LINE: message") or a refusal
    };

    std::string path;      // the script running or last asked for, UTF-8 (the tab's path field starts from it)
    Status status = Status::None;
    std::string error;     // with Failed and Refused: the line that says why

    // The text's lines, each ended by a newline (a last one without it
    // counts too); an empty text adds nothing.
    void add(std::string_view text, bool error_lines = false);
    const std::deque<Line>& lines() const { return lines_; }
    // Lines added since the start, dropped ones included: when it grows the
    // tab scrolls to the newest.
    std::uint64_t added() const { return added_; }

    // "running: PATH", "finished: PATH (its callbacks go on)",
    // "stopped: PATH", the error line, or "no script loaded".
    std::string status_line() const;

private:
    std::deque<Line> lines_;
    std::uint64_t added_ = 0;
};

} // namespace mw
