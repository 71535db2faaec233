// A synthetic set whose four programs keep every processor busy: the main
// and sub CPUs move data through several bank windows into video, palette
// and sprite RAM; the sound CPU writes FM and wavetable registers every few
// hundred cycles; the MCU plays DAC samples from its voice window. Used by
// the benchmarks and by the tests that need a board with everything moving.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mwasm.h"
#include "shared/prepared_set.h"

namespace mw::test {

// Supplies four assembly programs and the code that builds them into a complete set of ROM images.
// The images are first filled with patterned data, then each program is assembled and copied over
// the part its processor sees at the top of its address space. Once running, the main program
// starts the others: it points the sub CPU's window 7 at that CPU's code before it releases the
// hold line, because the sub CPU fetches its reset vector through that window. All four then loop
// forever, so a board stays loaded for as many frames as it is run.
inline const char* const kBusyMain = R"(
  org $F000
start:  lds #$1F00
        lda #1          ; window 1 -> video RAM 0x2F0000
        sta $E200
        lda #$78
        sta $E201
        lda #1          ; window 2 -> palette 0x2E0000
        sta $E400
        lda #$70
        sta $E401
        lda #1          ; window 3 -> plain RAM, sprite RAM, controls 0x2FC000
        sta $E600
        lda #$7E
        sta $E601
        lda #$77        ; the sub CPU's window 7
        sta $FC00
        lda #1          ; release the sub CPU, sound CPU and MCU
        sta $F000
frame:  ldx #$F000
        ldy #$2000
        ldu #$4000
copy:   ldd ,x++
        std ,y++
        sta ,u+
        stb $6800
        bsr mix
        cmpx #$F400
        bne copy
        inc $7000
        sta $6FF2       ; sprite latch request
        bra frame
mix:    adda $0010
        eora #$5A
        sta $0010
        rts
  org $FFFE
  fdb start
)";

// Both CPUs see the same work RAM through window 0, so this stack starts at 0x1E00, below the main
// program's 0x1F00. Each pass of the outer loop reads 4096 bytes from 0x0400-0x13FF, under both
// stacks, adds 3 modulo 256 and stores them at 0x2000-0x2FFF.
inline const char* const kBusySub = R"(
  org $F000
substart: lds #$1E00
        lda #1          ; window 1 -> video RAM, second half
        sta $E200
        lda #$7C
        sta $E201
sloop:  ldx #$2000
        ldy #$0400
sfill:  lda ,y+
        adda #3
        sta ,x+
        cmpx #$3000
        bne sfill
        bra sloop
  org $FFFE
  fdb substart
)";

// The zero that ends fmtab is tested as a register number, so the table cannot hold a pair for
// register 0. Adding 0x11 per step makes the waveform run 0x00, 0x11 up to 0xFF in 16 bytes, both
// nibbles rising together. The delay relies on LEAY setting the zero flag; 40 turns of 8 cycles
// give 320 cycles. Pitch writes go from 0x5102 in steps of 8 and stop at 0x5142, after eight
// voices.
inline const char* const kBusySound = R"(
  org $C000
sstart: lds #$9F00
        ldx #fmtab
init:   lda ,x+         ; register, value pairs until register 0
        beq voices
        ldb ,x+
        sta $4000
        stb $4001
        bra init
voices: ldx #$5100      ; eight voices: full volume, waveform 1, rising pitch
        lda #0
vinit:  ldb #$FF
        stb 0,x
        stb 4,x
        ldb #$10
        stb 1,x
        stb 2,x
        leax 8,x
        inca
        cmpa #8
        bne vinit
        lda #$8F        ; voice 6 makes voice 7 play noise
        sta $5134
        ldx #$5000      ; waveform 1 a ramp
        ldb #0
wave:   stb $10,x
        addb #$11
        leax 1,x
        cmpx #$5010
        bne wave
main:   lda #$28        ; note changes on all channels
        ldb $8000
        addb #1
        stb $8000
        andb #$7F
note:   sta $4000
        stb $4001
        inca
        cmpa #$30
        bne note
        lda #$08        ; key on again, channel by channel
        ldb #$78
keyon:  sta $4000
        stb $4001
        incb
        cmpb #$80
        bne keyon
        ldx #$5102      ; wavetable pitch
        ldb $8000
wpitch: stb ,x
        leax 8,x
        cmpx #$5142
        bne wpitch
        ldy #40         ; a few hundred cycles between write bursts
delay:  leay -1,y
        bne delay
        bra main
fmtab:  fcb $20,$C7,$21,$C7,$22,$C7,$23,$C7,$24,$C7,$25,$C7,$26,$C7,$27,$C7
        fcb $40,$01,$48,$02,$50,$03,$58,$01,$41,$01,$49,$02,$51,$03,$59,$01
        fcb $60,$10,$68,$18,$70,$20,$78,$10,$61,$10,$69,$18,$71,$20,$79,$10
        fcb $80,$1F,$88,$1F,$90,$1F,$98,$1F,$81,$1F,$89,$1F,$91,$1F,$99,$1F
        fcb $E0,$0F,$E8,$0F,$F0,$0F,$F8,$0F,$E1,$0F,$E9,$0F,$F1,$0F,$F9,$0F
        fcb 0
  org $FFFE
  fdb sstart
)";

// X advances by one byte per pass while two bytes are read, so the second DAC plays the same
// samples one step ahead of the first. A run covers 2048 passes, and the last one also reads
// 0x4800.
inline const char* const kBusyMcu = R"(
  org $F000
mstart: lds #$00FF
        ldaa #$FF
        staa $02        ; port 2 drives the DAC gain
        ldaa #$0F
        staa $03
mloop:  ldx #$4000
play:   ldaa 0,x
        staa $D000
        ldab 1,x
        stab $D400
        inx
        cpx #$4800
        bne play
        ldaa $D800
        inca
        staa $D800
        bra mloop
  org $FFFE
  fdb mstart
)";

// Copies assembled bytes to index address - base + offset. For the main program 0xF000 becomes
// 0xF000 - 0xE000 + 0x3FE000 = 0x3FF000. A failed assembly throws the first error instead of
// recording a test failure, as this header does not include GoogleTest.
inline void place_busy(const char* text, mw::asmr::Isa isa, std::vector<std::uint8_t>& image, std::uint32_t base,
           std::uint32_t offset) {
    const auto as = mw::asmr::assemble(text, isa);
    if (!as.ok) {
        throw std::runtime_error("bench program: " + (as.errors.empty() ? std::string() : as.errors[0]));
    }
    for (const auto& c : as.chunks) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            const std::uint32_t a = c.address + std::uint32_t(i);
            // The lower bound is tested first because the subtraction is unsigned and would wrap.
            // Bytes outside the image are dropped without an error, so a program has to fit its
            // range.
            if (a >= base && a - base + offset < image.size()) image[a - base + offset] = c.bytes[i];
        }
    }
}

inline mw::PreparedSet busy_set() {
    mw::PreparedSet set;
    set.main_rom.assign(4194304, 0);
    // The multiplier alone would repeat every 256 bytes; the second term shifts the pattern by one
    // every 512, so index 0 holds 0 and index 512 holds 1.
    for (std::size_t i = 0; i < set.main_rom.size(); ++i) set.main_rom[i] = std::uint8_t(i * 7 + (i >> 9));
    set.audio_cpu_rom.assign(131072, 0xFF);
    set.mcu_rom.assign(4096, 0xFF);
    set.voice_rom.assign(524288, 0);
    // A square wave for the DACs: 40 bytes of 128, then 40 of 228.
    for (std::size_t i = 0; i < set.voice_rom.size(); ++i) set.voice_rom[i] = std::uint8_t(128 + 100 * ((i / 40) & 1));
    set.tile_gfx.assign(1 << 20, 0);
    for (std::size_t i = 0; i < set.tile_gfx.size(); ++i) set.tile_gfx[i] = std::uint8_t(i * 13);
    set.tile_mask.assign(1 << 17, 0xAA);
    set.sprite_gfx.assign(1 << 20, 0);
    for (std::size_t i = 0; i < set.sprite_gfx.size(); ++i) set.sprite_gfx[i] = std::uint8_t(i * 31);
    // The programs must come after the fill above, which would overwrite them. Offset 0x3FE000 is
    // physical 0x7FE000 less the ROM's start at 0x400000, the place window 7 selects at reset.
    place_busy(kBusyMain, mw::asmr::Isa::M6809, set.main_rom, 0xE000, 0x3FE000);
    // Assembled for the same CPU addresses as the main program but stored elsewhere: 0x2EE000 is
    // physical 0x6EE000, which the main program selects by writing 0x77 to 0xFC00. The two values
    // have to change together.
    place_busy(kBusySub, mw::asmr::Isa::M6809, set.main_rom, 0xE000, 0x2EE000);
    // Only the first 16 KiB of this image appear at 0xC000-0xFFFF, so the reset vector at 0xFFFE
    // is stored at index 0x3FFE, not at the image's end.
    place_busy(kBusySound, mw::asmr::Isa::M6809, set.audio_cpu_rom, 0xC000, 0);
    place_busy(kBusyMcu, mw::asmr::Isa::HD6301, set.mcu_rom, 0xF000, 0);
    return set;
}

} // namespace mw::test
