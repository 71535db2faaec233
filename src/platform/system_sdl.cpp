// Start-up services on desktop systems where the streams are already the
// caller's: no console to attach; the error box through SDL.
#include "platform/system.h"

#include "shared/system_text.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include <SDL3/SDL.h>

namespace mw {

namespace {

bool display_available() {
    // Tests and scripted runs set MIREWICK_NO_MESSAGE_BOX so a failure never
    // waits for a click on a (virtual) display.
    const char* no_box = std::getenv("MIREWICK_NO_MESSAGE_BOX");
    if (no_box != nullptr && no_box[0] != 0) {
        return false;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

} // namespace

bool attach_parent_console() { return false; }

void use_system_code_page() {} // paths are the bytes the command line holds

std::string path_to_system_text(const std::filesystem::path& p) { return system_text(p); }

ProgramFolder running_program_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return {};
    }
    ProgramFolder where;
    where.folder = exe.parent_path();
    // access() asks for this user's rights, and says no on a read-only mount.
    where.writable = access(where.folder.c_str(), W_OK) == 0;
    return where;
}

void show_error_box(const std::string& message) {
    if (!display_available()) {
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Mirewick", message.c_str(), nullptr);
}

} // namespace mw
