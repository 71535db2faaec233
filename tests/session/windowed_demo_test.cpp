// A windowed run of the demo under a private X server: the SDL presenter,
// input and (dummy) audio, ending by its frame limit. What the window shows
// at the end must be the probe's frame for the same frame, scaled by three.
#include <gtest/gtest.h>

#include <memory>

#include "app/demo_launch.h"
#include "session/session.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"

namespace mw {
namespace {

// Forwards to the SDL presenter and reads back the window's picture just
// before the run loop shuts it down.
class ShootingPresenter final : public IPresentBackend {
public:
    explicit ShootingPresenter(std::unique_ptr<SdlPresent> p) : inner(std::move(p)) {}
    bool init(const char* title, int scale) override { return inner->init(title, scale); }
    void present(std::span<const std::uint32_t> px, int w, int h) override {
        inner->present(px, w, h);
        ++presents;
    }
    bool pump_events(bool& quit) override { return inner->pump_events(quit); }
    bool menu_open() override { return inner->menu_open(); }
    bool take_restart_request() override { return inner->take_restart_request(); }
    void set_vsync(bool on) override {
        inner->set_vsync(on);
        vsync_off_calls += on ? 0 : 1;
    }
    void set_fullscreen(bool on) override { inner->set_fullscreen(on); }
    void shutdown() override {
        shot_ok = inner->read_output(shot, width, height);
        inner->shutdown();
    }

    std::unique_ptr<SdlPresent> inner;
    std::vector<std::uint32_t> shot;
    int width = 0, height = 0;
    bool shot_ok = false;
    int presents = 0;
    int vsync_off_calls = 0; // the loop turns vsync off when it runs unpaced
};

TEST(WindowedDemo, WindowShowsTheProbeFrameScaled) {
    test::Xvfb x;
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    test::TempFolder t;
    const PreparedSet set = load_prepared_set(prepare_demo(t.path()));
    constexpr int kFrames = 300;

    RunConfig windowed;
    windowed.scale = 3;
    Session m(windowed);
    auto shooter = std::make_unique<ShootingPresenter>(std::make_unique<SdlPresent>(&m.options));
    ShootingPresenter* shots = shooter.get();
    m.presenter = std::move(shooter);
    m.input_backend = make_sdl_input(&m.options);
    m.set_audio(make_sdl_audio());
    m.load(set);
    m.reset(false);
    // The demo releases its other processors at once, so although fast boot
    // is on it is paced from the start: never unpaced, and no sooner done
    // than its frames' worth of 16.5 ms periods (a late frame only makes it
    // longer).
    ASSERT_TRUE(m.options.skip_checksum);
    const RunClock real = system_run_clock();
    const std::int64_t start = real.now_ns();
    ASSERT_EQ(m.run(kFrames), kFrames);
    const std::int64_t elapsed = real.now_ns() - start;
    EXPECT_EQ(shots->presents, kFrames);
    EXPECT_EQ(shots->vsync_off_calls, 0);
    EXPECT_GE(elapsed, std::int64_t(kFrames - 3) * Session::kFramePeriodNs);

    RunConfig probe;
    probe.headless = true;
    Session reference(probe);
    reference.load(set);
    reference.reset(false);
    ASSERT_EQ(reference.run(kFrames), kFrames);
    ASSERT_EQ(reference.board.frame, m.board.frame); // nothing pressed: the same emulation

    ASSERT_TRUE(shots->shot_ok);
    ASSERT_EQ(shots->width, 288 * 3);
    ASSERT_EQ(shots->height, 224 * 3);
    std::size_t mismatches = 0;
    for (int y = 0; y < shots->height; ++y) {
        for (int xx = 0; xx < shots->width; ++xx) {
            const std::uint32_t got = shots->shot[std::size_t(y) * std::size_t(shots->width) + std::size_t(xx)];
            const std::uint32_t want = reference.board.frame[std::size_t(y / 3) * 288 + std::size_t(xx / 3)];
            mismatches += (got & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace mw
