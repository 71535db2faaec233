// The input display's part of the loop: the eight actions the board got
// each frame (the player's, a movie's or a script's), handed to the
// presenter while the display is on, and burnt into a copy of the picture
// for a video that asks for its overlays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/present_backend.h"
#include "shared/types.h"

namespace mw {

class InputDisplay {
public:
    // The input the board got this frame.
    void frame_input(const InputState& in);
    // The display on or off on `presenter` (null: none).
    void show(IPresentBackend* presenter, bool on);
    bool shown() const { return shown_; }
    // The picture a video records: `picture` as shown, or with the pad drawn
    // into a copy of it when `burn`.
    std::span<const std::uint32_t> video_picture(std::span<const std::uint32_t> picture, bool burn);

private:
    bool shown_ = false;      // the display is handed to the presenter
    std::uint8_t held_ = 0;   // the actions the input of the last frame held
    std::vector<std::uint32_t> picture_; // the picture with the pad, for a video that asks
};

} // namespace mw
