// Probe mode: state dumps and the JSON summary written after the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "board/board.h"
#include "shared/run_config.h"

namespace mw {

// Writes the nine dump files into the run's probe folder and prints the
// probe summary line: `shown` is the picture as the player saw it (with
// run-ahead, the board that many frames on), every other dump is of the
// board. Fails only when the folder cannot be created.
void write_probe_dumps(Board& board, const RunConfig& config, std::span<const std::uint32_t> shown, int frames);

// The "status.json" text for the board's state after `frames` frames.
std::string probe_status_json(Board& board, const RunConfig& config, int frames);

} // namespace mw
