// Types shared by the board, the video, the sound block and the front end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mw {

constexpr int kScreenWidth = 288;
constexpr int kScreenHeight = 224;
constexpr std::size_t kFramePixels = std::size_t(kScreenWidth) * kScreenHeight; // 64512

// 288 x 224 pixels, row by row from the top, each 0xAARRGGBB with alpha 0xFF.
using FrameBuffer = std::array<std::uint32_t, kFramePixels>;

constexpr int kSampleRate = 48000;
constexpr int kFramesPerBlock = 792;                // stereo frames per video frame
constexpr int kFloatsPerBlock = kFramesPerBlock * 2; // interleaved left, right

// Five active-low bytes (0 = pressed / switched on): player 1 controls and
// start, a second control byte, the DIP switches, the system byte with coin 1,
// and a spare byte.
struct InputState {
    std::array<std::uint8_t, 5> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

} // namespace mw
