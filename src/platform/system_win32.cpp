// Start-up services on Windows. The program is a GUI-subsystem program, so
// it owns no console: it borrows the one of the program that started it, if
// any, and reports fatal errors in a message box.
#include "platform/system.h"

#include "shared/system_text.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace mw {

bool attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false; // no parent console: keep the streams as received (a launcher's pipes)
    }
    // The C streams of a GUI program point nowhere until reopened on the console.
    (void)std::freopen("CONOUT$", "w", stdout);
    (void)std::freopen("CONOUT$", "w", stderr);
    (void)std::freopen("CONIN$", "r", stdin);
    return true;
}

void use_system_code_page() {
    // The command-line strings arrive in the ANSI code page; with the user's
    // locale for character conversion, paths made from them read them so.
    // Only LC_CTYPE: number formatting stays the "C" locale's.
    std::setlocale(LC_CTYPE, "");
}

std::string path_to_system_text(const std::filesystem::path& p) { return system_text(p); }

ProgramFolder running_program_folder() {
    return {}; // a portable program: its data stays beside it, wherever it is unpacked
}

void show_error_box(const std::string& message) {
    // Scripted runs and tests set MIREWICK_NO_MESSAGE_BOX so a failure never
    // waits for a click.
    const char* no_box = std::getenv("MIREWICK_NO_MESSAGE_BOX");
    if (no_box != nullptr && no_box[0] != 0) {
        return;
    }
    MessageBoxA(nullptr, message.c_str(), "Mirewick", MB_OK | MB_ICONERROR);
}

} // namespace mw
