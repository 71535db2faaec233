// The MCU's accesses of one step as the debugger works them out, against
// the core itself: every opcode run with its operands, index and stack off
// the chip, where the bus log sees each access, and with direct operands,
// where the on-chip RAM shows what was written; then watchpoints on the
// on-chip RAM and ROM of a board's MCU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "debugger/debug_script.h"
#include "debugger/debugger.h"
#include "debugger/mcu_on_chip.h"
#include "board/board_fixture.h"
#include "cpu/cpu63701_fixture.h"

namespace mw {
namespace {

using Key = std::tuple<char, std::uint16_t>; // 'r' or 'w', address

std::vector<Key> sorted(std::vector<Key> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Opcodes the core leaves undefined do nothing but fetch; the rest as they are.
TEST(McuOnChip, EveryOpcodesAccessesAreTheOnesTheBusSees) {
    constexpr std::uint16_t kAt = 0x2000;
    for (int op = 0; op < 256; ++op) {
        for (const bool interrupt : {false, true}) {
            mcu_test::McuRig rig;
            // Operands 30 40 50: extended $3040, indexed X+$30; the bit
            // operations' address byte is $40. X and SP well off the chip.
            rig.load(kAt, {std::uint8_t(op), 0x30, 0x40, 0x50});
            rig.cpu.pc = kAt;
            rig.cpu.x = 0x5000;
            rig.cpu.sp = 0x6000;
            rig.cpu.cc = interrupt ? 0 : mcu_test::I;
            rig.cpu.irq_line = interrupt;
            for (std::size_t i = 0; i < 0x10000; i += 7) rig.ram.mem[i] = std::uint8_t(i >> 3);
            rig.set_word(0xFFF8, 0x7000);
            rig.set_word(0xFFFA, 0x7100);
            const auto planned = mcu_step_accesses(rig.cpu, interrupt ? std::optional<std::uint16_t>(0xFFF8) : std::nullopt,
                                                   [&rig](std::uint16_t a) { return rig.ram.mem[a]; });
            std::vector<Key> expected;
            bool direct = false;
            for (const OnChipAccess& a : planned) {
                // A direct operand is always on the chip: the bus never sees it.
                if (a.address < 0x100) {
                    direct = true;
                    continue;
                }
                expected.emplace_back(a.write ? 'w' : 'r', a.address);
                if (!a.write) {
                    EXPECT_EQ(a.value, rig.ram.mem[a.address]) << std::hex << op;
                }
            }
            rig.ram.logging = true;
            rig.cpu.step();
            std::vector<Key> seen;
            for (const mcu_test::Access& a : rig.ram.log) seen.emplace_back(a.kind, a.address);
            EXPECT_EQ(sorted(seen), sorted(expected)) << "opcode " << std::hex << op << (interrupt ? " (interrupt)" : "")
                                                      << (direct ? " (direct operand left out)" : "");
        }
    }
}

// Direct operands: every byte of on-chip RAM the step changed is among the
// writes worked out, and an instruction that writes and changes its byte is seen to.
TEST(McuOnChip, DirectOperandWritesAreTheBytesThatChange) {
    constexpr std::uint16_t kAt = 0x2000;
    for (int op = 0; op < 256; ++op) {
        mcu_test::McuRig rig;
        // Direct address $90 (the bit operations' mask $3C first, then $90).
        const bool bit_op = op == 0x71 || op == 0x72 || op == 0x75 || op == 0x7B;
        rig.load(kAt, {std::uint8_t(op), std::uint8_t(bit_op ? 0x3C : 0x90), 0x90, 0x00});
        rig.cpu.pc = kAt;
        rig.cpu.x = 0x5000;
        rig.cpu.sp = 0x00C0; // a stack on the chip
        rig.cpu.cc = mcu_test::I;
        rig.cpu.a = 0x12;
        rig.cpu.b = 0x34;
        for (std::size_t i = 0x20; i < 0x100; ++i) rig.cpu.on_chip_ram[i] = std::uint8_t(i * 5 + 1);
        const auto before = rig.cpu.on_chip_ram;
        const auto planned = mcu_on_chip_accesses(rig.cpu, std::nullopt, [&](std::uint16_t a) {
            return a < 0x100 ? rig.cpu.on_chip_ram[a] : rig.ram.mem[a];
        });
        rig.cpu.step();
        for (std::size_t i = 0x20; i < 0x100; ++i) {
            if (rig.cpu.on_chip_ram[i] == before[i]) continue;
            const bool planned_write = std::any_of(planned.begin(), planned.end(),
                                                   [i](const OnChipAccess& a) { return a.write && a.address == i; });
            EXPECT_TRUE(planned_write) << "opcode " << std::hex << op << " changed " << i;
        }
    }
    // Hand-worked: STAA <$90 writes $90; LDD <$90 reads $90 and $91; OIM #$3C,<$90 reads and writes $90.
    struct Case {
        std::uint8_t op, first, second;
        std::vector<Key> accesses; // on the chip, beyond the fetches (the program is off it)
    };
    const Case cases[] = {
        {0x97, 0x90, 0, {{'w', 0x90}}},
        {0xDC, 0x90, 0, {{'r', 0x90}, {'r', 0x91}}},
        {0x72, 0x3C, 0x90, {{'r', 0x90}, {'w', 0x90}}},
        {0x36, 0, 0, {{'w', 0xC0}}},                 // PSHA at SP
        {0x38, 0, 0, {{'r', 0xC1}, {'r', 0xC2}}},    // PULX above it
        {0x8D, 0x10, 0, {{'w', 0xC0}, {'w', 0xBF}}}, // BSR: PC low byte first
        {0x9D, 0x90, 0, {{'w', 0xC0}, {'w', 0xBF}}}, // JSR direct: a jump, not a read of $90
    };
    for (const Case& c : cases) {
        mcu_test::McuRig rig;
        rig.load(kAt, {c.op, c.first, c.second});
        rig.cpu.pc = kAt;
        rig.cpu.sp = 0x00C0;
        std::vector<Key> got;
        const auto peek = [&rig](std::uint16_t a) { return a < 0x100 ? rig.cpu.on_chip_ram[a] : rig.ram.mem[a]; };
        for (const OnChipAccess& a : mcu_on_chip_accesses(rig.cpu, std::nullopt, peek))
            got.emplace_back(a.write ? 'w' : 'r', a.address);
        EXPECT_EQ(got, c.accesses) << std::hex << int(c.op);
    }
}

// F000 86 5A     ldaa #$5A
// F002 97 90     staa <$90
// F004 D6 90     ldab <$90
// F006 7C 00 91  inc  >$0091
// F009 8E 00 EF  lds  #$00EF
// F00C BD F0 11  jsr  sub
// F00F 20 FE     bra  idle
// F011 CE 00 80  ldx  #$0080
// F014 6F 10     clr  $10,x      ($0090)
// F016 72 03 91  oim  #$03,<$91
// F019 39        rts
const char* kOnChipMcu = R"(
  org $F000
mstart: ldaa #$5A
        staa <$90
        ldab <$90
        inc >$0091
        lds #$00EF
        jsr sub
idle:   bra idle
sub:    ldx #$0080
        clr $10,x
        oim #$03,<$91
        rts
  org $FFFE
  fdb mstart
)";

TEST(McuOnChip, WatchpointsOnTheMcusRamAndRom) {
    struct Case {
        const char* point;
        const char* stop;
    };
    const Case cases[] = {
        {"wp mcu w 0090", "watch mcu write 0090=5A pc=F002"},
        {"wp mcu r 0090", "watch mcu read 0090=5A pc=F004"},
        {"wp mcu rw 0091", "watch mcu read 0091=00 pc=F006"},
        {"wp mcu w 0091", "watch mcu write 0091=01 pc=F006"},
        {"wp mcu w 00EE 2", "watch mcu write 00EF=0F pc=F00C"},     // JSR pushes F00F, low byte first
        {"wp mcu r 00EE 2", "watch mcu read 00EE=F0 pc=F019"},      // RTS pulls it, high byte first
        {"wp mcu w 0090 if value == 00", "watch mcu write 0090=00 pc=F014"},
        {"wp mcu rw 0091 if value == 03", "watch mcu write 0091=03 pc=F016"},
        {"wp mcu r F00C", "watch mcu read F00C=BD pc=F00C"},        // an opcode fetch from the internal ROM
        {"wp mcu r F012 2", "watch mcu read F012=00 pc=F011"},      // an operand fetch
        {"wp mcu w F00C", "frame 5"},                               // nothing writes there
    };
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    p.mcu = kOnChipMcu;
    for (const Case& c : cases) {
        auto b = test::make_board(p);
        Debugger d(*b);
        std::string out;
        ASSERT_TRUE(run_debug_command(d, c.point, out).ok) << c.point;
        ASSERT_TRUE(run_debug_command(d, "go 5", out).ok);
        EXPECT_EQ(out, std::string(c.stop) + "\n") << c.point;
    }
}

TEST(McuOnChip, AnInterruptEntryPushesOnTheChip) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    // F000 0E cli; F001 20 FE bra; F003 3B rti. SP starts at $00FF.
    p.mcu = "  org $F000\nmstart: cli\nloop: bra loop\nhandler: rti\n  org $FFF8\n  fdb handler\n  org $FFFE\n  fdb mstart\n";
    const std::pair<const char*, const char*> cases[] = {
        {"wp mcu w 00FF", "watch mcu write 00FF=01 pc=F001"}, // the return address's low byte
        {"wp mcu w 00F9", "watch mcu write 00F9=C0 pc=F001"}, // CC last, bits 6-7 set, I clear
        {"wp mcu r FFF8 2", "watch mcu read FFF8=F0 pc=F001"},
    };
    for (const auto& [point, stop] : cases) {
        auto b = test::make_board(p);
        Debugger d(*b);
        std::string out;
        ASSERT_TRUE(run_debug_command(d, point, out).ok) << point;
        ASSERT_TRUE(run_debug_command(d, "go 5", out).ok);
        EXPECT_EQ(out, std::string(stop) + "\n") << point;
    }
}

} // namespace
} // namespace mw
