// The menu texts of the two interface languages. Every string is plain ASCII
// (the Spanish ones are written without accents or tildes) so the menu font
// needs nothing beyond ASCII.
#pragma once

#include <array>

namespace mw {

struct UiText {
    const char* title;            // menu heading
    const char* lead;             // sub-heading; empty hides the paragraph
    const char* tab_video;        // tab 0
    const char* tab_audio;        // tab 1
    const char* tab_controls;     // tab 2
    const char* tab_system;       // tab 3
    const char* apply;
    const char* restart;
    const char* quit;
    const char* reset_controls;   // bindings reset button
    const char* action_up;        // actions 0..7
    const char* action_down;
    const char* action_left;
    const char* action_right;
    const char* action_attack;
    const char* action_jump;
    const char* action_start;
    const char* action_coin;
    const char* fullscreen_on;
    const char* fullscreen_off;
    const char* scale_prefix;     // followed by the number and "x"
    const char* fit_stretch;
    const char* fit_integer;
    const char* filter_prefix;    // followed by the filter name
    const char* vsync_on;
    const char* vsync_off;
    const char* uncap_on;
    const char* uncap_off;
    const char* volume_prefix;    // followed by the number and "%"
    const char* mono_on;
    const char* mono_off;
    const char* language_prefix;  // followed by language_name
    const char* language_name;    // the language's own name
    const char* input_keyboard;
    const char* input_gamepad;
    const char* gamepad_none;     // no pad connected
    const char* gamepad_prefix;   // followed by the pad's name
    const char* key_none;         // unbound key
    const char* button_none;      // unbound pad control
    const char* key_generic;      // key without a name
    const char* button_generic;   // pad button without a short label
    const char* dpad_up;          // pad button 11
    const char* dpad_down;        // pad button 12
    const char* dpad_left;        // pad button 13
    const char* dpad_right;       // pad button 14
    const char* hint_key;         // while a key is captured
    const char* hint_button;      // while a pad control is captured
    const char* hint_idle;
    const char* conflict_format;  // printf: control label, then action label
    const char* another_action;   // action label outside 0..7
    std::array<const char*, 8> filter_names; // by Options::image_filter
    const char* debug_title;
    const char* debug_game;
    const char* stage_select_label;
    const char* fast_boot_label;  // Options::skip_checksum
    const char* invincible_label;
    const char* untouchable_label;
    // Run-ahead and rewind rows.
    const char* run_ahead_prefix;  // followed by run_ahead_off, or the number and a frame word
    const char* run_ahead_off;     // run-ahead 0
    const char* frame_one;         // after "1 "
    const char* frame_many;        // after "2 "
    const char* rewind_on;
    const char* rewind_off;
};

// The Spanish table for language 1, the English one for every other value.
const UiText& ui_text(int language);

} // namespace mw
