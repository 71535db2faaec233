// Per-launch configuration built from the command line and handed to the
// session, which keeps it for the whole run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "shared/types.h"

namespace mw {

// The presses a run scripts from the command line (--coin-frame,
// --start-frame, --right-frame and their holds), by the board's frame
// number since its last reset; negative frames never come.
struct ScriptedPresses {
    std::int32_t coin_frame = -1;
    std::int32_t start_frame = -1;
    std::int32_t input_hold_frames = 4;
    std::int32_t right_frame = -1;
    std::int32_t right_hold_frames = 60;

    // `in` with the presses due at `frame`.
    InputState apply(std::uint64_t frame, InputState in) const {
        const auto held = [frame](std::int32_t first, std::int32_t hold) {
            return first >= 0 && frame >= std::uint64_t(first) &&
                   frame - std::uint64_t(first) < std::uint64_t(std::int64_t(hold));
        };
        if (held(coin_frame, input_hold_frames)) {
            in.press(InputState::kSystem, InputState::kCoin1);
        }
        if (held(start_frame, input_hold_frames)) {
            in.press(InputState::kPlayer, InputState::kStart1);
        }
        if (held(right_frame, right_hold_frames)) {
            in.press(InputState::kPlayer, InputState::kRight);
        }
        return in;
    }
};

struct RunConfig {
    bool headless = false;             // null backends, never paced
    bool no_sound = false;             // a window with the null audio output ("--no-sound")
    bool competition = false;          // "--competition": competition mode on this launch
    bool trace_main = false;           // trace main-CPU instructions instead of running frames
    bool probe = false;                // probe lines during the run, dumps at the end
    std::string options_path;          // where the run loop saves the live options
    std::uint64_t trace_count = 0;     // main-CPU instructions to trace
    std::int32_t scale = 3;            // integer window scale
    std::string probe_out_dir = "build/probe"; // folder for the probe dumps
    std::int32_t coin_frame = -1;      // 0-based frame of the Coin 1 injection; negative: never
    std::int32_t start_frame = -1;     // 0-based frame of the Start 1 injection; negative: never
    std::int32_t input_hold_frames = 4; // frames an injected coin or start stays pressed
    std::int32_t right_frame = -1;     // 0-based frame of the "right" injection; negative: never
    std::int32_t right_hold_frames = 60; // frames the injected "right" stays pressed
    std::int64_t save_state_at = -1;   // frames after which the state is saved; negative: never
    std::filesystem::path save_state_path; // where that state goes
    std::filesystem::path load_state_path; // state put back before the first frame; empty: none
    std::int32_t run_ahead = -1;       // frames shown ahead on this run, 0..2; negative: the option's
    std::int32_t audio_resampler = -1; // FM to the output rate on this run: 0 held, 1 band-limited; negative: the option's
    std::filesystem::path data_folder; // holds states/ and screenshots/; empty: the current folder
    std::filesystem::path record_movie_path; // the run is recorded as a movie there; empty: not
    std::filesystem::path play_movie_path;   // the run replays that movie; empty: none
    std::filesystem::path record_video_path; // the run is recorded as a video there; empty: not
    std::filesystem::path lua_path;    // a Lua script run beside play; empty: none
    bool lua_allow_files = false;      // the script gets Lua's full io and os
    double lua_time_limit = 1.0;       // seconds a script may run without a frameadvance
    std::int32_t lua_memory_limit = 64; // MiB the script's Lua state may hold

    ScriptedPresses presses() const {
        return {coin_frame, start_frame, input_hold_frames, right_frame, right_hold_frames};
    }
};

} // namespace mw
