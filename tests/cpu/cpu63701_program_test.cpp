// Whole programs on the HD63701, written as assembly text and assembled by
// the project's assembler: a sort with statistics, and a timer-interrupt
// driven count. Results are checked against plain C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cpu63701_fixture.h"
#include "mwasm.h"

namespace mw::mcu_test {
namespace {

// Runs in 16-cycle slices, as the board does, until PC is `stop` at the end
// of a slice or `max_cycles` have run.
bool run_until(McuRig& rig, std::uint16_t stop, std::uint64_t max_cycles) {
    while (rig.cpu.total_cycles < max_cycles) {
        rig.cpu.run(16);
        if (rig.cpu.pc == stop) return true;
    }
    return false;
}

void assemble_into(McuRig& rig, const char* source) {
    const asmr::Assembly assembly = asmr::assemble(source, asmr::Isa::HD6301);
    ASSERT_TRUE(assembly.ok) << (assembly.errors.empty() ? "" : assembly.errors.front());
    assembly.copy_to(rig.ram.mem);
}

// Bubble sort of 16 bytes, then the 16-bit sum of the bytes, the 16-bit sum
// of their squares (MUL), and the number of swaps counted in BCD with DAA.
constexpr const char* kSortProgram = R"(
data    equ $2000
n       equ 16
flag    equ $80         ; on-chip RAM
sum     equ $82
squares equ $84
swaps   equ $86         ; BCD, two digits

        org $1000
start   lds #$00FF
        clra
        staa swaps
pass    clr flag
        ldx #data
inner   ldaa 0,x
        cmpa 1,x
        bls noswap
        jsr swap
noswap  inx
        cpx #data+n-1
        bne inner
        tst flag
        bne pass

        ldx #data
        ldd #0
        std sum
sumlp   ldab 0,x
        clra
        addd sum
        std sum
        inx
        cpx #data+n
        bne sumlp

        ldx #data
        ldd #0
        std squares
sqlp    ldaa 0,x
        tab
        mul
        addd squares
        std squares
        inx
        cpx #data+n
        bne sqlp
done    bra done

; swaps the bytes at 0,X (in A) and 1,X
swap    ldab 1,x
        stab 0,x
        staa 1,x
        oim #1,flag
        ldaa swaps
        adda #1
        daa
        staa swaps
        rts
)";

TEST(Cpu63701Program, SortAndStatistics) {
    McuRig rig;
    assemble_into(rig, kSortProgram);
    if (HasFatalFailure()) return;
    const asmr::Assembly assembly = asmr::assemble(kSortProgram, asmr::Isa::HD6301);
    const auto done = std::uint16_t(assembly.symbol("done"));

    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        std::vector<std::uint8_t> data(16);
        std::uint32_t s = seed;
        for (auto& v : data) {
            s = s * 1664525u + 1013904223u;
            v = std::uint8_t(s >> 24);
        }
        std::copy(data.begin(), data.end(), rig.ram.mem.begin() + 0x2000);
        rig.cpu.pc = 0x1000;
        rig.cpu.total_cycles = 0;
        ASSERT_TRUE(run_until(rig, done, 200000)) << "seed " << seed;

        int inversions = 0;
        for (std::size_t i = 0; i < data.size(); ++i)
            for (std::size_t j = i + 1; j < data.size(); ++j) inversions += data[i] > data[j];
        unsigned sum = 0, squares = 0;
        for (std::uint8_t v : data) {
            sum += v;
            squares += unsigned(v) * v;
        }
        std::vector<std::uint8_t> sorted = data;
        std::sort(sorted.begin(), sorted.end());

        const std::vector<std::uint8_t> got(rig.ram.mem.begin() + 0x2000, rig.ram.mem.begin() + 0x2010);
        EXPECT_EQ(got, sorted) << "seed " << seed;
        const auto& ram = rig.cpu.on_chip_ram;
        EXPECT_EQ(ram[0x82] << 8 | ram[0x83], int(sum & 0xFFFF)) << "seed " << seed;
        EXPECT_EQ(ram[0x84] << 8 | ram[0x85], int(squares & 0xFFFF)) << "seed " << seed;
        const int tens = (inversions % 100) / 10, units = inversions % 10;
        EXPECT_EQ(ram[0x86], tens << 4 | units) << "seed " << seed << ", " << inversions << " swaps";
        EXPECT_EQ(rig.cpu.sp, 0x00FF);
    }
}

// The output compare interrupt ticks every 200 cycles; the main loop polls
// the tick count, then parks in WAI. Every interrupt taken while parked,
// the external IRQ included, returns to the WAI: the code after it is only
// reached when WAI itself runs with the line already high.
constexpr const char* kTimerProgram = R"(
tcsr    equ $08
ocr     equ $0B
ticks   equ $90
seen    equ $91

        org $1000
start   lds #$00FF
        clr ticks
        ldd #200
        std ocr
        ldaa #$08       ; EOCI
        staa tcsr
        cli
poll    ldaa ticks
        cmpa #5
        bne poll
park    wai
after   bra after

ocf     ldaa tcsr       ; first half of the clearing sequence
        ldd ocr         ; reads the low byte first, which clears OCF
        addd #200
        std ocr
        inc ticks
        rti

irq     ldaa ticks
        staa seen
        ldaa #$80
        staa $F000      ; the board's interrupt acknowledge
        rti

        org $FFF4
        fdb ocf
        org $FFF8
        fdb irq
)";

TEST(Cpu63701Program, TimerInterruptsAndWai) {
    McuRig rig;
    assemble_into(rig, kTimerProgram);
    if (HasFatalFailure()) return;
    const asmr::Assembly assembly = asmr::assemble(kTimerProgram, asmr::Isa::HD6301);
    const auto park = std::uint16_t(assembly.symbol("park"));
    const auto after = std::uint16_t(assembly.symbol("after"));
    rig.cpu.set_bus(ReadCallback::bind<&McuRam::read>(&rig.ram),
                    WriteCallback::make([&rig](std::uint16_t addr, std::uint8_t v) {
                        if (addr == 0xF000) rig.cpu.set_irq(false);
                        rig.ram.mem[addr] = v;
                    }));
    rig.cpu.pc = 0x1000;

    EXPECT_FALSE(run_until(rig, after, 3000));
    // The slice may have ended inside the tick handler: finish it.
    for (int i = 0; i < 20 && rig.cpu.pc != park; ++i) rig.cpu.step();
    EXPECT_EQ(rig.cpu.pc, park);
    const int ticks = rig.cpu.on_chip_ram[0x90];
    EXPECT_GE(ticks, 13); // one per 200 cycles, polled or parked
    EXPECT_EQ(rig.cpu.output_compare, 200 * (ticks + 1));
    EXPECT_EQ(rig.cpu.tcsr & 0x40, 0);

    rig.cpu.set_irq(true);
    EXPECT_FALSE(run_until(rig, after, rig.cpu.total_cycles + 100));
    EXPECT_FALSE(rig.cpu.irq_line);
    EXPECT_EQ(rig.cpu.on_chip_ram[0x91], ticks); // the IRQ came first
    for (int i = 0; i < 20 && rig.cpu.pc != park; ++i) rig.cpu.step();
    EXPECT_EQ(rig.cpu.pc, park); // back in the WAI, not after it
    EXPECT_EQ(rig.cpu.sp, 0x00FF);
    EXPECT_EQ(rig.cpu.cc & I, 0);
}

} // namespace
} // namespace mw::mcu_test
