// The demo set, generated and prepared once per test program: a set whose
// picture and sound change every frame.
#pragma once

#include <filesystem>

#include "demo/demo_set.h"
#include "romset/fake_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace mw::test {

inline const PreparedSet& demo_prepared_set() {
    static const PreparedSet set = [] {
        TempFolder dir;
        demo::write_demo_set(dir / "mame");
        const RomFileMap files = scan_rom_folder(dir / "mame");
        std::filesystem::create_directories(dir / "rom");
        build_images(files, gloamrot_set(), dir / "rom");
        return load_prepared_set(dir / "rom");
    }();
    return set;
}

} // namespace mw::test
