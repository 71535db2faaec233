// The input display's pad (input_pad.h).
#include "platform/input_pad.h"

namespace mw {

std::uint8_t held_actions(const InputState& in) {
    const std::uint8_t player = std::uint8_t(~in.bytes[InputState::kPlayer]);
    const std::uint8_t system = std::uint8_t(~in.bytes[InputState::kSystem]);
    constexpr std::uint8_t kPlayerBits[7] = {InputState::kUp,     InputState::kDown, InputState::kLeft,
                                             InputState::kRight,  InputState::kAttack, InputState::kJump,
                                             InputState::kStart1};
    std::uint8_t held = 0;
    for (int i = 0; i < 7; ++i) {
        held |= (player & kPlayerBits[i]) != 0 ? std::uint8_t(1u << i) : 0;
    }
    held |= (system & InputState::kCoin1) != 0 ? 0x80 : 0;
    return held;
}

void draw_input_pad(std::span<std::uint32_t> picture, std::uint8_t held) {
    if (picture.size() < std::size_t(kScreenWidth) * kScreenHeight) {
        return;
    }
    const auto fill = [&](const PadCell& c, auto colour) {
        for (int y = c.y; y < c.y + c.h; ++y) {
            for (int x = c.x; x < c.x + c.w; ++x) {
                std::uint32_t& p = picture[std::size_t(y) * kScreenWidth + std::size_t(x)];
                p = colour(p);
            }
        }
    };
    fill(kPadPlate, pad_plate_over);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t colour = (held >> i) & 1u ? kPadLit : kPadUnlit;
        fill(kPadCells[i], [colour](std::uint32_t) { return colour; });
    }
}

} // namespace mw
