// PNG files through libpng: the screenshots and the demo tool's pictures.
// No SDL here, so tools link it without the window side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace mw {

// Writes width x height pixels (0xAARRGGBB, rows from the top) as an 8-bit
// PNG: RGB when every pixel is opaque, else RGBA. The file is written beside
// the target under a temporary name and renamed over it, so a failure never
// leaves a short picture at `path`. False with a reason in `error`.
bool write_png(const std::filesystem::path& path, std::span<const std::uint32_t> argb, int width, int height,
               std::string& error);

} // namespace mw
