// "--demo": the project's own demo set, written and prepared inside the data
// folder so that a fresh install has something to run.
#pragma once

#include <filesystem>

namespace mw {

// Writes the demo set in the MAME layout into data_folder/"demo"/"mame",
// prepares it into data_folder/"demo"/"rom" (the user's "rom" folder is never
// touched) and returns that prepared folder. Errors are raised as for any
// set: Error or a file-system error.
std::filesystem::path prepare_demo(const std::filesystem::path& data_folder);

} // namespace mw
