// The play menu controller: the in-game options panel with four tabs
// (Video, Audio, Controls, System), without any drawing. It edits a private
// copy of the settings (`MenuModel`); "Apply" copies them into the live
// `Options` record. The presenter forwards keys and gamepad buttons to it
// (focus, adjust, tabs, activate, binding capture); the view draws its
// element tree and turns mouse clicks into `press` and `release`.
//
// Two values show live before they are applied: the image filter
// (`filter_preview`) and the gamepad used for navigation (`gamepad_preview`).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/menu_document.h"
#include "ui/menu_model.h"
#include "ui/options.h"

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

// Where the view should scroll to show the newly focused row.
struct ScrollRequest {
    int element = -1;       // -1: nothing requested
    bool align_top = true;  // row to the top of the panel, else to its bottom
};

class PlayMenu {
public:
    static constexpr int kCaptureKey = 0;
    static constexpr int kCapturePad = 1;

    PlayMenu(const IBindingLabels& labels, IPadInfo& pads);

    // Builds the labels; the menu is available afterwards. `unload` undoes it.
    void load();
    void unload();

    bool is_available() const { return loaded_; }
    bool is_open() const { return open_; }
    bool is_capturing() const { return open_ && capture_slot_ >= 0; }
    bool capturing_pad() const { return capture_kind_ == kCapturePad; }

    void open_menu(Options& options);
    void close_menu();
    void cancel_capture();

    // Navigation, ignored while closed or capturing.
    void move_focus(int step);   // -1, 0 or +1 through the focusable rows, wrapping around
    void adjust(int step);       // the focused value row's left (< 0) or right arrow
    void switch_tab(int step);   // -1 or +1, wrapping around the four tabs
    void activate();             // starts a capture on a binding row, else clicks the focused row

    // Runs a data event of the document by name ("tab0", "full", "vol_up",
    // "b3k", "apply", ...). Returns false for a name the document does not have.
    bool fire(std::string_view event);

    // Binding capture (the presenter passes `clear` for Backspace and Delete).
    void capture_key(int scancode, bool clear);
    void capture_pad_button(int code);  // 0..25, 100 left trigger, 101 right trigger

    int filter_preview() const { return open_ ? edited_.image_filter : -1; }
    int gamepad_preview() const { return open_ ? edited_.gamepad : -1; }

    // Copies applied-but-not-flushed values into `options`; true when it did.
    bool flush_applied(Options& options);
    bool take_quit_request();
    bool take_restart_request();  // also completes the close that "reset" began

    // Before each drawn frame: pad information, then a focus move left
    // pending by a tab change.
    void prepare_frame();

    // Mouse: a press on an element focuses its row; a release on the element
    // that was pressed fires the row's event (a value row's arrow, a binding
    // row's shown slot, a button's own event).
    void press(int element);
    void release(int element);

    // The document as the view sees it.
    bool element_visible(int element) const;  // its condition and every ancestor's hold
    bool element_has_class(int element, std::string_view name) const;  // written or toggled
    std::string_view element_text(int element) const;
    std::vector<int> focusable_rows() const;  // visible "hit" elements without "idle", in order
    int focused() const { return focused_; }
    ScrollRequest take_scroll_request();

    // The data variables by name, as the document binds them.
    int variable_int(std::string_view name) const;
    std::string_view variable_text(std::string_view name) const;

    const MenuModel& edited() const { return edited_; }
    const MenuModel& applied() const { return applied_; }
    int pad_count() const { return pad_count_; }
    int pad_on() const { return pad_on_; }
    int pending() const { return pending_; }
    int map_kind() const { return map_kind_; }
    int capture_slot() const { return capture_slot_; }
    int capture_kind() const { return capture_kind_; }
    const std::string& message() const { return message_; }
    const std::string& shoulder_l() const { return shoulder_l_; }
    const std::string& shoulder_r() const { return shoulder_r_; }
    const std::string& map_label() const { return map_label_; }

private:
    void refresh_labels();
    void refresh_pads();
    void apply();
    void start_capture(int slot, int kind);
    void end_capture();
    void focus(int element, bool scroll, bool align_top);
    int nearest_hit(int element) const;
    int first_row() const;  // first focusable row that is not a tab, -1 when none
    bool condition_holds(const MenuCondition& c) const;

    const IBindingLabels& labels_;
    IPadInfo& pads_;

    MenuModel edited_;
    MenuModel applied_;
    Options* options_ = nullptr;  // the live record while open
    bool loaded_ = false;
    bool open_ = false;
    bool quit_requested_ = false;
    bool restart_requested_ = false;
    bool applied_not_flushed_ = false;
    bool refocus_pending_ = false;
    int pad_count_ = 0;
    int pad_on_ = 0;     // 1 while a gamepad is connected
    int pending_ = 0;    // 1 while the edited settings differ from the applied ones
    std::string shoulder_l_;  // the pad's names for its shoulder buttons
    std::string shoulder_r_;
    int map_kind_ = 0;   // bindings shown: 0 keyboard, 1 gamepad
    std::string map_label_;
    int capture_slot_ = -1;  // action being captured, -1 none
    int capture_kind_ = kCaptureKey;
    std::string message_;    // the last binding-conflict message
    int focused_ = -1;       // focused element, -1 none
    int pressed_ = -1;       // element under the last mouse press
    ScrollRequest scroll_request_;
};

} // namespace mw
