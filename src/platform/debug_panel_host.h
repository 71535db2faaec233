// What the debug window hands to panels drawn from outside the platform
// layer: each frame, inside the window's Dear ImGui context, it calls the
// panels' `draw`, which may lay out any windows of their own and show
// pictures through the texture service. Panels only read the board while
// they draw; what they ask of it leaves as queued command lines.
#pragma once

#include <cstdint>
#include <span>

namespace mw {

// Pictures for the panels: each slot is one texture, made or resized when
// needed and filled with the pixels given (0xAARRGGBB rows from the top).
class IDebugTextures {
public:
    virtual ~IDebugTextures() = default;
    // The Dear ImGui texture id of slot `slot` holding the picture, or 0 when
    // no texture can be made.
    virtual std::uint64_t picture(int slot, std::span<const std::uint32_t> argb, int width, int height) = 0;
};

class IDebugPanels {
public:
    virtual ~IDebugPanels() = default;
    // Called within the debug window's frame, after its own window.
    virtual void draw(IDebugTextures& textures) = 0;
};

} // namespace mw
