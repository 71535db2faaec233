// The debugger as the window uses it: a Debugger over the session's board,
// the requests the panels queued while they drew, the console's log, and the
// Run control that runs the board a frame per pass until a break. The
// session runs the queue between frames (in its idle pass while the window
// is open); the panels never change the board themselves.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "debugger/debug_request.h"
#include "debugger/debugger.h"

namespace mw {

class DebugSession {
public:
    // Lines the console keeps; older ones are dropped.
    static constexpr std::size_t kConsoleLines = 2000;

    struct Request {
        enum class Kind { Line, Run, Pause, RemoveBreakpoint, RemoveWatchpoint, Command } kind = Kind::Line;
        std::string line;       // a command line of the debugger's language, as typed (Kind::Line)
        std::size_t index = 0;  // the breakpoint or watchpoint to remove, as listed
        DebugRequest command{}; // a request a panel built, logged as its line (Kind::Command)
    };

    explicit DebugSession(Board& board);

    Debugger& debugger() { return *debugger_; }
    const Debugger& debugger() const { return *debugger_; }
    // A new debugger after the board ran on without it: its kept frame
    // starts (for `back`) no longer lead to the board. Every point, the
    // frozen bytes, the RAM search, the watch list, switches and input carry
    // over, and where traces may go; a trace file does not.
    void renew();

    void queue(Request request) { requests_.push_back(std::move(request)); }
    void queue_line(std::string line) { queue({Request::Kind::Line, std::move(line)}); }
    void queue(DebugRequest command) { queue({Request::Kind::Command, {}, 0, std::move(command)}); }
    bool has_requests() const { return !requests_.empty(); }
    const std::deque<Request>& requests() const { return requests_; }

    // Runs the queued requests in order and then, while running, one frame
    // through the debugger. A `go` of more than one frame, or a bare one,
    // starts a Run (for its frames), so that Pause stops it as it stops the
    // button's; lines of log-only points come into the console as they are
    // hit. `refusal` says why nothing may change the board
    // now (a movie or video records), or is empty; a request refused for it
    // gets one console line. A request for the Lua script (script load,
    // stop, reload) is logged and handed over: the pass ends there, and the
    // requests after it wait until the session has taken it and carried it
    // out. Returns true when the board may have changed.
    bool pass(const std::string& refusal);
    // The Lua script's request the last pass ended at, for the session; none
    // when there is none (taken once).
    std::optional<DebugRequest> take_script_action();
    // Runs the frame under way to its end (breakpoints on the way are passed
    // over); true when one was under way.
    bool finish_frame();

    bool running() const { return running_; }
    // Stops a Run (the window closed).
    void pause() { running_ = false; }
    const std::deque<std::string>& console() const { return console_; }
    // Lines said since the start, dropped ones included: when it grows the
    // console has new lines, even when full and given the same line again.
    std::uint64_t console_said() const { return console_said_; }
    void say(std::string line);
    // Goes up whenever the board may have changed (the panels' change
    // highlighting compares with what they showed before).
    std::uint64_t moment() const { return moment_; }
    void touch() { ++moment_; }

private:
    std::unique_ptr<Debugger> debugger_;
    std::deque<Request> requests_;
    std::deque<std::string> console_;
    std::uint64_t console_said_ = 0;
    bool running_ = false;
    std::optional<std::uint64_t> run_frames_; // a Run's frames left, from `go N`; none: until a stop or Pause
    std::optional<DebugRequest> script_action_; // handed over, not yet taken by the session
    std::uint64_t moment_ = 0;

    void remove_breakpoint(std::size_t index);
    void remove_watchpoint(std::size_t index);
    // Runs a request and logs it, as `echo`, with its output; false when it
    // failed. A request that changes the board is refused while `refusal` says why.
    bool run(const std::string& echo, const DebugRequest& request, const std::string& refusal, bool& changed);
    // Logs each line of `text`; a Run's frame ends ("frame N") only with `frame_lines`.
    void say_output(const std::string& text, bool frame_lines);
    // Log lines into the console as they are made, and a failed trace said.
    void install(Debugger& debugger);
    void say_trace_failure(const std::string& why);
};

} // namespace mw
