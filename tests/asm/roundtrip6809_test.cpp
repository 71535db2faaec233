// Round trips through the 6809 core: programs assembled by our assembler run
// on a Cpu6809 over a 64 KiB array bus; the tests check what the code did to
// registers and memory, so a wrong encoding shows up as wrong behaviour.
#include "branch_cases.h"
#include "cpu/cpu6809.h"
#include "mwasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::asmr {
namespace {

// Assembles `source` (which defines `start` and a `done` loop), installs the
// reset vector and resets the core.
class Rig6809 {
public:
    // Memory is filled and the bus connected before reset(), because the core takes its start
    // address from $FFFE through the bus. Assembly errors are recorded as non-fatal failures,
    // since a fatal assertion cannot return from a constructor.
    explicit Rig6809(const std::string& source) : mem(0x10000, 0) {
        program = assemble(source + "\n org $FFFE\n fdb start\n", Isa::M6809);
        for (const std::string& e : program.errors) ADD_FAILURE() << e;
        program.copy_to(mem);
        cpu.set_bus(ReadCallback::make([this](std::uint16_t ad) { return mem[ad]; }),
                    WriteCallback::make([this](std::uint16_t ad, std::uint8_t v) { mem[ad] = v; }));
        cpu.reset();
    }
    // Copying is ruled out because the callbacks point at this object's mem; a copied core would
    // go on using the original's array.
    Rig6809(const Rig6809&) = delete;
    Rig6809& operator=(const Rig6809&) = delete;

    // Steps until PC reaches the label; false when it never does.
    bool run_to(const std::string& label, int max_steps = 100000) {
        // Nothing was loaded if the assembly failed, and looking up the label would throw.
        if (!program.ok) return false;
        const auto stop = static_cast<std::uint16_t>(program.symbol(label));
        for (int i = 0; i < max_steps; ++i) {
            // The check precedes the step, so the loop at the label is never entered and registers
            // keep the values the program left.
            if (cpu.pc == stop) return true;
            cpu.step();
        }
        return false;
    }
    // The 6809 stores words high byte first. addr must be below $FFFF, because addr + 1 is
    // computed as an int and would run past the array.
    std::uint16_t word(std::uint16_t addr) const { return static_cast<std::uint16_t>(mem[addr] << 8 | mem[addr + 1]); }

    // Code, data, stack and vector share this one array, so a stray store can also damage the
    // program.
    std::vector<std::uint8_t> mem;
    Cpu6809 cpu;
    Assembly program;
};

TEST(RoundTrip6809, IndexedStoresLandWhereExpected) {
    Rig6809 r(R"(
        org $1000
start   lds #$8000
        ldx #$2000
        ldy #$2100
        lda #$11
        sta ,x              ; no offset
        lda #$22
        sta 5,x             ; 5-bit
        lda #$33
        sta -16,y           ; 5-bit negative
        lda #$44
        sta 100,x           ; 8-bit
        lda #$45
        sta -100,y          ; 8-bit negative
        lda #$55
        sta $300,x          ; 16-bit
        lda #$56
        sta <3,x            ; forced 8-bit
        lda #$57
        sta >4,x            ; forced 16-bit
        ldb #7
        lda #$66
        sta b,x             ; B offset
        lda #$10
        ldb #$77
        stb a,y             ; A offset
        ldu #$2200
        ldd #$0030
        stx d,u             ; D offset: X to $2230
        ldx #$2400
        lda #$88
        sta ,x+
        sta ,x+
        ldb #$99
        stb ,x++
        lda #$AA
        sta ,-x             ; back to $2403
        ldy #$2410
        ldd #$BBCC
        std ,--y            ; $240E
        stx $2420           ; X after the decrement
        sty $2422
        ldu #$2500
        ldd #$2600
        std ,u
        lda #$DD
        sta [,u]            ; through the pointer at $2500
        ldd #$2602
        std $2502
        lda #$EE
        sta [$2502]         ; extended indirect
        ldu #$2500
        ldd #$2604
        std 4,u
        lda #$EF
        sta [4,u]           ; indirect with offset
        lda value,pcr
        sta $2700
        leax table,pcr
        stx $2702
        ldb [tabptr,pcr]    ; indirect PC-relative
        stb $2704
        lda far,pcr         ; 16-bit PC-relative
        sta $2705
done    bra done
value   fcb $5A
table   fcb 1,2,3
tabptr  fdb table+2
        org $3000
far     fcb $7E
)");
    ASSERT_TRUE(r.run_to("done"));
    // Every address follows from the base register: -16,y is $2100 - $10 = $20F0 and -100,y is
    // $209C. The pair at $2230 is X itself ($2000), stored at U + D. $2704 holds 3 because tabptr
    // points at the third byte of table, and $2705 is fetched from $3000, too far for an 8-bit
    // offset.
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
        {0x2000, 0x11}, {0x2005, 0x22}, {0x20F0, 0x33}, {0x2064, 0x44}, {0x209C, 0x45},
        {0x2300, 0x55}, {0x2003, 0x56}, {0x2004, 0x57}, {0x2007, 0x66}, {0x2110, 0x77},
        {0x2230, 0x20}, {0x2231, 0x00}, {0x2400, 0x88}, {0x2401, 0x88}, {0x2402, 0x99},
        {0x2403, 0xAA}, {0x240E, 0xBB}, {0x240F, 0xCC}, {0x2600, 0xDD}, {0x2602, 0xEE},
        {0x2604, 0xEF}, {0x2700, 0x5A}, {0x2704, 0x03}, {0x2705, 0x7E},
    };
    for (auto [addr, value] : expected) EXPECT_EQ(r.mem[addr], value) << std::hex << "at $" << addr;
    // X starts at $2400, gains 1, 1 and 2 to reach $2404, and is then decremented once before the
    // store.
    EXPECT_EQ(r.word(0x2420), 0x2403);
    // The double decrement happens before the store, so Y has moved from $2410 to $240E.
    EXPECT_EQ(r.word(0x2422), 0x240E);
    EXPECT_EQ(r.word(0x2702), r.program.symbol("table"));
}

// Each branch is tried with a CC value that should take it and one that
// should not, in its short and its long form.
TEST(RoundTrip6809, ShortAndLongBranchesTakenAndNotTaken) {
    for (const BranchCase& c : kBranchCases) {
        for (const char* prefix : {"", "l"}) {
            const std::string mnemonic = std::string(prefix) + c.mnemonic;
            // andcc #0 clears every flag and orcc then sets those under test. Both must follow the
            // first ldb, which changes N, Z and V. A target this close would suit the short form,
            // so the long one is run here because the mnemonic asks for it.
            Rig6809 r(" org $1000\nstart lds #$8000\n ldb #0\n andcc #0\n orcc #" + std::to_string(c.cc) +
                      "\n " + mnemonic + " taken\n ldb #1\n bra done\ntaken ldb #2\ndone bra done\n");
            ASSERT_TRUE(r.run_to("done")) << mnemonic;
            // B is 0 before the branch, 1 on the fall-through path and 2 at the target, so the
            // final value tells which path ran.
            EXPECT_EQ(r.cpu.b, c.taken ? 2 : 1) << mnemonic << " with CC " << int(c.cc);
        }
    }
}

TEST(RoundTrip6809, BackwardLoopsAndLongBranchesAcrossFarCode) {
    Rig6809 r(R"(
        org $1000
start   lds #$8000
        clra
        ldb #5
loop    inca              ; short backward branch
        decb
        bne loop
        sta $2000
        clra
        ldb #3
far     inca
        fill $12,300      ; 300 NOPs: too far for a short branch
        decb
        lbne far          ; long backward branch
        sta $2001
        lbra ahead        ; long forward branch
        fill $12,200
        lda #$FF
        sta $2002
ahead   bsr sub1
        lbsr sub2
done    bra done
sub1    inc $2003
        rts
sub2    inc $2004
        rts
)");
    ASSERT_TRUE(r.run_to("done"));
    // inca runs once per pass and B counts down from 5, so A equals the number of passes.
    EXPECT_EQ(r.mem[0x2000], 5);
    // Three passes through the 300 fill bytes, which execute as nop and leave A and B alone. The
    // way back is 306 bytes: inca, the fill, decb and the four bytes of lbne.
    EXPECT_EQ(r.mem[0x2001], 3);
    EXPECT_EQ(r.mem[0x2002], 0);  // jumped over
    EXPECT_EQ(r.mem[0x2003], 1);
    EXPECT_EQ(r.mem[0x2004], 1);
    // Both bsr and lbsr pushed a return address that rts removed again.
    EXPECT_EQ(r.cpu.s, 0x8000);
}

TEST(RoundTrip6809, PushAndPullOrder) {
    Rig6809 r(R"(
        org $1000
start   lds #$8000
        ldu #$7000
        lda #$0A
        ldb #$0B
        ldx #$1111
        ldy #$2222
        andcc #0
        orcc #$05
        tfr a,dp
        pshs pc,u,y,x,dp,b,a,cc
here    ldd #0
        puls a,b          ; CC and A of the stacked state
        std $2000
        pshu d,x
        pulu y            ; A and B come off first
        sty $2002
        pulu x
        stx $2004
        pshs x,y          ; Y pushed before X
        puls d
        std $2006
done    bra done
)");
    ASSERT_TRUE(r.run_to("done"));
    // pshs of everything from $8000: PC, U, Y, X, DP, B, A, CC downward, high bytes lower
    const std::uint16_t here = static_cast<std::uint16_t>(r.program.symbol("here"));
    // The bytes are listed from the lowest address up, so CC, pushed last, comes first. The second
    // $0A is DP, copied from A. The saved PC is the address after pshs, which is where the label
    // here stands.
    const std::uint8_t stack[12] = {0x05, 0x0A, 0x0B, 0x0A, 0x11, 0x11, 0x22, 0x22, 0x70, 0x00,
                                    static_cast<std::uint8_t>(here >> 8), static_cast<std::uint8_t>(here)};
    // The later pshs x,y writes over the two lowest of these bytes with Y. They still match,
    // because Y then holds $050A, the very CC and A values pulled from that spot.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.mem[0x8000 - 12 + i], stack[i]) << "stack byte " << i;
    // D was cleared after the push, so $050A can only have come from the stack: A receives the
    // saved CC and B the saved A.
    EXPECT_EQ(r.word(0x2000), 0x050A);
    EXPECT_EQ(r.word(0x2002), 0x050A);
    EXPECT_EQ(r.word(0x2004), 0x1111);
    // X was pushed after Y and therefore lies on top, where puls d finds it.
    EXPECT_EQ(r.word(0x2006), 0x1111);
    EXPECT_EQ(r.cpu.u, 0x7000);
    // 12 bytes pushed, 2 pulled, 4 pushed and 2 pulled leave S 12 below its start.
    EXPECT_EQ(r.cpu.s, 0x8000 - 12);
}

TEST(RoundTrip6809, TransferAndExchange) {
    Rig6809 r(R"(
        org $1000
start   lds #$8000
        ldx #$1234
        tfr x,y
        lda #$56
        ldb #$78
        exg a,b           ; A=$78 B=$56
        std $2000
        exg d,x           ; D=$1234 X=$7856
        std $2002
        stx $2004
        lda #$20
        tfr a,dp
        ldb #$99
        stb <$10          ; direct page is now $20
        tfr s,u
done    bra done
)");
    ASSERT_TRUE(r.run_to("done"));
    EXPECT_EQ(r.cpu.y, 0x1234);
    // A is the high half of D, so swapping $56 and $78 stores $78 first.
    EXPECT_EQ(r.word(0x2000), 0x7856);
    EXPECT_EQ(r.word(0x2002), 0x1234);
    // The second exchange moves the swapped D into X while D takes the old X, checked just above.
    EXPECT_EQ(r.word(0x2004), 0x7856);
    // The instruction carries just the low byte $10; the core supplies $20 from DP at run time.
    // The source has no setdp, so the assembler still assumes page 0 when it accepts <$10.
    EXPECT_EQ(r.mem[0x2010], 0x99);
    EXPECT_EQ(r.cpu.dp, 0x20);
    EXPECT_EQ(r.cpu.u, 0x8000);
}

TEST(RoundTrip6809, ForwardReferencesKeepTheirLongForms) {
    // The operands below are only defined further down, so pass 1 sizes
    // them long; the code must still run and reach the right places.
    Rig6809 r(R"(
        org $1000
start   lds #$8000
        lda zpval           ; forward: extended even though it is on page 0
        sta $2000
        ldx #$2100
        lda offs,x          ; forward offset: 16-bit
        sta $2001
        lda #$42
        sta <zpdst          ; forced direct with a forward symbol
        ldb zpdst
        stb $2002
        jmp target
        fcb $FF
target  lda #$77
        sta $2003
done    bra done
zpval   equ $40
offs    equ 3
zpdst   equ $41
        org $40
        fcb $C3
        org $2103
        fcb $D4
)");
    ASSERT_TRUE(r.run_to("done"));
    // The value is read from $0040 through a full 16-bit address. If pass 2 shortened this operand
    // now that zpval is known, every later label would be one byte off.
    EXPECT_EQ(r.mem[0x2000], 0xC3);
    EXPECT_EQ(r.mem[0x2001], 0xD4);
    // The store uses the forced direct form and the load the extended one, and both must reach
    // $0041.
    EXPECT_EQ(r.mem[0x2002], 0x42);
    // jmp has to land exactly on target, past the $FF byte that lies between them and would run as
    // an opcode.
    EXPECT_EQ(r.mem[0x2003], 0x77);
}

TEST(RoundTrip6809, ArithmeticOnEquatesAndLabels) {
    Rig6809 r(R"(
count   equ 6
base    = $2000
        org $1000
start   lds #$8000
        ldd #(count*2+1)<<1   ; 26
        std base
        lda #'A'+count        ; 'G'
        sta base+2
        ldx #tbl_end-tbl      ; 4
        stx base+3
        lda #~$0F&$FF
        sta base+5
done    bra done
tbl     fdb 1,2
tbl_end
)");
    ASSERT_TRUE(r.run_to("done"));
    // 6*2+1 is 13, and the shift doubles it.
    EXPECT_EQ(r.word(0x2000), 26);
    EXPECT_EQ(r.mem[0x2002], 'G');
    // tbl_end stands alone on its line and takes the address after the two words, so the
    // difference is 4. Both labels are defined below the line that subtracts them.
    EXPECT_EQ(r.word(0x2003), 4);
    // The complement of $0F is -16 as a signed value; the mask reduces it to the byte $F0.
    EXPECT_EQ(r.mem[0x2005], 0xF0);
}

} // namespace
} // namespace mw::asmr
