// The ROM windows the board names on the sound CPU's and the MCU's buses,
// at their edges, and the bytes its bus maps give inside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "board/board.h"

namespace mw {
namespace {

TEST(RomWindows, EdgesWorkedOutByHand) {
    struct Case {
        std::uint32_t address;
        bool sound_rom, mcu_voice;
    };
    const Case cases[] = {
        {0x0000, true, false},  {0x3FFF, true, false},  {0x4000, false, true}, {0x7FFF, false, true},
        {0xBFFF, false, true},  {0xC000, true, false},  {0xFFFF, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Board::sound_rom_at(c.address), c.sound_rom) << std::hex << c.address;
        EXPECT_EQ(Board::mcu_voice_at(c.address), c.mcu_voice) << std::hex << c.address;
    }
}

TEST(RomWindows, TheBusMapsReadTheImagesThere) {
    auto board = std::make_unique<Board>();
    board->sound_program.assign(0x20000, 0);
    for (std::size_t i = 0; i < board->sound_program.size(); ++i) board->sound_program[i] = std::uint8_t(i * 5 + 1);
    board->voice_data.assign(0x8000, 0);
    for (std::size_t i = 0; i < board->voice_data.size(); ++i) board->voice_data[i] = std::uint8_t(i * 3 + 2);
    board->sound_rom_bank = 2;
    // Banked window: bank 2 starts at image byte 0x8000; the fixed window
    // shows the image's first 16 KiB.
    EXPECT_EQ(board->sound_read(0x0000), std::uint8_t(0x8000 * 5 + 1));
    EXPECT_EQ(board->sound_read(0x3FFF), std::uint8_t(0xBFFF * 5 + 1));
    EXPECT_EQ(board->sound_read(0xC000), std::uint8_t(1));
    EXPECT_EQ(board->sound_read(0xFFFF), std::uint8_t(0x3FFF * 5 + 1));
    EXPECT_EQ(board->mcu_read(0x4000), std::uint8_t(2));
    EXPECT_EQ(board->mcu_read(0xBFFF), std::uint8_t(0x7FFF * 3 + 2));
    EXPECT_EQ(board->mcu_read(0x3FFF), 0xFF); // unmapped, below the window
}

} // namespace
} // namespace mw
