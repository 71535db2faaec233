// The persistent user settings and their file, "options.cfg": one
// "key=value" line per setting. Start-up loads it; the menus edit the live
// record and set `dirty`; the run loop writes it back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace mw {

inline constexpr int kActionCount = 8; // up, down, left, right, attack, jump, start, coin

struct Options {
    bool stage_select = false;  // "Stage select" cheat
    bool skip_checksum = true;  // "Fast boot": power-on RAM/ROM/VRAM tests run unpaced
    bool invincible = false;    // cheat
    bool untouchable = false;   // cheat
    bool uncap_fps = false;     // no frame pacing ("Unlock FPS")
    bool debug_menu = false;    // F1 may open the debug window
    bool mono_audio = false;
    bool fullscreen = false;
    bool stretch = false;       // stretch to fit instead of integer scaling
    bool vsync = true;
    std::int32_t scale = 3;         // integer window scale, 1..6
    std::int32_t volume = 100;      // percent, 0..100
    std::int32_t gamepad = 0;       // index into the connected gamepads, 0..15
    std::int32_t image_filter = 0;  // 0..7; 0 Sharp, 1 Smooth
    std::int32_t language = 0;      // 0 English, 1 Spanish
    // SDL3 scancodes per action, 0..511; 0 is unbound. Arrows, Z, X, 1, 5.
    std::array<std::int32_t, kActionCount> keys{82, 81, 80, 79, 29, 27, 30, 34};
    // SDL3 gamepad buttons per action: -1 unbound, 0..25 a button, 100 left
    // trigger, 101 right trigger. D-pad, west, south, start, back.
    std::array<std::int32_t, kActionCount> pads{11, 12, 13, 14, 2, 0, 6, 4};
    std::int32_t run_ahead = 0;        // frames shown ahead of the real timeline, 0..2
    bool rewind = true;                // record frames so that Backspace can rewind
    std::int32_t fast_forward_max = 8; // fast-forward speed limit, 2..16 times
    std::int32_t state_slot = 0;       // current save slot, 0..9
    bool dirty = false;         // differs from the file; never stored
};

// Reads the file. Never fails: a file that cannot be opened gives the
// defaults, which are then written to the path (a first run creates it).
Options load_options(const std::filesystem::path& path);

// Writes the whole 36-line file through a temporary file beside the target
// that is renamed over it, so the old file stays whole when anything fails.
// Returns true when every write and the rename succeeded.
bool save_options(const std::filesystem::path& path, const Options& options);

// Applies one trimmed key and value to the record. `image_filter_seen`
// carries across the lines of one file: a true "linear_filter" only selects
// the smooth filter while no "image_filter" line has come before it.
void parse_option_line(std::string_view key, std::string_view value, Options& options, bool& image_filter_seen);

} // namespace mw
