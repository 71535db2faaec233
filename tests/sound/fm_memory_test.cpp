// The YM2151's modulation memory. The chip computes a channel's operators in
// the order M1, M2, C1, C2, so a path into an operator computed before its
// source carries the source's previous sample: M2's input from C1 in
// algorithms 0 and 2, from the M1 + C1 sum in algorithm 1 and from M1 in
// algorithm 5, and C2's share from C1 in algorithm 3. Every other path, and
// M1's own feedback, takes the current sample.
//
// The notes here play at the lowest pitch (key code 0, multiplier 1/2: about
// 8.7 Hz, 162/1048576 of a turn per sample), so for the first six samples
// after key-on every operator reads sine entry 0 plus its modulation; with
// the fastest attack the envelope is at full level from the first sample.
// The expected samples follow from the chip's two tables alone:
//   log-sine  L(i) = round(-log2(sin((i + 0.5) * pi / 512)) * 256), i < 256,
//             an attenuation in 4.8 fixed point (L(0) = 0x859, L(255) = 0);
//   exponent  E(i) = round((2^(i / 256) - 1) * 1024), the 10-bit mantissa
//             of 2^(-x) (E(0) = 0, E(255) = 0x3FA).
// An operator at 10-bit phase p (its own phase, 0 here, plus half its
// modulation) with total level TL has the attenuation a = L(p mod 256,
// mirrored in the second quarter) + 32 * TL and the 14-bit output
// +-((E(255 - a % 256) + 1024) * 4 >> a / 256), negative in the second half
// of the turn. The channel's sum passes the DAC's floating-point format,
// which keeps 10 bits of mantissa: 1275 comes out as 1272.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sound/ym2151.h"

namespace mw {
namespace {

void reg(Ym2151& fm, std::uint8_t address, std::uint8_t value) {
    fm.write(0, address);
    fm.write(1, value);
}

// Total levels of one channel's operators, in the chip's slot order.
struct Levels {
    std::uint8_t m1, m2, c1, c2;
};

// Channel 0: both outputs, the given feedback and algorithm, key code 0,
// every operator at multiplier 1/2, attack rate 31 and no decay; then key-on
// of all four operators.
void key_on_lowest_note(Ym2151& fm, int algorithm, int feedback, Levels tl) {
    reg(fm, 0x20, std::uint8_t(0xC0 | feedback << 3 | algorithm));
    reg(fm, 0x28, 0x00);
    reg(fm, 0x30, 0x00);
    reg(fm, 0x38, 0x00);
    const std::uint8_t slots[4] = {0x00, 0x08, 0x10, 0x18};  // M1, M2, C1, C2
    const std::uint8_t levels[4] = {tl.m1, tl.m2, tl.c1, tl.c2};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t s = slots[i];
        reg(fm, std::uint8_t(0x40 + s), 0x00);  // DT1 0, MUL 1/2
        reg(fm, std::uint8_t(0x60 + s), levels[i]);
        reg(fm, std::uint8_t(0x80 + s), 0x1F);  // attack rate 31
        reg(fm, std::uint8_t(0xA0 + s), 0x00);
        reg(fm, std::uint8_t(0xC0 + s), 0x00);
        reg(fm, std::uint8_t(0xE0 + s), 0x0F);
    }
    reg(fm, 0x08, 0x78);
}

// The next `n` engine samples of the left output, back as the chip's
// integers (the wrapper scales them by 1/65536).
std::vector<int> samples(Ym2151& fm, int n) {
    std::vector<float> block(std::size_t(n) * 2, 0.0f);
    fm.render(block, int(fm.sample_rate()));  // one output frame per engine sample
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(block[std::size_t(2 * i)], block[std::size_t(2 * i + 1)]);
        out.push_back(int(std::lround(block[std::size_t(2 * i)] * 65536.0f)));
    }
    return out;
}

struct Case {
    int algorithm;
    int feedback;
    Levels tl;
    int expected[4];  // the first four samples after key-on
    int without[4];   // what they would be if every path took the current sample
    const char* why;
};

// Worked by hand from the tables above. V(p) is an operator at full level
// reading phase p: V(0) = 25 (L(0) = 2137 = 8 * 256 + 89, E(166) = 581,
// (581 + 1024) * 4 >> 8), V(3) = 175, V(12) = 625 (L(12) = 949 = 3 * 256
// + 181, E(74) = 227, (227 + 1024) * 4 >> 3), V(25) = 1272,
// V(87) = 4176, V(312) = 7676 (second quarter: L(255 - 56) = 23,
// E(232) = 895, (895 + 1024) * 4), V(325) = 7432,
// V(636) = -5652, V(3838) = -8168. M1 without feedback gives 25 every
// sample; half of it, 12, is the modulation it passes on.
const Case kCases[] = {
    // C1 = V(12) = 625. Sample 1: M2 has C1's sample 0, silence: V(0) = 25,
    // C2 = V(12) = 625 -> 624. Sample 2 on: M2 = V(312) = 7676, C2 =
    // V(3838) = -8168 -> -8176.
    {0, 0, {0, 0, 0, 0}, {624, -8176, -8176, -8176}, {-8176, -8176, -8176, -8176}, "C1 -> M2 late"},
    // C1 = V(0) = 25. Sample 1: M2 = V(0), C2 = 625 -> 624; then M2 =
    // V((25 + 25) / 2) = 1272 and C2 = V(636) = -5652 -> -5664.
    {1, 0, {0, 0, 0, 0}, {624, -5664, -5664, -5664}, {-5664, -5664, -5664, -5664}, "M1 + C1 -> M2 late"},
    // C1 silent (TL 127): the sum is M1 alone, and late too: M2 = V(0), then
    // V(12) = 625; C2 = 625 -> 624, then V(312) = 7676 -> 7664.
    {1, 0, {0, 0, 127, 0}, {624, 7664, 7664, 7664}, {7664, 7664, 7664, 7664}, "M1 part of the sum late"},
    // M1 silent: C1's part alone, the same numbers.
    {1, 0, {127, 0, 0, 0}, {624, 7664, 7664, 7664}, {7664, 7664, 7664, 7664}, "C1 part of the sum late"},
    // C2 takes M1 now and M2, which has C1 late: sample 1 C2 = V((25 + 25) / 2)
    // = 1272; then M2 = V(12) = 625 and C2 = V(325) = 7432 -> 7424.
    {2, 0, {0, 0, 0, 0}, {1272, 7424, 7424, 7424}, {7424, 7424, 7424, 7424}, "C1 -> M2 late, M1 -> C2 not"},
    // C1 = V(12) = 625 reaches C2 a sample late, M2 = 25 at once: sample 1
    // C2 = V(12) = 625 -> 624, then V((625 + 25) / 2) = 7432 -> 7424.
    {3, 0, {0, 0, 0, 0}, {624, 7424, 7424, 7424}, {7424, 7424, 7424, 7424}, "C1 -> C2 late, M2 -> C2 not"},
    // C1 = C2 = V(12) = 625 at once, M2 = V(0) = 25 first, then 625:
    // 1275 -> 1272, then 1875 -> 1872.
    {5, 0, {0, 0, 0, 0}, {1272, 1872, 1872, 1872}, {1872, 1872, 1872, 1872}, "M1 -> M2 late, M1 -> C1, C2 not"},
    // Feedback 7 adds (the two previous M1 samples) / 8: M1 is 25, then
    // V(3) = 175. Sample 2: C1 = C2 = V(87) = 4176 from the current M1, M2 =
    // V(12) = 625 from the previous one: 8977 -> 8960.
    {5, 7, {0, 0, 0, 0}, {1272, 8960, -7136, -12704}, {1872, 12512, -16960, -10560}, "M1 -> M2 late, feedback now"},
    // No path late: M1 -> C1 (625) and M2 -> C2 (V(12) = 625) side by side,
    // 1250 -> 1248; M1 -> C1 beside M2 and C2, 675 -> 674; all four, 100.
    {4, 0, {0, 0, 0, 0}, {1248, 1248, 1248, 1248}, {1248, 1248, 1248, 1248}, "no memory in 4"},
    {6, 0, {0, 0, 0, 0}, {674, 674, 674, 674}, {674, 674, 674, 674}, "no memory in 6"},
    {7, 7, {0, 0, 0, 0}, {100, 250, 1344, 7376}, {100, 250, 1344, 7376}, "no memory in 7"},
};

TEST(FmMemory, DelayedPathsTakeThePreviousSample) {
    for (const Case& c : kCases) {
        Ym2151 fm;
        key_on_lowest_note(fm, c.algorithm, c.feedback, c.tl);
        const std::vector<int> got = samples(fm, 4);
        EXPECT_EQ(got, std::vector<int>(c.expected, c.expected + 4)) << c.why;
    }
}

// The same first samples from a plain model of the chip: the two tables
// computed from their formulas, the operators in the chip's order, the
// memory as the previous sample's M1 and C1. Every algorithm, with and
// without feedback and with a few level sets, for six samples.
int log_sine(int i) { return int(std::lround(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512.0)) * 256.0)); }
int exponent(int i) { return int(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0)); }

int volume(int phase, int tl) {
    phase &= 1023;
    int quarter = phase & 255;
    if (phase & 256) {
        quarter = 255 - quarter;
    }
    const int a = log_sine(quarter) + (std::min(tl * 8, 1023) << 2);
    const int v = ((exponent(255 - (a & 255)) | 1024) << 2) >> (a >> 8);
    return (phase & 512) ? -v : v;
}

int dac(int v) {
    int shift = 0;
    while ((v >> shift) < -512 || (v >> shift) > 511) {
        ++shift;
    }
    return (v >> shift) << shift;
}

std::vector<int> model(int algorithm, int feedback, Levels tl, int n, bool memory) {
    int m1_older = 0, m1_last = 0, c1_last = 0;  // the previous samples, silent before key-on
    std::vector<int> out;
    for (int s = 0; s < n; ++s) {
        const int m1 = volume(feedback ? (m1_older + m1_last) >> (10 - feedback) : 0, tl.m1);
        int c1 = 0, m2 = 0, c2 = 0, sum = 0;
        switch (algorithm) {
        case 0:
            c1 = volume(m1 >> 1, tl.c1);
            m2 = volume((memory ? c1_last : c1) >> 1, tl.m2);
            sum = c2 = volume(m2 >> 1, tl.c2);
            break;
        case 1:
            c1 = volume(0, tl.c1);
            m2 = volume((memory ? m1_last + c1_last : m1 + c1) >> 1, tl.m2);
            sum = c2 = volume(m2 >> 1, tl.c2);
            break;
        case 2:
            c1 = volume(0, tl.c1);
            m2 = volume((memory ? c1_last : c1) >> 1, tl.m2);
            sum = c2 = volume((m1 + m2) >> 1, tl.c2);
            break;
        case 3:
            c1 = volume(m1 >> 1, tl.c1);
            m2 = volume(0, tl.m2);
            sum = c2 = volume(((memory ? c1_last : c1) + m2) >> 1, tl.c2);
            break;
        case 4:
            c1 = volume(m1 >> 1, tl.c1);
            m2 = volume(0, tl.m2);
            c2 = volume(m2 >> 1, tl.c2);
            sum = c1 + c2;
            break;
        case 5:
            c1 = volume(m1 >> 1, tl.c1);
            m2 = volume((memory ? m1_last : m1) >> 1, tl.m2);
            c2 = volume(m1 >> 1, tl.c2);
            sum = c1 + m2 + c2;
            break;
        case 6:
            c1 = volume(m1 >> 1, tl.c1);
            sum = c1 + volume(0, tl.m2) + volume(0, tl.c2);
            break;
        default:
            sum = m1 + volume(0, tl.c1) + volume(0, tl.m2) + volume(0, tl.c2);
            break;
        }
        out.push_back(dac(sum));
        m1_older = m1_last;
        m1_last = m1;
        c1_last = c1;
    }
    return out;
}

TEST(FmMemory, ModelOfTheTablesReproducesTheHandWorkedSamples) {
    EXPECT_EQ(log_sine(0), 0x859);
    EXPECT_EQ(log_sine(255), 0);
    EXPECT_EQ(exponent(0), 0);
    EXPECT_EQ(exponent(255), 0x3FA);
    const int values[][2] = {{0, 25},      {3, 175},      {12, 625},    {25, 1272},     {87, 4176},
                             {312, 7676},  {325, 7432},   {636, -5652}, {3838, -8168}};
    for (const auto& v : values) {
        EXPECT_EQ(volume(v[0], 0), v[1]) << v[0];
    }
    for (const Case& c : kCases) {
        EXPECT_EQ(model(c.algorithm, c.feedback, c.tl, 4, true), std::vector<int>(c.expected, c.expected + 4)) << c.why;
        EXPECT_EQ(model(c.algorithm, c.feedback, c.tl, 4, false), std::vector<int>(c.without, c.without + 4)) << c.why;
    }
}

TEST(FmMemory, EveryAlgorithmMatchesTheModel) {
    const Levels level_sets[] = {{0, 0, 0, 0}, {4, 9, 2, 0}, {0, 20, 6, 3}, {12, 0, 0, 1}, {0, 0, 127, 0}};
    for (int algorithm = 0; algorithm < 8; ++algorithm) {
        for (const int feedback : {0, 5, 7}) {
            for (const Levels& tl : level_sets) {
                Ym2151 fm;
                key_on_lowest_note(fm, algorithm, feedback, tl);
                EXPECT_EQ(samples(fm, 6), model(algorithm, feedback, tl, 6, true))
                    << "algorithm " << algorithm << " feedback " << feedback << " levels " << int(tl.m1) << " "
                    << int(tl.m2) << " " << int(tl.c1) << " " << int(tl.c2);
            }
        }
    }
}

} // namespace
} // namespace mw
