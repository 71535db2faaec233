// Whole-file reads and writes for the ROM set: the chip dumps going in and
// the mapped images and "set.txt" coming out. Images are plain bytes with no
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace mw {

// The whole file, opened in binary mode. Raises Error "Cannot open " + path.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);

// Exactly `size` bytes from the start of the file; bytes beyond are ignored.
// Raises Error "Cannot open " + path, or Error "<file name> size mismatch"
// when the file holds fewer bytes.
std::vector<std::uint8_t> read_exact(const std::filesystem::path& path, std::size_t size);

// Writes the bytes to a temporary file beside `path` and renames it into
// place, so an interrupted write never leaves a short file under the final
// name. Raises Error "Cannot write " + path when the file cannot be created
// or written; the old file (if any) then stays as it was.
void write_whole_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The same for a text file: '\n' in `text` becomes the platform's line end.
void write_text_file(const std::filesystem::path& path, std::string_view text);

} // namespace mw
