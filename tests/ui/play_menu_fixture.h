// A play menu with stand-in key names and a stand-in list of gamepads, for
// the controller tests. The key names are SDL's names of those scancodes,
// typed here by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../menu_names.h"
#include "ui/play_menu.h"

namespace mw::test {

class FakeLabels final : public IBindingLabels {
public:
    std::string key_label(int scancode, int language) const override {
        // Zero is the value of a cleared key slot, so it has to give the empty label in the menu's
        // language.
        if (scancode <= 0) {
            return language == 1 ? "Ninguna" : "None";
        }
        switch (scancode) {
        case 4: return "A";
        case 27: return "X";
        case 29: return "Z";
        case 30: return "1";
        case 34: return "5";
        case 44: return "Space";
        case 79: return "Right";
        case 80: return "Left";
        case 81: return "Down";
        case 82: return "Up";
        case 300: return std::string(200, 'W');  // a name longer than any message
        default: return language == 1 ? "Tecla" : "Key";
        }
    }
    std::string pad_label(int code, int language) const override {
        switch (code) {
        // The empty pad slot is -1 because 0 is a button with its own label.
        case -1: return language == 1 ? "Ninguno" : "None";
        case 0: return "A";
        case 1: return "B";
        case 2: return "X";
        case 3: return "Y";
        case 4: return "Select";
        case 6: return "Start";
        case 9: return "LB";
        // The D-pad names depend on the language, while the names of single keys above do not.
        case 11: return language == 1 ? "Cruz arriba" : "D-pad up";
        case 12: return language == 1 ? "Cruz abajo" : "D-pad down";
        case 13: return language == 1 ? "Cruz izq." : "D-pad left";
        case 14: return language == 1 ? "Cruz der." : "D-pad right";
        case 100: return "LT";
        case 101: return "RT";
        default: return language == 1 ? "Boton" : "Button";
        }
    }
};

class FakePads final : public IPadInfo {
public:
    struct Pad {
        std::string name;
        PadFamily family = PadFamily::Other;
    };
    std::vector<Pad> pads;
    int pad_count() override { return int(pads.size()); }
    // at() throws on an index outside the list, so a wrong index from the menu fails the test
    // instead of reading past the end.
    std::string pad_name(int index) override { return pads.at(std::size_t(index)).name; }
    PadFamily pad_family(int index) override { return pads.at(std::size_t(index)).family; }
};

class PlayMenuTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so labels and pads have to stay above
    // menu, whose initialiser uses them.
    FakeLabels labels;
    FakePads pads;
    PlayMenu menu{labels, pads};
    Options options;

    void open(int language = 0) {
        // The language in the options is overwritten on each call. Other options set by the test
        // beforehand are kept and reach the menu.
        options.language = language;
        menu.open_menu(options);
    }
    static MenuItem item(const char* name) {
        const MenuItem i = item_named(name);
        // A misspelt name gives an item of kind None. This reports the name, and the test
        // continues.
        EXPECT_NE(i.kind, MenuItem::Kind::None) << name;
        return i;
    }
    // Step 0 is a click on the row itself, and -1 or +1 one on its arrows.
    void click(const char* name, int step = 0) { menu.click(item(name), step); }
    std::string focused_id() const { return item_name(menu.focused()); }
    std::string text(const char* name) const { return menu.text(item(name)); }
    std::string slot(const char* name) const { return menu.slot_text(item(name)); }
    // The menu's order is kept, so a test can check which item comes last.
    static std::vector<std::string> names(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const MenuItem& i : items) {
            out.push_back(item_name(i));
        }
        return out;
    }
    std::vector<std::string> focus_ids() const { return names(menu.focusable()); }
    std::vector<std::string> row_ids() const { return names(menu.rows()); }
};

} // namespace mw::test
