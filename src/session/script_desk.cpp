// The Scripts tab's side of the session (see script_desk.h).
#include "session/script_desk.h"

namespace mw {

void ScriptDesk::asked(const std::filesystem::path& path) {
    path_ = path;
    const std::u8string text = path.u8string();
    console.path.assign(text.begin(), text.end());
}

void ScriptDesk::starting() { error_told_ = false; }

void ScriptDesk::refused(const std::string& line) {
    console.add(line, true);
    console.status = ScriptConsole::Status::Refused;
    console.error = line;
}

std::string ScriptDesk::update(const ScriptHost& script) {
    using Status = ScriptConsole::Status;
    if (script.running()) {
        console.status = Status::Running;
    } else if (script.failed()) {
        if (!error_told_) {
            error_told_ = true;
            console.status = Status::Failed;
            console.error = script.error();
            console.add(script.error(), true);
            return script.error();
        }
    } else if (script.finished()) {
        console.status = Status::Finished;
    }
    // Else nothing runs: stopped, failed or refused as said before (the
    // host keeps a failed script's line until the next one starts).
    return {};
}

void ScriptDesk::stopped() {
    console.status = ScriptConsole::Status::Stopped;
    console.error.clear();
}

} // namespace mw
