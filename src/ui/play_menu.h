// The play menu's state and rules, without any drawing: the in-game options
// panel with four tabs (Video, Audio, Controls, System) whose rows are the
// settings table's menu rows plus a few buttons. It edits a copy of the live
// `Options`; "Apply" copies the menu's settings into the live record, and
// "pending" is that copy compared with the last one applied. The presenter
// forwards keys and pad buttons (focus, adjust, tabs, activate, binding
// capture); the view draws `rows()` each frame and reports clicks with
// `click`. What the session must do (restart, quit) leaves as `MenuCommand`s.
//
// Two values show live before they are applied: the image filter
// (`filter_preview`) and the gamepad used for navigation (`gamepad_preview`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/options.h"
#include "ui/settings.h"

namespace mw {

// How bindings are shown: the key and pad-control names of the platform.
class IBindingLabels {
public:
    virtual ~IBindingLabels() = default;
    // The name of a scancode, "Key" when it has none, "None" when <= 0, in the language.
    virtual std::string key_label(int scancode, int language) const = 0;
    // The short name of a pad control ("A", "LB", "D-pad up", "None", "Button"...).
    virtual std::string pad_label(int code, int language) const = 0;
};

// Which shoulder names a pad prints on its buttons.
enum class PadFamily { Other, PlayStation, Nintendo };

// The connected gamepads, in the platform's order.
class IPadInfo {
public:
    virtual ~IPadInfo() = default;
    virtual int pad_count() = 0;
    virtual std::string pad_name(int index) = 0;  // "" when the pad has no name
    virtual PadFamily pad_family(int index) = 0;
};

// The rows of the menu that are no setting, with their tab and place among
// the settings' places.
enum class MenuButton : std::uint8_t { InputKind, ResetControls, Restart, Quit, RecordMovie, PlayMovie };
struct MenuButtonRow {
    MenuButton button;
    MenuTab tab;
    int place;
};
inline constexpr MenuButtonRow kMenuButtons[] = {
    {MenuButton::InputKind, MenuTab::Controls, 0},  // shows the keyboard or the gamepad bindings
    {MenuButton::ResetControls, MenuTab::Controls, 10},
    {MenuButton::Restart, MenuTab::System, 2},
    {MenuButton::Quit, MenuTab::System, 3},
    {MenuButton::RecordMovie, MenuTab::System, 5},  // starts or stops a movie recording, as F2
    {MenuButton::PlayMovie, MenuTab::System, 6},    // a movie chosen in a file dialog, as Shift+F2
};

// One focusable thing of the menu.
struct MenuItem {
    enum class Kind : std::uint8_t { None, Tab, Setting, Button, Apply };
    Kind kind = Kind::None;
    int index = 0;  // Tab: 0..3; Setting: row of kSettings; Button: a MenuButton
    bool operator==(const MenuItem&) const = default;
    const Setting* setting() const { return kind == Kind::Setting ? &kSettings[index] : nullptr; }
    bool has_arrows() const;  // a value row: left and right step it, activate does not
};

// What the session is asked to do.
enum class MenuCommand : std::uint8_t { Restart, Quit, RecordMovie, PlayMovie };

class PlayMenu {
public:
    PlayMenu(const IBindingLabels& labels, IPadInfo& pads);

    bool is_open() const { return open_; }
    bool is_capturing() const { return open_ && capture_.kind != MenuItem::Kind::None; }
    bool capturing_pad() const { return is_capturing() && kSettings[capture_.index].kind == SettingKind::Pad; }

    void open_menu(Options& options);
    // Closes without applying: what is pending is dropped (see take_dropped).
    void close_menu();
    void cancel_capture();

    // Navigation, ignored while closed or capturing.
    void move_focus(int step);  // -1, 0 or +1 through the focusable items, wrapping around
    void adjust(int step);      // the focused value row's left (< 0) or right arrow
    void switch_tab(int step);  // -1 or +1, wrapping around the four tabs
    void activate();            // starts a capture on a binding row, else clicks the focused row

    // A click on an item (`step` -1 or +1 on a value row's arrows, else 0).
    // Ignored while closed.
    void click(const MenuItem& item, int step);
    // A mouse press on an item: focuses it; the release clicks.
    void press(const MenuItem& item);

    // Binding capture (the presenter passes `clear` for Backspace and Delete).
    void capture_key(int scancode, bool clear);
    void capture_pad_button(int code);  // 0..25, 100 left trigger, 101 right trigger

    int filter_preview() const { return open_ ? edited_.image_filter : -1; }
    int gamepad_preview() const { return open_ ? edited_.gamepad : -1; }

    std::vector<MenuCommand> take_commands();
    // True once after a close that dropped changes not applied.
    bool take_dropped();

    // Before each drawn frame: pad information, then a focus move left
    // pending by a tab change.
    void prepare_frame();

    // What the view draws.
    std::vector<MenuItem> rows() const;       // the shown tab's rows, in order
    std::vector<MenuItem> focusable() const;  // tabs, rows, Apply while pending
    std::string text(const MenuItem& item) const;  // a row's label and value; a binding row's action
    std::string slot_text(const MenuItem& item) const;  // a binding row's control, "..." while captured
    std::string hint() const;                 // capture prompt or the last conflict, "" when none
    const MenuItem& focused() const { return focused_; }
    const MenuItem& captured() const { return capture_; }  // the binding row waiting for a control
    bool take_scroll_request(bool& align_top);  // the focus moved by a key: scroll to it
    int tab() const { return tab_; }
    int language() const { return edited_.language; }
    bool pending() const { return !same_menu_settings(edited_, applied_); }
    bool gamepad_kind() const { return gamepad_kind_; }  // bindings shown: pad, else keyboard
    int pad_count() const { return pad_count_; }
    const char* shoulder_left() const { return shoulder(false); }  // "LB", "L1" or "L"; null without a pad
    const char* shoulder_right() const { return shoulder(true); }

    const Options& edited() const { return edited_; }
    const Options& applied() const { return applied_; }
    const std::string& message() const { return message_; }

private:
    void refresh_pads();
    void bind(const Setting& s, int code, bool bound);  // ends a capture with a control
    const char* shoulder(bool right) const;
    void apply();
    void step_setting(const Setting& s, int step);
    void focus(const MenuItem& item, bool scroll, bool align_top);
    MenuItem first_row() const;

    const IBindingLabels& labels_;
    IPadInfo& pads_;

    Options edited_;
    Options applied_;
    Options* options_ = nullptr;  // the live record while open
    bool open_ = false;
    int tab_ = 0;
    bool gamepad_kind_ = false;
    bool refocus_pending_ = false;
    int pad_count_ = 0;
    PadFamily pad_family_ = PadFamily::Other;
    std::string pad_name_;
    MenuItem capture_;        // the binding row waiting for a control, kind None when none
    std::string message_;     // the last binding-conflict message
    MenuItem focused_;
    bool scroll_request_ = false;
    bool scroll_align_top_ = true;
    std::vector<MenuCommand> commands_;
    bool dropped_ = false;    // the last close threw pending changes away, not yet told
};

} // namespace mw
