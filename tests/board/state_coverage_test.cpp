// Every part of the board's state survives a save and a load into a fresh
// board. Four small programs move each part away from its reset value and
// make it matter; the few parts no program of this board can move are set by
// hand. The loaded board is then compared with the original through a list
// of the public fields written here, apart from the state's own list, and
// through what both put out afterwards: bus reads, pictures and sample
// blocks. A field left out of the state shows up as a part that a fresh
// board keeps at its reset value.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ranges>
#include <sstream>

#include "board_fixture.h"
#include "busy_set.h"

namespace mw {
namespace {

// Main CPU. The first instruction enters the boot code, where the boot
// replacement takes over (banks set, RAM cleared, the other processors
// released) and resumes at 0xE05D. The program then makes the game look in
// play with the hero in slot 2 (the in-game patches act), points windows 3-5
// at tile colours, sprite RAM and the random chip, and keeps changing video
// RAM, colours, plain RAM and sprite 0's unlatched X from the random chip and
// the MCU's shared byte. Its loop sits where the IRQ window has been passed.
constexpr const char* kMain = R"(
  org $F000
start:  jmp $E00A
  org $E05D
        jmp init
  org $E0E0
idle:   jsr work
        bra idle
  org $F100
init:   lda #$0A
        sta $002C
        sta $0F9D
        lda #$11
        sta $0FA6
        lda #2
        sta $0039
        lda #1          ; window 3 -> tile-map colours 0x800-0xFFF, palette registers
        sta $E600
        lda #$71
        sta $E601
        lda #1          ; window 4 -> plain RAM, sprite RAM, controls 0x2FC000
        sta $E800
        lda #$7E
        sta $E801
        lda #1          ; window 5 -> random chip 0x2F8000
        sta $EA00
        lda #$7C
        sta $EA01
        ldx #ctltab
        ldu #$9000
ctl:    lda ,x+
        sta ,u+
        cmpu #$9020
        bne ctl
        ldd #$1357
        std $7800
        std $780E
        ldx #$C000      ; sprites from the program ROM's pattern, then a latch
        ldu #$8800
sprinit: ldd ,x++
        std ,u++
        cmpu #$8FF0
        bne sprinit
        sta $8FF2
        sta $FA00       ; the sub CPU's FIRQ
        jmp idle
work:   ldx $0100
        bne w1
        ldx #$4000
w1:     lda $A040       ; random register
        ldb $3000       ; shared byte 0
        std ,x++
        sta $A010
        stb $A050
        cmpx #$6000
        bne w2
        ldx #$4000
w2:     stx $0100
        ldy $0102
        bne w3
        ldy #$6000
w3:     sta ,y
        stb $800,y
        sta $1000,y
        leay 1,y
        cmpy #$6800
        bne w4
        ldy #$6000
w4:     sty $0102
        inc $8807
        inc $8000
        rts
ctltab: fcb $00,$10,$00,$08,$01,$20,$00,$30,$00,$05,$00,$07,$00,$40,$00,$0C
        fcb $01,$02,$03,$04,$05,$06,$11,$22,$01,$02,$03,$04,$05,$06,$33,$44
  org $FFFE
  fdb start
)";

// Sub CPU: window 1 at the second half of video RAM, filled from work RAM.
constexpr const char* kSub = R"(
  org $F000
substart: lds #$1E00
        lda #1
        sta $E200
        lda #$7A
        sta $E201
sloop:  ldx #$2000
        ldy #$0100
sfill:  lda ,y+
        adda #3
        sta ,x+
        cmpx #$2400
        bne sfill
        bra sloop
  org $FFFE
  fdb substart
)";

// Sound CPU: sound ROM bank 3, FM voices keyed on with notes from a counter
// in its RAM (the direct page), eight wavetable voices (the last one noise) with voice 0's
// pitch read from the banked window; its NMI changes voice 2's pitch.
constexpr const char* kSound = R"(
  org $C000
sstart: lds #$9F00
        lda #$80        ; direct page: its own RAM
        tfr a,dp
        lda #$30
        sta $C000
        ldx #fmtab
init:   lda ,x+
        beq voices
        ldb ,x+
        sta $4000
        stb $4001
        bra init
voices: ldx #$5100      ; eight tone voices at full volume, waveform 1
        lda #0
vinit:  ldb #$0F
        stb 0,x
        stb 4,x
        ldb #$10
        stb 1,x
        stb 2,x
        leax 8,x
        inca
        cmpa #8
        bne vinit
        lda #$8F        ; voice 6 makes voice 7 play noise, at the fastest rate
        sta $5134
        lda #$FF
        sta $513B
        ldx #$5000
        ldb #0
wave:   stb $10,x
        addb #$11
        leax 1,x
        cmpx #$5010
        bne wave
main:   ldb <$00
        incb
        stb <$00
        ldx #$0000
        abx
        lda ,x
        sta $5102
        lda #$28
        andb #$7F
note:   sta $4000
        stb $4001
        inca
        cmpa #$30
        bne note
        lda #$08
        ldb #$78
keyon:  sta $4000
        stb $4001
        incb
        cmpb #$80
        bne keyon
        bra main
nmi:    lda #$40
        sta $5112
        rti
fmtab:  fcb $20,$C7,$21,$C7,$22,$C7,$23,$C7,$24,$C7,$25,$C7,$26,$C7,$27,$C7
        fcb $40,$01,$48,$02,$50,$03,$58,$01,$41,$01,$49,$02,$51,$03,$59,$01
        fcb $60,$10,$68,$18,$70,$20,$78,$10,$61,$10,$69,$18,$71,$20,$79,$10
        fcb $80,$1F,$88,$1F,$90,$1F,$98,$1F,$81,$1F,$89,$1F,$91,$1F,$99,$1F
        fcb $E0,$0F,$E8,$0F,$F0,$0F,$F8,$0F,$E1,$0F,$E9,$0F,$F1,$0F,$F9,$0F
        fcb 0
  org $FFFC
  fdb nmi
  fdb sstart
)";

// MCU: ports and DAC gain, an output compare value, voice bank 5 (0xF5 at
// 0xD800), the "ready" value in shared byte 0 (later stores there are
// dropped), then voice data to both DACs, its own RAM and on-chip RAM, with
// the timer status read on the way (it arms the flags' clearing).
constexpr const char* kMcu = R"(
  org $F000
mstart: lds #$00FF
        ldaa #$FF
        staa $02
        ldaa #$1D
        staa $03
        ldaa #$07
        staa $00
        ldaa #$05
        staa $01
        ldd #$1234
        std $0B
        ldaa #$F5
        staa $D800
        ldaa #$A6
        staa $C000
mloop:  ldx #$4000
play:   ldaa 0,x
        staa $D000
        ldab 1,x
        stab $D400
        stab $C800
        staa $80
        ldaa $08
        staa $C000
        inx
        cpx #$4100
        bne play
        bra mloop
  org $FFFE
  fdb mstart
)";

PreparedSet coverage_set() {
    PreparedSet set = test::busy_set(); // its graphics; the programs are replaced
    for (std::size_t i = 0; i < set.audio_cpu_rom.size(); ++i) {
        set.audio_cpu_rom[i] = std::uint8_t(i * 5 + (i >> 14) * 37); // differs from bank to bank
    }
    for (std::size_t i = 0; i < set.voice_rom.size(); ++i) {
        set.voice_rom[i] = std::uint8_t((i / 32768) * 16 + (i & 15)); // bank number in the high nibble
    }
    std::fill(set.mcu_rom.begin(), set.mcu_rom.end(), std::uint8_t(0xFF));
    test::place(test::assemble_ok(kMain, asmr::Isa::M6809), set.main_rom, 0xE000, 0x3FE000);
    test::place(test::assemble_ok(kSub, asmr::Isa::M6809), set.main_rom, 0xE000, 0x2EE000);
    test::place(test::assemble_ok(kSound, asmr::Isa::M6809), set.audio_cpu_rom, 0xC000, 0);
    test::place(test::assemble_ok(kMcu, asmr::Isa::HD6301), set.mcu_rom, 0xF000, 0);
    return set;
}

// A part's values as one list of numbers.
using Values = std::vector<std::int64_t>;

template <typename T>
void add(Values& out, const T& v) {
    if constexpr (std::ranges::range<T>) {
        for (const auto& x : v) {
            add(out, x);
        }
    } else {
        out.push_back(static_cast<std::int64_t>(v));
    }
}

template <typename... T>
Values vals(const T&... v) {
    Values out;
    (add(out, v), ...);
    return out;
}

// One 6809 field of all three 6809s.
template <typename F>
Values cpus(const Board& b, F Cpu6809::*field) {
    return vals(b.main_cpu.*field, b.sub_cpu.*field, b.sound_cpu.*field);
}

struct Part {
    const char* name;
    std::function<Values(const Board&)> values;
};

// Every part of the state, by its public fields. The FM chip keeps its
// registers inside the engine; the sample blocks stand for them.
const Part kParts[] = {
    {"sound CPU RAM", [](const Board& b) { return vals(b.sound_ram); }},
    {"MCU RAM", [](const Board& b) { return vals(b.mcu_ram); }},
    {"sound ROM bank", [](const Board& b) { return vals(b.sound_rom_bank); }},
    {"sound CPU cycle debt", [](const Board& b) { return vals(b.sound_cycle_debt); }},
    {"voice bank register", [](const Board& b) { return vals(b.voice_bank_register); }},
    {"voice bank offset", [](const Board& b) { return vals(b.voice_bank_offset); }},
    {"MCU shared byte 0", [](const Board& b) { return vals(b.mcu_patch); }},
    {"sub hold", [](const Board& b) { return vals(b.sub_held); }},
    {"sound hold", [](const Board& b) { return vals(b.sound_held); }},
    {"MCU hold", [](const Board& b) { return vals(b.mcu_held); }},
    {"patch: boot code seen", [](const Board& b) { return vals(b.patches.boot_code_seen); }},
    {"patch: boot done", [](const Board& b) { return vals(b.patches.boot_done); }},
    {"patch: palette", [](const Board& b) { return vals(b.patches.palette_patch_done); }},
    {"patch: hearts", [](const Board& b) { return vals(b.patches.hearts_done); }},
    {"patch: gameplay seen", [](const Board& b) { return vals(b.patches.gameplay_seen); }},
    {"patch: video RAM cleared", [](const Board& b) { return vals(b.patches.vram_cleared); }},
    {"patch: menu skip", [](const Board& b) { return vals(b.patches.menu_skip_done); }},
    {"patch: attract routing", [](const Board& b) { return vals(b.patches.attract_routing); }},
    {"patch: IRQ window passed", [](const Board& b) { return vals(b.patches.irq_window_passed); }},
    {"patch: guarded object", [](const Board& b) { return vals(b.patches.guarded_object); }},
    {"input bytes", [](const Board& b) { return vals(b.input.bytes); }},
    {"previous coin", [](const Board& b) { return vals(b.previous_coin); }},
    {"frame counter", [](const Board& b) { return vals(b.frame_counter); }},
    {"work RAM", [](const Board& b) { return vals(b.memory.work_ram); }},
    {"shared RAM", [](const Board& b) { return vals(b.memory.shared_ram); }},
    {"plain RAM", [](const Board& b) { return vals(b.memory.plain_ram); }},
    {"bank registers", [](const Board& b) { return vals(b.banks.banks); }},
    {"hold register", [](const Board& b) { return vals(b.banks.hold_register); }},
    {"random chip registers", [](const Board& b) { return vals(b.random.regs); }},
    {"random generator words", [](const Board& b) { return vals(b.random.generator.words); }},
    {"random generator index", [](const Board& b) { return vals(b.random.generator.next); }},
    {"video RAM", [](const Board& b) { return vals(b.video.vram); }},
    {"palette red", [](const Board& b) { return vals(b.video.palette_r); }},
    {"palette green", [](const Board& b) { return vals(b.video.palette_g); }},
    {"palette blue", [](const Board& b) { return vals(b.video.palette_b); }},
    {"palette registers", [](const Board& b) { return vals(b.video.palette_regs); }},
    {"sprite RAM", [](const Board& b) { return vals(b.video.sprite_ram); }},
    {"tile-map controls", [](const Board& b) { return vals(b.video.tmap_control); }},
    {"last picture", [](const Board& b) { return vals(b.video.have_last_frame, b.video.last_frame); }},
    {"sprite latch pending", [](const Board& b) { return vals(b.video.sprite_latch_pending); }},
    {"sprite latch requests", [](const Board& b) { return vals(b.video.sprite_latch_requests); }},
    {"DAC levels", [](const Board& b) { return vals(b.sound.dac); }},
    {"DAC gain", [](const Board& b) { return vals(b.sound.dac_gain); }},
    {"wavetable RAM", [](const Board& b) { return vals(b.sound.wave->ram); }},
    {"wavetable phases", [](const Board& b) { return vals(b.sound.wave->phase); }},
    {"wavetable noise accumulators", [](const Board& b) { return vals(b.sound.wave->noise_accum); }},
    {"wavetable shift registers", [](const Board& b) { return vals(b.sound.wave->lfsr); }},
    {"wavetable noise bits", [](const Board& b) { return vals(b.sound.wave->noise_bit); }},
    {"wavetable noise dividers", [](const Board& b) { return vals(b.sound.wave->noise_divider); }},
    {"wavetable step accumulator", [](const Board& b) { return vals(b.sound.wave->step_accum); }},
    {"6809 PC", [](const Board& b) { return cpus(b, &Cpu6809::pc); }},
    {"6809 A", [](const Board& b) { return cpus(b, &Cpu6809::a); }},
    {"6809 B", [](const Board& b) { return cpus(b, &Cpu6809::b); }},
    {"6809 X", [](const Board& b) { return cpus(b, &Cpu6809::x); }},
    {"6809 Y", [](const Board& b) { return cpus(b, &Cpu6809::y); }},
    {"6809 U", [](const Board& b) { return cpus(b, &Cpu6809::u); }},
    {"6809 S", [](const Board& b) { return cpus(b, &Cpu6809::s); }},
    {"6809 DP", [](const Board& b) { return cpus(b, &Cpu6809::dp); }},
    {"6809 CC", [](const Board& b) { return cpus(b, &Cpu6809::cc); }},
    {"6809 cycles", [](const Board& b) { return cpus(b, &Cpu6809::total_cycles); }},
    {"6809 IRQ lines", [](const Board& b) { return cpus(b, &Cpu6809::irq_line); }},
    {"6809 FIRQ lines", [](const Board& b) { return cpus(b, &Cpu6809::firq_line); }},
    {"6809 NMI latches", [](const Board& b) { return cpus(b, &Cpu6809::nmi_pending); }},
    {"6809 halts", [](const Board& b) { return cpus(b, &Cpu6809::halted); }},
    {"6809 reset holds", [](const Board& b) { return cpus(b, &Cpu6809::reset_held); }},
    {"6809 indexed extra cycles", [](const Board& b) { return cpus(b, &Cpu6809::index_extra); }},
    {"6809 step hook armed", [](const Board& b) { return cpus(b, &Cpu6809::step_hook_armed); }},
    {"MCU registers", [](const Board& b) { return vals(b.mcu.pc, b.mcu.a, b.mcu.b, b.mcu.x, b.mcu.sp, b.mcu.cc); }},
    {"MCU cycles", [](const Board& b) { return vals(b.mcu.total_cycles); }},
    {"MCU on-chip RAM", [](const Board& b) { return vals(b.mcu.on_chip_ram); }},
    {"MCU port 1", [](const Board& b) { return vals(b.mcu.port1_ddr, b.mcu.port1_data); }},
    {"MCU port 2", [](const Board& b) { return vals(b.mcu.port2_ddr, b.mcu.port2_data); }},
    {"MCU counter", [](const Board& b) { return vals(b.mcu.counter); }},
    {"MCU output compare", [](const Board& b) { return vals(b.mcu.output_compare); }},
    {"MCU timer status", [](const Board& b) { return vals(b.mcu.tcsr); }},
    {"MCU timer flags armed", [](const Board& b) { return vals(b.mcu.ocf_armed, b.mcu.tof_armed); }},
    {"MCU cycle balance", [](const Board& b) { return vals(b.mcu.cycle_balance); }},
    {"MCU IRQ line", [](const Board& b) { return vals(b.mcu.irq_line); }},
};

// Where two lists first differ, or an empty text.
std::string difference(const Values& got, const Values& want) {
    if (got == want) {
        return {};
    }
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    std::ostringstream s;
    s << "item " << i << " of " << want.size() << ": ";
    if (i < got.size() && i < want.size()) {
        s << got[i] << " instead of " << want[i];
    } else {
        s << got.size() << " items instead of " << want.size();
    }
    return s.str();
}

// Everything the three buses read, in one order (the random register moves
// on each read, the same way on both boards).
std::vector<std::uint8_t> bus_reads(Board& b) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        const auto address = std::uint16_t(a);
        out.push_back(b.banks.read(BankMapper::CpuId::Main, address));
        out.push_back(b.banks.read(BankMapper::CpuId::Sub, address));
        out.push_back(b.sound_read(address));
        out.push_back(b.mcu_read(address));
    }
    return out;
}

std::unique_ptr<Board> fresh(const PreparedSet& set) {
    auto b = std::make_unique<Board>();
    b->load(set);
    b->reset(false);
    return b;
}

// The frame's inputs: the coin held from frame 1030 on, the stick moving.
InputState input_for(std::uint64_t frame) {
    InputState in;
    if (frame >= 1030) {
        in.press(InputState::kSystem, InputState::kCoin1);
    }
    if (frame % 3 == 0) {
        in.press(InputState::kPlayer, InputState::kRight);
    }
    return in;
}

TEST(BoardState, EveryPartOfTheBoardSurvivesASaveAndALoad) {
    const PreparedSet set = coverage_set();
    const auto reset_values = fresh(set);
    auto original = fresh(set);
    original->switches.untouchable = true;
    // At 44100 frames a second the wavetable chip's 192000 steps leave a
    // remainder between frames.
    original->sound.set_rate(44100);
    // Past the start-up frames: the coin and input patches act from here.
    original->frame_counter = 1000;
    // 40 frames, and on until the two parts that come and go from frame to
    // frame stand away from zero: the sound CPU's overshoot and the noise bit.
    const auto noise_bit_set = [&] {
        const auto& bits = original->sound.wave->noise_bit;
        return std::any_of(bits.begin(), bits.end(), [](std::uint8_t bit) { return bit != 0; });
    };
    for (int i = 0; i < 40 || original->sound_cycle_debt == 0 || !noise_bit_set(); ++i) {
        ASSERT_LT(i, 200) << "the sound CPU's overshoot or the noise bit stays at zero";
        original->run_frame(input_for(original->frame_counter));
    }
    // What no program of this board can reach, set by hand: the NMI latch
    // (the sound CPU's handler changes a pitch), a halt (of the sub CPU,
    // lifted again once compared), the indexed cycles of the instruction
    // before, a latch requested after the frame's latch (sprite 0 moves),
    // and the start-up patch flags that need the game's own code.
    original->sound_cpu.nmi_pending = true;
    original->sub_cpu.halted = true;
    original->main_cpu.index_extra = 4;
    original->video.sprite_latch_pending = true;
    original->patches.vram_cleared = true;
    original->patches.menu_skip_done = true;
    original->patches.attract_routing = true;

    std::vector<std::uint8_t> state;
    original->write_state(state);
    auto loaded = fresh(set);
    loaded->switches.untouchable = true;
    loaded->sound.set_rate(44100);
    ASSERT_EQ(loaded->read_state(state), "");

    for (const Part& p : kParts) {
        const Values want = p.values(*original);
        EXPECT_NE(want, p.values(*reset_values)) << "the fixture leaves " << p.name << " at its reset value";
        const std::string lost = difference(p.values(*loaded), want);
        EXPECT_EQ(lost, "") << p.name << " after the load";
    }
    EXPECT_TRUE(loaded->frame == original->frame) << "the picture shown after the load";
    // The halt is checked; from here on the sub CPU runs on both boards, so
    // that what it depends on shows in the pictures.
    original->sub_cpu.halted = false;
    loaded->sub_cpu.halted = false;
    EXPECT_TRUE(bus_reads(*loaded) == bus_reads(*original)) << "what the buses read after the load";
    // The coin is still held: a new press would add a credit.
    for (int f = 0; f < 30; ++f) {
        const InputState in = input_for(original->frame_counter);
        if (f == 0) {
            original->run_frame(); // the inputs of the frame before, from the state
            loaded->run_frame();
        } else {
            original->run_frame(in);
            loaded->run_frame(in);
        }
        ASSERT_TRUE(loaded->frame == original->frame) << "picture of frame " << f << " after the load";
        ASSERT_TRUE(loaded->samples == original->samples) << "sound of frame " << f << " after the load";
    }
    EXPECT_TRUE(bus_reads(*loaded) == bus_reads(*original)) << "what the buses read 30 frames after the load";
}

} // namespace
} // namespace mw
