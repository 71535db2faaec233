// Assembled 6809 programs doing real work, run to completion and checked
// against the same computation in plain C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

// Steps until PC reaches `stop`; returns the cycles spent.
std::uint64_t run_to(Rig& r, std::uint16_t stop, int max_steps = 2'000'000) {
    const std::uint64_t start = r.cpu.total_cycles;
    // PC is tested before each step, so the instruction at `stop` is neither run nor counted. The
    // step limit keeps a program that never gets there from hanging the test.
    for (int i = 0; i < max_steps && r.cpu.pc != stop; ++i) r.cpu.step();
    EXPECT_EQ(r.cpu.pc, stop) << "program did not finish";
    return r.cpu.total_cycles - start;
}

// Works one bit at a time from the top, as the assembled routine does with D. Empty data gives the
// initial value 0xFFFF.
std::uint16_t crc16_ccitt(const std::vector<std::uint8_t>& data) {
    // Wider than 16 bits so that the bit shifted out stays visible as 0x10000, the part the carry
    // plays after ROLA in the program.
    std::uint32_t crc = 0xFFFF;
    for (std::uint8_t v : data) {
        crc ^= std::uint32_t(v) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x10000) crc ^= 0x1021;
            crc &= 0xFFFF;
        }
    }
    return std::uint16_t(crc);
}

// Bubble sort of 64 bytes followed by a CRC-16 of the sorted bytes.
TEST(Cpu6809Program, SortThenChecksum) {
    // Passes repeat until one makes no swap. BLS compares unsigned and skips equal bytes; swapping
    // those would set `swapped` on every pass and the sort would never end. A pass has 63 pairs,
    // so the INC count cannot wrap round to zero.
    const std::string src = R"(
N       equ 64
        org $1000
start   lds #$8000
outer   clr swapped
        ldx #data
        ldb #N-1
inner   lda ,x
        cmpa 1,x
        bls noswap
        pshs a              ; swap the pair through the stack
        lda 1,x
        sta ,x
        puls a
        sta 1,x
        inc swapped
noswap  leax 1,x
        decb
        bne inner
        tst swapped
        bne outer
        jsr checksum
done    bra done

* CRC-16, polynomial $1021, initial value $FFFF, D holds the running value
checksum ldx #data
        ldd #$FFFF
crcbyte eora ,x+
        ldy #8
bitloop aslb
        rola
        bcc nox
        eora #$10
        eorb #$21
nox     leay -1,y
        bne bitloop
        cmpx #data+N
        bne crcbyte
        std crc
        rts

swapped rmb 1
crc     rmb 2
data    rmb N
)";
    Rig r;
    const auto as = assemble_into(r, src);
    const std::uint16_t data = std::uint16_t(as.symbol("data"));
    std::vector<std::uint8_t> values(64);
    std::uint32_t seed = 2024;
    for (std::uint8_t& v : values) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        // The fixed seed gives the same data on every run.
        v = std::uint8_t(seed >> 24);
    }
    r.load(data, values);
    r.cpu.pc = std::uint16_t(as.symbol("start"));
    run_to(r, std::uint16_t(as.symbol("done")));

    std::vector<std::uint8_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::uint8_t> got(r.ram.mem.begin() + data, r.ram.mem.begin() + data + 64);
    EXPECT_EQ(got, sorted);
    EXPECT_EQ(r.word(std::uint16_t(as.symbol("crc"))), crc16_ccitt(sorted));
    // Shows that every PSHS had its PULS and the JSR its RTS.
    EXPECT_EQ(r.cpu.s, 0x8000);
}

// A four-digit packed-BCD counter built on ADDA/ADCA and DAA.
TEST(Cpu6809Program, BcdCounter) {
    // The counts sit around the carries: 9 to 10 between digits, 99 to 100 between the bytes, and
    // 10001, which passes 9999 and ends at 0001. Zero would not work, since LEAX would first step
    // X to 0xFFFF and the loop would run 65536 times.
    for (int count : {1, 9, 10, 99, 100, 1234, 9999, 10001}) {
        // The carry from the first DAA must reach ADCA #0, which works because STA and LDA leave C
        // alone. At 0x99 the ADDA gives 0x9A, and DAA turns it into 0x00 with carry.
        const std::string src = "count equ " + std::to_string(count) + R"(
        org $1000
start   clr bcd
        clr bcd+1
        ldx #count
loop    lda bcd+1
        adda #1
        daa
        sta bcd+1
        lda bcd
        adca #0
        daa
        sta bcd
        leax -1,x
        bne loop
done    bra done
bcd     rmb 2
)";
        Rig r;
        const auto as = assemble_into(r, src);
        r.cpu.pc = std::uint16_t(as.symbol("start"));
        const std::uint64_t cycles = run_to(r, std::uint16_t(as.symbol("done")));
        const int v = count % 10000;
        // Puts one decimal digit in each nibble, so 1234 becomes 0x1234.
        const std::uint16_t want =
            std::uint16_t((v / 1000) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | (v % 10));
        EXPECT_EQ(r.word(std::uint16_t(as.symbol("bcd"))), want) << count;
        // clr 7+7, ldx 3; per pass lda 5, adda 2, daa 2, sta 5, lda 5, adca 2,
        // daa 2, sta 5, leax 4+1, bne 3 (+1 when taken).
        EXPECT_EQ(cycles, 17u + std::uint64_t(count) * 36 + std::uint64_t(count - 1)) << count;
    }
}

// Sum of products through MUL, a table walk with ,X++ and 16-bit adds, and
// a subroutine per element.
TEST(Cpu6809Program, DotProductWithMul) {
    // Forty products can reach 40 * 255 * 255 = 2601000, too much for 16 bits. `term` therefore
    // adds into the low word and carries into the high one; the STD and LDD between ADDD and ADCB
    // do not touch C.
    const std::string src = R"(
N       equ 40
        org $1000
start   lds #$8000
        ldx #va
        ldu #vb
        ldd #0
        std sum
        std sum+2
next    bsr term
        cmpx #va+N
        bne next
done    bra done

* sum (32 bits) += va[i] * vb[i]; X and U step by one
term    lda ,x+
        ldb ,u+
        mul
        addd sum+2
        std sum+2
        ldd sum
        adcb #0
        adca #0
        std sum
        rts

sum     rmb 4
va      rmb N
vb      rmb N
)";
    Rig r;
    const auto as = assemble_into(r, src);
    std::vector<std::uint8_t> va(40), vb(40);
    std::uint32_t seed = 99;
    std::uint32_t want = 0;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        va[std::size_t(i)] = std::uint8_t(seed >> 16);
        vb[std::size_t(i)] = std::uint8_t(seed >> 24);
        want += std::uint32_t(va[std::size_t(i)]) * vb[std::size_t(i)];
    }
    r.load(std::uint16_t(as.symbol("va")), va);
    r.load(std::uint16_t(as.symbol("vb")), vb);
    r.cpu.pc = std::uint16_t(as.symbol("start"));
    run_to(r, std::uint16_t(as.symbol("done")));
    const std::uint16_t sum = std::uint16_t(as.symbol("sum"));
    // The sum is stored high word first, as the 6809 orders its bytes.
    EXPECT_EQ(std::uint32_t(r.word(sum)) << 16 | r.word(std::uint16_t(sum + 2)), want);
}

} // namespace
} // namespace mw::test
