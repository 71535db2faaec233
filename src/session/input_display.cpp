// The input display's part of the loop (see input_display.h).
#include "session/input_display.h"

#include "platform/input_pad.h"

namespace mw {

void InputDisplay::frame_input(const InputState& in) { held_ = held_actions(in); }

void InputDisplay::show(IPresentBackend* presenter, bool on) {
    if (presenter == nullptr) {
        return;
    }
    if (on) {
        presenter->show_inputs(&held_);
    } else if (shown_) {
        presenter->show_inputs(nullptr);
    }
    shown_ = on;
}

std::span<const std::uint32_t> InputDisplay::video_picture(std::span<const std::uint32_t> picture, bool burn) {
    if (!burn) {
        return picture;
    }
    picture_.assign(picture.begin(), picture.end());
    draw_input_pad(picture_, held_);
    return picture_;
}

} // namespace mw
