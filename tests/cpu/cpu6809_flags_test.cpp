// Condition codes of the 6809 arithmetic, swept exhaustively over 8-bit
// operands (and sampled 16-bit ones) against plain widened integer
// arithmetic written out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

constexpr std::uint8_t H = 0x20, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// N and Z for an 8-bit result. Only the low eight bits count, so a wider value is accepted: 0x100
// gives Z alone.
std::uint8_t nz(int r8) {
    return std::uint8_t(((r8 & 0x80) ? N : 0) | ((r8 & 0xFF) == 0 ? Z : 0));
}

// Starting CC for one case: E, F, I, N, Z, V are scrambled from the operands
// so that stale bits show up; H and C are chosen by the caller.
std::uint8_t start_cc(int a, int m, bool h, bool c) {
    return std::uint8_t((((a ^ m) & 1) ? 0xD0 : 0) | ((a + m) & 0x0E) | (h ? H : 0) | (c ? C : 0));
}

// Accumulator or memory result paired with the whole CC byte, so a flag that should have been left
// alone is compared too.
struct Out {
    std::uint8_t r;
    std::uint8_t cc;
};

// Runs one immediate-mode instruction on A.
Out run_imm(Rig& rig, std::uint8_t op, std::uint8_t a, std::uint8_t m, std::uint8_t cc) {
    // Only A and CC are set up, since immediate mode needs no other register. The rig is reused
    // between calls, so its other registers keep earlier values.
    rig.cpu.a = a;
    rig.cpu.cc = cc;
    rig.exec(0x1000, {op, m});
    return {rig.cpu.a, rig.cpu.cc};
}

// Runs one inherent instruction on A.
Out run_inh(Rig& rig, std::uint8_t op, std::uint8_t a, std::uint8_t cc) {
    rig.cpu.a = a;
    rig.cpu.cc = cc;
    rig.exec(0x1000, {op});
    return {rig.cpu.a, rig.cpu.cc};
}

// Cmp subtracts like Sub but hands back A unchanged.
enum class Bin { Add, Adc, Sub, Sbc, Cmp };

// Widened reference: the result and the flags this operation decides.
Out reference(Bin op, int a, int m, int c, std::uint8_t cc_in) {
    // The sum is worked out twice, on unsigned and on signed values. The unsigned one decides C
    // and the signed one V. For 0x7F + 0x01 both give 128: no carry, but signed overflow, with H
    // and N set as well.
    const int sa = std::int8_t(a), sm = std::int8_t(m);
    // Add, Sub and Cmp must ignore the incoming carry, and the sweep runs them with C set to prove
    // it.
    const int cin = (op == Bin::Adc || op == Bin::Sbc) ? c : 0;
    int full, sfull;
    std::uint8_t mask;
    std::uint8_t f = 0;
    if (op == Bin::Add || op == Bin::Adc) {
        full = a + m + cin;
        sfull = sa + sm + cin;
        mask = H | N | Z | V | C;
        // Half carry is the carry out of bit 3, with the incoming carry counted: 0x0F + 0x00 + 1 =
        // 16 sets H.
        if ((a & 15) + (m & 15) + cin > 15) f |= H;
        if (full > 255) f |= C;
    } else {
        full = a - m - cin;
        sfull = sa - sm - cin;
        mask = N | Z | V | C; // H is left as it was
        // On subtraction C means borrow: 0 - 1 gives -1, so C is set and the result is 0xFF.
        if (full < 0) f |= C;
    }
    if (sfull < -128 || sfull > 127) f |= V;
    f |= nz(full & 0xFF);
    const int r = op == Bin::Cmp ? a : (full & 0xFF);
    // Flags in `mask` are replaced by the computed ones; the others pass through from cc_in. This
    // is how a flag the core should not have touched shows up as a mismatch.
    return {std::uint8_t(r), std::uint8_t((cc_in & ~mask) | f)};
}

TEST(Cpu6809Flags, EightBitAddSubtractCompareExhaustive) {
    struct Case {
        const char* name;
        std::uint8_t op;
        Bin kind;
    };
    const Case cases[] = {
        {"ADDA", 0x8B, Bin::Add}, {"ADCA", 0x89, Bin::Adc}, {"SUBA", 0x80, Bin::Sub},
        {"SBCA", 0x82, Bin::Sbc}, {"CMPA", 0x81, Bin::Cmp},
    };
    Rig rig;
    for (const Case& k : cases) {
        int failures = 0;
        // The limit is tested only between values of `a`, so the current value's inner loops still
        // finish and more than ten failures can be reported.
        for (int a = 0; a < 256 && failures < 10; ++a) {
            for (int m = 0; m < 256; ++m) {
                for (int hc = 0; hc < 4; ++hc) {
                    // Bit 1 of hc is H and bit 0 is C, giving all four starting pairs. H matters
                    // for the subtractions and compares too, because it has to come through
                    // unchanged.
                    const bool h = hc & 2, c = hc & 1;
                    const std::uint8_t cc = start_cc(a, m, h, c);
                    const Out want = reference(k.kind, a, m, c, cc);
                    const Out got = run_imm(rig, k.op, std::uint8_t(a), std::uint8_t(m), cc);
                    if (got.r != want.r || got.cc != want.cc) {
                        ADD_FAILURE() << k.name << " a=" << hex(unsigned(a)) << " m=" << hex(unsigned(m))
                                      << " cc=" << hex(cc) << ": got " << hex(got.r) << "/" << hex(got.cc)
                                      << " want " << hex(want.r) << "/" << hex(want.cc);
                        ++failures;
                    }
                }
            }
        }
    }
}

// The same operations on B through the other addressing modes, sampled.
TEST(Cpu6809Flags, BSideAndMemoryModesMatchImmediate) {
    Rig rig;
    // Immediate opcodes on A. The other forms sit at fixed distances: +0x10 direct, +0x20 indexed,
    // +0x30 extended, +0x40 for B. ADDA 0x8B thus gives ADDB 0xCB.
    const std::uint8_t ops_a[] = {0x8B, 0x89, 0x80, 0x82, 0x81};
    for (std::uint8_t imm_op : ops_a) {
        for (int a = 0; a < 256; a += 7) {
            for (int m = 0; m < 256; m += 5) {
                const std::uint8_t cc = start_cc(a, m, a & 1, m & 1);
                // The expected value comes from the core's own immediate form, so this test shows
                // agreement between modes. Whether the immediate form is right is settled by the
                // exhaustive test above.
                const Out want = run_imm(rig, imm_op, std::uint8_t(a), std::uint8_t(m), cc);
                // B side immediate.
                rig.cpu.b = std::uint8_t(a);
                rig.cpu.cc = cc;
                rig.exec(0x1000, {std::uint8_t(imm_op + 0x40), std::uint8_t(m)});
                EXPECT_EQ(rig.cpu.b, want.r);
                EXPECT_EQ(rig.cpu.cc, want.cc);
                // A side direct, indexed (,X) and extended; operand at 0x2345.
                rig.ram.mem[0x2345] = std::uint8_t(m);
                rig.cpu.dp = 0x23;
                rig.cpu.x = 0x2345;
                // All three forms reach 0x2345: direct page 0x23 with offset 0x45, postbyte 0x84
                // (,X) with X = 0x2345, and the full address.
                const std::initializer_list<std::uint8_t> forms[] = {
                    {std::uint8_t(imm_op + 0x10), 0x45},
                    {std::uint8_t(imm_op + 0x20), 0x84},
                    {std::uint8_t(imm_op + 0x30), 0x23, 0x45},
                };
                for (const auto& bytes : forms) {
                    // A and CC are reloaded for each form because the previous one changed them.
                    // The memory operand is only read by these five operations, so it is stored
                    // once.
                    rig.cpu.a = std::uint8_t(a);
                    rig.cpu.cc = cc;
                    rig.exec(0x1000, bytes);
                    EXPECT_EQ(rig.cpu.a, want.r) << hex(*bytes.begin());
                    EXPECT_EQ(rig.cpu.cc, want.cc) << hex(*bytes.begin());
                }
            }
        }
    }
}

// Reference for the single-operand operations: result and flags decided.
Out unary_reference(std::uint8_t op, int m, std::uint8_t cc_in) {
    // Carry in is used by ROR and ROL only. `sm` is the signed view of the operand, used for the
    // overflow tests and for ASR.
    const int c = cc_in & C;
    const int sm = std::int8_t(m);
    int r = 0;
    std::uint8_t mask = 0, f = 0;
    // Keyed by the A-row opcode; callers must pass one of those listed. `mask` names the flags
    // each operation decides: INC, DEC and TST keep C, and the right shifts keep V.
    switch (op) {
    case 0x40: { // NEG
        const int full = 0 - m;
        r = full & 0xFF;
        mask = N | Z | V | C;
        // Only 0x80 overflows: negating -128 gives 128, which wraps back to 0x80. C is set for
        // every operand except 0.
        if (-sm > 127) f |= V;
        if (full < 0) f |= C;
        break;
    }
    // V is in the mask but not in `f`, so it is cleared, while C is set whatever the operand.
    case 0x43: r = 255 - m; mask = N | Z | V | C; f |= C; break; // COM
    // Overflow happens for 0x7F alone, where 127 + 1 leaves the signed range. 0xFF wraps to 0 with
    // Z set and C untouched.
    case 0x4C: r = (m + 1) & 0xFF; mask = N | Z | V; if (sm + 1 > 127) f |= V; break; // INC
    case 0x4A: r = (m - 1) & 0xFF; mask = N | Z | V; if (sm - 1 < -128) f |= V; break; // DEC
    case 0x44: r = m / 2; mask = N | Z | C; if (m % 2) f |= C; break; // LSR
    // The old carry enters as bit 7 and the old bit 0 becomes the new carry: m=0x01 with C set
    // gives 0x80, C still set.
    case 0x46: r = m / 2 + c * 128; mask = N | Z | C; if (m % 2) f |= C; break; // ROR
    case 0x47: { // ASR: signed halving, rounding down
        // C++ division rounds toward zero, so an odd operand is first lowered by 1 to round down.
        // For 0xFD (-3) this is -4 / 2 = -2, or 0xFE, where -3 / 2 would give -1.
        const int q = (sm - (m & 1)) / 2;
        r = q & 0xFF;
        mask = N | Z | C;
        if (m % 2) f |= C;
        break;
    }
    case 0x48: case 0x49: { // ASL, ROL
        const int full = m * 2 + (op == 0x49 ? c : 0);
        r = full & 0xFF;
        mask = N | Z | V | C;
        if (full > 255) f |= C;
        // The carry that ROL shifts in can be ignored here: the doubled value is even, so adding 1
        // to at most 126 stays in range. 0x40 doubles to 128 and sets V without C.
        if (sm * 2 < -128 || sm * 2 > 127) f |= V;
        break;
    }
    case 0x4D: r = m; mask = N | Z | V; break;            // TST
    case 0x4F: r = 0; mask = N | Z | V | C; break;        // CLR
    default: break;
    }
    f |= nz(r);
    return {std::uint8_t(r), std::uint8_t((cc_in & ~mask) | f)};
}

TEST(Cpu6809Flags, SingleOperandExhaustive) {
    const std::uint8_t ops[] = {0x40, 0x43, 0x4C, 0x4A, 0x44, 0x46, 0x47, 0x48, 0x49, 0x4D, 0x4F};
    Rig rig;
    for (std::uint8_t op : ops) {
        int failures = 0;
        for (int m = 0; m < 256 && failures < 10; ++m) {
            // Each operand runs with all sixteen starting values of N, Z, V and C, which shows
            // both the flags written and the flags kept. Odd operands also start with the upper
            // four CC bits set.
            for (int bits = 0; bits < 16; ++bits) {
                // all combinations of the stale N Z V C
                const std::uint8_t cc = std::uint8_t((m & 1 ? 0xF0 : 0x00) | bits);
                const Out want = unary_reference(op, m, cc);
                const Out got = run_inh(rig, op, std::uint8_t(m), cc);
                if (got.r != want.r || got.cc != want.cc) {
                    ADD_FAILURE() << "op " << hex(op) << " m=" << hex(unsigned(m)) << " cc=" << hex(cc) << ": got "
                                  << hex(got.r) << "/" << hex(got.cc) << " want " << hex(want.r) << "/"
                                  << hex(want.cc);
                    ++failures;
                }
            }
        }
    }
}

// Every other row of the single-operand group (B, direct, indexed, extended)
// and the undocumented aliases 1, 2, 5 and B give the A-row results.
TEST(Cpu6809Flags, SingleOperandRowsAndAliasesAgree) {
    struct Alias {
        // Low nibble of the opcode, which names the same operation in every row.
        int col;
        std::uint8_t a_op; // the documented A-row opcode it must match
    };
    // Columns 1, 2, 5 and B are expected to act as NEG, INC, LSR and DEC. Column E is left out
    // because in the memory rows it is JMP, which has no result to compare.
    const Alias cols[] = {{0x0, 0x40}, {0x1, 0x40}, {0x2, 0x4C}, {0x3, 0x43}, {0x4, 0x44}, {0x5, 0x44},
                          {0x6, 0x46}, {0x7, 0x47}, {0x8, 0x48}, {0x9, 0x49}, {0xA, 0x4A}, {0xB, 0x4A},
                          {0xC, 0x4C}, {0xD, 0x4D}, {0xF, 0x4F}};
    Rig rig;
    for (const Alias& al : cols) {
        // A step of 3 still runs through every low nibble, so the CC value taken from it covers
        // all sixteen N, Z, V, C combinations.
        for (int m = 0; m < 256; m += 3) {
            const std::uint8_t cc = std::uint8_t(m & 0x0F);
            const Out want = unary_reference(al.a_op, m, cc);
            // B row
            rig.cpu.b = std::uint8_t(m);
            rig.cpu.cc = cc;
            rig.exec(0x1000, {std::uint8_t(0x50 + al.col)});
            EXPECT_EQ(rig.cpu.b, want.r) << "B row col " << al.col;
            EXPECT_EQ(rig.cpu.cc, want.cc) << "B row col " << al.col;
            if (al.col != 0x1) { // 41 alias of NEGA
                rig.cpu.a = std::uint8_t(m);
                rig.cpu.cc = cc;
                rig.exec(0x1000, {std::uint8_t(0x40 + al.col)});
                EXPECT_EQ(rig.cpu.a, want.r) << "A row col " << al.col;
            }
            // Memory rows: operand at 0x3456; TST leaves memory as it was.
            rig.cpu.dp = 0x34;
            // Y sits 6 below the operand. Postbyte 0x26 has bit 7 clear, selects Y and holds the
            // 5-bit offset 6, so it reaches 0x3456.
            rig.cpu.y = 0x3450;
            const std::initializer_list<std::uint8_t> forms[] = {
                {std::uint8_t(0x00 + al.col), 0x56},
                {std::uint8_t(0x60 + al.col), 0x26}, // 6,Y
                {std::uint8_t(0x70 + al.col), 0x34, 0x56},
            };
            for (const auto& bytes : forms) {
                // Stored again for every form, since the form before may have written its result
                // over the operand.
                rig.ram.mem[0x3456] = std::uint8_t(m);
                rig.cpu.cc = cc;
                rig.exec(0x1000, bytes);
                // For TST the reference returns the operand itself, so this same check shows that
                // memory was left alone.
                EXPECT_EQ(rig.ram.mem[0x3456], want.r) << "op " << hex(*bytes.begin()) << " m " << m;
                EXPECT_EQ(rig.cpu.cc, want.cc) << "op " << hex(*bytes.begin()) << " m " << m;
            }
        }
    }
}

// DAA reference in the published nibble form.
Out daa_reference(int a, bool h, bool c, std::uint8_t cc_in) {
    const int hi = a >> 4, lo = a & 15;
    int corr = 0;
    if (lo > 9 || h) corr += 0x06;
    // The last condition covers a high digit of 9 that the low correction pushes to 10. For 0x9A
    // with H and C clear the correction is 0x66, the sum 256, and the result 0x00 with Z and C
    // set.
    if (c || hi > 9 || (hi > 8 && lo > 9)) corr += 0x60;
    const int full = a + corr;
    // C is not cleared here, only set below, so a carry from the preceding addition survives the
    // correction. V is expected to end up clear.
    std::uint8_t f = std::uint8_t(cc_in & ~(N | Z | V));
    if (full > 255) f |= C;
    f |= nz(full & 0xFF);
    return {std::uint8_t(full), f};
}

TEST(Cpu6809Flags, DaaExhaustive) {
    Rig rig;
    // Every A value with every H and C is tried, including combinations that no addition of packed
    // BCD numbers can leave behind.
    for (int a = 0; a < 256; ++a) {
        for (int hc = 0; hc < 4; ++hc) {
            const bool h = hc & 2, c = hc & 1;
            const std::uint8_t cc = std::uint8_t((h ? H : 0) | (c ? C : 0) | (a & 0x0E) | 0x50);
            const Out want = daa_reference(a, h, c, cc);
            const Out got = run_inh(rig, 0x19, std::uint8_t(a), cc);
            EXPECT_EQ(got.r, want.r) << "a=" << hex(unsigned(a)) << " h=" << h << " c=" << c;
            EXPECT_EQ(got.cc, want.cc) << "a=" << hex(unsigned(a)) << " h=" << h << " c=" << c;
        }
    }
}

// ADDA/ADCA then DAA adds packed BCD: every pair of two-digit numbers.
TEST(Cpu6809Flags, AddThenDaaIsDecimalAddition) {
    Rig rig;
    // Valid for 0 to 99 only, one decimal digit per nibble: 42 becomes 0x42. Sums are therefore
    // reduced modulo 100 before the comparison.
    auto bcd = [](int v) { return std::uint8_t((v / 10) << 4 | (v % 10)); };
    for (int p = 0; p < 100; ++p) {
        for (int q = 0; q < 100; ++q) {
            for (int carry = 0; carry < 2; ++carry) {
                rig.cpu.a = bcd(p);
                rig.cpu.cc = std::uint8_t(carry);
                // ADCA serves for both additions, as with carry 0 it acts like ADDA. CC must not
                // be touched between the two steps, because DAA needs the H and C left by ADCA.
                rig.load(0x1000, {0x89, bcd(q), 0x19}); // ADCA #q; DAA
                rig.cpu.pc = 0x1000;
                rig.cpu.step();
                rig.cpu.step();
                const int sum = p + q + carry;
                // Take 47 + 38 + 1: the binary sum is 0x80 with H set, as 7 + 8 + 1 = 16, and DAA
                // adds 6 to give 0x86.
                EXPECT_EQ(rig.cpu.a, bcd(sum % 100)) << p << "+" << q << "+" << carry;
                EXPECT_EQ(bool(rig.cpu.cc & C), sum >= 100) << p << "+" << q << "+" << carry;
            }
        }
    }
}

TEST(Cpu6809Flags, MulAndSexExhaustive) {
    Rig rig;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            rig.cpu.a = std::uint8_t(a);
            rig.cpu.b = std::uint8_t(b);
            // C starts clear, and the other bits vary with the operands, so flags that MUL should
            // leave alone are tested in both states.
            const std::uint8_t cc = std::uint8_t(0xFE & ~(a ^ b));
            rig.cpu.cc = cc;
            rig.exec(0x1000, {0x3D});
            const int prod = a * b;
            ASSERT_EQ(rig.cpu.d(), prod) << a << "*" << b;
            // C copies bit 7 of the product's low byte, and Z looks at all 16 bits: 16 * 8 =
            // 0x0080 sets C. N and V are expected unchanged.
            const std::uint8_t want = std::uint8_t((cc & ~(Z | C)) | (prod == 0 ? Z : 0) | ((prod & 0x80) ? C : 0));
            ASSERT_EQ(rig.cpu.cc, want) << a << "*" << b;
        }
    }
    for (int b = 0; b < 256; ++b) {
        for (std::uint8_t cc : {std::uint8_t(0x00), std::uint8_t(0xFF)}) {
            // An arbitrary value that SEX must overwrite with 0x00 or 0xFF; if A were left alone,
            // the check on D would fail.
            rig.cpu.a = 0x5A;
            rig.cpu.b = std::uint8_t(b);
            rig.cpu.cc = cc;
            rig.exec(0x1000, {0x1D});
            // For b=0x80 this is -128, so D must read 0xFF80 with N set. Z follows the widened
            // value, and C is kept.
            const int widened = std::int8_t(b); // sign-extended into D
            EXPECT_EQ(rig.cpu.d(), std::uint16_t(widened));
            const std::uint8_t want =
                std::uint8_t((cc & ~(N | Z | V)) | (widened < 0 ? N : 0) | (widened == 0 ? Z : 0));
            EXPECT_EQ(rig.cpu.cc, want) << b;
        }
    }
}

// Sampled 16-bit operands: edges plus a fixed pseudo-random set.
std::vector<std::uint16_t> samples16() {
    // Edges lie around the byte boundary, the sign change at 0x7FFF/0x8000 and the wrap at 0xFFFF.
    // With the 60 generated values there are 78 samples, or 6084 operand pairs per instruction.
    std::vector<std::uint16_t> v = {0x0000, 0x0001, 0x0002, 0x007F, 0x0080, 0x00FF, 0x0100, 0x0FFF, 0x1000,
                                    0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFF00, 0xFFFE, 0xFFFF, 0x1234, 0xEDCB};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 60; ++i) {
        // Unsigned 32-bit arithmetic wraps by definition, so the fixed seed gives the same samples
        // on every platform and a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 12 to 27, because the lowest bits of a generator of this kind repeat with
        // short periods.
        v.push_back(std::uint16_t(seed >> 12));
    }
    return v;
}

TEST(Cpu6809Flags, SixteenBitAddSubtractCompareSampled) {
    enum class Op { Add, Sub, Cmp };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> lead; // opcode bytes before the 16-bit immediate
        Op op;
        char reg;                      // register compared or changed: D X Y U S
    };
    const Case cases[] = {
        {"ADDD", {0xC3}, Op::Add, 'D'},        {"SUBD", {0x83}, Op::Sub, 'D'},
        {"CMPX", {0x8C}, Op::Cmp, 'X'},        {"CMPD", {0x10, 0x83}, Op::Cmp, 'D'},
        {"CMPY", {0x10, 0x8C}, Op::Cmp, 'Y'},  {"CMPU", {0x11, 0x83}, Op::Cmp, 'U'},
        {"CMPS", {0x11, 0x8C}, Op::Cmp, 'S'},  {"ADDD page 2", {0x10, 0xC3}, Op::Add, 'D'},
    };
    const auto vals = samples16();
    Rig rig;
    for (const Case& k : cases) {
        for (std::uint16_t r : vals) {
            for (std::uint16_t m : vals) {
                // The registers not under test are zeroed, so an instruction that read the wrong
                // one would work on 0 and not on a leftover value.
                rig.cpu.set_d(0);
                rig.cpu.x = rig.cpu.y = rig.cpu.u = rig.cpu.s = 0;
                switch (k.reg) {
                case 'D': rig.cpu.set_d(r); break;
                case 'X': rig.cpu.x = r; break;
                case 'Y': rig.cpu.y = r; break;
                case 'U': rig.cpu.u = r; break;
                default: rig.cpu.s = r; break;
                }
                const std::uint8_t cc = std::uint8_t(0xD0 | ((r ^ m) & 0x2F));
                rig.cpu.cc = cc;
                // A copy, so the operand bytes are not appended to the table entry, which is used
                // again for the next pair.
                std::vector<std::uint8_t> bytes = k.lead;
                bytes.push_back(std::uint8_t(m >> 8));
                bytes.push_back(std::uint8_t(m));
                rig.load(0x1000, bytes);
                rig.cpu.pc = 0x1000;
                rig.cpu.step();

                const int sr = std::int16_t(r), sm = std::int16_t(m);
                const int full = k.op == Op::Add ? r + m : r - m;
                // As in the 8-bit reference, signed values decide V and unsigned ones C. For
                // 0x7FFF + 0x0001 the signed sum 32768 is out of range, so V and N are set and C
                // is clear.
                const int sfull = k.op == Op::Add ? sr + sm : sr - sm;
                const std::uint16_t res = std::uint16_t(full);
                // H is not among the cleared flags: the 16-bit operations, ADDD included, must
                // leave it as it started.
                std::uint8_t f = std::uint8_t(cc & ~(N | Z | V | C));
                if (res & 0x8000) f |= N;
                if (res == 0) f |= Z;
                if (sfull < -32768 || sfull > 32767) f |= V;
                // One test serves both directions: below 0 is a borrow from a subtraction, above
                // 0xFFFF a carry from an addition.
                if (full < 0 || full > 0xFFFF) f |= C;
                ASSERT_EQ(rig.cpu.cc, f) << k.name << " " << hex(r, 4) << " " << hex(m, 4);
                // A compare must leave its register at the original value, while the flags still
                // come from the difference.
                const std::uint16_t want_reg = k.op == Op::Cmp ? r : res;
                std::uint16_t got_reg = 0;
                switch (k.reg) {
                case 'D': got_reg = rig.cpu.d(); break;
                case 'X': got_reg = rig.cpu.x; break;
                case 'Y': got_reg = rig.cpu.y; break;
                case 'U': got_reg = rig.cpu.u; break;
                default: got_reg = rig.cpu.s; break;
                }
                ASSERT_EQ(got_reg, want_reg) << k.name << " " << hex(r, 4) << " " << hex(m, 4);
            }
        }
    }
}

TEST(Cpu6809Flags, LogicalLoadStoreClearVKeepC) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> bytes;
        std::uint8_t a_in;
        std::uint8_t a_out;
        std::uint8_t cc_in;
        std::uint8_t cc_out;
    };
    // In the first row 0xF3 & 0x0F = 0x03, and CC 0x03 becomes 0x01: V cleared, C kept. The last
    // two rows do decide C: CLRA clears it and COMA sets it.
    const Case cases[] = {
        {"ANDA", {0x84, 0x0F}, 0xF3, 0x03, 0x03, 0x01},
        {"ANDA zero", {0x84, 0x0C}, 0xF3, 0x00, 0x0B, 0x05},
        {"ORA", {0x8A, 0x80}, 0x01, 0x81, 0x02, 0x08},
        {"EORA", {0x88, 0xFF}, 0xFF, 0x00, 0x0B, 0x05},
        {"BITA keeps A", {0x85, 0x80}, 0x80, 0x80, 0x03, 0x09},
        {"LDA", {0x86, 0x00}, 0x55, 0x00, 0x0B, 0x05},
        {"STA", {0x97, 0x40}, 0x90, 0x90, 0x07, 0x09},
        {"CLRA", {0x4F}, 0x90, 0x00, 0x0B, 0x04},
        {"COMA", {0x43}, 0x0F, 0xF0, 0x02, 0x09},
    };
    Rig rig;
    for (const Case& k : cases) {
        rig.cpu.a = k.a_in;
        rig.cpu.cc = k.cc_in;
        // With direct page 0, STA writes to 0x0040, well away from the code at 0x1000.
        rig.cpu.dp = 0;
        rig.exec(0x1000, k.bytes);
        EXPECT_EQ(rig.cpu.a, k.a_out) << k.name;
        EXPECT_EQ(rig.cpu.cc, k.cc_out) << k.name;
    }
}

} // namespace
} // namespace mw::test
