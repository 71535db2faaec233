// "--demo": writes the demo set and prepares it exactly as a user's set is
// prepared, so the run that follows loads it like any other.
#include "app/demo_launch.h"

#include "demo/demo_set.h"

namespace mw {

std::filesystem::path prepare_demo(const std::filesystem::path& data_folder) {
    return demo::write_and_prepare_demo(data_folder);
}

} // namespace mw
