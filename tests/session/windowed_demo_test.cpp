// A windowed run of the demo under a private X server: the SDL presenter,
// input and (dummy) audio, ending by its frame limit. What the window shows
// at the end must be the probe's frame for the same frame, scaled by three.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/demo_window.h"

namespace mw {
namespace {

class WindowedDemo : public test::DemoWindow {};

TEST_F(WindowedDemo, WindowShowsTheProbeFrameScaled) {
    constexpr int kFrames = 300;
    Session& m = open_window(3);
    // The window's picture, read back just before the run loop shuts it down.
    std::vector<std::uint32_t> shot;
    int width = 0, height = 0;
    bool shot_ok = false;
    presenter->on_shutdown = [&] { shot_ok = window->read_output(shot, width, height); };
    // The demo releases its other processors at once, so although fast boot
    // is on it is paced from the start: never unpaced, and no sooner done
    // than its frames' worth of 16.5 ms periods (a late frame only makes it
    // longer).
    ASSERT_TRUE(m.options.skip_checksum);
    const RunClock real = system_run_clock();
    const std::int64_t start = real.now_ns();
    ASSERT_EQ(m.run(kFrames), kFrames);
    const std::int64_t elapsed = real.now_ns() - start;
    EXPECT_EQ(presenter->presents, kFrames);
    // The loop turns vsync off when it runs unpaced.
    EXPECT_EQ(std::count(presenter->vsync_calls.begin(), presenter->vsync_calls.end(), false), 0);
    EXPECT_GE(elapsed, std::int64_t(kFrames - 3) * Session::kFramePeriodNs);

    RunConfig probe;
    probe.headless = true;
    Session reference(probe);
    reference.load(set);
    reference.reset(false);
    ASSERT_EQ(reference.run(kFrames), kFrames);
    ASSERT_EQ(reference.board.frame, m.board.frame); // nothing pressed: the same emulation

    ASSERT_TRUE(shot_ok);
    ASSERT_EQ(width, 288 * 3);
    ASSERT_EQ(height, 224 * 3);
    std::size_t mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int xx = 0; xx < width; ++xx) {
            const std::uint32_t got = shot[std::size_t(y) * std::size_t(width) + std::size_t(xx)];
            const std::uint32_t want = reference.board.frame[std::size_t(y / 3) * 288 + std::size_t(xx / 3)];
            mismatches += (got & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace mw
