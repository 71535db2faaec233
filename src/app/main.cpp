// Program entry: start-up, and the one place every failure is reported.
#include <cstdio>
#include <exception>
#include <string>

#include "app/startup.h"
#include "platform/system.h"
#include "shared/system_text.h"

// Runs the program and turns a std::exception that escapes it into a message on stderr, an error
// box and exit code 1.
int main(int argc, char** argv) {
    mw::attach_parent_console();
    mw::use_system_code_page();
    try {
        return mw::run_program(argc, argv);
    } catch (const std::exception& e) {
        // Buffered output goes out ahead of the error.
        std::fflush(stdout);
        const std::string text = mw::message_text(e);
        std::fprintf(stderr, "error: %s\n", text.c_str());
        std::fflush(stderr);
        mw::show_error_box(text.c_str());
        return 1;
    }
}
