// Running another program to completion: used on Windows to unpack the ROM
// archive with the system's own tools.
#pragma once

#include <string>

namespace mw {

// Starts the command line (program and arguments, Windows quoting; the
// program is looked up the way CreateProcessW does) as a new process without
// a console window, waits for it without a time limit, and returns true
// exactly when it exits with code 0 — false also when it cannot be started.
// Windows only.
bool run_command(const std::wstring& command_line);

} // namespace mw
