// The input backend: once per frame the session (src/app) has it fill the
// active-low input bytes it then hands to the board's `run_frame`. SdlInput
// (platform/sdl_input.h) reads the keyboard and pads; `NullInput`, for
// headless and probe runs, lives here, header-only and free of SDL.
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
