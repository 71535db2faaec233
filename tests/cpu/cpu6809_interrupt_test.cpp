// 6809 interrupts: priority, what is stacked and in which order, RTI with
// and without the entire state, the software interrupts, CWAI and SYNC that
// do not wait, and level-sensitive lines in assembled programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

// Puts the 6809 core into a known state, raises interrupt lines or runs interrupt instructions,
// and checks where PC lands, what was stacked and what it cost. The table-driven tests share one
// path: `prime` sets registers and vectors, the case sets CC and lines or loads opcodes, a step
// runs, and `stacked` reads back the bytes below 0x8000, often for comparison with `entire`. The
// assembled tests run on `AckBoard` instead, where the test raises a line and the program's own
// handler lowers it with a bus write.
constexpr std::uint8_t E = 0x80, F = 0x40, I = 0x10;

// Gives every register byte from A to U a different value, so a swapped or missing byte on the
// stack shows up in the comparison. `entire` repeats these values and `stacked` assumes the 0x8000
// set here, so change them together.
void prime(Rig& r) {
    r.cpu.pc = 0x1000;
    r.cpu.a = 0xA1;
    r.cpu.b = 0xB2;
    r.cpu.dp = 0xD3;
    r.cpu.x = 0x1122;
    r.cpu.y = 0x3344;
    r.cpu.u = 0x5566;
    r.cpu.s = 0x8000;
    r.cpu.cc = 0;
    r.ram.mem[0x1000] = 0x12; // NOP
    // Each vector's target repeats the low byte of the vector's address (0xFFF8 holds 0xF800), so
    // PC after a step tells which vector was used.
    r.set_word(0xFFF2, 0xF200);
    r.set_word(0xFFF4, 0xF400);
    r.set_word(0xFFF6, 0xF600);
    r.set_word(0xFFF8, 0xF800);
    r.set_word(0xFFFA, 0xFA00);
    r.set_word(0xFFFC, 0xFC00);
}

// The twelve bytes of the entire state, lowest address first.
std::vector<std::uint8_t> entire(std::uint8_t cc, std::uint16_t pc) {
    // Lowest address first means CC, A, B, DP, X, Y, U, PC, with the high byte of each 16-bit
    // register at the lower address.
    return {cc, 0xA1, 0xB2, 0xD3, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, std::uint8_t(pc >> 8), std::uint8_t(pc)};
}

// Returns the bytes from S up to 0x8000, the last pushed first; it is empty when S is back at
// 0x8000. S must not be above 0x8000, or the iterator range would run backwards.
std::vector<std::uint8_t> stacked(const Rig& r) {
    return {r.ram.mem.begin() + r.cpu.s, r.ram.mem.begin() + 0x8000};
}

TEST(Cpu6809Interrupt, Priority) {
    struct Case {
        const char* name;
        bool nmi, firq, irq;
        std::uint8_t cc;
        std::uint16_t pc_after; // vector, or 0x1001 when the NOP ran
    };
    const Case cases[] = {
        {"nothing", false, false, false, 0x00, 0x1001},
        {"IRQ", false, false, true, 0x00, 0xF800},
        {"IRQ masked", false, false, true, I, 0x1001},
        {"IRQ with F set", false, false, true, F, 0xF800},
        {"FIRQ", false, true, false, 0x00, 0xF600},
        {"FIRQ masked", false, true, false, F, 0x1001},
        {"FIRQ with I set", false, true, false, I, 0xF600},
        {"FIRQ beats IRQ", false, true, true, 0x00, 0xF600},
        {"FIRQ masked, IRQ taken", false, true, true, F, 0xF800},
        {"NMI beats both", true, true, true, 0x00, 0xFC00},
        {"NMI ignores masks", true, false, false, I | F, 0xFC00},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.cpu.nmi_pending = c.nmi;
        r.cpu.firq_line = c.firq;
        r.cpu.set_irq(c.irq);
        r.cpu.cc = c.cc;
        // A taken interrupt uses up the whole step: PC is still at the vector's target, with no
        // handler instruction run. Otherwise the NOP runs for 2 cycles and leaves 0x1001.
        const bool taken = c.pc_after != 0x1001;
        EXPECT_EQ(r.cpu.step(), taken ? 9 : 2) << c.name;
        EXPECT_EQ(r.cpu.pc, c.pc_after) << c.name;
        // Holds for every row: a taken NMI clears its own request, and the other rows never set
        // it.
        EXPECT_FALSE(r.cpu.nmi_pending) << c.name;
        // The lines are not acknowledged by the core.
        EXPECT_EQ(r.cpu.firq_line, c.firq) << c.name;
        EXPECT_EQ(r.cpu.irq_line, c.irq) << c.name;
    }
}

TEST(Cpu6809Interrupt, StackingAndMasks) {
    struct Case {
        const char* name;
        int line; // 0 NMI, 1 FIRQ, 2 IRQ
        std::uint8_t cc_in;
        std::vector<std::uint8_t> stack;
        std::uint8_t cc_after;
    };
    const Case cases[] = {
        {"IRQ", 2, 0x0F, entire(0x8F, 0x1000), 0x9F},
        {"IRQ keeps F clear", 2, 0x20, entire(0xA0, 0x1000), 0xB0},
        {"FIRQ", 1, 0x8F, {0x0F, 0x10, 0x00}, 0x5F},
        {"NMI", 0, 0x05, entire(0x85, 0x1000), 0xD5},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.cpu.cc = c.cc_in;
        if (c.line == 0) r.cpu.nmi_pending = true;
        if (c.line == 1) r.cpu.firq_line = true;
        if (c.line == 2) r.cpu.irq_line = true;
        const auto before = r.cpu.total_cycles;
        // The entry costs 9 whether three bytes or twelve are stacked, and the running total must
        // grow by the same amount as the return value.
        EXPECT_EQ(r.cpu.step(), 9) << c.name;
        EXPECT_EQ(r.cpu.total_cycles - before, 9u) << c.name;
        EXPECT_EQ(stacked(r), c.stack) << c.name;
        EXPECT_EQ(r.cpu.cc, c.cc_after) << c.name;
    }
}

TEST(Cpu6809Interrupt, StackWritesGoDownward) {
    Rig r;
    prime(r);
    r.cpu.firq_line = true;
    r.ram.logging = true;
    r.cpu.step();
    // Keeps only the writes, since the log may also hold reads. FIRQ gives the shortest sequence:
    // PC low at 0x7FFF, PC high at 0x7FFE, then CC at 0x7FFD.
    std::vector<BusAccess> writes;
    for (const BusAccess& a : r.ram.log)
        if (a.kind == 'w') writes.push_back(a);
    const std::vector<BusAccess> want = {{'w', 0x7FFF, 0x00}, {'w', 0x7FFE, 0x10}, {'w', 0x7FFD, 0x00}};
    EXPECT_EQ(writes, want);
}

TEST(Cpu6809Interrupt, RtiPullsWhatWasStacked) {
    for (int line : {1, 2}) {
        Rig r;
        prime(r);
        r.ram.mem[0xF600] = 0x3B; // RTI
        r.ram.mem[0xF800] = 0x3B;
        if (line == 1) r.cpu.firq_line = true;
        else r.cpu.irq_line = true;
        // This step only enters the handler; the RTI at the vector's target runs in the second
        // step, after the registers have been overwritten.
        r.cpu.step();
        r.cpu.firq_line = r.cpu.irq_line = false;
        // The handler scrambles every register before returning.
        r.cpu.a = r.cpu.b = r.cpu.dp = 0;
        r.cpu.x = r.cpu.y = r.cpu.u = 0;
        EXPECT_EQ(r.cpu.step(), 6);
        EXPECT_EQ(r.cpu.pc, 0x1000);
        EXPECT_EQ(r.cpu.s, 0x8000);
        // RTI decides by the E bit in the CC it pulls. After IRQ that is 0x80, so all twelve bytes
        // come back; after FIRQ it is 0x00, so only CC and PC do, and the zeros written above must
        // survive. S ends at 0x8000 either way.
        const bool all = line == 2;
        EXPECT_EQ(r.cpu.cc, all ? 0x80 : 0x00); // E as stacked
        EXPECT_EQ(r.cpu.a, all ? 0xA1 : 0);
        EXPECT_EQ(r.cpu.b, all ? 0xB2 : 0);
        EXPECT_EQ(r.cpu.dp, all ? 0xD3 : 0);
        EXPECT_EQ(r.cpu.x, all ? 0x1122 : 0);
        EXPECT_EQ(r.cpu.y, all ? 0x3344 : 0);
        EXPECT_EQ(r.cpu.u, all ? 0x5566 : 0);
    }
}

TEST(Cpu6809Interrupt, SoftwareInterrupts) {
    struct Case {
        const char* name;
        // An initializer_list does not own its bytes. Their array lives as long as the `cases`
        // table it initializes, so a Case must not be kept beyond that.
        std::initializer_list<std::uint8_t> bytes;
        std::uint16_t vector_target;
        std::uint8_t cc_after;
        int cycles;
    };
    // cc before: 0x05 (Z, C); PC after the instruction is stacked.
    const Case cases[] = {
        {"SWI", {0x3F}, 0xFA00, 0xD5, 19},
        {"SWI2", {0x10, 0x3F}, 0xF400, 0x85, 21},
        {"SWI2 (3E)", {0x10, 0x3E}, 0xF400, 0x85, 21},
        {"SWI3", {0x11, 0x3F}, 0xF200, 0x85, 21},
        {"page-3 3E through the FIRQ vector", {0x11, 0x3E}, 0xF600, 0xD5, 21},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.cpu.cc = 0x05;
        r.load(0x1000, c.bytes);
        EXPECT_EQ(r.cpu.step(), c.cycles) << c.name;
        EXPECT_EQ(r.cpu.pc, c.vector_target) << c.name;
        EXPECT_EQ(r.cpu.cc, c.cc_after) << c.name;
        // The stacked PC depends on the length of the opcode: 0x1001 for the one-byte SWI, 0x1002
        // for the prefixed ones.
        EXPECT_EQ(stacked(r), entire(0x85, std::uint16_t(0x1000 + c.bytes.size()))) << c.name;
    }
}

TEST(Cpu6809Interrupt, CwaiAndSyncDoNotWait) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> bytes;
        std::uint8_t cc_in;
        bool irq;
        int cycles;
        std::uint16_t pc_after;
        std::size_t stacked_bytes;
        std::uint8_t stacked_cc; // CWAI's mask applies before stacking
    };
    const Case cases[] = {
        {"CWAI, nothing pending", {0x3C, 0xEF}, 0x50, false, 24, 0x1002, 0, 0},
        {"CWAI unmasks a waiting IRQ", {0x3C, 0xEF}, 0x50, true, 24, 0xF800, 12, 0xC0},
        {"CWAI keeps IRQ masked", {0x3C, 0xFF}, 0x50, true, 24, 0x1002, 0, 0},
        {"SYNC, nothing pending", {0x13}, 0x00, false, 4, 0x1001, 0, 0},
        {"SYNC takes a pending IRQ", {0x13}, 0x03, true, 4, 0xF800, 12, 0x83},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.load(0x1000, c.bytes);
        r.cpu.cc = c.cc_in;
        // Raised only after the opcode is fetched, so the step itself does
        // not take it first: a bus read of the opcode sets the line.
        struct Late {
            Rig* rig;
            bool raise;
            std::uint8_t read(std::uint16_t a) {
                if (raise && a == 0x1000) rig->cpu.irq_line = true;
                return rig->ram.mem[a];
            }
        } late{&r, c.irq};
        // Replaces only the read side of the bus, so stacking still writes through the rig's own
        // callback into the same memory.
        r.cpu.read = ReadCallback::bind<&Late::read>(&late);
        EXPECT_EQ(r.cpu.step(), c.cycles) << c.name;
        EXPECT_EQ(r.cpu.pc, c.pc_after) << c.name;
        EXPECT_EQ(stacked(r).size(), c.stacked_bytes) << c.name;
        if (c.stacked_bytes == 12) {
            // PC is pushed first and so lies at the top, 0x7FFE; CC is pushed last and lies at S.
            EXPECT_EQ(r.word(0x7FFE), 0x1000 + c.bytes.size()) << c.name; // return after the instruction
            EXPECT_EQ(r.ram.mem[r.cpu.s], c.stacked_cc) << c.name;
        }
    }
}

// A board-like bus: writing to 0xFF00 acknowledges IRQ, 0xFF01 FIRQ.
struct AckBoard {
    FlatRam ram;
    Cpu6809 cpu;
    std::uint8_t read(std::uint16_t a) { return ram.mem[a]; }
    void write(std::uint16_t a, std::uint8_t v) {
        // The line drops during the handler's own CLR, before its RTI restores a CC with the mask
        // clear. Without that, the same request would be taken again after the return.
        if (a == 0xFF00) cpu.irq_line = false;
        if (a == 0xFF01) cpu.firq_line = false;
        ram.mem[a] = v;
    }
    AckBoard() { cpu.set_bus(ReadCallback::bind<&AckBoard::read>(this), WriteCallback::bind<&AckBoard::write>(this)); }
    // The callbacks hold the address of this object, so a copy's CPU would still read and write
    // the original board.
    AckBoard(const AckBoard&) = delete;
    AckBoard& operator=(const AckBoard&) = delete;
};

asmr::Assembly assemble_board(AckBoard& bd, const std::string& src) {
    asmr::Assembly out = asmr::assemble(src, asmr::Isa::M6809);
    std::string errors;
    for (const std::string& e : out.errors) errors += e + "\n";
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed assembly is
    // reported here and the caller carries on.
    EXPECT_TRUE(out.ok) << errors;
    out.copy_to(bd.ram.mem);
    return out;
}

// The board raises IRQ periodically; the handler counts and acknowledges,
// the FIRQ handler counts separately with only PC and CC stacked.
TEST(Cpu6809Interrupt, AssembledHandlersCountTheirInterrupts) {
    // The FIRQ handler must save X itself, because only the IRQ entry stacks it. If X came back
    // changed, the main loop would leave for `broken` and stay there.
    const std::string src = R"(
irqack  equ $FF00
firqack equ $FF01
        org $1000
start   lds #$8000
        ldx #$1234
        clr icount
        clr fcount
        andcc #$AF          ; unmask IRQ and FIRQ
loop    cmpx #$1234         ; the handlers must leave X alone
        bne broken
        bra loop
broken  bra broken
irq     inc icount
        ldx #$FFFF          ; restored by RTI from the entire state
        clr irqack
        rti
firq    pshs x
        ldx #$EEEE
        inc fcount
        clr firqack
        puls x
        rti
icount  fcb 0
fcount  fcb 0
        org $FFF6
        fdb firq
        fdb irq
        org $FFFE
        fdb start
)";
    AckBoard bd;
    const auto as = assemble_board(bd, src);
    bd.cpu.reset();
    ASSERT_EQ(bd.cpu.pc, as.symbol("start"));
    for (int slice = 0; slice < 400; ++slice) {
        // Over 400 slices IRQ rises at 10, 50, ... 370 and FIRQ at 30, 70, ... 390, ten times
        // each. The 20 slices between them let one handler finish before the other line rises.
        if (slice % 40 == 10) bd.cpu.set_irq(true);
        if (slice % 40 == 30) bd.cpu.firq_line = true;
        bd.cpu.run(16);
    }
    EXPECT_EQ(bd.ram.mem[std::uint16_t(as.symbol("icount"))], 10);
    EXPECT_EQ(bd.ram.mem[std::uint16_t(as.symbol("fcount"))], 10);
    // Interrupts stay unmasked in `broken`, so the counts alone could come out right even with X
    // damaged.
    EXPECT_NE(bd.cpu.pc, as.symbol("broken"));
    EXPECT_EQ(bd.cpu.s, 0x8000);
}

// A handler that unmasks IRQ before the line is acknowledged is entered
// again at once: the line is level-sensitive.
TEST(Cpu6809Interrupt, AssembledLevelSensitiveReentry) {
    // IRQ entry sets I, so only the handler's ANDCC lets the next level in. Levels 1 and 2 unmask
    // with the line high and are interrupted; level 3 goes straight to `ack` and lowers it. The
    // outer levels then resume, and each takes its own 1 off `depth`, giving 3, 2, 1, 0.
    const std::string src = R"(
irqack  equ $FF00
        org $1000
start   lds #$8000
        clr depth
        clr maxd
        andcc #$EF
idle    bra idle
irq     inc depth
        lda depth
        cmpa maxd
        bls noted
        sta maxd
noted   cmpa #3
        beq ack
        andcc #$EF          ; unmask while the line is still high
        nop
ack     clr irqack
        dec depth
        rti
depth   fcb 0
maxd    fcb 0
        org $FFF8
        fdb irq
        org $FFFE
        fdb start
)";
    AckBoard bd;
    const auto as = assemble_board(bd, src);
    bd.cpu.reset();
    bd.cpu.run(40); // to the idle loop
    ASSERT_EQ(bd.cpu.s, 0x8000);
    // Raised once only: all three entries come from this one level, not from three requests.
    bd.cpu.set_irq(true);
    for (int i = 0; i < 40; ++i) bd.cpu.run(16);
    EXPECT_EQ(bd.ram.mem[std::uint16_t(as.symbol("maxd"))], 3);
    EXPECT_EQ(bd.ram.mem[std::uint16_t(as.symbol("depth"))], 0);
    EXPECT_FALSE(bd.cpu.irq_line);
    // Three nested entries put 36 bytes on the stack, and three RTIs must have removed them all.
    EXPECT_EQ(bd.cpu.s, 0x8000);
    EXPECT_EQ(bd.cpu.pc, as.symbol("idle"));
}

// CWAI in a main loop: the line rises while the program sits at the CWAI,
// the handler is entered from inside the CWAI step and returns after it.
// The cycle total is worked out by hand from the instruction counts.
TEST(Cpu6809Interrupt, AssembledCwaiLoop) {
    const std::string src = R"(
irqack  equ $FF00
        org $1000
start   lds #$8000          ; 8
        clr count           ; 7
again   orcc #$10           ; 3: RTI brought back CC with I clear
wait    cwai #$EF           ; 24, interrupt entry included
        lda count           ; 5
        cmpa #5             ; 2
        bne again           ; 4 taken, 3 not
done    bra done
irq     inc count           ; 7
        clr irqack          ; 7
        rti                 ; 6
count   fcb 0
        org $FFF8
        fdb irq
        org $FFFE
        fdb start
)";
    AckBoard bd;
    const auto as = assemble_board(bd, src);
    bd.cpu.reset();
    int cycles = 0;
    for (int guard = 0; guard < 1000 && bd.cpu.pc != as.symbol("done"); ++guard) {
        if (bd.cpu.pc == as.symbol("wait")) bd.cpu.set_irq(true);
        cycles += bd.cpu.step();
    }
    EXPECT_EQ(bd.cpu.pc, as.symbol("done"));
    EXPECT_EQ(bd.ram.mem[std::uint16_t(as.symbol("count"))], 5);
    // One pass is 54 cycles without its branch, so 15 + 5 * 54 + 4 * 4 + 3 = 304: four branches
    // back to `again` and one that falls through.
    EXPECT_EQ(cycles, 8 + 7 + 5 * (3 + 24 + 7 + 7 + 6 + 5 + 2) + 4 * 4 + 3);
    EXPECT_EQ(bd.cpu.s, 0x8000);
}


// The decision the core exposes, next to what a step then does: for every
// state, the kind named is the one whose vector the step enters.
TEST(Cpu6809Interrupt, PendingInterruptNamesWhatTheStepTakes) {
    using K = Cpu6809::Interrupt;
    struct Case {
        const char* name;
        bool nmi, firq, irq;
        std::uint8_t cc;
        K due;
        std::uint16_t pc_after; // the vector's target, or 0x1001 when the NOP ran
    };
    const Case cases[] = {
        {"nothing", false, false, false, 0x00, K::None, 0x1001},
        {"nothing, all masked", false, false, false, E | F | I, K::None, 0x1001},
        {"NMI latched", true, false, false, 0x00, K::Nmi, 0xFC00},
        {"NMI ignores F and I", true, false, false, F | I, K::Nmi, 0xFC00},
        {"NMI beats FIRQ and IRQ", true, true, true, 0x00, K::Nmi, 0xFC00},
        {"FIRQ", false, true, false, 0x00, K::Firq, 0xF600},
        {"FIRQ masked by F", false, true, false, F, K::None, 0x1001},
        {"FIRQ not masked by I", false, true, false, I, K::Firq, 0xF600},
        {"IRQ", false, false, true, 0x00, K::Irq, 0xF800},
        {"IRQ masked by I", false, false, true, I, K::None, 0x1001},
        {"IRQ not masked by F", false, false, true, F, K::Irq, 0xF800},
        {"FIRQ beats IRQ", false, true, true, 0x00, K::Firq, 0xF600},
        {"FIRQ masked, IRQ goes", false, true, true, F, K::Irq, 0xF800},
        {"IRQ masked, FIRQ goes", false, true, true, I, K::Firq, 0xF600},
        {"both masked", false, true, true, F | I, K::None, 0x1001},
        {"E alone masks nothing", false, false, true, E, K::Irq, 0xF800},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.cpu.cc = c.cc;
        r.cpu.nmi_pending = c.nmi;
        r.cpu.firq_line = c.firq;
        r.cpu.irq_line = c.irq;
        EXPECT_EQ(r.cpu.pending_interrupt(), c.due) << c.name;
        r.cpu.step();
        EXPECT_EQ(r.cpu.pc, c.pc_after) << c.name;
        // Only the NMI latch is cleared by the entry; the lines are levels.
        EXPECT_FALSE(r.cpu.nmi_pending) << c.name;
        EXPECT_EQ(r.cpu.firq_line, c.firq) << c.name;
        EXPECT_EQ(r.cpu.irq_line, c.irq) << c.name;
        // An entry leaves nothing due: NMI and FIRQ set F and I, IRQ sets I
        // and was only taken with FIRQ low or masked.
        EXPECT_EQ(r.cpu.pending_interrupt(), K::None) << c.name;
    }
}

// CWAI applies its mask, then takes what is due under the new CC: a line
// masked before the instruction becomes due within it.
TEST(Cpu6809Interrupt, PendingInterruptUnderCwaiMask) {
    using K = Cpu6809::Interrupt;
    struct Case {
        const char* name;
        std::uint8_t mask;
        bool firq, irq;
        K due_after_mask;       // worked out from (cc AND mask)
        std::uint16_t pc_after; // 0x1002: nothing taken
    };
    const Case cases[] = {
        {"clears I: IRQ", 0xEF, false, true, K::Irq, 0xF800},
        {"clears F: FIRQ", 0xBF, true, false, K::Firq, 0xF600},
        {"clears both: FIRQ first", 0xAF, true, true, K::Firq, 0xF600},
        {"clears F only, IRQ stays masked", 0xBF, false, true, K::None, 0x1002},
        {"keeps both", 0xFF, true, true, K::None, 0x1002},
    };
    for (const Case& c : cases) {
        Rig r;
        prime(r);
        r.load(0x1000, {0x3C, c.mask});
        r.cpu.cc = F | I;
        r.cpu.firq_line = c.firq;
        r.cpu.irq_line = c.irq;
        EXPECT_EQ(r.cpu.pending_interrupt(), K::None) << c.name;
        Cpu6809 masked = r.cpu;
        masked.cc &= c.mask;
        EXPECT_EQ(masked.pending_interrupt(), c.due_after_mask) << c.name;
        r.cpu.step();
        EXPECT_EQ(r.cpu.pc, c.pc_after) << c.name;
    }
}

// The vectors and frame sizes the core names, against the 6809's own table
// and against what an entry does to S.
TEST(Cpu6809Interrupt, NamedVectorsAndFrames) {
    const std::pair<std::uint16_t, std::uint16_t> vectors[] = {
        {Cpu6809::kVectorSwi3, 0xFFF2}, {Cpu6809::kVectorSwi2, 0xFFF4}, {Cpu6809::kVectorFirq, 0xFFF6},
        {Cpu6809::kVectorIrq, 0xFFF8},  {Cpu6809::kVectorSwi, 0xFFFA},  {Cpu6809::kVectorNmi, 0xFFFC},
        {Cpu6809::kVectorReset, 0xFFFE},
    };
    for (const auto& [named, address] : vectors) EXPECT_EQ(named, address);

    Rig irq;
    prime(irq);
    irq.cpu.irq_line = true;
    irq.cpu.step();
    EXPECT_EQ(0x8000 - irq.cpu.s, Cpu6809::kEntireFrameBytes);
    EXPECT_EQ(Cpu6809::kEntireFrameBytes, 12);
    // PC is the frame's last word.
    EXPECT_EQ(irq.word(std::uint16_t(irq.cpu.s + Cpu6809::kEntireFrameBytes - 2)), 0x1000);

    Rig firq;
    prime(firq);
    firq.cpu.firq_line = true;
    firq.cpu.step();
    EXPECT_EQ(0x8000 - firq.cpu.s, Cpu6809::kFastFrameBytes);
    EXPECT_EQ(Cpu6809::kFastFrameBytes, 3);
    EXPECT_EQ(firq.word(std::uint16_t(firq.cpu.s + Cpu6809::kFastFrameBytes - 2)), 0x1000);
}

} // namespace
} // namespace mw::test
