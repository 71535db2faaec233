// The prepared-set folder: seven mapped images and "set.txt", written once by
// the image builder and read into one PreparedSet at every start.
#pragma once

#include <cstdint>
#include <filesystem>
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

// True when all seven images exist in the folder as regular files ("set.txt"
// is optional). A status query failing other than "not found" raises a
// file-system error ("status").
bool is_prepared_set(const std::filesystem::path& folder);

// Reads the folder. Raises Error "Cannot open " + path for the first image
// that cannot be opened, then "mainrom.bin size mismatch" or
// "mcu.bin too small".
PreparedSet load_prepared_set(const std::filesystem::path& folder);

} // namespace mw
