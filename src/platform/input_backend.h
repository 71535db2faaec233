// The input backend: fills the board's active-low input bytes once per frame.
// Header-only so the emulation core can hold one without linking SDL.
#pragma once

#include <memory>

#include "shared/types.h"

namespace mw {

class IInputBackend {
public:
    virtual ~IInputBackend() = default;
    // Overwrites the caller's input bytes with the current controls.
    virtual void poll(InputState& state) = 0;
};

// Nothing pressed: the four input bytes 0xFF, the fifth byte 0.
class NullInput final : public IInputBackend {
public:
    void poll(InputState& state) override {
        for (int i = 0; i < 4; ++i) {
            state.bytes[i] = 0xFF;
        }
        state.bytes[4] = 0;
    }
};

inline std::unique_ptr<IInputBackend> make_null_input() { return std::make_unique<NullInput>(); }

} // namespace mw
