// Round trips through the HD63701 core: programs assembled for the 6301 run
// on a Cpu63701 whose external bus is a 64 KiB array (the on-chip RAM at
// 0x00-0xFF is the core's own); the tests check the effects of the code.
#include "branch_cases.h"
#include "cpu/cpu63701.h"
#include "mwasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::asmr {
namespace {

// Assembles a program, loads it into a 64 KiB array, connects a Cpu63701 to that array and resets
// it, so a test can run the code and look at its effects. The source must define start, which the
// constructor puts in the reset vector, and a label for run_to() to stop at; the tests here use a
// branch to itself called done. Results come from two places: addresses below $100 are read
// through the core, since its on-chip RAM is separate, and higher ones straight from mem. Each rig
// has its own memory and core.
class Rig6301 {
public:
    // The order matters: the image must be in mem and the bus connected before reset(), which
    // fetches the start address from $FFFE. Errors are added as non-fatal failures because a fatal
    // assertion cannot return from a constructor; run_to() then refuses to run.
    explicit Rig6301(const std::string& source) : mem(0x10000, 0) {
        program = assemble(source + "\n org $FFFE\n fdb start\n", Isa::HD6301);
        for (const std::string& e : program.errors) ADD_FAILURE() << e;
        program.copy_to(mem);
        cpu.set_bus(ReadCallback::make([this](std::uint16_t ad) { return mem[ad]; }),
                    WriteCallback::make([this](std::uint16_t ad, std::uint8_t v) { mem[ad] = v; }));
        cpu.reset();
        // code and data assembled on page 0 live in the on-chip RAM
        for (int i = 0x20; i < 0x100; ++i) cpu.on_chip_ram[static_cast<std::size_t>(i)] = mem[static_cast<std::size_t>(i)];
    }
    // The bus callbacks hold this, so a copy would leave its core reading and writing the memory
    // of the first rig.
    Rig6301(const Rig6301&) = delete;
    Rig6301& operator=(const Rig6301&) = delete;

    // The ok test comes first because symbol() throws for a name it does not know. PC is compared
    // before a step, so the instruction at the label is not executed. The step limit turns a
    // runaway program into a failed test instead of a hang.
    bool run_to(const std::string& label, int max_steps = 100000) {
        if (!program.ok) return false;
        const auto stop = static_cast<std::uint16_t>(program.symbol(label));
        for (int i = 0; i < max_steps; ++i) {
            if (cpu.pc == stop) return true;
            cpu.step();
        }
        return false;
    }
    // Reads high byte first from the array, so it does not see on-chip RAM. addr must be below
    // $FFFF: addr + 1 is an int and does not wrap to 0.
    std::uint16_t word(std::uint16_t addr) const { return static_cast<std::uint16_t>(mem[addr] << 8 | mem[addr + 1]); }

    std::vector<std::uint8_t> mem;
    Cpu63701 cpu;
    Assembly program;
};

TEST(RoundTrip6301, BitOperationsOnDirectAndIndexedOperands) {
    Rig6301 r(R"(
        org $F000
start   lds #$7FFF
        ldaa #$F3
        staa $80
        aim #$0F,$80        ; $03
        ldaa #$50
        staa $81
        oim #$0A,$81        ; $5A
        ldaa #$FF
        staa $82
        eim #$3C,$82        ; $C3
        ldx #$2000
        ldaa #$AA
        staa 5,x
        aim #$F0,5,x        ; $A0
        oim #$01,5,x        ; $A1
        eim #$FF,5,x        ; $5E
        tim #$04,$80        ; $03 AND $04 = 0: Z
        tpa
        staa $2010
        tim #$40,5,x        ; $5E AND $40 = $40: neither Z nor N
        tpa
        staa $2011
        tim #$80,$82        ; $C3 AND $80: N
        tpa
        staa $2012
        ldaa $82
        staa $2013          ; TIM leaves the operand alone
done    bra done
)");
    ASSERT_TRUE(r.run_to("done"));
    // Stores to $80 stay inside the core, so mem would not show them.
    EXPECT_EQ(r.cpu.read_byte(0x80), 0x03);
    EXPECT_EQ(r.cpu.read_byte(0x81), 0x5A);
    EXPECT_EQ(r.cpu.read_byte(0x82), 0xC3);
    EXPECT_EQ(r.mem[0x2005], 0x5E);
    // The mask keeps N ($08) and Z ($04) of the CC value saved by tpa and ignores the other flags.
    EXPECT_EQ(r.mem[0x2010] & 0x0C, 0x04);
    EXPECT_EQ(r.mem[0x2011] & 0x0C, 0x00);
    EXPECT_EQ(r.mem[0x2012] & 0x0C, 0x08);
    EXPECT_EQ(r.mem[0x2013], 0xC3);
}

TEST(RoundTrip6301, AddressingModesAndRegisterMoves) {
    Rig6301 r(R"(
        org $A0             ; a subroutine in on-chip RAM, reached by direct JSR
dsub    inc $2012
        rts

        org $F000
start   lds #$7FFF
        ldaa #$11
        staa $90            ; direct
        ldab $90
        stab $2000          ; extended
        ldx #$2100
        ldaa #$22
        staa 0,x
        staa 255,x
        ldd #$1234
        std $92             ; direct, high byte first
        ldd #0
        ldd $92
        std 2,x
        ldx #$5678
        xgdx                ; D=$5678 X=$1234
        stx $2004
        std $2006
        pshx
        ldx #0
        pulx
        stx $2008
        ldab #$10
        abx
        stx $200A
        jsr dsub            ; direct
        jsr xsub            ; extended, forward
        ldx #xsub
        jsr 0,x             ; indexed
        bsr bsub
        clra
        ldab #5
loop    inca                ; backward branch
        decb
        bne loop
        staa $200C
done    bra done
xsub    inc $2010
        rts
bsub    inc $2011
        rts
)");
    ASSERT_TRUE(r.run_to("done"));
    EXPECT_EQ(r.mem[0x2000], 0x11);
    EXPECT_EQ(r.mem[0x2100], 0x22);
    EXPECT_EQ(r.mem[0x21FF], 0x22);
    EXPECT_EQ(r.cpu.read_byte(0x92), 0x12);
    EXPECT_EQ(r.cpu.read_byte(0x93), 0x34);
    EXPECT_EQ(r.word(0x2102), 0x1234);
    EXPECT_EQ(r.word(0x2004), 0x1234);
    EXPECT_EQ(r.word(0x2006), 0x5678);
    EXPECT_EQ(r.word(0x2008), 0x1234);
    // abx adds B as an unsigned byte to X: $1234 + $10.
    EXPECT_EQ(r.word(0x200A), 0x1244);
    // xsub is called twice, once by extended and once by indexed jsr; the other two subroutines
    // are called once.
    EXPECT_EQ(r.mem[0x2010], 2);
    EXPECT_EQ(r.mem[0x2011], 1);
    EXPECT_EQ(r.mem[0x2012], 1);
    EXPECT_EQ(r.mem[0x200C], 5);
    // The stack pointer is back at its start value, so pushes, pulls, calls and returns balanced.
    EXPECT_EQ(r.cpu.sp, 0x7FFF);
}

TEST(RoundTrip6301, BranchesTakenAndNotTaken) {
    for (const BranchCase& c : kBranchCases) {
        // tap comes last before the branch because the loads of B and A change N and Z themselves.
        // B ends as 2 if the branch was taken and 1 if it fell through.
        Rig6301 r(" org $F000\nstart lds #$7FFF\n ldab #0\n ldaa #" + std::to_string(c.cc) + "\n tap\n " +
                  c.mnemonic + " taken\n ldab #1\n bra done\ntaken ldab #2\ndone bra done\n");
        ASSERT_TRUE(r.run_to("done")) << c.mnemonic;
        EXPECT_EQ(r.cpu.b, c.taken ? 2 : 1) << c.mnemonic << " with CC " << int(c.cc);
    }
}

} // namespace
} // namespace mw::asmr
