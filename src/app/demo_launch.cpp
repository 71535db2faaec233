// "--demo": writes the demo set and prepares it exactly as a user's set is
// prepared, so the run that follows loads it like any other.
#include "app/demo_launch.h"

#include <cstdio>

#include "demo/demo_set.h"
#include "platform/system.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace mw {

std::filesystem::path prepare_demo(const std::filesystem::path& data_folder) {
    const std::filesystem::path mame = data_folder / "demo" / "mame";
    const std::filesystem::path prepared = data_folder / "demo" / "rom";
    demo::write_demo_set(mame);
    std::printf("Demo set written to %s\n", path_to_system_text(mame).c_str());
    std::fflush(stdout);
    prepare_set(scan_rom_folder(mame), prepared, false);
    return prepared;
}

} // namespace mw
