// What a part of the session has to tell the player: a line shown over the
// game for a moment and, for a failure, the whole story for standard error.
#pragma once

#include <string>

namespace mw {

struct Notice {
    std::string text;   // the line over the game, in the player's language; empty: nothing to show
    std::string detail; // printed on standard error as one line; empty: nothing to print
};

} // namespace mw
