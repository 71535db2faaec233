// The menu and message texts of the two interface languages. Every string is plain ASCII
// (the Spanish ones are written without accents or tildes) so the menu font
// needs nothing beyond ASCII.
#pragma once

#include <array>
#include <string>

namespace mw {

// The texts of a setting's values, by value; unused entries are null.
using TextList = std::array<const char*, 8>;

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
    // Setting rows: a label followed by the value's text.
    const char* fullscreen_label;
    const char* scale_label;      // then the number and "x"
    const char* fit_label;        // then fit_values
    const char* filter_label;     // then filter_names
    const char* vsync_label;
    const char* uncap_label;
    const char* volume_label;     // then the number and "%"
    const char* mono_label;
    const char* language_label;   // then language_names
    const char* gamepad_label;    // then the pad's name
    const char* run_ahead_label;  // then run_ahead_values
    const char* rewind_label;
    const char* resampler_label;  // then resampler_values
    const char* frame_delay_label;
    const char* stats_label;
    const char* video_format_label; // then video_format_values
    const char* video_scale_label;  // then the number and "x"
    const char* sound_output_label; // Options::sound_output; takes effect at the next start
    const char* debug_menu_label;   // Options::debug_menu: F1 opens the debugger
    TextList off_on;              // a switch's two values
    TextList fit_values;          // integer, stretch
    TextList resampler_values;    // hold, band-limited
    TextList language_names;      // each language in its own words
    TextList run_ahead_values;    // 0, 1 and 2 frames
    TextList video_format_values; // exact .mkv, compact .mp4
    const char* input_keyboard;
    const char* input_gamepad;
    const char* gamepad_none;     // no pad connected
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
    const char* hint_idle;        // the keys of the menu, while nothing else is said
    const char* msg_not_applied;  // the menu closed with changes not applied
    const char* conflict_format;  // printf: control label, then action label
    const char* another_action;   // action label outside 0..7
    TextList filter_names;        // by Options::image_filter
    // Lines shown over the game for a moment (printf formats take the slot
    // number, then a reason or a file name).
    const char* msg_state_saved;       // %d
    const char* msg_state_loaded;      // %d
    const char* msg_slot;              // %d
    const char* msg_slot_empty;        // %d
    const char* msg_save_failed;       // %d, reason
    const char* msg_load_failed;       // %d, reason
    const char* reason_not_a_state;    // the file is no state file
    const char* reason_newer;          // written by a newer version
    const char* reason_older;          // a format this version no longer reads
    const char* reason_damaged;
    const char* reason_other_set;      // made with another ROM set
    const char* reason_unreadable;     // the file cannot be read
    const char* reason_unwritable;     // the file cannot be written
    const char* msg_paused;
    const char* msg_resumed;
    const char* msg_screenshot;        // %s: the file name
    const char* msg_screenshot_failed; // %s: the reason
    const char* msg_rewind_disabled;   // the rewind key while the option is off
    const char* msg_movie_desync;      // %d: the frame of the first checkpoint that differed
    const char* msg_movie_ended;       // the movie played to its end
    const char* msg_movie_stopped;     // a reset or a state load ended the playing
    const char* msg_movie_unwritable;  // a recording's file cannot be written any more
    const char* msg_movie_off_timeline; // a state load from outside the recording
    const char* msg_movie_recording; // %s: the file name
    const char* msg_movie_recorded; // %s: frames_text, %s: the file name
    const char* msg_movie_record_failed; // %s: the reason
    const char* msg_movie_playing; // %s: the file name
    const char* msg_movie_play_failed; // %s: the reason
    const char* msg_clip_saved; // %s: frames_text, %s: the file name
    const char* msg_clip_failed; // %s: the reason
    const char* msg_clip_empty; // no frames in the rewind history
    const char* frames_one;     // a count of one frame
    const char* frames_many;    // %d: a count of frames other than one
    const char* reason_not_a_movie; // the file is no movie file
    const char* reason_movie_playing; // a movie is being played
    const char* reason_movie_recording; // a movie is being recorded
    const char* mark_recording; // %d: frames recorded; the mark while recording
    const char* mark_playing;   // %d: frames played; the mark while playing
    const char* mark_fast_forward; // %d: the speed limit; the mark while fast-forwarding
    const char* mark_rewinding;    // the mark while rewinding
    const char* mark_paused;       // the mark while paused, frame advances included
    // The statistics overlay's line heads.
    const char* stats_speed;
    const char* stats_emulating;
    const char* stats_audio;
    const char* stats_rate;
    const char* stats_reruns;
    const char* stats_latency;
    const char* stats_no_press; // the latency before any press was measured
    const char* stats_delay;
    const char* record_movie;   // menu row: starts or stops a recording
    const char* play_movie;     // menu row: plays a movie chosen in a file dialog
    const char* msg_no_file_dialog; // no file dialog can be shown: what to do instead
    const char* msg_video_recording;     // %s: the file name
    const char* msg_video_recorded;      // %s: frames_text, %s: the file name
    const char* msg_video_record_failed; // %s: the reason
    const char* msg_video_stopped;       // %s: the reason; a recording ended by itself
    const char* reason_video_too_slow;   // the encoder fell behind the game
    const char* reason_no_video;         // a build without video recording
    const char* mark_video;              // %d: frames recorded; the mark while a video records
    const char* debug_title;
    const char* debug_game;
    const char* stage_select_label;
    const char* fast_boot_label;  // Options::skip_checksum
    const char* invincible_label;
    const char* untouchable_label;
    const char* competition_label;     // the competition mode's row
    const char* msg_competition_refused; // %s: what is refused (the texts below)
    const char* what_state_loads;
    const char* what_rewind;
    const char* what_switches;         // the four switches together
    const char* what_debugger;
    const char* what_scripts;
    const char* inputs_label;          // the input display's row
    const char* video_overlays_label;  // videos with the overlays
};

// The Spanish table for language 1, the English one for every other value.
const UiText& ui_text(int language);

// A line from one of the printf formats above, filled with what it takes:
// a number ("%d"), a text ("%s"), or a number then a text.
std::string fill_text(const char* format, int number);
std::string fill_text(const char* format, const std::string& text);
std::string fill_text(const char* format, int number, const std::string& text);
std::string fill_text(const char* format, const std::string& first, const std::string& second);
// "1 frame", "375 frames" in the table's language.
std::string frames_text(const UiText& t, int frames);

} // namespace mw
