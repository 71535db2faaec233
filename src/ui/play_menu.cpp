// The play menu controller: events, labels, focus and binding capture.
#include "ui/play_menu.h"

#include <algorithm>
#include <cstdio>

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

int wrap(int value, int n) { return ((value % n) + n) % n; }

const char* action_label(const UiText& t, int action) {
    switch (action) {
    case 0: return t.action_up;
    case 1: return t.action_down;
    case 2: return t.action_left;
    case 3: return t.action_right;
    case 4: return t.action_attack;
    case 5: return t.action_jump;
    case 6: return t.action_start;
    case 7: return t.action_coin;
    default: return t.another_action;
    }
}

std::string conflict_message(const UiText& t, const std::string& control, int other_action) {
    char text[kMessageMax];
    std::snprintf(text, sizeof text, t.conflict_format, control.c_str(), action_label(t, other_action));
    return text;
}

// The model's text variables by their document names.
struct TextVariable {
    std::string_view name;
    std::string MenuModel::*field;
};
constexpr TextVariable kTextVariables[] = {
    {"title", &MenuModel::title},
    {"lead", &MenuModel::lead},
    {"tab_video", &MenuModel::tab_video},
    {"tab_audio", &MenuModel::tab_audio},
    {"tab_controls", &MenuModel::tab_controls},
    {"tab_system", &MenuModel::tab_system},
    {"apply_label", &MenuModel::apply_label},
    {"reset_label", &MenuModel::reset_label},
    {"quit_label", &MenuModel::quit_label},
    {"binds_reset", &MenuModel::binds_reset},
    {"bind_up", &MenuModel::bind_up},
    {"bind_down", &MenuModel::bind_down},
    {"bind_left", &MenuModel::bind_left},
    {"bind_right", &MenuModel::bind_right},
    {"bind_attack", &MenuModel::bind_attack},
    {"bind_jump", &MenuModel::bind_jump},
    {"bind_start", &MenuModel::bind_start},
    {"bind_coin", &MenuModel::bind_coin},
    {"full_label", &MenuModel::full_label},
    {"scale_label", &MenuModel::scale_label},
    {"fit_label", &MenuModel::fit_label},
    {"filter_label", &MenuModel::filter_label},
    {"vsync_label", &MenuModel::vsync_label},
    {"uncap_label", &MenuModel::uncap_label},
    {"vol_label", &MenuModel::vol_label},
    {"mono_label", &MenuModel::mono_label},
    {"lang_label", &MenuModel::lang_label},
    {"pad_label", &MenuModel::pad_label},
    {"hint_label", &MenuModel::hint_label},
    {"runahead_label", &MenuModel::runahead_label},
    {"rewind_label", &MenuModel::rewind_label},
};

// "bind3" -> 3; -1 for any other id.
int binding_row_action(std::string_view id) {
    if (id.size() == 5 && id.substr(0, 4) == "bind" && id[4] >= '0' && id[4] <= '7') {
        return id[4] - '0';
    }
    return -1;
}

} // namespace

PlayMenu::PlayMenu(const IBindingLabels& labels, IPadInfo& pads) : labels_(labels), pads_(pads) {}

void PlayMenu::load() {
    refresh_labels();
    loaded_ = true;
}

void PlayMenu::unload() {
    loaded_ = false;
    open_ = false;
    options_ = nullptr;
}

void PlayMenu::open_menu(Options& options) {
    if (!loaded_) {
        return;
    }
    options_ = &options;
    edited_.tab = 0;
    load_settings(options, edited_);
    capture_slot_ = -1;
    message_.clear();
    refresh_pads();
    applied_ = edited_;
    refresh_labels();
    open_ = true;
    move_focus(0);
}

void PlayMenu::close_menu() {
    if (applied_not_flushed_ && options_ != nullptr) {
        store_settings(applied_, *options_);
        applied_not_flushed_ = false;
    }
    capture_slot_ = -1;
    open_ = false;
    options_ = nullptr;
}

void PlayMenu::cancel_capture() {
    if (capture_slot_ >= 0) {
        capture_slot_ = -1;
        refresh_labels();
    }
}

bool PlayMenu::flush_applied(Options& options) {
    if (!applied_not_flushed_) {
        return false;
    }
    applied_not_flushed_ = false;
    store_settings(applied_, options);
    return true;
}

bool PlayMenu::take_quit_request() {
    const bool q = quit_requested_;
    quit_requested_ = false;
    return q;
}

bool PlayMenu::take_restart_request() {
    if (!restart_requested_) {
        return false;
    }
    restart_requested_ = false;
    close_menu();
    return true;
}

// ---------------------------------------------------------------- events

bool PlayMenu::fire(std::string_view event) {
    MenuModel& m = edited_;
    if (event.size() == 4 && event.substr(0, 3) == "tab" && event[3] >= '0' && event[3] <= '3') {
        const int tab = event[3] - '0';
        if (tab == 2) {
            refresh_pads();
        }
        m.tab = tab;
        refresh_labels();
        refocus_pending_ = true;
        return true;
    }
    if (event.size() == 3 && event[0] == 'b' && event[1] >= '0' && event[1] <= '7' &&
        (event[2] == 'k' || event[2] == 'p')) {
        start_capture(event[1] - '0', event[2] == 'k' ? kCaptureKey : kCapturePad);
        refresh_labels();
        return true;
    }
    if (event == "apply") {
        apply();
        return true;
    }
    if (event == "reset") {
        restart_requested_ = true;
        open_ = false;
        return true;
    }
    if (event == "quit") {
        quit_requested_ = true;
        return true;
    }

    if (event == "full") {
        m.fullscreen = !m.fullscreen;
    } else if (event == "fit") {
        m.stretch = !m.stretch;
    } else if (event == "filter_down") {
        m.image_filter = wrap(m.image_filter + 7, 8);
    } else if (event == "filter_up") {
        m.image_filter = wrap(m.image_filter + 1, 8);
    } else if (event == "vsync") {
        m.vsync = !m.vsync;
    } else if (event == "uncap") {
        m.uncap_fps = !m.uncap_fps;
    } else if (event == "mono") {
        m.mono_audio = !m.mono_audio;
    } else if (event == "lang_down" || event == "lang_up") {
        m.language = wrap(m.language + 1, 2);  // two languages: both arrows toggle
        refresh_pads();
    } else if (event == "scale_down") {
        m.scale = std::clamp(m.scale - 1, 1, 6);
    } else if (event == "scale_up") {
        m.scale = std::clamp(m.scale + 1, 1, 6);
    } else if (event == "vol_down") {
        m.volume = std::clamp(m.volume - 5, 0, 100);
    } else if (event == "vol_up") {
        m.volume = std::clamp(m.volume + 5, 0, 100);
    } else if (event == "pad_down" || event == "pad_up") {
        if (pad_count_ >= 1) {
            const int n = pad_count_;
            m.gamepad = wrap(m.gamepad + (event == "pad_down" ? n - 1 : 1), n);
        }
        refresh_pads();
    } else if (event == "map_down" || event == "map_up") {
        capture_slot_ = -1;
        map_kind_ = 1 - map_kind_;
    } else if (event == "runahead_down") {
        m.run_ahead = std::clamp(m.run_ahead - 1, 0, 2);
    } else if (event == "runahead_up") {
        m.run_ahead = std::clamp(m.run_ahead + 1, 0, 2);
    } else if (event == "rewind") {
        m.rewind = !m.rewind;
    } else if (event == "binds_reset") {
        m.keys = Options{}.keys;
        m.pads = Options{}.pads;
        capture_slot_ = -1;
    } else {
        return false;
    }
    refresh_labels();
    return true;
}

void PlayMenu::apply() {
    if (same_settings(edited_, applied_)) {
        return;
    }
    applied_ = edited_;
    applied_not_flushed_ = true;
    pending_ = 0;
    if (options_ != nullptr) {
        store_settings(applied_, *options_);
    }
}

// ---------------------------------------------------------------- labels

void PlayMenu::refresh_labels() {
    MenuModel& m = edited_;
    m.language = wrap(m.language, 2);
    m.image_filter = wrap(m.image_filter, 8);
    const UiText& t = ui_text(m.language);

    m.title = t.title;
    m.lead = t.lead;
    m.tab_video = t.tab_video;
    m.tab_audio = t.tab_audio;
    m.tab_controls = t.tab_controls;
    m.tab_system = t.tab_system;
    m.apply_label = t.apply;
    m.reset_label = t.restart;
    m.quit_label = t.quit;
    m.binds_reset = t.reset_controls;
    m.bind_up = t.action_up;
    m.bind_down = t.action_down;
    m.bind_left = t.action_left;
    m.bind_right = t.action_right;
    m.bind_attack = t.action_attack;
    m.bind_jump = t.action_jump;
    m.bind_start = t.action_start;
    m.bind_coin = t.action_coin;

    auto sw = [&](const char* label, bool on, const TextList& values) { return std::string(label) + values[on ? 1 : 0]; };
    m.full_label = sw(t.fullscreen_label, m.fullscreen, t.off_on);
    m.scale_label = std::string(t.scale_label) + std::to_string(m.scale) + "x";
    m.fit_label = sw(t.fit_label, m.stretch, t.fit_values);
    m.filter_label = std::string(t.filter_label) + t.filter_names[std::size_t(m.image_filter)];
    m.vsync_label = sw(t.vsync_label, m.vsync, t.off_on);
    m.uncap_label = sw(t.uncap_label, m.uncap_fps, t.off_on);
    m.vol_label = std::string(t.volume_label) + std::to_string(m.volume) + "%";
    m.mono_label = sw(t.mono_label, m.mono_audio, t.off_on);
    m.lang_label = std::string(t.language_label) + t.language_names[std::size_t(m.language)];
    m.run_ahead = std::clamp(m.run_ahead, 0, 2);
    m.runahead_label = std::string(t.run_ahead_label) + t.run_ahead_values[std::size_t(m.run_ahead)];
    m.rewind_label = sw(t.rewind_label, m.rewind, t.off_on);

    map_kind_ = map_kind_ == 1 ? 1 : 0;
    map_label_ = map_kind_ == 1 ? t.input_gamepad : t.input_keyboard;

    for (int i = 0; i < kActionCount; ++i) {
        const std::size_t a = std::size_t(i);
        const bool key_slot = capture_slot_ == i && capture_kind_ == kCaptureKey;
        const bool pad_slot = capture_slot_ == i && capture_kind_ == kCapturePad;
        m.k[a] = key_slot ? "..." : labels_.key_label(m.keys[a], m.language);
        m.p[a] = pad_slot ? "..." : labels_.pad_label(m.pads[a], m.language);
    }

    if (capture_slot_ >= 0) {
        m.hint_label = capture_kind_ == kCaptureKey ? t.hint_key : t.hint_button;
    } else {
        m.hint_label = message_.empty() ? t.hint_idle : message_;
    }
    pending_ = same_settings(edited_, applied_) ? 0 : 1;
}

void PlayMenu::refresh_pads() {
    MenuModel& m = edited_;
    const UiText& t = ui_text(m.language);
    const int count = pads_.pad_count();
    pad_count_ = count;
    if (count > 0) {
        m.gamepad = std::clamp(m.gamepad, 0, count - 1);
        std::string name = pads_.pad_name(m.gamepad);
        if (name.empty()) {
            name = "Gamepad";
        }
        m.pad_label = t.gamepad_label + name;
        if (count > 1) {
            m.pad_label += " (" + std::to_string(m.gamepad + 1) + "/" + std::to_string(count) + ")";
        }
        switch (pads_.pad_family(m.gamepad)) {
        case PadFamily::PlayStation:
            shoulder_l_ = "L1";
            shoulder_r_ = "R1";
            break;
        case PadFamily::Nintendo:
            shoulder_l_ = "L";
            shoulder_r_ = "R";
            break;
        case PadFamily::Other:
            shoulder_l_ = "LB";
            shoulder_r_ = "RB";
            break;
        }
        pad_on_ = 1;
    } else {
        m.gamepad = 0;
        m.pad_label = t.gamepad_none;
        pad_on_ = 0;
    }
}

// ---------------------------------------------------------------- capture

void PlayMenu::start_capture(int slot, int kind) {
    capture_slot_ = slot;
    capture_kind_ = kind;
}

void PlayMenu::end_capture() {
    capture_slot_ = -1;
    refresh_labels();
}

void PlayMenu::capture_key(int scancode, bool clear) {
    if (!is_capturing()) {
        return;
    }
    const std::size_t slot = std::size_t(capture_slot_);
    if (clear) {
        if (capture_kind_ == kCaptureKey) {
            edited_.keys[slot] = 0;
        } else {
            edited_.pads[slot] = -1;
        }
        message_.clear();
        end_capture();
        return;
    }
    if (capture_kind_ == kCapturePad) {
        return;  // a pad slot waits for a pad control
    }
    if (scancode == kScancodeEscape || scancode == kScancodeF1 || scancode == kScancodeF11 ||
        scancode == kScancodeF12 || scancode == kScancodeGrave ||
        (scancode >= kScancodeF5 && scancode <= kScancodeF10)) {
        return;
    }
    message_.clear();
    if (scancode > 0) {
        for (int i = 0; i < kActionCount; ++i) {
            if (i != capture_slot_ && edited_.keys[std::size_t(i)] == scancode) {
                // Both actions keep the key; the user is told which one had it.
                message_ = conflict_message(ui_text(edited_.language), labels_.key_label(scancode, edited_.language), i);
                break;
            }
        }
    }
    edited_.keys[slot] = scancode;
    end_capture();
}

void PlayMenu::capture_pad_button(int code) {
    if (!is_capturing() || capture_kind_ != kCapturePad) {
        return;
    }
    if (code == kPadGuide || code == kPadLeftStick) {
        return;
    }
    message_.clear();
    if (code >= 0) {
        for (int i = 0; i < kActionCount; ++i) {
            if (i != capture_slot_ && edited_.pads[std::size_t(i)] == code) {
                message_ = conflict_message(ui_text(edited_.language), labels_.pad_label(code, edited_.language), i);
                break;
            }
        }
    }
    edited_.pads[std::size_t(capture_slot_)] = code;
    end_capture();
}

// ---------------------------------------------------------------- document

bool PlayMenu::condition_holds(const MenuCondition& c) const {
    switch (c.op) {
    case MenuCondition::Op::Always: return true;
    case MenuCondition::Op::Equal: return variable_int(c.variable) == c.value;
    case MenuCondition::Op::NotEmpty: return !variable_text(c.variable).empty();
    }
    return true;
}

int PlayMenu::variable_int(std::string_view name) const {
    if (name == "tab") return edited_.tab;
    if (name == "pad_on") return pad_on_;
    if (name == "pending") return pending_;
    if (name == "map_kind") return map_kind_;
    return 0;
}

std::string_view PlayMenu::variable_text(std::string_view name) const {
    for (const TextVariable& v : kTextVariables) {
        if (v.name == name) {
            return edited_.*v.field;
        }
    }
    if (name.size() == 2 && (name[0] == 'k' || name[0] == 'p') && name[1] >= '0' && name[1] <= '7') {
        const std::size_t a = std::size_t(name[1] - '0');
        return name[0] == 'k' ? edited_.k[a] : edited_.p[a];
    }
    if (name == "shoulder_l") return shoulder_l_;
    if (name == "shoulder_r") return shoulder_r_;
    if (name == "map_label") return map_label_;
    return {};
}

bool PlayMenu::element_visible(int element) const {
    const auto& doc = menu_document();
    if (element < 0 || std::size_t(element) >= doc.size()) {
        return false;
    }
    for (int e = element; e >= 0; e = doc[std::size_t(e)].parent) {
        if (!condition_holds(doc[std::size_t(e)].shown)) {
            return false;
        }
    }
    return true;
}

bool PlayMenu::element_has_class(int element, std::string_view name) const {
    const auto& doc = menu_document();
    if (element < 0 || std::size_t(element) >= doc.size()) {
        return false;
    }
    const MenuElement& e = doc[std::size_t(element)];
    if (has_written_class(e, name)) {
        return true;
    }
    return !e.toggled_class.empty() && e.toggled_class == name && condition_holds(e.toggle);
}

std::string_view PlayMenu::element_text(int element) const {
    const auto& doc = menu_document();
    if (element < 0 || std::size_t(element) >= doc.size()) {
        return {};
    }
    const MenuElement& e = doc[std::size_t(element)];
    return e.text_var.empty() ? e.literal : variable_text(e.text_var);
}

std::vector<int> PlayMenu::focusable_rows() const {
    std::vector<int> rows;
    const auto& doc = menu_document();
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const int e = int(i);
        if (has_written_class(doc[i], "hit") && element_visible(e) && !element_has_class(e, "idle")) {
            rows.push_back(e);
        }
    }
    return rows;
}

int PlayMenu::nearest_hit(int element) const {
    const auto& doc = menu_document();
    while (element >= 0 && !has_written_class(doc[std::size_t(element)], "hit")) {
        element = doc[std::size_t(element)].parent;
    }
    return element;
}

int PlayMenu::first_row() const {
    for (int e : focusable_rows()) {
        if (!element_has_class(e, "tab")) {
            return e;
        }
    }
    return -1;
}

void PlayMenu::focus(int element, bool scroll, bool align_top) {
    focused_ = element;
    if (scroll) {
        scroll_request_ = ScrollRequest{element, align_top};
    }
}

ScrollRequest PlayMenu::take_scroll_request() {
    const ScrollRequest r = scroll_request_;
    scroll_request_ = ScrollRequest{};
    return r;
}

// ---------------------------------------------------------------- navigation

void PlayMenu::move_focus(int step) {
    if (!open_ || is_capturing()) {
        return;
    }
    const std::vector<int> rows = focusable_rows();
    if (rows.empty()) {
        return;
    }
    const int current = nearest_hit(focused_);
    const auto at = std::find(rows.begin(), rows.end(), current);
    if (current >= 0 && at != rows.end()) {
        const int i = int(at - rows.begin());
        focus(rows[std::size_t(wrap(i + step, int(rows.size())))], true, step > 0);
        return;
    }
    const int first = first_row();
    if (first >= 0) {
        focus(first, true, true);
    } else {
        focus(rows.front(), false, true);
    }
}

void PlayMenu::switch_tab(int step) {
    if (!open_ || is_capturing()) {
        return;
    }
    edited_.tab = wrap(edited_.tab + step, 4);
    refresh_labels();
    refocus_pending_ = true;
}

void PlayMenu::adjust(int step) {
    if (!open_ || is_capturing() || !element_visible(focused_)) {
        return;
    }
    const auto& doc = menu_document();
    for (int e = focused_; e >= 0; e = doc[std::size_t(e)].parent) {
        const std::string_view id = doc[std::size_t(e)].id;
        if (std::find(std::begin(kValueRows), std::end(kValueRows), id) == std::end(kValueRows)) {
            continue;
        }
        const std::string arrow = std::string(id.substr(0, id.size() - 4)) + (step < 0 ? "_down" : "_up");
        const int target = find_menu_element(arrow);
        if (target >= 0) {
            fire(doc[std::size_t(target)].event);
        }
        return;
    }
}

void PlayMenu::activate() {
    if (!open_ || is_capturing() || !element_visible(focused_)) {
        return;
    }
    const auto& doc = menu_document();
    for (int e = focused_; e >= 0; e = doc[std::size_t(e)].parent) {
        const int action = binding_row_action(doc[std::size_t(e)].id);
        if (action >= 0) {
            start_capture(action, map_kind_ == 1 ? kCapturePad : kCaptureKey);
            refresh_labels();
            return;
        }
    }
    if (!element_has_class(focused_, "idle") && !doc[std::size_t(focused_)].event.empty()) {
        fire(doc[std::size_t(focused_)].event);
    }
}

void PlayMenu::prepare_frame() {
    if (!loaded_ || !open_) {
        return;
    }
    refresh_pads();
    if (refocus_pending_) {
        refocus_pending_ = false;
        const int first = first_row();
        if (first >= 0) {
            focus(first, false, true);
        }
    }
}

// ---------------------------------------------------------------- mouse

void PlayMenu::press(int element) {
    pressed_ = -1;
    if (!open_ || is_capturing() || !element_visible(element)) {
        return;
    }
    pressed_ = element;
    const int row = nearest_hit(element);
    if (row >= 0) {
        focus(row, true, false);
    }
}

void PlayMenu::release(int element) {
    const int pressed = pressed_;
    pressed_ = -1;
    if (!open_ || is_capturing() || element < 0 || element != pressed || !element_visible(element)) {
        return;
    }
    const auto& doc = menu_document();
    const int row = nearest_hit(element);
    for (int e = element; e >= 0; e = doc[std::size_t(e)].parent) {
        if (!doc[std::size_t(e)].event.empty()) {
            fire(doc[std::size_t(e)].event);
            return;
        }
        if (e == row) {
            break;
        }
    }
    // A binding row clicked beside its slot starts the capture all the same.
    if (row >= 0 && binding_row_action(doc[std::size_t(row)].id) >= 0) {
        for (std::size_t c = 0; c < doc.size(); ++c) {
            if (doc[c].parent == row && !doc[c].event.empty() && element_visible(int(c))) {
                fire(doc[c].event);
                return;
            }
        }
    }
}

} // namespace mw
