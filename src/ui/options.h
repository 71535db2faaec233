// The persistent user settings and their file, "options.cfg": one
// "key=value" line per setting. Start-up loads it; the menus edit the live
// record and set `dirty`; the run loop writes it back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mw {

inline constexpr int kActionCount = 8; // up, down, left, right, attack, jump, start, coin

// The defaults are the rows of the settings table (ui/settings.h), which
// also gives each field's limits.
struct Options {
    Options();
    bool stage_select;          // "Stage select" cheat
    bool skip_checksum;         // "Fast boot": power-on RAM/ROM/VRAM tests run unpaced
    bool invincible;            // cheat
    bool untouchable;           // cheat
    bool uncap_fps;             // no frame pacing ("Unlock FPS")
    bool debug_menu;            // F1 may open the debug window
    bool mono_audio;
    bool fullscreen;
    bool stretch;               // stretch to fit instead of integer scaling
    bool vsync;
    std::int32_t scale;         // integer window scale
    std::int32_t volume;        // percent
    std::int32_t gamepad;       // index into the connected gamepads
    std::int32_t image_filter;  // 0 Sharp, 1 Smooth, then the CRT and other filters
    std::int32_t language;      // 0 English, 1 Spanish
    // SDL3 scancodes per action; 0 is unbound.
    std::array<std::int32_t, kActionCount> keys;
    // SDL3 gamepad buttons per action: -1 unbound, 0..25 a button, 100 left
    // trigger, 101 right trigger.
    std::array<std::int32_t, kActionCount> pads;
    std::int32_t run_ahead;        // frames shown ahead of the real timeline
    bool rewind;                   // record frames so that Backspace can rewind
    std::int32_t fast_forward_max; // fast-forward speed limit, times
    std::int32_t state_slot;       // current save slot
    bool audio_resampler;          // FM sound band-limited to the output rate, not held
    bool frame_delay_auto;         // each frame starts as late before its display as is safe
    bool show_stats;               // the statistics overlay
    std::int32_t video_format;     // F3's recordings: 0 exact (.mkv), 1 compact (.mp4)
    std::int32_t video_scale;      // the compact format's whole enlargement factor
    bool sound_output;             // open the sound device at start; off: play silent
    bool competition_mode;         // no assists: state loads, rewind, switches, debugger, scripts refused
    bool show_inputs;              // the input display over the picture
    bool video_overlays;           // videos record the overlays shown (input display, statistics) over the picture
    bool dirty = false;         // differs from the file; never stored
};

struct LoadedOptions {
    Options options;
    // Why a file that is there could not be read (not a regular file, larger
    // than 64 KiB, no permission...); empty when it was read or is missing.
    // The defaults are then in `options`, and the file must not be saved
    // over, or the user's settings would be lost.
    std::string unreadable;
};

// Reads the file. Never fails. A missing file gives the defaults, which are
// then written to the path (a first run creates it); a file that is there
// but cannot be read gives the defaults and the reason. Only a regular file
// of at most 64 KiB is read; a UTF-8 byte-order mark at its start is skipped.
LoadedOptions load_options_file(const std::filesystem::path& path);

// The settings of a file's text, over the defaults: line by line, "#" starts
// a comment, key and value around the first "=", both trimmed. A UTF-8
// byte-order mark at the start is skipped.
Options parse_options_text(std::string_view text);

// The options of load_options_file alone.
Options load_options(const std::filesystem::path& path);

// Writes the whole file, one line per setting, through a temporary file beside the target
// that is renamed over it, so the old file stays whole when anything fails.
// A symbolic link is followed: its final target is replaced and the link
// stays. A target that is not a regular file, or that is read-only, is left
// alone. Returns true when every write and the rename succeeded.
bool save_options(const std::filesystem::path& path, const Options& options);

// Applies one trimmed key and value to the record. `image_filter_seen`
// carries across the lines of one file: a true "linear_filter" only selects
// the smooth filter while no "image_filter" line has come before it.
void parse_option_line(std::string_view key, std::string_view value, Options& options, bool& image_filter_seen);

} // namespace mw
