// The input display's pad: the actions an input holds, and the pixels the
// pad puts over a picture, against cells typed out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/input_pad.h"

namespace mw {
namespace {

InputState with(std::uint8_t player, std::uint8_t system) {
    InputState in;
    in.bytes[InputState::kPlayer] = player;
    in.bytes[InputState::kSystem] = system;
    return in;
}

TEST(InputPad, TheActionsAnInputHolds) {
    struct Case {
        std::uint8_t player, system; // the board's active-low bytes
        std::uint8_t held;           // bit i: up, down, left, right, attack, jump, start, coin
    };
    const Case cases[] = {
        {0xFF, 0xFF, 0x00},
        {0xF7, 0xFF, 0x01}, // up is bit 3 of the control byte
        {0xFB, 0xFF, 0x02}, // down, bit 2
        {0xFD, 0xFF, 0x04}, // left, bit 1
        {0xFE, 0xFF, 0x08}, // right, bit 0
        {0xEF, 0xFF, 0x10}, // attack, bit 4
        {0xDF, 0xFF, 0x20}, // jump, bit 5
        {0x7F, 0xFF, 0x40}, // start, bit 7
        {0xFF, 0xEF, 0x80}, // coin 1, bit 4 of the system byte
        {0xBF, 0xBF, 0x00}, // bits no action has
        {0x00, 0x00, 0xFF},
        {0xE6, 0xFF, 0x19}, // up, right and attack together
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.player) * 256 + c.system);
        EXPECT_EQ(c.held, held_actions(with(c.player, c.system)));
    }
}

TEST(InputPad, DrawsThePlateAndLightsTheHeldButtons) {
    constexpr std::uint32_t kGrey = 0xFF80A0C0;
    constexpr std::uint32_t kDimmed = 0xFF405060; // the plate over kGrey: half of each channel
    constexpr std::uint32_t kLit = 0xFFFFD040;
    constexpr std::uint32_t kUnlit = 0xFF585858;
    // The cells as drawn: x, y, width, height in the 288 x 224 picture.
    struct Cell {
        int x, y, w, h;
    };
    const Cell plate = {4, 201, 37, 19};
    const Cell cells[8] = {
        {11, 203, 5, 5},  {11, 213, 5, 5},  {6, 208, 5, 5}, {16, 208, 5, 5}, // up, down, left, right
        {24, 211, 6, 6},  {33, 211, 6, 6},                                   // attack, jump
        {24, 204, 6, 3},  {33, 204, 6, 3},                                   // start, coin
    };
    const std::uint8_t held = 0x01 | 0x08 | 0x20 | 0x80; // up, right, jump, coin
    std::vector<std::uint32_t> picture(kFramePixels, kGrey);
    draw_input_pad(picture, held);

    std::vector<std::uint32_t> expected(kFramePixels, kGrey);
    const auto fill = [&](const Cell& c, std::uint32_t colour) {
        for (int y = c.y; y < c.y + c.h; ++y) {
            for (int x = c.x; x < c.x + c.w; ++x) {
                expected[std::size_t(y) * 288 + std::size_t(x)] = colour;
            }
        }
    };
    fill(plate, kDimmed);
    for (int i = 0; i < 8; ++i) {
        fill(cells[i], (held >> i) & 1 ? kLit : kUnlit);
    }
    for (std::size_t p = 0; p < kFramePixels; ++p) {
        ASSERT_EQ(expected[p], picture[p]) << "x " << p % 288 << " y " << p / 288;
    }
}

} // namespace
} // namespace mw
