// The player's hands for the session tests: the four directions in turn,
// one held for `step` polls, and the coin and the start button pressed on
// the polls given (from, up to but not including).
#pragma once

#include <cstdint>

#include "platform/input_backend.h"

namespace mw::test {

class WalkingHands final : public IInputBackend {
public:
    struct Polls {
        int from;
        int to;
        bool contain(int p) const { return p >= from && p < to; }
    };
    static constexpr Polls kNever{-1, -1};
    int step = 7;
    Polls coin{20, 24};
    Polls start = kNever;
    int polls = 0;

    WalkingHands() = default;
    WalkingHands(int step_polls, Polls coin_polls, Polls start_polls = kNever)
        : step(step_polls), coin(coin_polls), start(start_polls) {}

    void poll(InputState& in) override {
        in = InputState{};
        const int p = polls++;
        in.bytes[0] = std::uint8_t(0xFF ^ (1u << (p / step % 4)));
        if (coin.contain(p)) {
            in.press(InputState::kSystem, InputState::kCoin1);
        }
        if (start.contain(p)) {
            in.press(InputState::kPlayer, InputState::kStart1);
        }
    }
};

} // namespace mw::test
