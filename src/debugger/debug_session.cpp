// The window's side of the debugger (see debug_session.h).
#include "debugger/debug_session.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "debugger/debug_script.h"

namespace mw {

namespace {

// The stop line `go` prints when a frame ended with nothing hit.
bool frame_line(std::string_view line) { return line.starts_with("frame "); }

std::string_view last_line(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    const std::size_t at = text.rfind('\n');
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

} // namespace

DebugSession::DebugSession(Board& board) : debugger_(std::make_unique<Debugger>(board)) { install(*debugger_); }

void DebugSession::install(Debugger& debugger) {
    debugger.on_log = [this](std::string_view text) {
        if (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        say(std::string(text));
    };
}

void DebugSession::say_trace_failure(const std::string& why) {
    if (!why.empty()) {
        say("error: " + why);
    }
}

void DebugSession::renew() {
    auto next = std::make_unique<Debugger>(debugger_->board());
    install(*next);
    next->trace_places = debugger_->trace_places;
    say_trace_failure(debugger_->trace_off());
    // Carried over in the order of their numbers, so `bl` lists them as before.
    for (const Debugger::Breakpoint& b : debugger_->breakpoints()) {
        next->add_breakpoint(b);
    }
    for (const Debugger::Watchpoint& w : debugger_->watchpoints()) {
        next->add_watchpoint(w);
    }
    for (const Debugger::InterruptBreak& b : debugger_->interrupt_breaks()) {
        next->add_interrupt_break(b);
    }
    for (const auto& [where, value] : debugger_->frozen()) {
        next->freeze(where.first, where.second, value);
    }
    next->search = debugger_->search;
    next->watches = debugger_->watches;
    next->switches = debugger_->switches;
    next->frame_input = debugger_->frame_input;
    next->presses = debugger_->presses;
    debugger_ = std::move(next);
    running_ = false;
    touch();
}

void DebugSession::remove_breakpoint(std::size_t index) {
    const std::vector<Debugger::Breakpoint>& all = debugger_->breakpoints();
    if (index >= all.size()) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "breakpoint %s %04X removed", cpu_name(all[index].cpu), unsigned(all[index].address));
    debugger_->remove_point(all[index].number);
    say(text);
}

void DebugSession::remove_watchpoint(std::size_t index) {
    const std::vector<Debugger::Watchpoint>& all = debugger_->watchpoints();
    if (index >= all.size()) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "watchpoint %s %04X removed", cpu_name(all[index].cpu), unsigned(all[index].first));
    debugger_->remove_point(all[index].number);
    say(text);
}

void DebugSession::say(std::string line) {
    console_.push_back(std::move(line));
    ++console_said_;
    while (console_.size() > kConsoleLines) {
        console_.pop_front();
    }
}

void DebugSession::say_output(const std::string& text, bool frame_lines) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (frame_lines || !frame_line(line)) {
            say(line);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
}

bool DebugSession::run(const std::string& echo, const DebugRequest& request, const std::string& refusal, bool& changed) {
    say("> " + echo);
    if (script_action(request)) {
        script_action_ = request;
        return true;
    }
    if (changes_board(request) && !refusal.empty()) {
        say("refused: " + refusal);
        return false;
    }
    // Even a failed request may have moved the board part of the way.
    changed = changes_board(request) || changed;
    // A bare `go`, or one of more than a frame, is a Run: a frame a pass,
    // stopped by a point, by Pause or after its frames.
    if (const Go* go = std::get_if<Go>(&request); go != nullptr && go->frames.value_or(2) > 1) {
        if (!go->frames && !debugger_->has_stopping_point()) {
            say("error: go without FRAMES needs a breakpoint or a watchpoint to stop it");
            return false;
        }
        running_ = true;
        run_frames_ = go->frames;
        return true;
    }
    std::string out;
    const ScriptResult r = run_debug_request(*debugger_, request, out);
    say_output(out, true);
    say_trace_failure(r.trace_failure);
    if (r.quit) {
        say("quit: close the window with F1 or Escape");
    }
    if (!r.ok) {
        say("error: " + r.error);
    }
    return r.ok;
}

std::optional<DebugRequest> DebugSession::take_script_action() {
    std::optional<DebugRequest> taken;
    taken.swap(script_action_);
    return taken;
}

bool DebugSession::pass(const std::string& refusal) {
    bool changed = false;
    // What comes after a script's request waits for it to be carried out.
    if (script_action_) {
        return false;
    }
    while (!requests_.empty() && !script_action_) {
        Request request = std::move(requests_.front());
        requests_.pop_front();
        switch (request.kind) {
        case Request::Kind::Pause:
            running_ = false;
            break;
        case Request::Kind::Run:
            if (!refusal.empty()) {
                say("refused: run (" + refusal + ")");
            } else {
                running_ = true;
                run_frames_.reset();
            }
            break;
        case Request::Kind::RemoveBreakpoint: remove_breakpoint(request.index); break;
        case Request::Kind::RemoveWatchpoint: remove_watchpoint(request.index); break;
        case Request::Kind::Line: {
            const ParsedLine parsed = parse_debug_line(request.line);
            if (parsed.request) {
                run(request.line, *parsed.request, refusal, changed);
                break;
            }
            say("> " + request.line);
            if (!parsed.error.empty()) {
                // Log lines left by frames run outside the language come first.
                say_output(debugger_->log, true);
                debugger_->log.clear();
                say("error: " + parsed.error);
            }
            break;
        }
        case Request::Kind::Command: run(debug_line(request.command), request.command, refusal, changed); break;
        }
    }
    if (script_action_) {
        if (changed) {
            touch();
        }
        return changed;
    }
    if (running_ && !refusal.empty()) {
        running_ = false;
        say("refused: run (" + refusal + ")");
    }
    if (running_) {
        std::string out;
        const ScriptResult r = run_debug_request(*debugger_, Go{1}, out);
        changed = true;
        // A frame that ends with nothing hit prints only its frame line;
        // log-only breakpoints may print more.
        const bool ended = frame_line(last_line(out));
        say_output(out, false);
        say_trace_failure(r.trace_failure);
        if (!r.ok) {
            say("error: " + r.error);
        }
        if (!r.ok || !ended) {
            running_ = false;
        } else if (run_frames_ && --*run_frames_ == 0) {
            // A counted `go` ends as it would at once: with its frame line.
            say(std::string(last_line(out)));
            running_ = false;
        }
    }
    if (changed) {
        touch();
    }
    return changed;
}

bool DebugSession::finish_frame() {
    if (!debugger_->board().cursor.in_frame) {
        return false;
    }
    while (debugger_->board().cursor.in_frame) {
        debugger_->go(1);
    }
    touch();
    return true;
}

} // namespace mw
