// The debugger's command language, one command a line (docs/debugger.md),
// run: the `--debug-script` runner, and what the window's console and
// panels send.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "debugger/debug_request.h"
#include "debugger/debugger.h"
#include "shared/prepared_set.h"

namespace mw {

struct ScriptResult {
    bool ok = true;     // false: a command could not be run
    bool quit = false;  // the script said `quit`
    std::string error;  // why not, one line without the line end
    // Set when a write to the trace failed on the way (the trace has
    // stopped; the command itself went on): the line that says so.
    std::string trace_failure;
};

// Runs one request; what it prints (each line ending in a newline) is
// appended to `out`, after the lines of log-only points hit on the way
// (those go to the debugger's on_log instead when it is set). A bare `go`
// fails after kBareGoFrames frames with nothing hit. `trace` writes where the debugger's
// trace_places allow.
ScriptResult run_debug_request(Debugger& debugger, const DebugRequest& request, std::string& out);

// Runs one command line; its output lines (each ending in a newline) are
// appended to `out`. Blank lines and comments (`#` or `;` first) do nothing.
ScriptResult run_debug_command(Debugger& debugger, std::string_view line, std::string& out);

// Where a script's text goes: what its commands print, each line as soon
// as it is made, and the lines that say what went wrong.
struct ScriptOutput {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};
// Standard output and standard error, flushed after each write.
ScriptOutput standard_script_output();

// Runs a whole script, writing each command's output as it goes (the lines
// of log-only points as they are hit); stops at `quit`, at the end, or at
// the first command it cannot run (`error` then names the script and the
// line). A trace that fails is said on `err` (named by the script and the
// line) and kept in `trace_failure`; the script goes on. The trace is
// closed at the end.
ScriptResult run_debug_script(Debugger& debugger, std::string_view text, const std::string& script_name,
                              const ScriptOutput& output = standard_script_output());

// What a `--debug-script` run may write to besides standard output.
struct ScriptPlaces {
    std::filesystem::path data_folder; // its traces/ takes the traces; empty: the current folder's
    bool trace_anywhere = false;       // --debug-trace-anywhere
};

// --debug-script: the script at `path` on a board of its own built from
// `set`, headless, with the given user switches. Returns the exit code: 0 at `quit` or the end, 1 with one
// line on standard error when a command cannot be run or the script cannot
// be read, and 1 after the script's end when a trace could not be written.
int debug_script_command(const std::filesystem::path& path, const PreparedSet& set, const Switches& switches,
                         const ScriptPlaces& places = {});

} // namespace mw
