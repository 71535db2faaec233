// Condition codes of the HD63701 arithmetic, swept against plain widened
// integer arithmetic: every 8-bit operand pair for the two-operand group,
// every value and form for the one-operand group, BCD sums for DAA, and
// sampled operands for the 16-bit forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu63701_fixture.h"

namespace mw::mcu_test {
namespace {

// Steps the CPU one instruction at a time and compares its registers and condition codes with
// values worked out here in wider host integers, so the expectation never depends on the core's
// own arithmetic. A test places code at 0x1000, sets PC, the operands and CC, steps, and then
// takes the expected outcome from an oracle function or an inline formula. One rig lasts for a
// whole test, so the loops must rewrite whatever an earlier step may have changed. The large
// sweeps print the first five mismatches and assert on the total, while the DAA table and the
// 16-bit shifts check each case directly.
std::uint8_t flag(bool on, std::uint8_t bit) { return on ? bit : 0; }

// Flags that must not leak into a result: N, Z and V set on odd seeds.
std::uint8_t noise(unsigned seed) { return (seed & 1) ? std::uint8_t(N | Z | V) : 0; }

// ---------------------------------------------------------------------------
// Two-operand 8-bit arithmetic

enum class Arith { Add, Adc, Sub, Sbc, Cmp };

// With uses_b false the operand is the byte after the opcode. With uses_b true the operand goes
// into B and the instruction is one byte long.
struct ArithCase {
    const char* name;
    Arith kind;
    std::uint8_t opcode;   // immediate form, or the inherent A-B form
    bool uses_b;           // operand is B (ABA, SBA, CBA)
};

struct Expected {
    std::uint8_t result;
    std::uint8_t cc;
};

// Does the sum twice, once on unsigned values to find the carry and once on sign-extended values
// to find the overflow. For 0x7F + 0x01, wide is 128, so no carry; signed_wide is also 128, above
// 127, so V is set; the low digits give 15 + 1 = 16, so H is set; the result 0x80 sets N.
Expected oracle(Arith kind, std::uint8_t a, std::uint8_t m, std::uint8_t cc_in) {
    // C is bit 0, so the mask yields 0 or 1 directly. Add, Sub and Cmp must give the same answer
    // whether C was set or not.
    const int cin = (kind == Arith::Adc || kind == Arith::Sbc) ? (cc_in & C) : 0;
    const int sa = std::int8_t(a), sm = std::int8_t(m);
    int wide, signed_wide;
    bool carry, half;
    if (kind == Arith::Add || kind == Arith::Adc) {
        wide = a + m + cin;
        signed_wide = sa + sm + cin;
        carry = wide > 0xFF;
        half = (a & 0x0F) + (m & 0x0F) + cin > 0x0F;
    } else {
        // Goes negative exactly when a borrow is needed, down to -256 for 0 - 255 - 1. Masking
        // with 0xFF then gives the wrapped byte: 0x00 - 0x01 is -1, which becomes 0xFF with C set.
        wide = a - m - cin;
        signed_wide = sa - sm - cin;
        carry = wide < 0;
        half = cc_in & H; // subtractions keep H
    }
    const std::uint8_t r = std::uint8_t(wide & 0xFF);
    const std::uint8_t cc = std::uint8_t((cc_in & I) | flag(half, H) | flag(r & 0x80, N) | flag(r == 0, Z) |
                                         flag(signed_wide < -128 || signed_wide > 127, V) | flag(carry, C));
    // A compare sets its flags from the difference but leaves the accumulator as it was.
    return {kind == Arith::Cmp ? a : r, cc};
}

// Covers 65,536 operand pairs with four C and H settings for each instruction, which is 262,144
// steps apiece.
TEST(Cpu63701Flags, EightBitArithmeticSweep) {
    const ArithCase cases[] = {
        {"ADDA", Arith::Add, 0x8B, false}, {"ADCA", Arith::Adc, 0x89, false}, {"SUBA", Arith::Sub, 0x80, false},
        {"SBCA", Arith::Sbc, 0x82, false}, {"CMPA", Arith::Cmp, 0x81, false}, {"ABA", Arith::Add, 0x1B, true},
        {"SBA", Arith::Sub, 0x10, true},   {"CBA", Arith::Cmp, 0x11, true},
    };
    McuRig rig;
    for (const ArithCase& k : cases) {
        int failures = 0;
        rig.load(0x1000, {k.opcode});
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned m = 0; m < 256; ++m)
                for (unsigned in = 0; in < 4; ++in) {
                    // Bit 0 of `in` drives C and bit 1 drives H. The noise follows the parity of a
                    // ^ m ^ in, so stale N, Z and V are present for about half the pairs at each
                    // setting and absent for the rest.
                    const std::uint8_t cc_in = std::uint8_t(I | flag(in & 1, C) | flag(in & 2, H) | noise(a ^ m ^ in));
                    rig.cpu.pc = 0x1000;
                    rig.cpu.a = std::uint8_t(a);
                    // The opcode at 0x1000 was loaded once for the whole sweep; only the operand
                    // changes, either in B or in the byte behind the opcode.
                    if (k.uses_b)
                        rig.cpu.b = std::uint8_t(m);
                    else
                        rig.ram.mem[0x1001] = std::uint8_t(m);
                    rig.cpu.cc = cc_in;
                    rig.cpu.step();
                    const Expected e = oracle(k.kind, std::uint8_t(a), std::uint8_t(m), cc_in);
                    // The count goes up only on a mismatch, because && stops early otherwise. Past
                    // five the message is dropped but counting goes on, so one broken flag cannot
                    // flood the output.
                    if ((rig.cpu.a != e.result || rig.cpu.cc != e.cc) && ++failures <= 5)
                        ADD_FAILURE() << k.name << " a=" << a << " m=" << m << " cc_in=" << int(cc_in)
                                      << ": got a=" << int(rig.cpu.a) << " cc=" << int(rig.cpu.cc)
                                      << ", expected a=" << int(e.result) << " cc=" << int(e.cc);
                }
        EXPECT_EQ(failures, 0) << k.name;
    }
}

// The B-side immediate and memory forms share the operation with ADDA/SUBA;
// a spot sweep on each proves the decoder routes them to B and the operand.
TEST(Cpu63701Flags, BSideAndMemoryFormsMatchTheOracle) {
    // A `code` of one byte means an immediate form, whose operand byte is filled in by the loop.
    // Longer entries already hold their address or offset.
    struct Form {
        const char* name;
        Arith kind;
        std::vector<std::uint8_t> code; // operand address 0x40 / X + 0x10 / 0x4000
        bool on_b;
    };
    const Form forms[] = {
        {"ADDB #", Arith::Add, {0xCB}, true},           {"SBCB #", Arith::Sbc, {0xC2}, true},
        {"ADCA dir", Arith::Adc, {0x99, 0x40}, false},  {"SUBB idx", Arith::Sub, {0xE0, 0x10}, true},
        {"CMPB ext", Arith::Cmp, {0xF1, 0x40, 0x00}, true}, {"ADDA ext", Arith::Add, {0xBB, 0x40, 0x00}, false},
    };
    McuRig rig;
    for (const Form& f : forms) {
        int failures = 0;
        // Both strides divide 255, so the thinned sweep still includes 0x00 and 0xFF: 86 values of
        // the register against 52 of the operand.
        for (unsigned a = 0; a < 256; a += 3)
            for (unsigned m = 0; m < 256; m += 5)
                for (unsigned in = 0; in < 4; ++in) {
                    const std::uint8_t cc_in = std::uint8_t(I | flag(in & 1, C) | flag(in & 2, H));
                    std::uint16_t at = 0x1000;
                    for (std::uint8_t v : f.code) rig.ram.mem[at++] = v;
                    if (f.code.size() == 1) rig.ram.mem[0x1001] = std::uint8_t(m);
                    // The operand is stored for every memory form at once: direct 0x40 lies in
                    // on-chip RAM, indexed is 0x2000 + 0x10 = 0x2010, and extended is 0x4000. The
                    // loop then needs no branch on the addressing mode.
                    rig.cpu.on_chip_ram[0x40] = std::uint8_t(m);
                    rig.ram.mem[0x2010] = std::uint8_t(m);
                    rig.ram.mem[0x4000] = std::uint8_t(m);
                    rig.cpu.x = 0x2000;
                    rig.cpu.pc = 0x1000;
                    // The accumulator that the instruction should not touch gets a fixed marker,
                    // 0x5A in A or 0xA5 in B. If the decoder picks the wrong side, the marker
                    // changes.
                    rig.cpu.a = f.on_b ? 0x5A : std::uint8_t(a);
                    rig.cpu.b = f.on_b ? std::uint8_t(a) : 0xA5;
                    rig.cpu.cc = cc_in;
                    rig.cpu.step();
                    const Expected e = oracle(f.kind, std::uint8_t(a), std::uint8_t(m), cc_in);
                    const std::uint8_t got = f.on_b ? rig.cpu.b : rig.cpu.a;
                    const std::uint8_t other = f.on_b ? rig.cpu.a : rig.cpu.b;
                    if ((got != e.result || rig.cpu.cc != e.cc || other != (f.on_b ? 0x5A : 0xA5)) &&
                        ++failures <= 5)
                        ADD_FAILURE() << f.name << " r=" << a << " m=" << m << " cc_in=" << int(cc_in) << ": got "
                                      << int(got) << " cc=" << int(rig.cpu.cc) << ", expected " << int(e.result)
                                      << " cc=" << int(e.cc);
                }
        EXPECT_EQ(failures, 0) << f.name;
    }
}

// For ANDA with a = 0xF0 and m = 0x0F the result is 0: Z is set, N and V are clear, and C stays
// set because m is odd.
TEST(Cpu63701Flags, LogicalOperationsClearVAndKeepC) {
    struct Case {
        const char* name;
        std::uint8_t opcode;
        int kind; // 0 and, 1 or, 2 eor, 3 bit (A unchanged)
    };
    const Case cases[] = {{"ANDA", 0x84, 0}, {"ORAA", 0x8A, 1}, {"EORA", 0x88, 2}, {"BITA", 0x85, 3}};
    McuRig rig;
    for (const Case& k : cases) {
        int failures = 0;
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned m = 0; m < 256; ++m) {
                // V is set on entry every time, so an operation that fails to clear it is caught.
                // C follows the low bit of m, which exercises keeping it both set and clear.
                const std::uint8_t cc_in = std::uint8_t(I | H | V | flag(m & 1, C) | noise(a));
                rig.load(0x1000, {k.opcode, std::uint8_t(m)});
                rig.cpu.pc = 0x1000;
                rig.cpu.a = std::uint8_t(a);
                rig.cpu.cc = cc_in;
                rig.cpu.step();
                // Kind 3 falls through to the AND result, which supplies its flags; want_a below
                // restores the original A for it.
                const unsigned r = k.kind == 1 ? (a | m) : k.kind == 2 ? (a ^ m) : (a & m);
                const std::uint8_t want_a = k.kind == 3 ? std::uint8_t(a) : std::uint8_t(r);
                const std::uint8_t want_cc =
                    std::uint8_t((cc_in & (I | H | C)) | flag(r & 0x80, N) | flag(r == 0, Z));
                if ((rig.cpu.a != want_a || rig.cpu.cc != want_cc) && ++failures <= 5)
                    ADD_FAILURE() << k.name << " a=" << a << " m=" << m;
            }
        EXPECT_EQ(failures, 0) << k.name;
    }
}

// ---------------------------------------------------------------------------
// One-operand group in all four forms

enum class Unary { Neg, Com, Lsr, Ror, Asr, Asl, Rol, Dec, Inc, Tst, Clr };

Expected unary_oracle(Unary op, std::uint8_t m, std::uint8_t cc_in) {
    const int cin = cc_in & C;
    const int sm = std::int8_t(m);
    const std::uint8_t keep = cc_in & (H | I);
    auto nz = [](std::uint8_t r) { return std::uint8_t(flag(r & 0x80, N) | flag(r == 0, Z)); };
    // Shifts and rotates: V = N XOR C.
    auto shifted = [&](int wide_result, bool carry) {
        // The input may be wider than a byte, such as 511 from ROL of 0xFF with carry, or negative
        // from ASR. The mask brings both back to eight bits.
        const std::uint8_t r = std::uint8_t(wide_result & 0xFF);
        const bool n = r & 0x80;
        // ASL of 0x40 gives 0x80 with no carry, so N and C differ and V is set. ASL of 0xC0 also
        // gives 0x80 but carries, so V is clear.
        return Expected{r, std::uint8_t(keep | nz(r) | flag(n != carry, V) | flag(carry, C))};
    };
    switch (op) {
    case Unary::Neg: {
        const int wide = 0 - m;
        const std::uint8_t r = std::uint8_t(wide & 0xFF);
        // Overflow occurs only for 0x80, since +128 does not fit in a signed byte. A borrow occurs
        // for every operand except 0.
        return {r, std::uint8_t(keep | nz(r) | flag(-sm > 127, V) | flag(wide < 0, C))};
    }
    case Unary::Com: {
        const std::uint8_t r = std::uint8_t(255 - m);
        // C is set whatever the operand, and V is left clear.
        return {r, std::uint8_t(keep | nz(r) | C)};
    }
    case Unary::Lsr: return shifted(m / 2, m % 2);
    // The old carry enters as bit 8 and the halving moves it to bit 7. With m = 0x01 and carry
    // set, 257 / 2 = 128, so the result is 0x80 and the lost low bit becomes the new C.
    case Unary::Ror: return shifted((m + 256 * cin) / 2, m % 2);
    // C++ division truncates toward zero, so negative values are lowered by one first: -3 becomes
    // -4 / 2 = -2, and -4 becomes -5 / 2 = -2, matching an arithmetic shift.
    case Unary::Asr: return shifted(sm < 0 ? (sm - 1) / 2 : sm / 2, m % 2); // floor division
    case Unary::Asl: return shifted(m * 2, m * 2 > 255);
    // The carry out depends on bit 7 of m alone; the incoming carry only fills bit 0.
    case Unary::Rol: return shifted(m * 2 + cin, m * 2 > 255);
    case Unary::Dec: {
        // Adding 255 modulo 256 subtracts one without going negative, so 0 wraps to 255. V is set
        // only for 0x80, the one value whose signed predecessor does not fit.
        const std::uint8_t r = std::uint8_t((m + 255) % 256);
        return {r, std::uint8_t(keep | nz(r) | flag(sm - 1 < -128, V) | (cc_in & C))};
    }
    case Unary::Inc: {
        const std::uint8_t r = std::uint8_t((m + 1) % 256);
        // V is set only for 0x7F, which steps to 0x80. The wrap from 0xFF to 0 sets Z but leaves C
        // as it came in.
        return {r, std::uint8_t(keep | nz(r) | flag(sm + 1 > 127, V) | (cc_in & C))};
    }
    // V and C both end up clear, and the operand comes back unchanged.
    case Unary::Tst: return {m, std::uint8_t(keep | nz(m))};
    case Unary::Clr: return {0, std::uint8_t(keep | Z)};
    }
    // Every enumerator returns inside the switch, so only a value outside the enumeration gets
    // here.
    return {};
}

TEST(Cpu63701Flags, OneOperandGroupSweepInEveryForm) {
    struct Op {
        const char* name;
        Unary kind;
        std::uint8_t low; // low nibble of the opcode
    };
    const Op ops[] = {{"NEG", Unary::Neg, 0x0}, {"COM", Unary::Com, 0x3}, {"LSR", Unary::Lsr, 0x4},
                      {"ROR", Unary::Ror, 0x6}, {"ASR", Unary::Asr, 0x7}, {"ASL", Unary::Asl, 0x8},
                      {"ROL", Unary::Rol, 0x9}, {"DEC", Unary::Dec, 0xA}, {"INC", Unary::Inc, 0xC},
                      {"TST", Unary::Tst, 0xD}, {"CLR", Unary::Clr, 0xF}};
    const char* const form_names[] = {"A", "B", "indexed", "extended"};
    McuRig rig;
    for (const Op& op : ops)
        for (int form = 0; form < 4; ++form) {
            int failures = 0;
            // The four forms sit in consecutive opcode rows 0x40 to 0x70. ROR, with low nibble 6,
            // is therefore 0x46, 0x56, 0x66 and 0x76.
            const std::uint8_t opcode = std::uint8_t((0x40 + 0x10 * form) | op.low);
            for (unsigned m = 0; m < 256; ++m)
                for (unsigned in = 0; in < 8; ++in) {
                    // The three bits of `in` choose C, H and the noise independently, giving all
                    // eight combinations for each operand.
                    const std::uint8_t cc_in = std::uint8_t(I | flag(in & 1, C) | flag(in & 2, H) | noise(in >> 2));
                    // One byte sequence suits all four forms: with X at 0x2FD0 the indexed address
                    // is 0x2FD0 + 0x30 = 0x3000, the same cell the extended form names. The
                    // accumulator forms use only the first byte.
                    rig.load(0x1000, {opcode, 0x30, 0x00}); // X + 0x30, or extended 0x3000
                    rig.cpu.pc = 0x1000;
                    rig.cpu.x = 0x2FD0;
                    rig.cpu.a = form == 0 ? std::uint8_t(m) : 0x11;
                    rig.cpu.b = form == 1 ? std::uint8_t(m) : 0x22;
                    // Must be rewritten for each case, because the memory forms store their result
                    // back into this cell.
                    rig.ram.mem[0x3000] = std::uint8_t(m);
                    rig.cpu.cc = cc_in;
                    rig.cpu.step();
                    const std::uint8_t got = form == 0 ? rig.cpu.a : form == 1 ? rig.cpu.b : rig.ram.mem[0x3000];
                    const Expected e = unary_oracle(op.kind, std::uint8_t(m), cc_in);
                    if ((got != e.result || rig.cpu.cc != e.cc) && ++failures <= 5)
                        ADD_FAILURE() << op.name << " " << form_names[form] << " m=" << m << " cc_in=" << int(cc_in)
                                      << ": got " << int(got) << " cc=" << int(rig.cpu.cc) << ", expected "
                                      << int(e.result) << " cc=" << int(e.cc);
                }
            EXPECT_EQ(failures, 0) << op.name << " " << form_names[form];
        }
}

// ---------------------------------------------------------------------------
// DAA

std::uint8_t to_bcd(unsigned v) { return std::uint8_t((v / 10) << 4 | (v % 10)); }

// The ADCA must run first, since DAA relies on the C and H it leaves behind. For 58 + 67, 0x58 +
// 0x67 = 0xBF; the correction adds 0x66, giving 0x25 with C set, which reads as 125.
TEST(Cpu63701Flags, DaaAfterAdcGivesTheDecimalSum) {
    McuRig rig;
    int failures = 0;
    for (unsigned x = 0; x < 100; ++x)
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned cin = 0; cin < 2; ++cin) {
                rig.load(0x1000, {0x89, to_bcd(y), 0x19}); // ADCA #y ; DAA
                rig.cpu.pc = 0x1000;
                rig.cpu.a = to_bcd(x);
                rig.cpu.cc = std::uint8_t(I | flag(cin, C));
                rig.cpu.step();
                rig.cpu.step();
                // At most 99 + 99 + 1 = 199, so a single carry is enough to represent the
                // hundreds.
                const unsigned sum = x + y + cin;
                const std::uint8_t want = to_bcd(sum % 100);
                const bool carry = sum >= 100;
                const bool ok = rig.cpu.a == want && bool(rig.cpu.cc & C) == carry &&
                                bool(rig.cpu.cc & Z) == (want == 0) && bool(rig.cpu.cc & N) == bool(want & 0x80);
                if (!ok && ++failures <= 5)
                    ADD_FAILURE() << x << " + " << y << " + " << cin << ": got a=" << std::hex << int(rig.cpu.a)
                                  << " cc=" << int(rig.cpu.cc);
            }
    EXPECT_EQ(failures, 0);
}

// The published correction table: C and H before, the range of each digit,
// the value added and C after. V after DAA is left undefined by the chip's
// documentation, so it is not compared.
TEST(Cpu63701Flags, DaaCorrectionTable) {
    // Digit ranges are inclusive at both ends, and `add` is the correction applied to the whole
    // byte.
    struct Row {
        int c_in, hi_from, hi_to, h_in, lo_from, lo_to, add, c_out;
    };
    // The ranges stop where sums of two BCD digits stop. With H set the low digit is at most 3, as
    // 9 + 9 + 1 = 0x13; with C set the high digit reaches 3 only if a half carry came in,
    // otherwise 2.
    const Row rows[] = {
        {0, 0x0, 0x9, 0, 0x0, 0x9, 0x00, 0}, {0, 0x0, 0x8, 0, 0xA, 0xF, 0x06, 0}, {0, 0x0, 0x9, 1, 0x0, 0x3, 0x06, 0},
        {0, 0xA, 0xF, 0, 0x0, 0x9, 0x60, 1}, {0, 0x9, 0xF, 0, 0xA, 0xF, 0x66, 1}, {0, 0xA, 0xF, 1, 0x0, 0x3, 0x66, 1},
        {1, 0x0, 0x2, 0, 0x0, 0x9, 0x60, 1}, {1, 0x0, 0x2, 0, 0xA, 0xF, 0x66, 1}, {1, 0x0, 0x3, 1, 0x0, 0x3, 0x66, 1},
    };
    McuRig rig;
    rig.load(0x1000, {0x19});
    for (const Row& row : rows)
        for (int hi = row.hi_from; hi <= row.hi_to; ++hi)
            for (int lo = row.lo_from; lo <= row.lo_to; ++lo) {
                const std::uint8_t a = std::uint8_t(hi << 4 | lo);
                const std::uint8_t cc_in = std::uint8_t(I | flag(row.c_in, C) | flag(row.h_in, H) | N | Z);
                rig.cpu.pc = 0x1000;
                rig.cpu.a = a;
                rig.cpu.cc = cc_in;
                rig.cpu.step();
                // The byte may wrap: 0x9A + 0x66 is 0x100, so the result is 0x00 and Z is expected
                // along with C.
                const std::uint8_t r = std::uint8_t(a + row.add);
                const std::uint8_t want_cc =
                    std::uint8_t((cc_in & (I | H)) | flag(r & 0x80, N) | flag(r == 0, Z) | flag(row.c_out, C));
                EXPECT_EQ(rig.cpu.a, r) << "a=" << std::hex << int(a) << " cc_in=" << int(cc_in);
                EXPECT_EQ(rig.cpu.cc & ~V, want_cc) << "a=" << std::hex << int(a) << " cc_in=" << int(cc_in);
            }
}

// ---------------------------------------------------------------------------
// Sixteen-bit forms

std::vector<std::uint16_t> sample_words() {
    // These fixed words sit at the edges of zero, of the low byte and of the signed range, where
    // carries and overflow change.
    std::vector<std::uint16_t> w = {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x8001, 0xFF00, 0xFFFF};
    std::uint32_t s = 12345;
    for (int i = 0; i < 150; ++i) {
        // A fixed seed and wrapping 32-bit arithmetic give the same words on every run. The lowest
        // bits of such a generator repeat quickly, so the word is taken from bit 12 upward.
        s = s * 1103515245u + 12345u;
        w.push_back(std::uint16_t(s >> 12));
    }
    return w;
}

// Each form runs over every ordered pair of the 159 sample words with four C and H settings.
TEST(Cpu63701Flags, SixteenBitAddSubCompare) {
    enum Kind { Addd, Subd, Cpx };
    struct Form {
        const char* name;
        Kind kind;
        std::uint8_t opcode;
        bool extended; // operand at 0x4000, else immediate
    };
    const Form forms[] = {{"ADDD #", Addd, 0xC3, false}, {"ADDD ext", Addd, 0xF3, true},
                          {"SUBD #", Subd, 0x83, false}, {"SUBD ext", Subd, 0xB3, true},
                          {"CPX #", Cpx, 0x8C, false},   {"CPX ext", Cpx, 0xBC, true}};
    const std::vector<std::uint16_t> words = sample_words();
    McuRig rig;
    for (const Form& f : forms) {
        int failures = 0;
        for (std::uint16_t r : words)
            for (std::uint16_t m : words)
                for (unsigned in = 0; in < 4; ++in) {
                    const std::uint8_t cc_in = std::uint8_t(I | flag(in & 1, C) | flag(in & 2, H) | noise(r ^ m));
                    if (f.extended) {
                        rig.load(0x1000, {f.opcode, 0x40, 0x00});
                        rig.set_word(0x4000, m);
                    } else {
                        rig.load(0x1000, {f.opcode, std::uint8_t(m >> 8), std::uint8_t(m)});
                    }
                    rig.cpu.pc = 0x1000;
                    rig.cpu.cc = cc_in;
                    // The register that takes no part gets a marker, 0x1234 in D or 0x5678 in X,
                    // so a result written to the wrong one is detected.
                    if (f.kind == Cpx) {
                        rig.cpu.x = r;
                        rig.cpu.set_d(0x1234);
                    } else {
                        rig.cpu.set_d(r);
                        rig.cpu.x = 0x5678;
                    }
                    rig.cpu.step();
                    const int sr = std::int16_t(r), sm = std::int16_t(m);
                    const int wide = f.kind == Addd ? r + m : r - m; // carry in is not used
                    const int swide = f.kind == Addd ? sr + sm : sr - sm;
                    const std::uint16_t res = std::uint16_t(wide & 0xFFFF);
                    // For 0x8000 - 0x0001 the signed difference is -32769, so V is set, while the
                    // unsigned one is 0x7FFF, so N and C stay clear. Z covers all sixteen bits.
                    const std::uint8_t want_cc =
                        std::uint8_t((cc_in & (I | H)) | flag(res & 0x8000, N) | flag(res == 0, Z) |
                                     flag(swide < -32768 || swide > 32767, V) | flag(wide < 0 || wide > 0xFFFF, C));
                    // CPX must leave both registers alone, so D keeps its marker and X keeps the
                    // left operand.
                    const std::uint16_t want_d = f.kind == Cpx ? 0x1234 : res;
                    const std::uint16_t want_x = f.kind == Cpx ? r : 0x5678;
                    if ((rig.cpu.d() != want_d || rig.cpu.x != want_x || rig.cpu.cc != want_cc) && ++failures <= 5)
                        ADD_FAILURE() << f.name << " r=" << std::hex << r << " m=" << m << ": got d=" << rig.cpu.d()
                                      << " x=" << rig.cpu.x << " cc=" << int(rig.cpu.cc) << ", expected cc="
                                      << int(want_cc);
                }
        EXPECT_EQ(failures, 0) << f.name;
    }
}

TEST(Cpu63701Flags, SixteenBitShiftsSetVFromNXorC) {
    McuRig rig;
    for (std::uint16_t v : sample_words())
        for (unsigned in = 0; in < 2; ++in) {
            // When `in` is 1, C and the noise flags are all set on entry, so every flag that the
            // shift should clear starts out set in one of the two passes.
            const std::uint8_t cc_in = std::uint8_t(I | H | noise(in) | flag(in, C));
            // LSRD
            rig.load(0x1000, {0x04});
            rig.cpu.pc = 0x1000;
            rig.cpu.set_d(v);
            rig.cpu.cc = cc_in;
            rig.cpu.step();
            {
                const unsigned r = v / 2;
                const bool c = v % 2;
                EXPECT_EQ(rig.cpu.d(), r);
                // A zero enters at the top, so N is always clear and V simply equals C.
                EXPECT_EQ(rig.cpu.cc, (cc_in & (I | H)) | flag(r == 0, Z) | flag(c, V) | flag(c, C))
                    << "LSRD " << std::hex << v;
            }
            // ASLD
            rig.load(0x1000, {0x05});
            // LSRD has changed PC, D and CC, so all three are set again before the second shift.
            rig.cpu.pc = 0x1000;
            rig.cpu.set_d(v);
            rig.cpu.cc = cc_in;
            rig.cpu.step();
            {
                const unsigned wide = v * 2u;
                const std::uint16_t r = std::uint16_t(wide & 0xFFFF);
                // 0x4000 becomes 0x8000 with N but no carry, which sets V; 0xC000 also becomes
                // 0x8000 but carries, which clears it.
                const bool c = wide > 0xFFFF, n = r & 0x8000;
                EXPECT_EQ(rig.cpu.d(), r);
                EXPECT_EQ(rig.cpu.cc,
                          (cc_in & (I | H)) | flag(n, N) | flag(r == 0, Z) | flag(n != c, V) | flag(c, C))
                    << "ASLD " << std::hex << v;
            }
        }
}

// The opcode is loaded once, and 255 * 255 = 65025 still fits in D, so the product is compared
// without masking.
TEST(Cpu63701Flags, MulSweep) {
    McuRig rig;
    rig.load(0x1000, {0x3D});
    int failures = 0;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b) {
            const std::uint8_t cc_in = std::uint8_t(I | H | noise(a + b) | flag(a & 1, C));
            rig.cpu.pc = 0x1000;
            rig.cpu.a = std::uint8_t(a);
            rig.cpu.b = std::uint8_t(b);
            rig.cpu.cc = cc_in;
            rig.cpu.step();
            const unsigned p = a * b;
            // C is bit 7 of the low product byte, and every other flag is kept. 16 * 8 = 0x0080
            // sets C, whereas 16 * 16 = 0x0100 clears it although the product is larger.
            const std::uint8_t want_cc = std::uint8_t((cc_in & ~C) | flag((p & 0xFF) >= 0x80, C));
            if ((rig.cpu.d() != p || rig.cpu.cc != want_cc) && ++failures <= 5)
                ADD_FAILURE() << a << " * " << b << ": got " << rig.cpu.d() << " cc=" << int(rig.cpu.cc);
        }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace mw::mcu_test
