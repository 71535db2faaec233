// The FM chip's state: a restored chip goes on exactly as the saved one, and
// engine bytes the engine would index its tables or divide by out of range are
// refused before anything changes.
#include <gtest/gtest.h>

#include <vector>

#include "sound/ym2151.h"

namespace mw {
namespace {

void key_on_a_note(Ym2151& fm) {
    const std::uint8_t regs[][2] = {{0x20, 0xC7}, {0x28, 0x4A}, {0x40, 0x01}, {0x60, 0x10}, {0x80, 0x1F},
                                    {0xE0, 0x0F}, {0x48, 0x02}, {0x68, 0x18}, {0x88, 0x1F}, {0x08, 0x78}};
    for (const auto& r : regs) {
        fm.write(0, r[0]);
        fm.write(1, r[1]);
    }
}

std::vector<std::uint8_t> saved(const Ym2151& fm) {
    std::vector<std::uint8_t> out;
    StateWriter w(out);
    fm.write_state(w);
    return out;
}

TEST(FmState, RestoredChipGoesOnExactly) {
    Ym2151 a;
    key_on_a_note(a);
    std::vector<float> block(2 * 792);
    a.render(block, 48000);
    const std::vector<std::uint8_t> bytes = saved(a);
    Ym2151 b;
    StateReader r(bytes, true);
    b.read_state(r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.at_end());
    for (int frame = 0; frame < 30; ++frame) {
        std::vector<float> x(2 * 792), y(2 * 792);
        a.render(x, 48000);
        b.render(y, 48000);
        ASSERT_EQ(x, y) << frame;
    }
}

TEST(FmState, RestoredChipKeepsTheModulationMemory) {
    // Mid-note in each algorithm with a path that takes its source's previous
    // sample; the restored chip must hand that sample on as the saved one
    // does, from its very first sample.
    for (const int algorithm : {0, 1, 2, 3, 5}) {
        Ym2151 a;
        const std::uint8_t regs[][2] = {
            {0x20, std::uint8_t(0xC0 | 5 << 3 | algorithm)}, {0x28, 0x4A}, {0x40, 0x03}, {0x48, 0x01},
            {0x50, 0x07}, {0x58, 0x01}, {0x60, 0x10}, {0x68, 0x08}, {0x70, 0x0C}, {0x78, 0x00},
            {0x80, 0x1F}, {0x88, 0x1F}, {0x90, 0x1F}, {0x98, 0x1F}, {0x08, 0x78}};
        for (const auto& r : regs) {
            a.write(0, r[0]);
            a.write(1, r[1]);
        }
        const int rate = int(a.sample_rate());  // one output frame per engine sample
        std::vector<float> block(2 * 1001);
        a.render(block, rate);
        const std::vector<std::uint8_t> bytes = saved(a);
        Ym2151 b;
        StateReader r(bytes, true);
        b.read_state(r);
        ASSERT_TRUE(r.ok()) << r.error;
        std::vector<float> x(2 * 3000), y(2 * 3000);
        a.render(x, rate);
        b.render(y, rate);
        EXPECT_EQ(x, y) << "algorithm " << algorithm;
    }
}

TEST(FmState, EngineBytesOutOfRangeAreRefused) {
    Ym2151 fm;
    key_on_a_note(fm);
    const std::vector<std::uint8_t> good = saved(fm);
    // The last operator's envelope state and attenuation, counted from the end
    // (one address byte after the operators, ten bytes each).
    const std::size_t state_at = good.size() - 1 - 10 + 6;
    const std::size_t attenuation_high = good.size() - 1 - 10 + 5;
    // The engine's clock prescale: after the chip's own fields (rate
    // accumulator 8 bytes, two last samples 4 each, the 31 older output
    // pairs 8 each, the engine's size 4), the envelope counter 4 and the
    // status 1; one byte.
    const std::size_t prescale_at = 8 + 4 + 4 + 31 * 8 + 4 + 4 + 1;
    ASSERT_EQ(good.at(prescale_at), 2); // the chip's fixed prescale
    struct Case {
        std::size_t at;
        std::uint8_t value;
        bool ok;
    };
    const Case cases[] = {{state_at, 0, false},         {state_at, 5, false}, {state_at, 255, false},
                          {state_at, 1, true},          {state_at, 4, true},  {attenuation_high, 0x04, false},
                          {attenuation_high, 0x03, true},
                          {prescale_at, 0, false},      {prescale_at, 3, false},
                          {prescale_at, 2, true}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        bytes[c.at] = c.value;
        Ym2151 target;
        const std::vector<std::uint8_t> before = saved(target);
        StateReader check(bytes, false);
        target.read_state(check);
        EXPECT_EQ(check.ok(), c.ok) << c.at << " " << int(c.value) << " " << check.error;
        EXPECT_EQ(saved(target), before);
    }
}

} // namespace
} // namespace mw
