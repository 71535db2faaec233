// Composing frames allocates nothing: the work buffers come from reset. This
// file replaces the global allocation functions of the test program with
// counting ones (malloc underneath, so AddressSanitizer still checks every
// block).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "video_test_util.h"

#define MW_COUNTING_NEW_DEFINE
#include "../counting_new.h"

namespace mw {
namespace {

TEST(VideoAllocation, FramesAllocateNothing) {
    Video v;
    test::random_state(v, 42);
    std::vector<std::uint32_t> frame(kFramePixels);

    const std::uint64_t before = g_allocations;
    for (int n = 0; n < 5; ++n) {
        v.sprite_ram_write(0x7F2, 1);
        v.latch_sprites();
        v.vram_write(std::uint32_t(n), std::uint8_t(n));
        v.render_frame(frame);
    }
    // A quiet frame that repeats the last picture.
    std::fill(v.vram.begin(), v.vram.end(), std::uint8_t(0));
    std::fill(v.sprite_ram.begin(), v.sprite_ram.end(), std::uint8_t(0));
    v.render_frame(frame);
    EXPECT_EQ(g_allocations - before, 0u);
    EXPECT_TRUE(v.have_last_frame);

    // The counter itself works.
    const std::uint64_t probe = g_allocations;
    auto* p = new std::vector<int>(10);
    delete p;
    EXPECT_GE(g_allocations - probe, 2u);
}

} // namespace
} // namespace mw
