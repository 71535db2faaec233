// Diagnostic lines at the end of a frame, for the probe's log.
#include <algorithm>

#include "board/board.h"
#include "board/game_addresses.h"

namespace mw {

// Logs up to two lines about the machine at the end of a frame: a boot trace, then a periodic
// summary with the main and sub program counters and how full video and sprite memory are. Work
// RAM cells are read through the main CPU's bank mapping as it stands then.
void Board::diagnostic_frame_lines() {
    // The %llu below needs exactly this type; std::uint64_t is unsigned long on some platforms.
    const unsigned long long f = frame_counter;
    const auto bits = [](std::uint32_t bank) { return unsigned(BankMapper::bank_bits(bank)); };
    // Frame 120 gets both lines, frame 150 only this one, frame 4020 only the summary.
    if (patches.boot_code_seen && frame_counter <= 4000 && frame_counter % 30 == 0) {
        log_line("trace f=%llu pc=%04X S=%04X CC=%02X b6=%03X b7=%03X dp02=%02X dp2A=%02X dp2B=%02X t0=%02X\n", f,
                 main_cpu.pc, main_cpu.s, main_cpu.cc, bits(banks.banks[0][6]), bits(banks.banks[0][7]),
                 main_read(game::kIrqLatch), main_read(game::kInputShadowA), main_read(game::kInputShadowB),
                 memory.shared_ram[game::kSharedStatus]);
    }
    if (frame_counter % 60 == 0) {
        const std::size_t vram_nz = static_cast<std::size_t>(
            std::count_if(video.vram.begin(), video.vram.end(), [](std::uint8_t b) { return b != 0; }));
        std::size_t spr_nz = 0;
        for (std::uint32_t i = 0; i < 2048; ++i) {
            // Adds 1 or 0, so this counts non-zero bytes, not their sum.
            spr_nz += video.sprite_ram_read(i) != 0;
        }
        log_line("f=%llu main=%04X S=%04X vram=%zu spr=%zu dp2A=%02X dp2B=%02X sub=%04X sb7=%03X b6=%03X\n", f,
                 main_cpu.pc, main_cpu.s, vram_nz, spr_nz, main_read(game::kInputShadowA),
                 main_read(game::kInputShadowB), sub_cpu.pc, bits(banks.banks[1][7]), bits(banks.banks[0][6]));
    }
}

} // namespace mw
