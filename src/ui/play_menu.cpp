// The play menu's rules: rows from the settings table, focus, steps,
// binding capture, Apply and the commands to the session.
#include "ui/play_menu.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ui/ui_text.h"

namespace mw {

namespace {

// Keys a capture never takes: they keep their own meaning while the menu
// waits for a key (Escape, F1, F11, F12 as SDL3 scancodes), and the player
// keys F5 to F10 and ` (fast-forward). Backspace clears the binding.
constexpr int kScancodeEscape = 41;
constexpr int kScancodeGrave = 53;
constexpr int kScancodeF1 = 58;
constexpr int kScancodeF5 = 62;
constexpr int kScancodeF10 = 67;
constexpr int kScancodeF11 = 68;
constexpr int kScancodeF12 = 69;
// Pad controls a capture never takes: guide, and the left-stick click that
// opens and closes the menu.
constexpr int kPadGuide = 5;
constexpr int kPadLeftStick = 7;

constexpr std::size_t kMessageMax = 160;  // the conflict message keeps at most 159 characters

// C++'s % keeps the sign of the left operand, so the second addition is what brings a step below
// zero back into range: wrap(-1, 4) is ((-1) + 4) % 4 = 3. `n` must be above zero, which callers
// have to ensure.
int wrap(int value, int n) { return ((value % n) + n) % n; }

// The labels stand in the order of the action indices (up, down, left, right, attack, jump, start,
// coin), because a setting's `action` indexes them directly. An index outside that range gets a
// general label instead of reading past the array.
const char* action_label(const UiText& t, int action) {
    const char* const labels[kActionCount] = {t.action_up,     t.action_down, t.action_left,  t.action_right,
                                              t.action_attack, t.action_jump, t.action_start, t.action_coin};
    return action >= 0 && action < kActionCount ? labels[action] : t.another_action;
}

bool is_binding(const Setting& s) { return s.kind == SettingKind::Key || s.kind == SettingKind::Pad; }

// The gamepad row: a choice among the connected pads, not among numbers.
bool lists_pads(const Setting& s) { return s.kind == SettingKind::Choice && s.values == nullptr; }

} // namespace

// The keyboard/gamepad button counts as an arrow row, so left and right flip it and `activate`
// passes it by. Switch rows have no arrows and are toggled through `activate` instead.
bool MenuItem::has_arrows() const {
    if (kind == Kind::Button) {
        return MenuButton(index) == MenuButton::InputKind;
    }
    const Setting* s = setting();
    return s != nullptr && (s->kind == SettingKind::Number || s->kind == SettingKind::Choice);
}

PlayMenu::PlayMenu(const IBindingLabels& labels, IPadInfo& pads) : labels_(labels), pads_(pads) {}

void PlayMenu::open_menu(Options& options) {
    options_ = &options;
    tab_ = 0;
    edited_ = options;
    for (const Setting& s : kSettings) {
        set_setting(s, edited_, clamp_setting(s, setting_value(s, edited_)));
    }
    capture_ = {};
    message_.clear();
    dropped_ = false;
    refresh_pads();
    applied_ = edited_;
    open_ = true;
    focused_ = {};
    move_focus(0);
}

void PlayMenu::close_menu() {
    dropped_ = open_ && pending();
    capture_ = {};
    open_ = false;
    options_ = nullptr;
}

void PlayMenu::cancel_capture() { capture_ = {}; }

bool PlayMenu::take_dropped() { return std::exchange(dropped_, false); }

std::vector<MenuCommand> PlayMenu::take_commands() {
    std::vector<MenuCommand> taken;
    // Swapping with an empty vector hands out each command once and leaves the queue ready for new
    // ones.
    taken.swap(commands_);
    return taken;
}

// ---------------------------------------------------------------- rows

std::vector<MenuItem> PlayMenu::rows() const {
    struct Placed {
        int place;
        MenuItem item;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        const Setting& s = kSettings[i];
        if (int(s.tab) != tab_) {
            continue;
        }
        // The gamepad row and the pad bindings while pads are shown, the keys otherwise.
        const bool pad_side = s.kind == SettingKind::Pad || lists_pads(s);
        // Only bindings and the gamepad row depend on the side shown. With the keyboard side up, a
        // pad row has pad_side true against false and is skipped; with the gamepad side up, a key
        // row is skipped. Other rows of the tab satisfy neither part of the last condition and
        // stay on both sides.
        if (s.tab == MenuTab::Controls && pad_side != gamepad_kind_ && (is_binding(s) || pad_side)) {
            continue;
        }
        placed.push_back({s.place, {MenuItem::Kind::Setting, int(i)}});
    }
    for (const MenuButtonRow& b : kMenuButtons) {
        if (int(b.tab) == tab_) {
            placed.push_back({b.place, {MenuItem::Kind::Button, int(b.button)}});
        }
    }
    // Settings and buttons are gathered separately and interleaved by place. The stable sort keeps
    // rows with equal places in table order, settings ahead of buttons.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.place < b.place; });
    std::vector<MenuItem> items;
    for (const Placed& p : placed) {
        items.push_back(p.item);
    }
    return items;
}

// This order is the ring that `move_focus` walks. The tabs are always in it, so it is never empty.
// Apply drops out once nothing is pending; a focus left on it is then not found, and the next move
// goes to the first row.
std::vector<MenuItem> PlayMenu::focusable() const {
    std::vector<MenuItem> items;
    for (int t = 0; t < kMenuTabs; ++t) {
        items.push_back({MenuItem::Kind::Tab, t});
    }
    for (const MenuItem& r : rows()) {
        items.push_back(r);
    }
    if (pending()) {
        items.push_back({MenuItem::Kind::Apply, 0});
    }
    return items;
}

std::string PlayMenu::text(const MenuItem& item) const {
    // The edited language is used, not the applied one, so a language change shows in the menu
    // before Apply.
    const UiText& t = ui_text(edited_.language);
    switch (item.kind) {
    case MenuItem::Kind::None: return {};
    case MenuItem::Kind::Tab: {
        const char* const tabs[kMenuTabs] = {t.tab_video, t.tab_audio, t.tab_controls, t.tab_system};
        return tabs[item.index];
    }
    case MenuItem::Kind::Apply: return t.apply;
    case MenuItem::Kind::Button:
        switch (MenuButton(item.index)) {
        case MenuButton::InputKind: return gamepad_kind_ ? t.input_gamepad : t.input_keyboard;
        case MenuButton::ResetControls: return t.reset_controls;
        case MenuButton::Restart: return t.restart;
        case MenuButton::Quit: return t.quit;
        case MenuButton::RecordMovie: return t.record_movie;
        case MenuButton::PlayMovie: return t.play_movie;
        }
        return {};
    case MenuItem::Kind::Setting: break;
    }
    const Setting& s = *item.setting();
    if (is_binding(s)) {
        return action_label(t, s.action);
    }
    if (lists_pads(s)) {
        if (pad_count_ == 0) {
            return t.gamepad_none;
        }
        std::string label = std::string(t.*s.label) + (pad_name_.empty() ? "Gamepad" : pad_name_);
        // The stored index starts at 0 and the shown one at 1: index 1 of three pads reads
        // "(2/3)".
        if (pad_count_ > 1) {
            label += " (" + std::to_string(edited_.gamepad + 1) + "/" + std::to_string(pad_count_) + ")";
        }
        return label;
    }
    return setting_text(s, setting_value(s, edited_), t);
}

std::string PlayMenu::slot_text(const MenuItem& item) const {
    const Setting* s = item.setting();
    if (s == nullptr || !is_binding(*s)) {
        return {};
    }
    if (is_capturing() && capture_ == item) {
        return "...";
    }
    const int value = setting_value(*s, edited_);
    return s->kind == SettingKind::Key ? labels_.key_label(value, edited_.language)
                                       : labels_.pad_label(value, edited_.language);
}

std::string PlayMenu::hint() const {
    // The capture prompt only hides a conflict message. Cancelling a capture does not clear it, so
    // it appears again afterwards.
    if (is_capturing()) {
        const UiText& t = ui_text(edited_.language);
        return capturing_pad() ? t.hint_button : t.hint_key;
    }
    return message_.empty() ? ui_text(edited_.language).hint_idle : message_;
}

const char* PlayMenu::shoulder(bool right) const {
    // The names printed on the shoulder buttons: Xbox-like, PlayStation, Nintendo.
    constexpr const char* names[3][2] = {{"LB", "RB"}, {"L1", "R1"}, {"L", "R"}};
    // The family's enum value picks the row of names, so the order of `PadFamily` and of the table
    // must agree.
    return pad_count_ == 0 ? nullptr : names[int(pad_family_)][right ? 1 : 0];
}

void PlayMenu::refresh_pads() {
    pad_count_ = pads_.pad_count();
    if (pad_count_ > 0) {
        // Pads can vanish between frames: index 2 with two pads left becomes 1. The clamp needs at
        // least one pad, as its upper bound would otherwise lie below its lower one.
        edited_.gamepad = std::clamp(edited_.gamepad, 0, pad_count_ - 1);
        pad_name_ = pads_.pad_name(edited_.gamepad);
        pad_family_ = pads_.pad_family(edited_.gamepad);
    } else {
        edited_.gamepad = 0;
        pad_name_.clear();
        pad_family_ = PadFamily::Other;
    }
}

// ---------------------------------------------------------------- actions

void PlayMenu::step_setting(const Setting& s, int step) {
    const int v = setting_value(s, edited_);
    if (s.kind == SettingKind::Switch) {
        set_setting(s, edited_, v != 0 ? 0 : 1);
    } else if (lists_pads(s)) {
        // Without a pad there is nothing to step through, and `wrap` would divide by zero.
        if (pad_count_ >= 1) {
            set_setting(s, edited_, wrap(v + (step < 0 ? -1 : 1), pad_count_));
        }
        // Fetches the name and family of the newly chosen pad at once, so the row's text matches
        // its index.
        refresh_pads();
    } else if (s.kind == SettingKind::Choice) {
        const int n = s.hi - s.lo + 1;
        // Choices wrap within lo..hi, both included. With lo 1, hi 3 and value 3, a step right
        // gives 1 + wrap(3, 3) = 1. A step of 0 counts as a step right.
        set_setting(s, edited_, s.lo + wrap(v - s.lo + (step < 0 ? -1 : 1), n));
    } else {
        // Numbers stop at their limits instead of wrapping.
        set_setting(s, edited_, clamp_setting(s, v + (step < 0 ? -s.step : s.step)));
    }
}

void PlayMenu::click(const MenuItem& item, int step) {
    if (!open_) {
        return;
    }
    switch (item.kind) {
    case MenuItem::Kind::None: return;
    case MenuItem::Kind::Tab:
        if (item.index == int(MenuTab::Controls)) {
            refresh_pads();
        }
        tab_ = item.index;
        // The focus move waits for `prepare_frame`, which picks the first row of whichever tab is
        // current by then.
        refocus_pending_ = true;
        return;
    case MenuItem::Kind::Apply: apply(); return;
    case MenuItem::Kind::Button:
        switch (MenuButton(item.index)) {
        case MenuButton::InputKind:
            // The row being captured is about to be hidden, so its capture ends with the switch.
            capture_ = {};
            gamepad_kind_ = !gamepad_kind_;
            return;
        case MenuButton::ResetControls:
            // Resets key and pad bindings alike, whichever side is shown, and only in the edited
            // copy: the live record changes on Apply.
            for (const Setting& s : kSettings) {
                if (is_binding(s)) {
                    set_setting(s, edited_, s.fallback);
                }
            }
            capture_ = {};
            return;
        case MenuButton::Restart:
            commands_.push_back(MenuCommand::Restart);
            close_menu();
            return;
        // Unlike the other commands, this one leaves the menu open.
        case MenuButton::Quit: commands_.push_back(MenuCommand::Quit); return;
        case MenuButton::RecordMovie:
            commands_.push_back(MenuCommand::RecordMovie);
            close_menu();
            return;
        case MenuButton::PlayMovie:
            commands_.push_back(MenuCommand::PlayMovie);
            close_menu();
            return;
        }
        return;
    case MenuItem::Kind::Setting: break;
    }
    const Setting& s = *item.setting();
    if (is_binding(s)) {
        // A click is accepted during a capture too, so clicking another binding row moves the
        // capture there.
        capture_ = item;
    } else {
        step_setting(s, step);
    }
}

void PlayMenu::press(const MenuItem& item) {
    if (open_ && !is_capturing()) {
        focus(item, false, false);
    }
}

void PlayMenu::apply() {
    if (!pending()) {
        return;
    }
    applied_ = edited_;
    if (options_ != nullptr) {
        // Copies the menu's settings alone, so other fields of the live record keep their current
        // values. The dirty mark then asks for the file to be written.
        copy_menu_settings(applied_, *options_);
        options_->dirty = true;
    }
}

// ---------------------------------------------------------------- capture

void PlayMenu::capture_key(int scancode, bool clear) {
    if (!is_capturing()) {
        return;
    }
    const Setting& s = *capture_.setting();
    // Tested before the pad check below, so the clear key works on pad slots as well as key slots.
    if (clear) {
        set_setting(s, edited_, s.lo);  // unbound
        message_.clear();
        capture_ = {};
        return;
    }
    if (s.kind == SettingKind::Pad) {
        return;  // a pad slot waits for a pad control
    }
    // A reserved key is ignored and the capture goes on waiting.
    if (scancode == kScancodeEscape || scancode == kScancodeF1 || scancode == kScancodeF11 ||
        scancode == kScancodeF12 || scancode == kScancodeGrave ||
        (scancode >= kScancodeF5 && scancode <= kScancodeF10)) {
        return;
    }
    bind(s, scancode, scancode > 0);
}

void PlayMenu::capture_pad_button(int code) {
    if (!capturing_pad() || code == kPadGuide || code == kPadLeftStick) {
        return;
    }
    bind(*capture_.setting(), code, code >= 0);
}

void PlayMenu::bind(const Setting& s, int code, bool bound) {
    message_.clear();
    const Bindings& all = edited_.*s.bindings;
    // Unbinding skips the search, since several actions may be unbound at once. Otherwise the
    // first other action with the same code is reported: giving jump the control of attack names
    // attack.
    for (int i = 0; bound && i < kActionCount; ++i) {
        if (i != s.action && all[std::size_t(i)] == code) {
            // Both actions keep the control; the user is told which one had it.
            const std::string name = s.kind == SettingKind::Key ? labels_.key_label(code, edited_.language)
                                                                : labels_.pad_label(code, edited_.language);
            char text[kMessageMax];
            // The translated format must take two strings, the control and then the action. Longer
            // text is cut to fit the buffer.
            std::snprintf(text, sizeof text, ui_text(edited_.language).conflict_format, name.c_str(),
                          action_label(ui_text(edited_.language), i));
            message_ = text;
            break;
        }
    }
    set_setting(s, edited_, code);
    capture_ = {};
}

// ---------------------------------------------------------------- focus

MenuItem PlayMenu::first_row() const {
    const std::vector<MenuItem> r = rows();
    return r.empty() ? MenuItem{} : r.front();
}

void PlayMenu::focus(const MenuItem& item, bool scroll, bool align_top) {
    focused_ = item;
    scroll_request_ = scroll;  // a request for an earlier focus lapses
    scroll_align_top_ = align_top;
}

bool PlayMenu::take_scroll_request(bool& align_top) {
    const bool requested = scroll_request_;
    align_top = scroll_align_top_;
    scroll_request_ = false;
    return requested;
}

void PlayMenu::move_focus(int step) {
    if (!open_ || is_capturing()) {
        return;
    }
    const std::vector<MenuItem> items = focusable();
    const auto at = std::find(items.begin(), items.end(), focused_);
    if (at != items.end()) {
        // With nine items, stepping back from the first gives wrap(-1, 9) = 8, the last. A step of
        // 0 keeps the focus and requests a scroll to it.
        focus(items[std::size_t(wrap(int(at - items.begin()) + step, int(items.size())))], true, step > 0);
    } else if (const MenuItem first = first_row(); first.kind != MenuItem::Kind::None) {
        focus(first, true, true);
    } else {
        focus(items.front(), false, true);
    }
}

void PlayMenu::switch_tab(int step) {
    if (!open_ || is_capturing()) {
        return;
    }
    tab_ = wrap(tab_ + step, kMenuTabs);
    refocus_pending_ = true;
}

void PlayMenu::adjust(int step) {
    if (!open_ || is_capturing() || !focused_.has_arrows()) {
        return;
    }
    const std::vector<MenuItem> r = rows();
    // After a tab change the focus may still name a row of the previous tab until the next frame;
    // such a row must not be stepped unseen.
    if (std::find(r.begin(), r.end(), focused_) != r.end()) {
        click(focused_, step);
    }
}

void PlayMenu::activate() {
    if (!open_ || is_capturing() || focused_.has_arrows()) {
        return;
    }
    const std::vector<MenuItem> items = focusable();
    if (std::find(items.begin(), items.end(), focused_) != items.end()) {
        click(focused_, 0);
    }
}

void PlayMenu::prepare_frame() {
    if (!open_) {
        return;
    }
    refresh_pads();
    // Several tab changes before one frame end in a single focus move. It asks for no scroll, and
    // a tab without rows leaves the focus as it was.
    if (refocus_pending_) {
        refocus_pending_ = false;
        if (const MenuItem first = first_row(); first.kind != MenuItem::Kind::None) {
            focus(first, false, true);
        }
    }
}

} // namespace mw
