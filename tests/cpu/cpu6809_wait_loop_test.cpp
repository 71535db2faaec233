// Waiting loops stepped by `run` without decoding each instruction, against
// the same programs with every instruction decoded: after every slice of a
// long run with slices of all sizes, interrupts coming and going and the
// loops entered, left and re-entered, both CPUs must hold the same state
// (registers, cycles, the last indexed extra), the same memory and the same
// slice results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cpu6809_fixture.h"
#include "exec_marker.h"
#include "shared/state_io.h"

namespace mw::test {
namespace {

// Pages 0x8000-0x87FF stay with the bus: reading there may have an effect.
constexpr std::uint16_t kDevicePage = 0x8000;

void give_pages(Rig& rig) {
    for (int p = 0; p < DirectPages::kCount; ++p) {
        const std::size_t at = std::size_t(p) << DirectPages::kShift;
        if (at == kDevicePage) continue;
        rig.cpu.pages.read[std::size_t(p)] = rig.ram.mem.data() + at;
        rig.cpu.pages.write[std::size_t(p)] = rig.ram.mem.data() + at;
    }
}

std::vector<std::uint8_t> state_of(const Cpu6809& cpu) {
    std::vector<std::uint8_t> out;
    StateWriter w(out);
    cpu.write_state(w);
    return out;
}

struct Case {
    const char* name;
    std::string source;      // starts at $1000; IRQ handler at `irq`
    bool expect_fast;        // the loop is one the fast path takes
};

// Each program waits in a loop, does some work when it falls out, and goes
// back to waiting; the IRQ handler changes what the loop waits for.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"lda direct, beq", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
wait    lda $10
        beq wait
        clr $10
        inc $11
        bra wait
irq     inc $10
        rti
)", true},
        {"ldb extended, bne", R"(
        org $1000
start   lds #$0F00
        ldb #1
        stb $2345
        andcc #$EF
wait    ldb $2345
        bne wait
        inc $2345
        inc $11
        bra wait
irq     clr $2345
        rti
)", true},
        {"tst direct on another direct page, beq", R"(
        org $1000
start   lds #$0F00
        lda #$30
        tfr a,dp
        setdp $30
        andcc #$EF
wait    tst $3010
        beq wait
        clr $3010
        inc $3011
        bra wait
irq     lda #$80
        sta $3010
        rti
)", true},
        {"tst extended, bne; lda extended, beq", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
one     tst $4000
        bne one
        inc $11
two     lda $4001
        beq two
        clr $4001
        bra one
irq     com $4000
        inc $4001
        rti
)", true},
        {"decb, bne countdown", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
again   ldb #37
count   decb
        bne count
        inc $11
        bra again
irq     inc $12
        rti
)", true},
        {"deca, bne with A wrapping through zero", R"(
        org $1000
start   lds #$0F00
        clra
count   deca
        bne count
        inc $11
        bra count
irq     rti
)", true},
        {"leax -1,x and leay -1,y countdowns", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
again   ldx #300
cx      leax -1,x
        bne cx
        ldy #41
cy      leay -1,y
        bne cy
        inc $11
        bra again
irq     inc $12
        rti
)", true},
        {"direct operand with the direct page changed by FIRQ", R"(
        org $1000
start   lds #$0F00
        lda #1
        sta $2110
        lda #$20
        tfr a,dp
        setdp $20
        andcc #$AF
wait    lda $2010
        beq wait
        inc $0011
        bra wait
irq     inc $0012
        lda $0012
        anda #1
        adda #$20
        tfr a,dp
        rti
)", true},
        {"loop code rewritten by the interrupt handler", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
wait    lda $10
br      beq wait
        inc $11
        bra wait
irq     lda br
        eora #1
        sta br
        rti
)", true},
        {"value read from the device page", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
wait    lda $8010
        beq wait
        clr $8010
        inc $11
        bra wait
irq     inc $8010
        rti
)", false},
        {"code in the device page", R"(
        org $1000
start   lds #$0F00
        andcc #$EF
        jmp $8100
irq     inc $10
        rti
        org $8100
wait    lda $10
        beq wait
        clr $10
        bra wait
)", false},
        {"a loop that is no waiting loop", R"(
        org $1000
start   lds #$0F00
wait    lda $10
        inca
        sta $10
        bne wait
        inc $11
        bra wait
irq     rti
)", false},
    };
    return table;
}

// The case's program in the rig, its vectors pointing at `irq`, the CPU reset.
asmr::Assembly prepare(Rig& rig, const Case& c) {
    asmr::Assembly program = assemble_into(rig, c.source);
    rig.set_word(0xFFFE, 0x1000);
    rig.set_word(0xFFF8, std::uint16_t(program.symbols.at("irq")));
    rig.set_word(0xFFF6, std::uint16_t(program.symbols.at("irq")));
    rig.set_word(0xFFFC, std::uint16_t(program.symbols.at("irq")));
    give_pages(rig);
    rig.cpu.reset();
    return program;
}

// The next slice's budget; an interrupt now and then on both rigs: IRQ held
// for a slice, sometimes FIRQ or NMI.
int next_slice(std::uint32_t& lcg, std::initializer_list<Rig*> rigs) {
    lcg = lcg * 1664525u + 1013904223u;
    const bool irq = (lcg >> 20) % 29 == 0;
    const bool firq = (lcg >> 20) % 97 == 1;
    const bool nmi = (lcg >> 20) % 211 == 2;
    for (Rig* r : rigs) {
        r->cpu.set_irq(irq);
        r->cpu.firq_line = firq;
        if (nmi) r->cpu.nmi_pending = true;
    }
    return 1 + int((lcg >> 10) % 24);
}

void run_case(const Case& c) {
    Rig fast;
    Rig plain;
    for (Rig* r : {&fast, &plain}) prepare(*r, c);
    plain.cpu.fast_wait_loops = false;
    std::uint32_t lcg = 12345;
    for (int slice = 0; slice < 6000; ++slice) {
        const int budget = next_slice(lcg, {&fast, &plain});
        const int a = fast.cpu.run(budget);
        const int b = plain.cpu.run(budget);
        ASSERT_EQ(a, b) << c.name << ", slice " << slice;
        ASSERT_EQ(state_of(fast.cpu), state_of(plain.cpu)) << c.name << ", slice " << slice << ", pc "
                                                          << plain.cpu.pc;
        ASSERT_TRUE(fast.ram.mem == plain.ram.mem) << c.name << ", slice " << slice;
    }
    EXPECT_EQ(plain.cpu.wait_loop_steps, 0u);
    if (c.expect_fast) {
        // Most of the run was spent waiting, and the loops were left again and again.
        EXPECT_GT(fast.cpu.wait_loop_steps, 5000u) << c.name;
        EXPECT_GT(fast.ram.mem[0x11] + fast.ram.mem[0x3011], 0) << c.name;
    } else {
        EXPECT_EQ(fast.cpu.wait_loop_steps, 0u) << c.name;
    }
}

using Marker = test::ExecMarker<Cpu6809>;
using Hit = test::ExecHit;

// Marks on every label of the program (the loops' heads, the code after
// them, the handler): `run` with the waiting loops taken must tell the same
// steps, at the same cycles, as a reference that steps one instruction at a
// time and looks at PC before each, and end each slice in the same state.
void run_marked_case(const Case& c) {
    Rig marked;
    Rig reference;
    ExecMarks marks;
    for (Rig* r : {&marked, &reference}) {
        const asmr::Assembly program = prepare(*r, c);
        for (const auto& [name, value] : program.symbols) {
            if (name != "start") marks.set(std::uint16_t(value));
        }
    }
    Marker told;
    marked.cpu.exec_marks = &marks;
    marked.cpu.exec_hook = Cpu6809::StepHook::bind<&Marker::before_step>(&told);
    std::vector<Hit> seen;
    std::uint32_t lcg = 4242;
    for (int slice = 0; slice < 6000; ++slice) {
        const int budget = next_slice(lcg, {&marked, &reference});
        const int a = marked.cpu.run(budget);
        // run's rule: whole steps until the budget is spent or a step takes no cycles.
        int b = 0;
        while (true) {
            if (marks.has(reference.cpu.pc)) seen.push_back({reference.cpu.pc, reference.cpu.total_cycles});
            const int n = reference.cpu.step();
            if (n < 1) break;
            b += n;
            if (b >= budget) break;
        }
        ASSERT_EQ(a, b) << c.name << ", slice " << slice;
        ASSERT_EQ(state_of(marked.cpu), state_of(reference.cpu)) << c.name << ", slice " << slice;
        ASSERT_TRUE(marked.ram.mem == reference.ram.mem) << c.name << ", slice " << slice;
        ASSERT_EQ(told.hits.size(), seen.size()) << c.name << ", slice " << slice << ", pc " << reference.cpu.pc;
    }
    EXPECT_TRUE(told.hits == seen) << c.name;
    EXPECT_GT(seen.size(), 1000u) << c.name;
}

TEST(Cpu6809WaitLoop, MarkedAddressesAreToldAtEveryStepThere) {
    for (const Case& c : cases()) {
        run_marked_case(c);
        if (HasFatalFailure()) return;
    }
}

// Marks where no loop is: the waiting loops are still taken whole.
TEST(Cpu6809WaitLoop, MarksElsewhereLeaveTheLoopsFast) {
    Rig rig;
    const asmr::Assembly program = prepare(rig, cases()[0]);
    ExecMarks marks;
    marks.set(std::uint16_t(program.symbols.at("irq")));
    Marker told;
    rig.cpu.exec_marks = &marks;
    rig.cpu.exec_hook = Cpu6809::StepHook::bind<&Marker::before_step>(&told);
    for (int slice = 0; slice < 100; ++slice) {
        rig.cpu.run(500);
    }
    EXPECT_GT(rig.cpu.wait_loop_steps, 10000u);
    EXPECT_TRUE(told.hits.empty()); // no interrupt came
}

TEST(Cpu6809WaitLoop, SteppedLoopsMatchDecodedOnes) {
    for (const Case& c : cases()) {
        run_case(c);
        if (HasFatalFailure()) return;
    }
}

// The loop's page switched under it between slices (a bank register): the
// same address holds another loop, reading elsewhere and branching the
// other way.
TEST(Cpu6809WaitLoop, ABankSwitchUnderTheLoopIsSeen) {
    const char* const kBankA = R"(
        org $2000
wait    lda $3000
        beq wait
        inc $11
        bra wait
)";
    const char* const kBankB = R"(
        org $2000
wait    ldb $3001
        bne wait
        inc $12
        bra wait
)";
    std::array<std::uint8_t, DirectPages::kSize> bank_a{};
    std::array<std::uint8_t, DirectPages::kSize> bank_b{};
    for (const auto& [source, bank] : {std::pair{kBankA, &bank_a}, std::pair{kBankB, &bank_b}}) {
        std::array<std::uint8_t, 0x10000> image{};
        const asmr::Assembly out = asmr::assemble(source, asmr::Isa::M6809);
        ASSERT_TRUE(out.ok);
        out.copy_to(image);
        std::copy_n(image.begin() + 0x2000, DirectPages::kSize, bank->begin());
    }
    Rig fast;
    Rig plain;
    plain.cpu.fast_wait_loops = false;
    for (Rig* r : {&fast, &plain}) {
        const asmr::Assembly program = assemble_into(*r, R"(
        org $1000
start   lds #$0F00
        andcc #$EF
        jmp $2000
irq     com $3000
        inc $3001
        rti
)");
        r->set_word(0xFFFE, 0x1000);
        r->set_word(0xFFF8, std::uint16_t(program.symbols.at("irq")));
        give_pages(*r);
        r->cpu.reset();
    }
    std::uint32_t lcg = 99;
    bool b_mapped = false;
    for (int slice = 0; slice < 6000; ++slice) {
        lcg = lcg * 1664525u + 1013904223u;
        if ((lcg >> 12) % 53 == 0) b_mapped = !b_mapped;
        const bool irq = (lcg >> 20) % 31 == 0;
        const int budget = 1 + int((lcg >> 8) % 20);
        for (Rig* r : {&fast, &plain}) {
            r->cpu.pages.read[0x2000 >> DirectPages::kShift] = b_mapped ? bank_b.data() : bank_a.data();
            r->cpu.set_irq(irq);
        }
        ASSERT_EQ(fast.cpu.run(budget), plain.cpu.run(budget)) << "slice " << slice;
        ASSERT_EQ(state_of(fast.cpu), state_of(plain.cpu)) << "slice " << slice;
        ASSERT_TRUE(fast.ram.mem == plain.ram.mem) << "slice " << slice;
    }
    EXPECT_GT(fast.cpu.wait_loop_steps, 5000u);
    EXPECT_GT(fast.ram.mem[0x11], 0);
    EXPECT_GT(fast.ram.mem[0x12], 0);
}

// The step hook sees every instruction: while it is armed, nothing is
// skipped, and it is called as often as on a CPU that decodes everything.
TEST(Cpu6809WaitLoop, AnArmedStepHookSeesEveryInstruction) {
    int calls[2] = {0, 0};
    int spent[2] = {0, 0};
    for (int fast = 0; fast < 2; ++fast) {
        Rig rig;
        assemble_into(rig, R"(
        org $1000
wait    lda $10
        beq wait
)");
        give_pages(rig);
        rig.cpu.pc = 0x1000;
        rig.cpu.fast_wait_loops = fast == 1;
        int* count = &calls[fast];
        rig.cpu.step_hook = Cpu6809::StepHook::make([count](Cpu6809&) { ++*count; });
        rig.cpu.step_hook_armed = true;
        spent[fast] = rig.cpu.run(70);
        EXPECT_EQ(rig.cpu.wait_loop_steps, 0u);
    }
    EXPECT_EQ(spent[1], spent[0]);
    EXPECT_EQ(calls[1], calls[0]);
    EXPECT_GE(calls[1], 16); // one call per instruction of about ten passes
}

} // namespace
} // namespace mw::test
