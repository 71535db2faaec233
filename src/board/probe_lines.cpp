// Diagnostic lines the probe mode prints at the end of a frame.
#include <algorithm>
#include <cstdio>

#include "board/machine.h"

namespace mw {

// Prints two periodic snapshots of CPU, bank and video state to standard output, a boot trace and
// a general status line, both taken from the board's current values.
void Machine::probe_frame_lines() {
    using Cpu = BankMapper::CpuId;
    const unsigned long long f = frame_counter;
    // Keeps bits 13 to 21, the number of an 8 KB page: 0x3FC000 gives 0x1FE.
    auto bank_bits = [](std::uint32_t bank) { return unsigned((bank >> 13) & 0x1FF); };
    // Both lines appear at frame 3600, only this one at 3630, and only the status line at 4020.
    if (patches.boot_code_seen && frame_counter <= 4000 && frame_counter % 30 == 0) {
        // The dp values come from fixed addresses through the main CPU's current banks, whatever
        // its DP register holds.
        std::printf("trace f=%llu pc=%04X S=%04X CC=%02X b6=%03X b7=%03X dp02=%02X dp2A=%02X dp2B=%02X t0=%02X\n",
                    f, main_cpu.pc, main_cpu.s, main_cpu.cc, bank_bits(banks.banks[0][6]),
                    bank_bits(banks.banks[0][7]), banks.read(Cpu::Main, 0x0002), banks.read(Cpu::Main, 0x002A),
                    banks.read(Cpu::Main, 0x002B), memory.shared_ram[0]);
    }
    if (frame_counter % 60 == 0) {
        const std::size_t vram_nz =
            static_cast<std::size_t>(std::count_if(video.vram.begin(), video.vram.end(), [](std::uint8_t b) { return b != 0; }));
        std::size_t spr_nz = 0;
        for (std::uint32_t i = 0; i < 2048; ++i) {
            // The comparison adds 1 per nonzero byte, not the byte's value.
            spr_nz += video.sprite_ram_read(i) != 0;
        }
        std::printf("f=%llu main=%04X S=%04X vram=%zu spr=%zu dp2A=%02X dp2B=%02X sub=%04X sb7=%03X b6=%03X\n", f,
                    main_cpu.pc, main_cpu.s, vram_nz, spr_nz, banks.read(Cpu::Main, 0x002A),
                    banks.read(Cpu::Main, 0x002B), sub_cpu.pc, bank_bits(banks.banks[1][7]),
                    bank_bits(banks.banks[0][6]));
    }
}

} // namespace mw
