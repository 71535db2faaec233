// Competition mode's refusals: what a player may not use while it is on,
// and the line that says so.
#pragma once

#include "shared/notice.h"

namespace mw {

enum class Assist { StateLoad, Rewind, Switches, Debugger, Script };

// "<what> is off in competition mode", in the player's language.
Notice competition_refusal(Assist what, int language);

} // namespace mw
