// The values and texts the play menu shows: an edited copy of the
// menu-editable `Options` fields plus every display string, rebuilt by the
// menu's label refresh. The play menu keeps two of these, the edited one and
// the one last applied; nothing reaches `Options` until "Apply".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/options.h"

namespace mw {

struct MenuModel {
    std::int32_t tab = 0;            // selected tab: 0 Video, 1 Audio, 2 Controls, 3 System
    bool fullscreen = false;
    bool stretch = false;
    bool vsync = true;
    bool uncap_fps = false;
    bool mono_audio = false;
    std::int32_t scale = 3;          // 1..6
    std::int32_t volume = 100;       // percent, 0..100
    std::int32_t gamepad = 0;        // index into the connected pads
    std::int32_t image_filter = 0;   // 0..7
    std::int32_t language = 0;       // 0 English, 1 Spanish
    std::array<std::int32_t, kActionCount> keys = Options{}.keys;  // SDL3 scancodes, 0 unbound
    std::array<std::int32_t, kActionCount> pads = Options{}.pads;  // -1 unbound, 0..25, 100, 101
    std::int32_t run_ahead = 0;      // 0..2 frames
    bool rewind = true;

    // Display texts, named as the document's data variables.
    std::string title, lead, tab_video, tab_audio, tab_controls, tab_system;
    std::string apply_label, reset_label, quit_label, binds_reset;
    std::string bind_up, bind_down, bind_left, bind_right, bind_attack, bind_jump, bind_start, bind_coin;
    std::string full_label, scale_label, fit_label, filter_label, vsync_label, uncap_label;
    std::string vol_label, mono_label, lang_label, pad_label, hint_label;
    std::string runahead_label, rewind_label;
    std::array<std::string, kActionCount> k;  // label of each action's key
    std::array<std::string, kActionCount> p;  // label of each action's pad control
};

// True when nothing is pending between two models: every setting is equal.
// The tab and the texts are not settings.
bool same_settings(const MenuModel& a, const MenuModel& b);

// Loads the menu-editable settings from the live record, kept to the ranges
// the menu can show (scale 1..6, volume 0..100, gamepad not negative, filter
// 0..7, language 0..1, run-ahead 0..2). Tab and texts are left alone.
void load_settings(const Options& options, MenuModel& model);

// Writes the menu-editable settings into the live record and marks it dirty.
// Cheats, `skip_checksum` and `debug_menu` are never touched.
void store_settings(const MenuModel& model, Options& options);

} // namespace mw
