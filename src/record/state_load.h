// A state file read back for the player (a slot, --load-state): the file
// checked before it is read, the board's state put back, and the movie it
// carries decoded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "board/board.h"
#include "record/movie_file.h"
#include "record/state_file.h"

namespace mw {

// Puts the state file at `path` on the board; `carried` gets the movie it
// carries, if any. Returns why it was refused, with `kind` its kind (the
// board then as it was: missing, not a file, too large, damaged, of another
// set or of another format), or an empty text.
std::string load_state_file(const std::filesystem::path& path, Board& board, StateRefusal& kind,
                            std::optional<Movie>& carried);

} // namespace mw
