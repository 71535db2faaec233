// Competition mode's refusals (see competition.h).
#include "session/competition.h"

#include <string>

#include "ui/ui_text.h"

namespace mw {

Notice competition_refusal(Assist what, int language) {
    const UiText& t = ui_text(language);
    const char* thing = t.what_state_loads;
    switch (what) {
    case Assist::StateLoad: thing = t.what_state_loads; break;
    case Assist::Rewind: thing = t.what_rewind; break;
    case Assist::Switches: thing = t.what_switches; break;
    case Assist::Debugger: thing = t.what_debugger; break;
    case Assist::Script: thing = t.what_scripts; break;
    }
    return {fill_text(t.msg_competition_refused, std::string(thing)), {}};
}

} // namespace mw
