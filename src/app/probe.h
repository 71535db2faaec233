// Probe mode: state dumps and the JSON summary written after the run.
#pragma once

#include <string>

namespace mw {

class Machine;

// Writes the nine dump files into the machine's probe folder and prints the
// probe summary line. Fails only when the folder cannot be created.
void write_probe_dumps(Machine& machine, int frames);

// The "status.json" text for the machine's state after `frames` frames.
std::string probe_status_json(Machine& machine, int frames);

} // namespace mw
