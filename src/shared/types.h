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

    // The bytes and their bits. A control is pressed (or a switch on) while
    // its bit is 0.
    static constexpr int kPlayer = 0;   // player 1 controls and start
    static constexpr int kControl2 = 1; // second control byte, never driven
    static constexpr int kDips = 2;     // DIP switches
    static constexpr int kSystem = 3;   // coin 1 and the two auxiliary inputs
    static constexpr int kSpare = 4;    // never read by the board

    //  byte 0:  7 6 5 4 3 2 1 0
    //           S - J A U D L R   S start 1, J jump, A attack, U up, D down,
    //                             L left, R right; bit 6 unused (always 1)
    static constexpr std::uint8_t kRight = 0x01;
    static constexpr std::uint8_t kLeft = 0x02;
    static constexpr std::uint8_t kDown = 0x04;
    static constexpr std::uint8_t kUp = 0x08;
    static constexpr std::uint8_t kAttack = 0x10;
    static constexpr std::uint8_t kJump = 0x20;
    static constexpr std::uint8_t kStart1 = 0x80;
    //  byte 2: eight DIP switches; bit 0 on the fixed key F2, bit 2 with the
    //  stage-select switch
    static constexpr std::uint8_t kDipTest = 0x01;
    static constexpr std::uint8_t kDipStageSelect = 0x04;
    //  byte 3:  7 6 5 4 3 2 1 0
    //           - 9 - C 6 - - -   C coin 1, 6 and 9 the auxiliary inputs on
    //                             the fixed keys 6 and 9
    static constexpr std::uint8_t kAux6 = 0x08;
    static constexpr std::uint8_t kCoin1 = 0x10;
    static constexpr std::uint8_t kAux9 = 0x40;

    void press(int byte, std::uint8_t bit) { bytes[std::size_t(byte)] &= std::uint8_t(~bit); }
    bool pressed(int byte, std::uint8_t bit) const { return (bytes[std::size_t(byte)] & bit) == 0; }
    bool operator==(const InputState&) const = default;
};

} // namespace mw
