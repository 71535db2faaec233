// The seven images a board is built from, as the ROM-set code prepares them
// (romset/prepared_set.h reads and writes the folder that holds them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mw {

struct PreparedSet {
    std::string name;                        // "set=" line of "set.txt"; empty when absent
    std::string description;                 // "desc=" line of "set.txt"; empty when absent
    std::vector<std::uint8_t> main_rom;      // "mainrom.bin", exactly 4 MiB
    std::vector<std::uint8_t> audio_cpu_rom; // "audiocpu.bin", sound CPU program
    std::vector<std::uint8_t> mcu_rom;       // "mcu.bin", at least 4096 bytes
    std::vector<std::uint8_t> voice_rom;     // "voice.bin", DAC voice samples
    std::vector<std::uint8_t> tile_gfx;      // "tgentmap.bin", tilemap graphics
    std::vector<std::uint8_t> tile_mask;     // "tgenmask.bin", tilemap transparency mask
    std::vector<std::uint8_t> sprite_gfx;    // "sprites.bin", sprite graphics
};

} // namespace mw
