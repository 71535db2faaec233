// The Lua script as the debug window's Scripts tab sees it: the path last
// asked for (by --lua, the tab or the console's `script load`), what the
// script printed and its error lines, and how it stands. The session tells
// it each start, print and turn; the tab reads its console, which lives
// here so that it holds what a script printed before the window first
// opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "debugger/script_console.h"
#include "script/script_host.h"

namespace mw {

class ScriptDesk {
public:
    ScriptConsole console;

    // A script asked for at `path`: the tab's path from now on, and the one
    // a reload starts again.
    void asked(const std::filesystem::path& path);
    bool has_path() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // The script asked for is about to start (not refused).
    void starting();

    // What the script printed (print's lines, each ending in a newline).
    void printed(std::string_view text) { console.add(text); }
    // The script was not started: the line that says why.
    void refused(const std::string& line);
    // After the script's start and each of its turns: its status, and the
    // error line it failed with, into the console once. Returns that line
    // the first time it is seen (for the line over the game), else empty.
    std::string update(const ScriptHost& script);
    // The player stopped a script that was running or had finished.
    void stopped();

private:
    std::filesystem::path path_;
    bool error_told_ = false; // the failed script's line has been added
};

} // namespace mw
