// The sets the whole-board benchmarks run on, each made once per process
// outside the timing: the demo set, written and prepared the way "--demo"
// does it, and the synthetic set that keeps all four processors busy.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "board/busy_set.h"
#include "demo/demo_set.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace mw::bench {

inline const PreparedSet& demo_set() {
    static const PreparedSet set = [] {
        namespace fs = std::filesystem;
        std::random_device rd;
        const fs::path dir = fs::temp_directory_path() / ("mw-bench-demo-" + std::to_string(rd()));
        demo::write_demo_set(dir / "mame");
        // The images alone: preparing the set would print its report line on
        // standard output, which belongs to the benchmark library's results.
        const RomFileMap files = scan_rom_folder(dir / "mame");
        fs::create_directories(dir / "rom");
        build_images(files, gloamrot_set(), dir / "rom");
        PreparedSet loaded = load_prepared_set(dir / "rom");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        return loaded;
    }();
    return set;
}

inline const PreparedSet& busy_set() {
    static const PreparedSet set = test::busy_set();
    return set;
}

} // namespace mw::bench
