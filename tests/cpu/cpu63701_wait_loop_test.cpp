// Waiting loops stepped by `run` without decoding each instruction, against
// the same programs with every instruction decoded: after every slice of a
// long run with slices of all sizes, timer and external interrupts falling
// due inside the loops, and the loops entered, left and re-entered, both
// MCUs must hold the same state (registers, timer, flags, cycle balance),
// the same memory and the same slice results.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu63701_fixture.h"
#include "mwasm.h"
#include "exec_marker.h"
#include "shared/state_io.h"

namespace mw::mcu_test {
namespace {

// Pages 0x8000-0x87FF stay with the bus: reading there may have an effect.
constexpr std::uint16_t kDevicePage = 0x8000;

std::vector<std::uint8_t> state_of(const Cpu63701& cpu) {
    std::vector<std::uint8_t> out;
    StateWriter w(out);
    cpu.write_state(w);
    return out;
}

struct Case {
    const char* name;
    std::string source;
    bool rom;          // code and vectors in the internal ROM, not in pages
    bool expect_fast;  // the loop is one the fast path takes
};

// The timer interrupt ticks every 150 cycles: `ocf` restarts the compare.
constexpr const char* kTimer = R"(
tcsr    equ $08
ocr     equ $0B
ocf     ldaa tcsr
        ldd ocr
        addd #150
        std ocr
        inc $90
        rti
irq     inc $92
        ldaa #$FF
        staa $2000
        rti
tof     ldaa tcsr
        ldaa $0A
        inc $93
        rti
        org $FFF2
        fdb tof
        org $FFF4
        fdb ocf
        org $FFF8
        fdb irq
        org $FFFE
        fdb start
)";

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"ldaa on-chip RAM, beq, woken by the timer", std::string(R"(
        org $1000
start   lds #$01F0
        ldd #150
        std $0B
        ldaa #$08
        staa $08
        cli
wait    ldaa $90
        beq wait
        clr $90
        inc $91
        bra wait
)") + kTimer, false, true},
        {"decb countdown with the timer ticking", std::string(R"(
        org $1000
start   lds #$01F0
        ldd #150
        std $0B
        ldaa #$08
        staa $08
        cli
again   ldab #17
count   decb
        bne count
        inc $91
        bra again
)") + kTimer, false, true},
        {"dex and deca countdowns with overflow interrupts", std::string(R"(
        org $1000
start   lds #$01F0
        ldaa #$04
        staa $08
        cli
again   ldx #700
cx      dex
        bne cx
        clra
ca      deca
        bne ca
        inc $91
        bra again
)") + kTimer, false, true},
        {"ldaa extended, bne, woken by IRQ", std::string(R"(
        org $1000
start   lds #$01F0
        cli
wait    ldaa $2000
        beq wait
        clr $2000
        inc $91
        bra wait
)") + kTimer, false, true},
        {"tst extended and ldab direct in the internal ROM", std::string(R"(
        org $F000
start   lds #$01F0
        ldd #150
        std $0B
        ldaa #$08
        staa $08
        cli
one     tst $2000
        beq one
        clr $2000
two     ldab $90
        beq two
        clr $90
        bra one
)") + kTimer, true, true},
        {"a read of the timer flags", std::string(R"(
        org $1000
start   lds #$01F0
wait    ldaa $08
        beq wait
        bra wait
)") + kTimer, false, false},
        {"a read from the device page", std::string(R"(
        org $1000
start   lds #$01F0
        cli
wait    ldaa $8010
        beq wait
        clr $8010
        bra wait
)") + kTimer, false, false},
    };
    return table;
}

// The program in the rig (in pages, or its top in the internal ROM), the MCU reset.
void prepare(McuRig& rig, const asmr::Assembly& program, const Case& c) {
    program.copy_to(rig.ram.mem);
    for (int p = 1; p < DirectPages::kCount; ++p) {
        const std::size_t at = std::size_t(p) << DirectPages::kShift;
        if (at == kDevicePage || (c.rom && at >= Cpu63701::kRomBase)) continue;
        rig.cpu.pages.read[std::size_t(p)] = rig.ram.mem.data() + at;
        rig.cpu.pages.write[std::size_t(p)] = rig.ram.mem.data() + at;
    }
    if (c.rom) {
        rig.cpu.set_internal_rom(std::span<const std::uint8_t>(rig.ram.mem.data() + Cpu63701::kRomBase, 0x1000));
    }
    rig.cpu.reset();
}

void run_case(const Case& c) {
    const asmr::Assembly program = asmr::assemble(c.source, asmr::Isa::HD6301);
    std::string errors;
    for (const std::string& e : program.errors) errors += e + "\n";
    ASSERT_TRUE(program.ok) << c.name << "\n" << errors;
    McuRig fast;
    McuRig plain;
    for (McuRig* r : {&fast, &plain}) prepare(*r, program, c);
    plain.cpu.fast_wait_loops = false;
    std::uint32_t lcg = 777;
    for (int slice = 0; slice < 8000; ++slice) {
        lcg = lcg * 1664525u + 1013904223u;
        const int budget = 1 + int((lcg >> 10) % 24);
        const bool irq = (lcg >> 20) % 41 == 0; // held for one slice now and then
        fast.cpu.set_irq(irq);
        plain.cpu.set_irq(irq);
        const int a = fast.cpu.run(budget);
        const int b = plain.cpu.run(budget);
        ASSERT_EQ(a, b) << c.name << ", slice " << slice;
        ASSERT_EQ(state_of(fast.cpu), state_of(plain.cpu)) << c.name << ", slice " << slice << ", pc "
                                                          << plain.cpu.pc;
        ASSERT_TRUE(fast.ram.mem == plain.ram.mem) << c.name << ", slice " << slice;
    }
    EXPECT_EQ(plain.cpu.wait_loop_steps, 0u);
    if (c.expect_fast) {
        EXPECT_GT(fast.cpu.wait_loop_steps, 5000u) << c.name;
        // The loops were left again and again: by the timer, the IRQ or the count.
        EXPECT_GT(fast.cpu.on_chip_ram[0x91] + fast.cpu.on_chip_ram[0x92] + fast.cpu.on_chip_ram[0x93], 0) << c.name;
    } else {
        EXPECT_EQ(fast.cpu.wait_loop_steps, 0u) << c.name;
    }
}

using Marker = test::ExecMarker<Cpu63701>;
using Hit = test::ExecHit;

// Marks on every label of the program: `run` with the waiting loops taken
// must tell the same steps, at the same cycles, as a reference that steps
// one instruction at a time with run's rule and looks at PC before each.
void run_marked_case(const Case& c) {
    const asmr::Assembly program = asmr::assemble(c.source, asmr::Isa::HD6301);
    ASSERT_TRUE(program.ok) << c.name;
    McuRig marked;
    McuRig reference;
    for (McuRig* r : {&marked, &reference}) prepare(*r, program, c);
    ExecMarks marks;
    for (const auto& [name, value] : program.symbols) marks.set(std::uint16_t(value));
    Marker told;
    marked.cpu.exec_marks = &marks;
    marked.cpu.exec_hook = Cpu63701::ExecHook::bind<&Marker::before_step>(&told);
    std::vector<Hit> seen;
    std::uint32_t lcg = 999;
    for (int slice = 0; slice < 8000; ++slice) {
        lcg = lcg * 1664525u + 1013904223u;
        const int budget = 1 + int((lcg >> 10) % 24);
        const bool irq = (lcg >> 20) % 41 == 0;
        marked.cpu.set_irq(irq);
        reference.cpu.set_irq(irq);
        const int a = marked.cpu.run(budget);
        // run's rule: steps while the balance and the cycles spent stay below the budget.
        int b = 0;
        while (reference.cpu.cycle_balance + b < budget) {
            if (marks.has(reference.cpu.pc)) seen.push_back({reference.cpu.pc, reference.cpu.total_cycles});
            const int n = reference.cpu.step();
            b += n;
            if (n < 1) break;
        }
        reference.cpu.cycle_balance += b - budget;
        ASSERT_EQ(a, b) << c.name << ", slice " << slice;
        ASSERT_EQ(state_of(marked.cpu), state_of(reference.cpu)) << c.name << ", slice " << slice;
        ASSERT_TRUE(marked.ram.mem == reference.ram.mem) << c.name << ", slice " << slice;
        ASSERT_EQ(told.hits.size(), seen.size()) << c.name << ", slice " << slice << ", pc " << reference.cpu.pc;
    }
    EXPECT_TRUE(told.hits == seen) << c.name;
    EXPECT_GT(seen.size(), 1000u) << c.name;
}

TEST(Cpu63701WaitLoop, MarkedAddressesAreToldAtEveryStepThere) {
    for (const Case& c : cases()) {
        run_marked_case(c);
        if (HasFatalFailure()) return;
    }
}

TEST(Cpu63701WaitLoop, SteppedLoopsMatchDecodedOnes) {
    for (const Case& c : cases()) {
        run_case(c);
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace mw::mcu_test
