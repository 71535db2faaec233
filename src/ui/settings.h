// Every user setting as one row of a table: its key in "options.cfg", its
// kind and limits, its `Options` field and default, its place in the play
// menu and its texts. Reading and writing the file, clamping, the menu's
// rows and "pending" are all walked from this table; nothing else names a
// setting.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/options.h"
#include "ui/ui_text.h"

namespace mw {

enum class SettingKind : std::uint8_t {
    Switch,  // 0 or 1; written "0"/"1", read as 1/true/on/yes
    Number,  // lo..hi in steps of `step`; the menu stops at both ends
    Choice,  // lo..hi, one value text each; the menu wraps around
    Key,     // an SDL3 scancode of one action, 0 unbound
    Pad,     // an SDL3 pad button of one action, -1 unbound, 100/101 the triggers
};

enum class MenuTab : std::uint8_t { Video, Audio, Controls, System, None };
inline constexpr int kMenuTabs = 4;

using Bindings = std::array<std::int32_t, kActionCount>;

// A spelling of a value that is not its number ("es" for language 1).
struct ValueAlias {
    std::string_view text;
    std::int32_t value;
};

struct Setting {
    std::string_view key;                // in options.cfg
    SettingKind kind;
    bool Options::*flag;                 // Switch
    std::int32_t Options::*number;       // Number, Choice
    Bindings Options::*bindings;         // Key, Pad
    int action;                          // Key, Pad: index into `bindings`
    std::int32_t lo, hi, step;           // limits of the file and the menu
    std::int32_t fallback;               // the default
    MenuTab tab;                         // None: only in the file
    int place;                           // order within the tab
    const char* UiText::*label;          // "Scale: ", ...; null for bindings
    TextList UiText::*values;            // one text per value from lo; null: the number
    std::string_view unit;               // after a shown number ("x", "%")
    bool written_clamped;                // written within lo..hi (a choice whose number is an index)
    std::span<const ValueAlias> aliases; // other spellings read from the file
};

inline constexpr ValueAlias kLanguageAliases[] = {
    {"en", 0}, {"english", 0}, {"es", 1}, {"spanish", 1}, {"espanol", 1}, {"espa\xC3\xB1ol", 1},
};

namespace setting_rows {
constexpr Setting flag(std::string_view key, bool Options::*f, bool fallback, MenuTab tab = MenuTab::None,
                       int place = 0, const char* UiText::*label = nullptr,
                       TextList UiText::*values = &UiText::off_on) {
    return {key, SettingKind::Switch, f, nullptr, nullptr, 0, 0, 1, 1, fallback, tab, place, label, values, {}, false,
            {}};
}
constexpr Setting number(std::string_view key, std::int32_t Options::*n, std::int32_t lo, std::int32_t hi,
                         std::int32_t fallback, MenuTab tab = MenuTab::None, int place = 0,
                         const char* UiText::*label = nullptr, std::string_view unit = {},
                         TextList UiText::*values = nullptr, std::int32_t step = 1) {
    return {key, SettingKind::Number, nullptr, n, nullptr, 0, lo, hi, step, fallback, tab, place, label, values, unit,
            false, {}};
}
constexpr Setting choice(std::string_view key, std::int32_t Options::*n, std::int32_t hi, MenuTab tab, int place,
                         const char* UiText::*label, TextList UiText::*values, bool written_clamped = false,
                         std::span<const ValueAlias> aliases = {}) {
    return {key, SettingKind::Choice, nullptr, n, nullptr, 0, 0, hi, 1, 0, tab, place, label, values, {},
            written_clamped, aliases};
}
// The eight actions' key and pad rows, interleaved as the file has them.
constexpr Setting binding(int action, bool pad) {
    constexpr std::string_view keys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    constexpr std::string_view pads[] = {"pad0", "pad1", "pad2", "pad3", "pad4", "pad5", "pad6", "pad7"};
    // Arrows, Z, X, 1, 5 on the keyboard; d-pad, west, south, start, back on a pad.
    constexpr std::int32_t key_defaults[] = {82, 81, 80, 79, 29, 27, 30, 34};
    constexpr std::int32_t pad_defaults[] = {11, 12, 13, 14, 2, 0, 6, 4};
    const auto a = std::size_t(action);
    return {pad ? pads[a] : keys[a], pad ? SettingKind::Pad : SettingKind::Key, nullptr, nullptr,
            pad ? &Options::pads : &Options::keys, action, pad ? -1 : 0, pad ? 101 : 511, 1,
            pad ? pad_defaults[a] : key_defaults[a], MenuTab::Controls, 2 + action, nullptr, nullptr, {}, false, {}};
}
} // namespace setting_rows

// In the order of the file's lines. The menu's order within a tab is `place`;
// the Controls tab keeps place 0 for its keyboard/gamepad row and 10 for
// "Reset controls", the System tab 2 and 3 for Restart and Quit.
inline constexpr Setting kSettings[] = {
    setting_rows::flag("stage_select", &Options::stage_select, false),
    setting_rows::flag("skip_checksum", &Options::skip_checksum, true),
    setting_rows::flag("invincible", &Options::invincible, false),
    setting_rows::flag("untouchable", &Options::untouchable, false),
    setting_rows::flag("uncap_fps", &Options::uncap_fps, false, MenuTab::System, 1, &UiText::uncap_label),
    setting_rows::flag("debug_menu", &Options::debug_menu, false, MenuTab::System, 7, &UiText::debug_menu_label),
    setting_rows::flag("mono_audio", &Options::mono_audio, false, MenuTab::Audio, 1, &UiText::mono_label),
    setting_rows::flag("fullscreen", &Options::fullscreen, false, MenuTab::Video, 0, &UiText::fullscreen_label),
    setting_rows::flag("stretch", &Options::stretch, false, MenuTab::Video, 2, &UiText::fit_label,
                       &UiText::fit_values),
    setting_rows::choice("image_filter", &Options::image_filter, 7, MenuTab::Video, 3, &UiText::filter_label,
                         &UiText::filter_names),
    setting_rows::choice("language", &Options::language, 1, MenuTab::System, 0, &UiText::language_label,
                         &UiText::language_names, true, kLanguageAliases),
    setting_rows::flag("vsync", &Options::vsync, true, MenuTab::Video, 4, &UiText::vsync_label),
    setting_rows::number("scale", &Options::scale, 1, 6, 3, MenuTab::Video, 1, &UiText::scale_label, "x"),
    setting_rows::number("volume", &Options::volume, 0, 100, 100, MenuTab::Audio, 0, &UiText::volume_label, "%",
                         nullptr, 5),
    // The menu lists the connected pads instead of numbers.
    setting_rows::choice("gamepad", &Options::gamepad, 15, MenuTab::Controls, 1, &UiText::gamepad_label, nullptr),
    setting_rows::binding(0, false), setting_rows::binding(0, true), setting_rows::binding(1, false),
    setting_rows::binding(1, true),  setting_rows::binding(2, false), setting_rows::binding(2, true),
    setting_rows::binding(3, false), setting_rows::binding(3, true),  setting_rows::binding(4, false),
    setting_rows::binding(4, true),  setting_rows::binding(5, false), setting_rows::binding(5, true),
    setting_rows::binding(6, false), setting_rows::binding(6, true),  setting_rows::binding(7, false),
    setting_rows::binding(7, true),
    // The 32 lines above are the original file; later settings follow.
    setting_rows::number("run_ahead", &Options::run_ahead, 0, 2, 0, MenuTab::Video, 5, &UiText::run_ahead_label, {},
                         &UiText::run_ahead_values),
    setting_rows::flag("rewind", &Options::rewind, true, MenuTab::System, 4, &UiText::rewind_label),
    setting_rows::number("fast_forward_max", &Options::fast_forward_max, 2, 16, 8),
    setting_rows::number("state_slot", &Options::state_slot, 0, 9, 0),
    setting_rows::flag("audio_resampler", &Options::audio_resampler, true, MenuTab::Audio, 2,
                       &UiText::resampler_label, &UiText::resampler_values),
    setting_rows::flag("frame_delay_auto", &Options::frame_delay_auto, true, MenuTab::Video, 6,
                       &UiText::frame_delay_label),
    setting_rows::flag("show_stats", &Options::show_stats, false, MenuTab::Video, 7, &UiText::stats_label),
    setting_rows::choice("video_format", &Options::video_format, 1, MenuTab::Video, 8, &UiText::video_format_label,
                         &UiText::video_format_values, true),
    setting_rows::number("video_scale", &Options::video_scale, 1, 8, 4, MenuTab::Video, 9,
                         &UiText::video_scale_label, "x"),
    setting_rows::flag("sound_output", &Options::sound_output, true, MenuTab::Audio, 3, &UiText::sound_output_label),
    setting_rows::flag("competition_mode", &Options::competition_mode, false, MenuTab::System, 8,
                       &UiText::competition_label),
    // In the System tab, where there is room: the Video tab's rows fill its page.
    setting_rows::flag("show_inputs", &Options::show_inputs, false, MenuTab::System, 9, &UiText::inputs_label),
    setting_rows::flag("video_overlays", &Options::video_overlays, false, MenuTab::System, 10,
                       &UiText::video_overlays_label),
};

// A key of an older file read as a value of a setting: a true value selects
// `value` unless the setting's own key came earlier in the file.
struct OldSpelling {
    std::string_view key;
    std::string_view setting;
    std::int32_t value;
};
inline constexpr OldSpelling kOldSpellings[] = {
    {"linear_filter", "image_filter", 1},  // the sharp/smooth switch before the filter list
};

// The row of a file key; null for a key that is no setting.
const Setting* find_setting(std::string_view key);

std::int32_t setting_value(const Setting& s, const Options& o);
void set_setting(const Setting& s, Options& o, std::int32_t value);  // stored as given
std::int32_t clamp_setting(const Setting& s, std::int32_t value);

// The setting's label and value as the menu shows them ("Scale: 3x"); a
// binding or the gamepad row, whose names come from the platform, give "".
std::string setting_text(const Setting& s, std::int32_t value, const UiText& t);

// Whether two records hold the same value in every setting of the menu.
bool same_menu_settings(const Options& a, const Options& b);
// Copies every setting of the menu; the rest of `to` stays.
void copy_menu_settings(const Options& from, Options& to);

} // namespace mw
