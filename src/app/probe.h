// Probe mode: state dumps and the JSON summary written after the run.
#pragma once

#include <string>

namespace mw {

class Session;

// Writes the nine dump files into the session's probe folder and prints the
// probe summary line. Fails only when the folder cannot be created.
void write_probe_dumps(Session& session, int frames);

// The "status.json" text for the session's state after `frames` frames.
std::string probe_status_json(Session& session, int frames);

} // namespace mw
