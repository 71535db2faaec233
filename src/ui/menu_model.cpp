// The play menu's settings copy: comparison and the two copies to and from
// the live options record.
#include "ui/menu_model.h"

#include <algorithm>

namespace mw {

// Compares the same fields that `load_settings` and `store_settings` copy. A new setting has to be
// added to all three, or a change to it would not count as pending.
bool same_settings(const MenuModel& a, const MenuModel& b) {
    return a.fullscreen == b.fullscreen && a.stretch == b.stretch && a.vsync == b.vsync && a.uncap_fps == b.uncap_fps &&
           a.mono_audio == b.mono_audio && a.scale == b.scale && a.volume == b.volume && a.gamepad == b.gamepad &&
           a.image_filter == b.image_filter && a.language == b.language && a.keys == b.keys && a.pads == b.pads &&
           a.run_ahead == b.run_ahead && a.rewind == b.rewind;
}

void load_settings(const Options& options, MenuModel& model) {
    model.fullscreen = options.fullscreen;
    model.stretch = options.stretch;
    model.vsync = options.vsync;
    model.uncap_fps = options.uncap_fps;
    model.mono_audio = options.mono_audio;
    // Out-of-range values move to the nearest limit: a stored scale of 9 loads as 6. The options
    // record itself is not altered here.
    model.scale = std::clamp(options.scale, 1, 6);
    model.volume = std::clamp(options.volume, 0, 100);
    // Only the lower bound is enforced, since the number of connected pads is not known here.
    model.gamepad = std::max(options.gamepad, 0);
    model.image_filter = std::clamp(options.image_filter, 0, 7);
    model.language = std::clamp(options.language, 0, 1);
    // Both binding arrays are copied whole, without a range check.
    model.keys = options.keys;
    model.pads = options.pads;
    model.run_ahead = std::clamp(options.run_ahead, 0, 2);
    model.rewind = options.rewind;
}

void store_settings(const MenuModel& model, Options& options) {
    options.fullscreen = model.fullscreen;
    options.stretch = model.stretch;
    options.image_filter = model.image_filter;
    options.vsync = model.vsync;
    options.uncap_fps = model.uncap_fps;
    options.mono_audio = model.mono_audio;
    options.scale = model.scale;
    options.volume = model.volume;
    options.gamepad = model.gamepad;
    options.language = model.language;
    options.keys = model.keys;
    options.pads = model.pads;
    options.run_ahead = model.run_ahead;
    options.rewind = model.rewind;
    // Set on every call, even when the stored values equal the old ones.
    options.dirty = true;
}

} // namespace mw
