// The player's save slots and screenshots: "<data>/states/<set>-<slot>.mwstate"
// with the previous file kept as ".bak", and pictures in "<data>/screenshots".
// What the player must be told comes back as notices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "board/board.h"
#include "record/state_file.h"
#include "shared/notice.h"

namespace mw {

// Writes a picture (0xAARRGGBB pixels, rows from the top) as a PNG file;
// false with a reason.
using PictureWriter = std::function<bool(const std::filesystem::path&, std::span<const std::uint32_t>, int width,
                                         int height, std::string& error)>;
PictureWriter png_picture_writer();

class Slots {
public:
    std::filesystem::path data_folder; // holds states/ and screenshots/; empty: the current folder
    std::string set_name = "mirewick"; // names the files
    int language = 0;                  // of the notices

    // "<data>/states/<set>-<slot>.mwstate".
    std::filesystem::path path(int slot) const;
    // Saves the board (and the movie it carries, if any) into `slot`,
    // keeping the previous file as ".bak".
    Notice save(const Board& board, int slot, std::span<const std::uint8_t> movie, bool& ok) const;
    // What the player is told after loading `slot`: `why` is the refusal
    // (of kind `kind`), or empty when it was loaded.
    Notice loaded(int slot, const std::string& why, StateRefusal kind) const;
    // The slot `slot` has no file.
    Notice empty(int slot) const;
    // The current slot is now `slot`.
    Notice stepped(int slot) const;

    // A screenshot into "<data>/screenshots", written by `write` (false with
    // a reason); `written` gets the file, or an empty path.
    using Writer = std::function<bool(const std::filesystem::path&, std::string& error)>;
    Notice screenshot(const Writer& write, std::filesystem::path& written) const;
};

// The slot `step` away from `slot` (clamped to 0..9 first), wrapping.
int step_slot(int slot, int step);

} // namespace mw
