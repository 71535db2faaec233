// The Scripts tab's model (see script_console.h).
#include "debugger/script_console.h"

namespace mw {

void ScriptConsole::add(std::string_view text, bool error_lines) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines_.push_back({std::string(text.substr(0, end)), error_lines});
        ++added_;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    while (lines_.size() > kLines) {
        lines_.pop_front();
    }
}

std::string ScriptConsole::status_line() const {
    switch (status) {
    case Status::None: return "no script loaded";
    case Status::Running: return "running: " + path;
    case Status::Finished: return "finished: " + path + " (its callbacks go on)";
    case Status::Stopped: return "stopped: " + path;
    case Status::Failed:
    case Status::Refused: return error;
    }
    return {};
}

} // namespace mw
