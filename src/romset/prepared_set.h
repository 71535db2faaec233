// The prepared-set folder: seven mapped images and "set.txt", written once by
// the image builder and read into one PreparedSet (shared/prepared_set.h) at
// every start.
#pragma once

#include <filesystem>

#include "shared/prepared_set.h"

namespace mw {

// True when all seven images exist in the folder as regular files ("set.txt"
// is optional). A status query failing other than "not found" raises a
// file-system error ("status").
bool is_prepared_set(const std::filesystem::path& folder);

// Reads the folder. Raises Error "Cannot open " + path for the first image
// that cannot be opened, then "mainrom.bin size mismatch" or
// "mcu.bin too small".
PreparedSet load_prepared_set(const std::filesystem::path& folder);

} // namespace mw
