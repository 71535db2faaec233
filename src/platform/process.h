// Running another program to completion: used on Windows to unpack the ROM
// archive with the system's own tools.
#pragma once

#include <string>

namespace mw {

// Starts the command line (program and arguments, Windows quoting) as a new
// process without a console window, waits for it without a time limit, and
// returns true exactly when it exits with code 0 — false also when it cannot
// be started. `program` is the full path of the program to start; when it
// is empty the program is looked up from the command line the way
// CreateProcessW does (the program's own folder and the current folder come
// first, so a system tool must be given by its full path). Windows only.
bool run_command(const std::wstring& command_line, const std::wstring& program = {});

// The system folder (System32), without a trailing separator; empty when it
// cannot be found. Windows only.
std::wstring system_folder();

} // namespace mw
