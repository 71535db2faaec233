// A reset of the YM2151 clears every register, the left and right output
// enables of the channels (bits 6 and 7 of 0x20-0x27) among them: a channel
// the program keys without turning its outputs on stays silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/ym2151.h"

namespace mw {
namespace {

void reg(Ym2151& fm, int address, int value) {
    fm.write(0, std::uint8_t(address));
    fm.write(1, std::uint8_t(value));
}

// A loud note on channel `ch` from every register but 0x20 + ch: A4, all
// four operators at full level, fastest attack, no decay; then key-on.
void key_on_without_enables(Ym2151& fm, int ch) {
    reg(fm, 0x28 + ch, 0x4A);
    for (const int slot : {0x00, 0x08, 0x10, 0x18}) {
        reg(fm, 0x40 + slot + ch, 0x01);
        reg(fm, 0x60 + slot + ch, 0x00);
        reg(fm, 0x80 + slot + ch, 0x1F);
        reg(fm, 0xA0 + slot + ch, 0x00);
        reg(fm, 0xC0 + slot + ch, 0x00);
        reg(fm, 0xE0 + slot + ch, 0x0F);
    }
    reg(fm, 0x08, 0x78 | ch);
}

struct Peaks {
    double left = 0.0;
    double right = 0.0;
};

Peaks peaks_over(Ym2151& fm, int samples) {
    std::vector<float> block(std::size_t(samples) * 2, 0.0f);
    fm.render(block, int(fm.sample_rate()));
    Peaks p;
    for (std::size_t i = 0; i < block.size(); i += 2) {
        p.left = std::max(p.left, double(std::fabs(block[i])));
        p.right = std::max(p.right, double(std::fabs(block[i + 1])));
    }
    return p;
}

TEST(FmReset, ChannelsAreSilentUntilTheirOutputsAreTurnedOn) {
    // A chip that played with every output on, then was reset.
    Ym2151 used;
    for (int ch = 0; ch < 8; ++ch) {
        reg(used, 0x20 + ch, 0xC7);
        key_on_without_enables(used, ch);
    }
    const Peaks before = peaks_over(used, 2000);
    ASSERT_GT(before.left, 0.1);
    ASSERT_GT(before.right, 0.1);
    used.reset();

    struct Case {
        int enables;  // written to bits 7-6 of 0x20 + ch after key-on; -1: none written
        bool left;
        bool right;
    };
    const Case cases[] = {{-1, false, false}, {0x00, false, false}, {0x40, true, false}, {0x80, false, true},
                          {0xC0, true, true}};
    for (int ch = 0; ch < 8; ++ch) {
        for (const Case& c : cases) {
            for (const bool fresh : {true, false}) {
                Ym2151 new_chip;
                Ym2151& fm = fresh ? new_chip : used;
                if (!fresh) {
                    fm.reset();
                }
                key_on_without_enables(fm, ch);
                // The note sounds on no side before the program turns an output on.
                const Peaks silent = peaks_over(fm, 1000);
                EXPECT_EQ(silent.left, 0.0) << ch << " " << c.enables << " " << fresh;
                EXPECT_EQ(silent.right, 0.0) << ch << " " << c.enables << " " << fresh;
                if (c.enables >= 0) {
                    reg(fm, 0x20 + ch, c.enables | 0x07);
                }
                const Peaks p = peaks_over(fm, 1000);
                EXPECT_EQ(p.left > 0.1, c.left) << ch << " " << c.enables << " " << fresh << " " << p.left;
                EXPECT_EQ(p.right > 0.1, c.right) << ch << " " << c.enables << " " << fresh << " " << p.right;
                EXPECT_EQ(p.left == 0.0, !c.left) << ch << " " << c.enables << " " << fresh;
                EXPECT_EQ(p.right == 0.0, !c.right) << ch << " " << c.enables << " " << fresh;
            }
        }
    }
}

} // namespace
} // namespace mw
