// mwdemo: writes the demo set, or converts a probe frame picture to PNG.
#include <cstdio>
#include <exception>
#include <string>

#include "demo/demo_set.h"
#include "frame_png.h"

// Picks one of two jobs by argument count and first argument, and hands it to the demo library.
// Failures arrive as exceptions and end with status 1, while a command line that fits neither form
// prints the usage and gives 2.
int main(int argc, char** argv) {
    const std::string usage = "usage: mwdemo OUTDIR                write the demo set (30 files) into OUTDIR\n"
                              "       mwdemo --png IN.ppm OUT.png  convert a probe frame to PNG\n";
    try {
        // A leading dash is excluded so that a lone option such as --help shows the usage instead
        // of creating a folder of that name.
        if (argc == 2 && argv[1][0] != '-') {
            mw::demo::write_demo_set(argv[1]);
            std::printf("Demo set written to %s\n", argv[1]);
            return 0;
        }
        if (argc == 4 && std::string(argv[1]) == "--png") {
            mw::demo::ppm_to_png(argv[2], argv[3]);
            std::printf("%s\n", argv[3]);
            return 0;
        }
        std::fputs(usage.c_str(), stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
