// The play menu document as data: the element tree of the options panel
// with every id, class, shown-when condition, bound text and click event.
// The controller (`PlayMenu`) walks it for focus and events; the layout
// and the view walk it to place and draw the elements.
//
//   panel
//     h1 {{title}}   p.lead {{lead}} (lead != '')
//     div.tabs: bump {{shoulder_l}} (pad_on == 1), tab0..tab3 ("tab hit"), bump {{shoulder_r}}
//     tab == 0: full, scale_row, fit, filter_row, vsync
//     tab == 1: vol_row, mono
//     tab == 2: map_row, pad_row (map_kind == 1), bind0..bind7, binds_reset
//     tab == 3: lang_row, uncap, reset, quit
//     apply ("hit apply", idle while pending == 0)
//     p.hint {{hint_label}} (hint_label != '')
//
// A value row is a "pair hit" div holding a left arrow button, a "value"
// div and a right arrow button; a binding row holds a "name" div and two
// "slot" buttons, the keyboard one shown while map_kind == 0, the gamepad
// one while map_kind == 1.
#pragma once

#include <string_view>
#include <vector>

namespace mw {

enum class MenuTag { Div, H1, P, Button };

// A data condition on one variable of the menu: always true, an integer
// variable equal to a value, or a text variable not empty.
struct MenuCondition {
    enum class Op { Always, Equal, NotEmpty };
    Op op = Op::Always;
    std::string_view variable;
    int value = 0;
};

struct MenuElement {
    std::string_view id;          // "" when the element has none
    std::string_view classes;     // space-separated, as written
    MenuTag tag = MenuTag::Div;
    int parent = -1;              // index of the parent element; -1 for the panel
    int depth = 0;                // 0 for the panel
    MenuCondition shown;          // the element exists only while this holds
    std::string_view toggled_class;  // a class present while `toggle` holds ("on", "idle")
    MenuCondition toggle;
    std::string_view text_var;    // the data variable shown as the element's text
    std::string_view literal;     // fixed text (the arrows), when no variable
    std::string_view event;       // click event, "" when none
};

// The element tree in document order (depth first), built once.
const std::vector<MenuElement>& menu_document();

// Index of the element with this id, -1 when there is none.
int find_menu_element(std::string_view id);

// Whether the element carries the class in its written class list.
bool has_written_class(const MenuElement& element, std::string_view name);

// Ids of the value rows whose arrows `adjust` clicks.
inline constexpr std::string_view kValueRows[] = {"scale_row", "vol_row",  "pad_row",     "filter_row",
                                                  "map_row",   "lang_row", "runahead_row"};

} // namespace mw
