// Cycle counts of the 6809 core against the board's timing tables, typed here
// once as an independent copy: every page-1 opcode, every prefixed byte on
// pages 2 and 3, every indexed postbyte, and the published-instruction
// summary for the prefixed forms.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

// Page-1 counts, row = high nibble.
constexpr int kPage1[16][16] = {
    {6, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 0, 6, 6, 3, 6},
    {0, 0, 2, 4, 2, 2, 5, 9, 2, 2, 3, 2, 3, 2, 8, 6},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {4, 4, 4, 4, 5, 5, 5, 5, 2, 5, 3, 6, 20, 11, 2, 19},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 6},
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 4, 7},
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 4, 7, 3, 2},
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 7, 5, 5},
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 7, 5, 5},
    {5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 7, 8, 6, 6},
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 3, 3},
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},
    {5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6},
};

// Indexed extra by the low nibble, for postbytes with bit 7 set.
constexpr int kIdxDirect[16] = {2, 3, 2, 3, 0, 1, 1, 0, 1, 4, 0, 4, 1, 5, 0, 5};
// Indirection adds 3 to the direct entry: column 4 goes from 0 to 3 and column F from 5 to 8.
// Columns 7, A and E stay 0 in both tables.
constexpr int kIdxIndirect[16] = {5, 6, 5, 6, 3, 4, 4, 0, 4, 7, 0, 7, 4, 8, 0, 8};

// Cycles an indexed postbyte adds to the opcode's base count. Bit 7 clear means a 5-bit offset
// packed into the postbyte, a flat 1. Otherwise bit 4 selects the indirect table, so 0x84 (,X)
// adds 0 and 0x94 ([,X]) adds 3.
int indexed_extra(int pb) {
    if (!(pb & 0x80)) return 1;
    // Must come before the table lookup: 0xF0 has bit 4 set and low nibble 0, so kIdxIndirect
    // would give 5 instead of 4.
    if (pb == 0xF0) return 4;
    return (pb & 0x10) ? kIdxIndirect[pb & 15] : kIdxDirect[pb & 15];
}

// First part of a prefixed count, with the prefix's own cycle left out. The range test also keeps
// the index inside the six entries; bytes outside 0x1A-0x1F cost 5.
int prefixed_base(int op) {
    constexpr int k1A[6] = {2, 2, 8, 8, 8, 6};
    return (op >= 0x1A && op <= 0x1F) ? k1A[op - 0x1A] : 5;
}

// Second part of a prefixed count, added to prefixed_base and 1 for the prefix. CMPY # (0x8C) is 1
// + 5 + 20 = 26. For a long branch, expected_prefixed adds this part only when the branch is
// taken.
int prefixed_extra(int op) {
    switch (op) {
    case 0x1C: return 38;
    case 0x1E: return 11;
    case 0x1F: return 7;
    case 0x3E: return 19;
    case 0x3F: return 20;
    case 0x83: return 5;
    case 0xC6: return 6;
    case 0xC7: return 14;
    case 0xC8: return 10;
    case 0xC9: return 6;
    default: break;
    }
    // The column rule holds for rows 8 to B only. LDY # (0x8E) gets 4 and totals 10, while LDS #
    // (0xCE) falls through to the default 2 and totals 8.
    if (op >= 0x80 && op < 0xC0) {
        switch (op & 15) {
        case 0xC: return 20;
        case 0xD: return 5;
        case 0xE: return 4;
        case 0xF: return 5;
        default: break;
        }
    }
    return 2;
}

// The published branch conditions, by the low nibble of the opcode.
bool branch_taken(int code, std::uint8_t cc) {
    // Conversion to bool reduces each masked bit to true or false, which the n == v tests below
    // depend on; the raw masks 8 and 2 would never compare equal.
    const bool c = cc & 1, v = cc & 2, z = cc & 4, n = cc & 8;
    // Each odd code is the negation of the even code before it. With N, Z, V and C all clear,
    // every even code is taken and no odd one.
    switch (code) {
    case 0x0: return true;
    case 0x1: return false;
    case 0x2: return !c && !z;
    case 0x3: return c || z;
    case 0x4: return !c;
    case 0x5: return c;
    case 0x6: return !z;
    case 0x7: return z;
    case 0x8: return !v;
    case 0x9: return v;
    case 0xA: return !n;
    case 0xB: return n;
    case 0xC: return n == v;
    case 0xD: return n != v;
    case 0xE: return !z && n == v;
    default: return z || n != v;
    }
}

// Page-1 opcodes whose next byte is an indexed postbyte: 0x30-0x33 and rows 6, A and E. For other
// opcodes indexed_extra must not be added, because the next byte is an immediate, an address or a
// register mask.
bool page1_indexed(int op) {
    const int hi = op >> 4;
    return (op >= 0x30 && op <= 0x33) || hi == 0x6 || hi == 0xA || hi == 0xE;
}

// Expected count of a page-1 opcode followed by operand byte `next`.
int expected_page1(int op, int next, std::uint8_t cc) {
    // These opcodes return before the table and the extras are used. BSR is 5 here against 7 in
    // kPage1 and CWAI 24 against 20, so editing their table entries has no effect on the expected
    // count.
    switch (op) {
    case 0x8D: return 5;                                // BSR
    case 0x34: case 0x36: return 5;                     // PSHS, PSHU
    // Two cycles per set mask bit: operand 0x84 has two bits and gives 9, 0x89 has three and gives
    // 11. Pushes, one line up, cost 5 whatever the mask.
    case 0x35: case 0x37: return 5 + 2 * std::popcount(unsigned(next)); // PULS, PULU
    case 0x3C: return 24;                               // CWAI
    case 0x13: return 4;                                // SYNC
    case 0x1E: return 8;                                // EXG
    case 0x1F: return 6;                                // TFR
    case 0x3B: return 6;                                // RTI
    default: break;
    }
    // Base count first, then the postbyte extra, then one cycle for a taken short branch. LDA with
    // postbyte 0x89 is 4 + 4 = 8; BRA is 3 + 1 = 4.
    int n = kPage1[op >> 4][op & 15];
    if (page1_indexed(op)) n += indexed_extra(next);
    if (op >= 0x20 && op <= 0x2F && branch_taken(op & 15, cc)) n += 1;
    return n;
}

// Puts RAM and registers in a known state so that no case inherits writes or pointer changes from
// the one before. It wipes the whole 64 KiB, so call it before loading code or data. PC and
// total_cycles are left alone; exec sets PC itself.
void prime(Rig& r, std::uint8_t cc) {
    r.ram.mem.fill(0);
    r.cpu.cc = cc;
    r.cpu.a = 0x12;
    r.cpu.b = 0x34;
    r.cpu.x = 0x4000;
    r.cpu.y = 0x5000;
    r.cpu.u = 0x6000;
    r.cpu.s = 0x7000;
    r.cpu.dp = 0x20;
}

TEST(Cpu6809Cycles, EveryPage1Opcode) {
    Rig r;
    // Two operand patterns: postbyte ,X (no extra) and 16-bit offset,X (4).
    for (int next : {0x84, 0x89}) {
        // 0x50 has N, Z, V and C clear and 0x5F has all four set, so most branch conditions are
        // seen both taken and not taken. BRA and BGE are taken under both, BRN and BLT under
        // neither.
        for (std::uint8_t cc : {std::uint8_t(0x50), std::uint8_t(0x5F)}) {
            for (int op = 0; op < 256; ++op) {
                if (op == 0x10 || op == 0x11) continue; // prefixes: below
                prime(r, cc);
                // Trailing bytes serve whichever operand length the opcode takes. After postbyte
                // 0x89 they form the 16-bit offset 0x0010.
                const int got = r.exec(0x1000, {std::uint8_t(op), std::uint8_t(next), 0x00, 0x10, 0x00});
                EXPECT_EQ(got, expected_page1(op, next, cc))
                    << "opcode " << hex(unsigned(op)) << " operand " << hex(unsigned(next)) << " cc " << hex(cc);
            }
        }
    }
}

TEST(Cpu6809Cycles, PullCostsTwoPerRegister) {
    Rig r;
    for (int mask = 0; mask < 256; ++mask) {
        for (std::uint8_t op : {std::uint8_t(0x35), std::uint8_t(0x37)}) {
            prime(r, 0x50);
            // An empty mask costs the bare 5 cycles and a full one 5 + 16 = 21.
            EXPECT_EQ(r.exec(0x1000, {op, std::uint8_t(mask)}), 5 + 2 * std::popcount(unsigned(mask)))
                << hex(op) << " " << hex(unsigned(mask));
        }
    }
}

TEST(Cpu6809Cycles, RtiCostsSixWithOrWithoutEntireState) {
    Rig r;
    for (std::uint8_t stacked_cc : {std::uint8_t(0x00), std::uint8_t(0x80)}) {
        prime(r, 0x50);
        // Stored after prime, which would erase it, and at the address prime gives S, so this is
        // the CC byte that RTI pulls first. Bit 7 is the E flag, and the expected count is 6 for
        // either value.
        r.ram.mem[0x7000] = stacked_cc;
        EXPECT_EQ(r.exec(0x1000, {0x3B}), 6);
    }
}

// Six instructions with different base counts must all show the same extra for a given postbyte.
// Priming before each one matters because auto-increment modes change the pointer register and NEG
// writes to memory.
TEST(Cpu6809Cycles, EveryIndexedPostbyte) {
    Rig r;
    for (int pb = 0; pb < 256; ++pb) {
        const int extra = indexed_extra(pb);
        const std::uint8_t p = std::uint8_t(pb);
        // LDA, LEAX, NEG, LDU, LDY (page 2) and CMPU (page 3), all indexed.
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, {0xA6, p, 0x00, 0x10}), 4 + extra) << "LDA " << hex(p);
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, {0x30, p, 0x00, 0x10}), 4 + extra) << "LEAX " << hex(p);
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, {0x60, p, 0x00, 0x10}), 6 + extra) << "NEG " << hex(p);
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, {0xEE, p, 0x00, 0x10}), 5 + extra) << "LDU " << hex(p);
        prime(r, 0x50);
        // On the prefixed pages the postbyte is the third byte. The base 10 is 1 for the prefix, 5
        // and 4; CMPU below has 1 + 5 + 2 = 8.
        EXPECT_EQ(r.exec(0x1000, {0x10, 0xAE, p, 0x00, 0x10}), 10 + extra) << "LDY " << hex(p);
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, {0x11, 0xA3, p, 0x00, 0x10}), 8 + extra) << "CMPU " << hex(p);
    }
}

// Expected count of prefix `prefix` followed by `op` and then `next`.
int expected_prefixed(int prefix, int op, int next, std::uint8_t cc) {
    if (prefix == 0x10) {
        // A long branch not taken costs 1 + 5 = 6, and a taken one 2 more, 8.
        if (op >= 0x20 && op <= 0x2F) return 1 + prefixed_base(op) + (branch_taken(op & 15, cc) ? prefixed_extra(op) : 0);
        if (op == 0x3E || op == 0x3F) return 21;
    } else {
        // Has to precede the test for op < 0x80, which would otherwise treat 0x3E and 0x3F as
        // dropped bytes.
        if (op == 0x3E || op == 0x3F) return 21;
        if (op < 0x80) return 1 + 1 + prefixed_base(next) + prefixed_extra(next); // byte dropped, `next` decoded
    }
    int n = 1 + prefixed_base(op) + prefixed_extra(op);
    // Only rows A and E take a postbyte extra here. Row 6 and 0x30-0x33, indexed on page 1, get
    // none after a prefix.
    if ((op >> 4) == 0xA || (op >> 4) == 0xE) n += indexed_extra(next);
    return n;
}

TEST(Cpu6809Cycles, EveryPrefixedByte) {
    Rig r;
    for (int prefix : {0x10, 0x11}) {
        // As a page-3 opcode 0x84 is ANDA immediate and 0x89 ADCA immediate.
        for (int next : {0x84, 0x89}) {
            for (std::uint8_t cc : {std::uint8_t(0x50), std::uint8_t(0x5F)}) {
                for (int op = 0; op < 256; ++op) {
                    // Repeated prefixes would shift the decoding by one byte;
                    // PrefixedInstructionSummary covers examples of them.
                    if (op == 0x10 || op == 0x11) continue;
                    prime(r, cc);
                    const int got = r.exec(0x1000, {std::uint8_t(prefix), std::uint8_t(op), std::uint8_t(next), 0x00,
                                                    0x10, 0x00});
                    EXPECT_EQ(got, expected_prefixed(prefix, op, next, cc))
                        << hex(unsigned(prefix)) << " " << hex(unsigned(op)) << " " << hex(unsigned(next)) << " cc "
                        << hex(cc);
                }
            }
        }
    }
}

// The published instructions on pages 2 and 3, prefix included.
TEST(Cpu6809Cycles, PrefixedInstructionSummary) {
    struct Case {
        const char* name;
        // An initializer_list does not own its bytes. Brace-initialising the array keeps each
        // backing array alive as long as `cases`, so do not let a copied list outlive the table.
        std::initializer_list<std::uint8_t> bytes; // postbyte 0x84 (,X) for indexed
        int cycles;
    };
    // Counts are typed as literals, so they also check the helper functions above. A repeated
    // prefix adds nothing (10 10 8E is 10, like 10 8E), while each byte dropped after 0x11 adds
    // one: 11, 12, 13 for CMPU #.
    const Case cases[] = {
        {"CMPD #", {0x10, 0x83, 0x00, 0x00}, 11},
        {"CMPD <", {0x10, 0x93, 0x00}, 8},
        {"CMPD ,X", {0x10, 0xA3, 0x84}, 8},
        {"CMPD >", {0x10, 0xB3, 0x00, 0x00}, 8},
        {"CMPU #", {0x11, 0x83, 0x00, 0x00}, 11},
        {"CMPU <", {0x11, 0x93, 0x00}, 8},
        {"CMPU ,X+", {0x11, 0xA3, 0x80}, 10},
        {"CMPU >", {0x11, 0xB3, 0x00, 0x00}, 8},
        {"CMPY #", {0x10, 0x8C, 0x00, 0x00}, 26},
        {"CMPY <", {0x10, 0x9C, 0x00}, 26},
        {"CMPY ,X", {0x10, 0xAC, 0x84}, 26},
        {"CMPY >", {0x10, 0xBC, 0x00, 0x00}, 26},
        {"CMPS #", {0x11, 0x8C, 0x00, 0x00}, 26},
        {"CMPS >", {0x11, 0xBC, 0x00, 0x00}, 26},
        {"LDY #", {0x10, 0x8E, 0x00, 0x00}, 10},
        {"LDY <", {0x10, 0x9E, 0x00}, 10},
        {"LDY [,X]", {0x10, 0xAE, 0x94}, 13},
        {"LDY >", {0x10, 0xBE, 0x00, 0x00}, 10},
        {"STY <", {0x10, 0x9F, 0x00}, 11},
        {"STY ,X", {0x10, 0xAF, 0x84}, 11},
        {"STY >", {0x10, 0xBF, 0x00, 0x00}, 11},
        {"LDS #", {0x10, 0xCE, 0x00, 0x00}, 8},
        {"LDS <", {0x10, 0xDE, 0x00}, 8},
        {"LDS >", {0x10, 0xFE, 0x00, 0x00}, 8},
        {"STS <", {0x10, 0xDF, 0x00}, 8},
        {"STS >", {0x10, 0xFF, 0x00, 0x00}, 8},
        {"LBRA-like LBRN", {0x10, 0x21, 0x00, 0x10}, 6},
        {"LBNE taken (Z clear)", {0x10, 0x26, 0x00, 0x10}, 8},
        {"SWI2", {0x10, 0x3F}, 21},
        {"SWI3", {0x11, 0x3F}, 21},
        {"page-3 3E", {0x11, 0x3E}, 21},
        {"0x10 0x10 0x8E = LDY #", {0x10, 0x10, 0x8E, 0x00, 0x00}, 10},
        {"0x10 0x11 0x83 = CMPU #", {0x10, 0x11, 0x83, 0x00, 0x00}, 11},
        {"0x11 0x11 0x8E = LDY #", {0x11, 0x11, 0x8E, 0x00, 0x00}, 10},
        {"0x11 0x00 0x83 = CMPU #, one byte dropped", {0x11, 0x00, 0x83, 0x00, 0x00}, 12},
        {"0x11 0x00 0x00 0x83, two dropped", {0x11, 0x00, 0x00, 0x83, 0x00, 0x00}, 13},
        {"LBRA", {0x16, 0x00, 0x10}, 5},
        {"LBSR", {0x17, 0x00, 0x10}, 9},
        {"BSR", {0x8D, 0x10}, 5},
        {"JSR <", {0x9D, 0x10}, 7},
        {"JSR >", {0xBD, 0x10, 0x00}, 8},
        {"CWAI", {0x3C, 0xFF}, 24},
    };
    Rig r;
    for (const Case& c : cases) {
        // CC 0x50 leaves Z clear, which the taken LBNE case depends on.
        prime(r, 0x50);
        EXPECT_EQ(r.exec(0x1000, c.bytes), c.cycles) << c.name;
    }
}

TEST(Cpu6809Cycles, TotalCyclesAccumulatesAcrossSteps) {
    Rig r;
    prime(r, 0x50);
    // A nonzero start tells adding to the total apart from overwriting it: 100 + 2 + 5 + 2 = 109.
    r.cpu.total_cycles = 100;
    r.load(0x1000, {0x86, 0x01, 0xB7, 0x20, 0x00, 0x12}); // LDA #1; STA $2000; NOP
    // load does not move PC, and exec would run just one instruction, so PC is set once here and
    // the three steps follow on from each other.
    r.cpu.pc = 0x1000;
    EXPECT_EQ(r.cpu.step(), 2);
    EXPECT_EQ(r.cpu.step(), 5);
    EXPECT_EQ(r.cpu.step(), 2);
    EXPECT_EQ(r.cpu.total_cycles, 109u);
}

} // namespace
} // namespace mw::test
