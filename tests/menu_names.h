// Test names of the play menu's items: "tab0".."tab3", "apply", the buttons
// by their job, and each setting by its key in options.cfg.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

#include "ui/play_menu.h"

namespace mw::test {

inline std::string item_name(const MenuItem& item) {
    switch (item.kind) {
    case MenuItem::Kind::None: return "";
    case MenuItem::Kind::Tab: return "tab" + std::to_string(item.index);
    case MenuItem::Kind::Apply: return "apply";
    case MenuItem::Kind::Setting: return std::string(item.setting()->key);
    case MenuItem::Kind::Button:
        switch (MenuButton(item.index)) {
        case MenuButton::InputKind: return "input_kind";
        case MenuButton::ResetControls: return "reset_controls";
        case MenuButton::Restart: return "restart";
        case MenuButton::Quit: return "quit";
        case MenuButton::RecordMovie: return "record_movie";
        case MenuButton::PlayMovie: return "play_movie";
        }
    }
    return "?";
}

// The item of a name above; kind None for a name that is none.
inline MenuItem item_named(std::string_view name) {
    for (int t = 0; t < kMenuTabs; ++t) {
        if (name == "tab" + std::to_string(t)) {
            return {MenuItem::Kind::Tab, t};
        }
    }
    if (name == "apply") {
        return {MenuItem::Kind::Apply, 0};
    }
    for (const MenuButtonRow& b : kMenuButtons) {
        const MenuItem item{MenuItem::Kind::Button, int(b.button)};
        if (item_name(item) == name) {
            return item;
        }
    }
    if (const Setting* s = find_setting(name)) {
        return {MenuItem::Kind::Setting, int(s - std::begin(kSettings))};
    }
    return {};
}

} // namespace mw::test
