// Whole-file reads and writes: the ROM set's chip dumps going in and its
// mapped images and "set.txt" coming out, states, movies, scripts. Images
// are plain bytes with no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/error.h"

namespace mw {

// What the writes below raise: the message "Cannot write " + path and,
// apart from it, the system's reason.
class WriteError : public Error {
public:
    WriteError(const std::string& message, std::string why) : Error(message), reason(std::move(why)) {}
    std::string reason; // the system's words ("No space left on device"), or empty
};

// A file that could not be read, with the reason in a few words for a
// reader that names the file in its own message: "not found", "a folder,
// not a file", "a FIFO, not a regular file" (likewise a device or a
// socket), "a loop of symbolic links", "too large (N bytes, at most M)" or
// "cannot be read".
class FileReadError : public Error {
public:
    FileReadError(const std::string& message, std::string reason)
        : Error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The whole file, opened in binary mode. Only a regular file is read: a
// FIFO would block until a writer came, a device could be endless, so
// either is refused at once, like a folder. Raises FileReadError "Cannot
// open " + path (not found, a folder, unreadable), "Cannot open " + path +
// ": " + reason (not a regular file, a loop of links), or path + " is too
// large (N bytes, at most M)" when the file holds more than `max_size`
// bytes; its size is checked before anything is read.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path,
                                          std::uintmax_t max_size = std::uintmax_t(-1));

// Exactly `size` bytes from the start of the file; bytes beyond are ignored.
// Raises FileReadError as read_whole_file does, or Error "<file name> size
// mismatch" when the file holds fewer bytes.
std::vector<std::uint8_t> read_exact(const std::filesystem::path& path, std::size_t size);

// Writes the bytes to a temporary file beside `path`, makes them durable
// and renames it into place, so an interrupted write (or a crash of the
// system) never leaves a short file under the final name. Raises Error
// "Cannot write " + path when the file cannot be created or written; the
// old file (if any) then stays as it was.
void write_whole_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The same, and the file that was at `path` (if any) becomes `backup`,
// replacing an older one. At every moment `path` holds the old file or the
// new one, whole. Raises Error "Cannot write " + path (or + backup when the
// old file cannot be kept); `path` is then as it was.
void write_keeping_backup(const std::filesystem::path& path, const std::filesystem::path& backup,
                          const std::vector<std::uint8_t>& bytes);

// Whether a file could be written at `path` now: a temporary file beside it
// is created and removed again, and `path` itself is not touched. Returns
// the system's reason when it cannot, or an empty text.
std::string check_writable(const std::filesystem::path& path);

// The same for a text file: '\n' in `text` becomes the platform's line end.
void write_text_file(const std::filesystem::path& path, std::string_view text);

// File-system operations whose failures are raised as file-system errors
// named after the operation ("create_directories", "directory_iterator::
// directory_iterator", "directory_iterator::operator++",
// "directory_entry::status", "copy_file"), not in the library's own words.
void create_folders(const std::filesystem::path& folder);

// The entries directly inside the folder, each with its type (links
// followed), in directory order.
std::vector<std::pair<std::filesystem::path, std::filesystem::file_type>> list_folder(
    const std::filesystem::path& folder);

// Copies over any existing file.
void copy_over(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace mw
