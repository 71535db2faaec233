// mw-fake-set FOLDER: writes the generated 30-file stand-in for the MAME set
// (never real dumps) into FOLDER.
#include <cstdio>
#include <exception>

#include "romset/fake_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        mw::test::write_fake_set(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
