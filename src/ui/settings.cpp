// The settings table's walks: defaults, values, limits, texts, comparison.
#include "ui/settings.h"

#include <algorithm>

namespace mw {

// The table is walked after the members' own initialisers have run, so a row's fallback wins over
// any value given there.
Options::Options() {
    for (const Setting& s : kSettings) {
        set_setting(s, *this, s.fallback);
    }
}

const Setting* find_setting(std::string_view key) {
    for (const Setting& s : kSettings) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

std::int32_t setting_value(const Setting& s, const Options& o) {
    switch (s.kind) {
    case SettingKind::Switch: return (o.*s.flag) ? 1 : 0;
    case SettingKind::Number:
    case SettingKind::Choice: return o.*s.number;
    case SettingKind::Key:
    // The index is unchecked, so a row's action must stay below kActionCount.
    case SettingKind::Pad: return (o.*s.bindings)[std::size_t(s.action)];
    }
    return 0;
}

void set_setting(const Setting& s, Options& o, std::int32_t value) {
    switch (s.kind) {
    // Any nonzero value reads back as 1: storing 5 gives 1.
    case SettingKind::Switch: o.*s.flag = value != 0; break;
    case SettingKind::Number:
    case SettingKind::Choice: o.*s.number = value; break;
    case SettingKind::Key:
    case SettingKind::Pad: (o.*s.bindings)[std::size_t(s.action)] = value; break;
    }
}

std::int32_t clamp_setting(const Setting& s, std::int32_t value) { return std::clamp(value, s.lo, s.hi); }

std::string setting_text(const Setting& s, std::int32_t value, const UiText& t) {
    // File-only rows such as state_slot have no label either, so they also give "".
    if (s.label == nullptr || (s.kind == SettingKind::Choice && s.values == nullptr)) {
        return {};
    }
    std::string text = t.*s.label;
    // set_setting stores values unclamped; an image_filter of 9 becomes 7 here, the last index of
    // a TextList.
    const std::int32_t v = clamp_setting(s, value);
    if (s.values != nullptr) {
        // Entries 0 to hi - lo must be non-null, since appending a null pointer is undefined.
        text += (t.*s.values)[std::size_t(v - s.lo)];
    } else {
        text += std::to_string(v);
        text += s.unit;
    }
    return text;
}

bool same_menu_settings(const Options& a, const Options& b) {
    return std::all_of(std::begin(kSettings), std::end(kSettings), [&](const Setting& s) {
        // File-only rows count as equal, so records differing just in state_slot still match.
        return s.tab == MenuTab::None || setting_value(s, a) == setting_value(s, b);
    });
}

// Afterwards same_menu_settings(from, to) holds, as values are copied unclamped.
void copy_menu_settings(const Options& from, Options& to) {
    for (const Setting& s : kSettings) {
        if (s.tab != MenuTab::None) {
            set_setting(s, to, setting_value(s, from));
        }
    }
}

} // namespace mw
