// The options panel's element tree.
#include "ui/menu_document.h"

#include <array>

namespace mw {

namespace {

using Op = MenuCondition::Op;

constexpr MenuCondition equal(std::string_view variable, int value) { return {Op::Equal, variable, value}; }
constexpr MenuCondition not_empty(std::string_view variable) { return {Op::NotEmpty, variable, 0}; }

// The bytes are spelled out, so the string is UTF-8 whatever character set the compiler assumes
// for the source.
constexpr std::string_view kLeftArrow = "\xE2\x86\x90";   // U+2190 in UTF-8
constexpr std::string_view kRightArrow = "\xE2\x86\x92";  // U+2192

// The action label variables and the binding events, by action.
constexpr std::array<std::string_view, 8> kBindNames = {"bind_up",    "bind_down",   "bind_left",  "bind_right",
                                                        "bind_attack", "bind_jump", "bind_start", "bind_coin"};
// These tables share the action index with `kBindNames`, so their order must stay in step. Index 4
// gives bind_attack, row bind4, texts k4 and p4, and events b4k and b4p.
constexpr std::array<std::string_view, 8> kRowIds = {"bind0", "bind1", "bind2", "bind3",
                                                     "bind4", "bind5", "bind6", "bind7"};
constexpr std::array<std::string_view, 8> kKeyVars = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
constexpr std::array<std::string_view, 8> kPadVars = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
constexpr std::array<std::string_view, 8> kKeyEvents = {"b0k", "b1k", "b2k", "b3k", "b4k", "b5k", "b6k", "b7k"};
constexpr std::array<std::string_view, 8> kPadEvents = {"b0p", "b1p", "b2p", "b3p", "b4p", "b5p", "b6p", "b7p"};
constexpr std::array<std::string_view, 4> kTabIds = {"tab0", "tab1", "tab2", "tab3"};
constexpr std::array<std::string_view, 4> kTabTexts = {"tab_video", "tab_audio", "tab_controls", "tab_system"};

// Fluent set-up of one element.
struct Spec {
    MenuElement e;
    // Each setter returns the same object by reference, which lets calls be chained on a temporary
    // `Spec()` within one statement.
    Spec& id(std::string_view v) { e.id = v; return *this; }
    Spec& classes(std::string_view v) { e.classes = v; return *this; }
    Spec& tag(MenuTag v) { e.tag = v; return *this; }
    Spec& shown(MenuCondition v) { e.shown = v; return *this; }
    Spec& toggle(std::string_view name, MenuCondition v) { e.toggled_class = name; e.toggle = v; return *this; }
    Spec& text(std::string_view v) { e.text_var = v; return *this; }
    Spec& literal(std::string_view v) { e.literal = v; return *this; }
    Spec& event(std::string_view v) { e.event = v; return *this; }
};

class Builder {
public:
    std::vector<MenuElement> elements;

    // The parent must already be in the list, because its depth is read here. Elements are only
    // appended, so a returned index stays valid while the rest of the tree is built.
    int add(int parent, const Spec& spec) {
        MenuElement e = spec.e;
        e.parent = parent;
        // A key slot, for example, ends at depth 3: panel 0, controls group 1, binding row 2, slot
        // 3.
        e.depth = parent < 0 ? 0 : elements[std::size_t(parent)].depth + 1;
        elements.push_back(e);
        return int(elements.size()) - 1;
    }
    // The id doubles as the click event, so renaming a button here also renames the event it
    // raises.
    int button(int parent, std::string_view id, std::string_view text_var) {
        return add(parent, Spec().id(id).classes("hit").tag(MenuTag::Button).text(text_var).event(id));
    }
    // A value row: left arrow, value, right arrow; the arrows' events are their ids.
    int value_row(int parent, std::string_view id, std::string_view down, std::string_view text_var,
                  std::string_view up, MenuCondition shown = {}) {
        // The row itself gets no event; only its two arrows do. The condition goes on the row
        // alone and is not copied to the three children.
        const int row = add(parent, Spec().id(id).classes("pair hit").shown(shown));
        add(row, Spec().id(down).classes("arrow").tag(MenuTag::Button).literal(kLeftArrow).event(down));
        add(row, Spec().classes("value").text(text_var));
        add(row, Spec().id(up).classes("arrow").tag(MenuTag::Button).literal(kRightArrow).event(up));
        return row;
    }
};

// Children of a "tabs" or "pair" element must be added directly after it, with nothing in between:
// the layout collects them by scanning forward until the parent index changes.
std::vector<MenuElement> build() {
    Builder b;
    const int panel = b.add(-1, Spec().id("panel"));
    b.add(panel, Spec().tag(MenuTag::H1).text("title"));
    // The condition tests the same variable that supplies the text, so an empty lead takes up no
    // space.
    b.add(panel, Spec().classes("lead").tag(MenuTag::P).shown(not_empty("lead")).text("lead"));

    const int tabs = b.add(panel, Spec().classes("tabs"));
    b.add(tabs, Spec().classes("bump").shown(equal("pad_on", 1)).text("shoulder_l"));
    // The loop index is also the value compared with `tab`: t = 2 makes tab2, labelled by
    // tab_controls, with class "on" while tab == 2.
    for (int t = 0; t < 4; ++t) {
        const std::string_view id = kTabIds[std::size_t(t)];
        b.add(tabs, Spec()
                        .id(id)
                        .classes("tab hit")
                        .tag(MenuTag::Button)
                        .toggle("on", equal("tab", t))
                        .text(kTabTexts[std::size_t(t)])
                        .event(id));
    }
    b.add(tabs, Spec().classes("bump").shown(equal("pad_on", 1)).text("shoulder_r"));

    // The group has no id or class, so the layout makes no box for it. The tab condition is
    // written here once, not on each row.
    const int video = b.add(panel, Spec().shown(equal("tab", 0)));
    b.button(video, "full", "full_label");
    b.value_row(video, "scale_row", "scale_down", "scale_label", "scale_up");
    b.button(video, "fit", "fit_label");
    b.value_row(video, "filter_row", "filter_down", "filter_label", "filter_up");
    b.button(video, "vsync", "vsync_label");
    b.value_row(video, "runahead_row", "runahead_down", "runahead_label", "runahead_up");

    const int audio = b.add(panel, Spec().shown(equal("tab", 1)));
    b.value_row(audio, "vol_row", "vol_down", "vol_label", "vol_up");
    b.button(audio, "mono", "mono_label");

    const int controls = b.add(panel, Spec().shown(equal("tab", 2)));
    b.value_row(controls, "map_row", "map_down", "map_label", "map_up");
    // This row has a condition of its own besides the group's.
    b.value_row(controls, "pad_row", "pad_down", "pad_label", "pad_up", equal("map_kind", 1));
    for (std::size_t a = 0; a < 8; ++a) {
        const int row = b.add(controls, Spec().id(kRowIds[a]).classes("pair hit"));
        b.add(row, Spec().classes("name").text(kBindNames[a]));
        // This is a copy, not a reference: the temporary `Spec()` ends with this statement, and
        // both buttons below start from the stored value.
        const Spec slot = Spec().classes("slot").tag(MenuTag::Button);
        // The two slots test `map_kind` for 0 and 1, so at most one of them is shown beside the
        // name.
        b.add(row, Spec(slot).shown(equal("map_kind", 0)).text(kKeyVars[a]).event(kKeyEvents[a]));
        b.add(row, Spec(slot).shown(equal("map_kind", 1)).text(kPadVars[a]).event(kPadEvents[a]));
    }
    b.button(controls, "binds_reset", "binds_reset");

    const int system = b.add(panel, Spec().shown(equal("tab", 3)));
    b.value_row(system, "lang_row", "lang_down", "lang_label", "lang_up");
    b.button(system, "uncap", "uncap_label");
    b.button(system, "reset", "reset_label");
    b.button(system, "quit", "quit_label");
    b.button(system, "rewind", "rewind_label");

    // Apply hangs from the panel, not from a tab group, so it does not depend on the selected tab.
    // The "idle" class does not remove its event.
    b.add(panel, Spec()
                     .id("apply")
                     .classes("hit apply")
                     .tag(MenuTag::Button)
                     .toggle("idle", equal("pending", 0))
                     .text("apply_label")
                     .event("apply"));
    b.add(panel, Spec().classes("hint").tag(MenuTag::P).shown(not_empty("hint_label")).text("hint_label"));
    return b.elements;
}

} // namespace

const std::vector<MenuElement>& menu_document() {
    // Built on the first call and constant afterwards, so element indices and references into the
    // list hold for the rest of the run.
    static const std::vector<MenuElement> document = build();
    return document;
}

int find_menu_element(std::string_view id) {
    // Many elements have an empty id; without this test an empty query would return the first of
    // them, the title.
    if (id.empty()) {
        return -1;
    }
    const auto& doc = menu_document();
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

// Compares whole words, so "tab" does not match "tabs". Toggled classes such as "on" are not
// looked at here.
bool has_written_class(const MenuElement& element, std::string_view name) {
    std::string_view rest = element.classes;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        // With no space left, `space` is npos and `substr` yields the whole remainder, so the last
        // word is compared too.
        if (rest.substr(0, space) == name) {
            return true;
        }
        // Must come before the `remove_prefix` below: npos + 1 wraps to 0, nothing would be
        // removed and the loop would never end.
        if (space == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(space + 1);
    }
    return false;
}

} // namespace mw
