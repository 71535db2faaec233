// Program entry: start-up, and the one place every failure is reported.
#include <cstdio>
#include <exception>

#include "app/startup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    mw::attach_parent_console();
    mw::use_system_code_page();
    try {
        return mw::run_program(argc, argv);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", e.what());
        std::fflush(stderr);
        mw::show_error_box(e.what());
        return 1;
    }
}
