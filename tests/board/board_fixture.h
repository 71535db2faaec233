// Builds a board from small programs assembled by the project's assembler:
// the main CPU's code at 0xE000-0xFFFF (the last 8 KiB of the program ROM,
// where window 7 points after reset), the sound CPU's at 0xC000-0xFFFF (the
// first 16 KiB of its image) and the MCU's at 0xF000-0xFFFF (its internal ROM).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "mwasm.h"

namespace mw::test {

inline void place(const asmr::Assembly& as, std::vector<std::uint8_t>& image, std::uint32_t base_address,
                  std::uint32_t image_offset) {
    for (const asmr::Chunk& c : as.chunks) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            const std::uint32_t a = std::uint32_t(c.address) + std::uint32_t(i);
            if (a >= base_address && a - base_address + image_offset < image.size()) {
                image[a - base_address + image_offset] = c.bytes[i];
            }
        }
    }
}

inline asmr::Assembly assemble_ok(const std::string& text, asmr::Isa isa) {
    asmr::Assembly as = asmr::assemble(text, isa);
    if (!as.ok) {
        std::string all;
        for (const auto& e : as.errors) {
            all += e + "\n";
        }
        ADD_FAILURE() << "assembly failed:\n" << all << text;
    }
    return as;
}

struct BoardPrograms {
    std::string main = "  org $F000\nstart: bra start\n  org $FFFE\n  fdb start\n";
    // Runs once the main CPU has pointed the sub CPU's window 7 at 0x6EE000
    // (a write of 0x77 to 0xFC00, as the boot sequence does).
    std::string sub = "  org $F000\nsubstart: bra substart\n  org $FFFE\n  fdb substart\n";
    std::string sound = "  org $C000\nsstart: bra sstart\n  org $FFFE\n  fdb sstart\n";
    std::string mcu = "  org $F000\nmstart: bra mstart\n  org $FFFE\n  fdb mstart\n";
};

// Main programs several suites share. The first releases the hold line after
// pointing the sub CPU's window 7 at its code, then counts loop passes at
// 0x0100; the second jumps into the boot code at 0xE00A, where the boot
// replacement takes over, and waits at 0xE05D once it has.
inline constexpr const char* kReleasingMain = R"(
  org $F000
start:  lda #$77
        sta $FC00
        lda #1
        sta $F000
loop:   inc $0100
        bra loop
  org $FFFE
  fdb start
)";

inline constexpr const char* kBootingMain = R"(
  org $F000
start:  jmp $E00A
  org $E00A
boot:   bra boot
  org $E05D
after:  bra after
  org $FFFE
  fdb start
)";

inline PreparedSet make_set(const BoardPrograms& p) {
    PreparedSet set;
    set.name = "test";
    set.description = "generated";
    set.main_rom.assign(4194304, 0);
    set.audio_cpu_rom.assign(131072, 0xFF);
    set.mcu_rom.assign(4096, 0xFF);
    set.voice_rom.assign(524288, 0);
    for (std::size_t i = 0; i < set.voice_rom.size(); ++i) {
        set.voice_rom[i] = std::uint8_t(i / 32768); // bank number in every byte
    }
    set.tile_gfx.assign(64 * 16, 0);
    set.tile_mask.assign(8 * 16, 0);
    set.sprite_gfx.assign(512 * 4, 0);
    place(assemble_ok(p.main, asmr::Isa::M6809), set.main_rom, 0xE000, 0x3FE000);
    place(assemble_ok(p.sub, asmr::Isa::M6809), set.main_rom, 0xE000, 0x2EE000);
    place(assemble_ok(p.sound, asmr::Isa::M6809), set.audio_cpu_rom, 0xC000, 0);
    place(assemble_ok(p.mcu, asmr::Isa::HD6301), set.mcu_rom, 0xF000, 0);
    return set;
}

inline std::unique_ptr<Board> make_board(const BoardPrograms& p) {
    auto m = std::make_unique<Board>();
    m->load(make_set(p));
    m->reset(false);
    return m;
}

} // namespace mw::test
