// Operating-system services used at start-up: the console, the error box.
// Each platform provides its own version behind these calls.
#pragma once

#include <filesystem>
#include <string>

namespace mw {

// Attaches to the parent process's console and reopens the standard streams
// on it. Where the streams are already the caller's, this does nothing.
// Returns true when a console was attached.
bool attach_parent_console();

// Makes narrow strings (the command line) convert to paths in the system's
// ANSI code page where paths are wide (Windows); nothing elsewhere.
void use_system_code_page();

// A path as text in the system's ANSI code page (Windows), or its bytes as
// they are (elsewhere): what the options path and printed paths use, so a
// path turned into text and back names the same file.
std::string path_to_system_text(const std::filesystem::path& p);

// The folder of the running program's file as the system reports it (not
// the command line's first word) and whether this user may create files
// there. `folder` is empty where the program keeps its data beside itself
// wherever it lies (Windows: a portable program).
struct ProgramFolder {
    std::filesystem::path folder;
    bool writable = true;
};
ProgramFolder running_program_folder();

// A modal message box with the error icon, caption "Mirewick" and an OK
// button. Returns at once where no display is available.
void show_error_box(const std::string& message);

} // namespace mw
