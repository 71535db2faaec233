// The run loop with a fake clock and a recording presenter: frame counts,
// menu passes, pacing, vertical-sync changes, options saving.
#include <gtest/gtest.h>

#include <functional>

#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "session/session.h"
#include "board/board_fixture.h"
#include "romset/fake_set.h"
#include "ui/options.h"

namespace mw {
namespace {

using test::BoardPrograms;

using test::ScriptedPresenter;

struct RunLoop : ::testing::Test {
    test::FakeTime time;
    ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<Session> machine(bool headless, RunConfig cfg = {}, const BoardPrograms& programs = {}) {
        cfg.headless = headless;
        auto m = std::make_unique<Session>(std::move(cfg));
        m->load(test::make_set(programs));
        m->reset(false);
        m->clock = time.clock();
        auto p = std::make_unique<ScriptedPresenter>();
        presenter = p.get();
        m->presenter = std::move(p);
        m->options.skip_checksum = false;
        return m;
    }
};

TEST_F(RunLoop, HeadlessRunsThreeFramesOrTheLimitWithoutPacing) {
    auto m = machine(true);
    EXPECT_EQ(m->run(0), 3);
    EXPECT_EQ(presenter->inits, 0);
    EXPECT_EQ(presenter->pumps, 0);
    EXPECT_TRUE(time.sleeps.empty());
    auto m7 = machine(true);
    EXPECT_EQ(m7->run(7), 7);
    EXPECT_EQ(m7->board.frame_counter, 7u);
    EXPECT_TRUE(time.sleeps.empty());
}

TEST_F(RunLoop, MenuPassesDoNotCount) {
    auto m = machine(false);
    presenter->menu = [](int pass) { return pass < 5; };
    EXPECT_EQ(m->run(120), 120);
    EXPECT_EQ(presenter->inits, 1);
    EXPECT_EQ(presenter->presents, 125); // five menu re-presentations
    EXPECT_EQ(m->board.frame_counter, 120u);
    EXPECT_EQ(presenter->shutdowns, 1);
}

TEST_F(RunLoop, PacedFramesAre16500000NanosecondsApart) {
    auto m = machine(false);
    const std::int64_t start = time.now;
    m->run(4);
    // The fourth frame leaves the loop before pacing.
    ASSERT_EQ(time.sleeps.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(time.sleeps[i], start + std::int64_t(i + 1) * 16500000);
    }
    EXPECT_TRUE(presenter->vsync_calls.empty()); // vsync already applied as configured
}

TEST_F(RunLoop, LateFrameRestartsTheDeadline) {
    auto m = machine(false);
    int frame = 0;
    presenter->on_present = [&](int) {
        ++frame;
        time.now += frame == 2 ? 40'000'000 : 1'000'000; // the second frame is late
    };
    const std::int64_t start = time.now;
    m->run(4);
    // frame 1 sleeps to start+16.5 ms; frame 2 ends late: no sleep, deadline = now;
    // frame 3 is due 16.5 ms after frame 2 ended.
    ASSERT_EQ(time.sleeps.size(), 2u);
    EXPECT_EQ(time.sleeps[0], start + 16'500'000);
    const std::int64_t frame2_end = start + 16'500'000 + 40'000'000;
    EXPECT_EQ(time.sleeps[1], frame2_end + 1'000'000 - 1'000'000 + 16'500'000);
}

TEST_F(RunLoop, SkipChecksumRunsUncappedUntilBootDone) {
    auto m = machine(false);
    m->options.skip_checksum = true;
    presenter->on_pump = [&](int pass) {
        if (pass == 3) m->board.patches.boot_done = true;
    };
    m->run(6);
    // Uncapped for frames 1-3: vsync off once; then paced with vsync back on.
    ASSERT_EQ(presenter->vsync_calls.size(), 2u);
    EXPECT_FALSE(presenter->vsync_calls[0]);
    EXPECT_TRUE(presenter->vsync_calls[1]);
    EXPECT_EQ(time.sleeps.size(), 2u); // frames 4 and 5
}

// A program that releases the other processors at once (as the demo does)
// is not the game's power-on test: it is paced from the frame it released them.
TEST_F(RunLoop, FastBootEndsWhenTheOtherProcessorsRun) {
    BoardPrograms p;
    p.main = R"(
  org $F000
start:  lda #1
        sta $F000
loop:   bra loop
  org $FFFE
  fdb start
)";
    auto m = machine(false, {}, p);
    m->options.skip_checksum = true;
    m->run(6);
    EXPECT_FALSE(m->board.sub_held);
    EXPECT_FALSE(m->board.patches.boot_done);
    EXPECT_TRUE(presenter->vsync_calls.empty()); // never unpaced
    EXPECT_EQ(time.sleeps.size(), 5u);           // every frame but the last
}

// A menu opened while unpaced turns vsync on for its passes; closing it goes
// back to the unpaced state, vsync off.
TEST_F(RunLoop, MenuDuringFastBootRestoresVsyncOffWhenClosed) {
    auto m = machine(false);
    m->options.skip_checksum = true;
    presenter->menu = [](int pass) { return pass == 2; };
    m->run(5);
    ASSERT_EQ(presenter->vsync_calls.size(), 3u);
    EXPECT_FALSE(presenter->vsync_calls[0]); // unpaced from the first frame
    EXPECT_TRUE(presenter->vsync_calls[1]);  // the menu pass
    EXPECT_FALSE(presenter->vsync_calls[2]); // unpaced again
    EXPECT_FALSE(m->applied_vsync);
    EXPECT_TRUE(time.sleeps.size() == 1u);   // only the menu pass slept
}

TEST_F(RunLoop, VsyncChangeAppliedOnceAtTheNextFrame) {
    auto m = machine(false);
    presenter->on_pump = [&](int pass) {
        if (pass == 2) m->options.vsync = false;
    };
    m->run(6);
    ASSERT_EQ(presenter->vsync_calls.size(), 1u);
    EXPECT_FALSE(presenter->vsync_calls[0]);
    EXPECT_FALSE(m->applied_vsync);
}

// A save that fails is tried again on every pass and said once, not once
// per frame; the options stay dirty until a save succeeds.
TEST_F(RunLoop, FailedOptionsSaveIsRetriedAndReportedOnce) {
    test::TempFolder t;
    auto m = machine(true);
    m->config.options_path = (t / "missing" / "options.cfg").string();
    m->options.volume = 42;
    m->options.dirty = true;
    ::testing::internal::CaptureStderr();
    m->run(5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot write " + m->config.options_path + ": the settings stay unsaved until it can be written\n");
    EXPECT_TRUE(m->options.dirty);
    std::filesystem::create_directories(t / "missing");
    ::testing::internal::CaptureStderr();
    m->run(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(m->options.dirty);
    EXPECT_EQ(load_options(t / "missing" / "options.cfg").volume, 42);
}

TEST_F(RunLoop, InjectionWindows) {
    RunConfig cfg;
    cfg.coin_frame = 10;
    cfg.input_hold_frames = 4;
    cfg.start_frame = 2;
    cfg.right_frame = 5;
    cfg.right_hold_frames = 3;
    auto m = machine(true, cfg);
    m->input_backend = make_null_input();
    for (int f = 0; f < 16; ++f) {
        m->run_frame();
        const bool coin = (m->board.input.bytes[3] & 0x10) == 0;
        const bool start = (m->board.input.bytes[0] & 0x80) == 0;
        const bool right = (m->board.input.bytes[0] & 0x01) == 0;
        EXPECT_EQ(coin, f >= 10 && f <= 13) << f;
        EXPECT_EQ(start, f >= 2 && f <= 5) << f;
        EXPECT_EQ(right, f >= 5 && f <= 7) << f;
    }
}

TEST_F(RunLoop, NegativeInjectionFrameNeverInjects) {
    auto m = machine(true);
    m->input_backend = make_null_input();
    for (int f = 0; f < 5; ++f) {
        m->run_frame();
        EXPECT_EQ(m->board.input.bytes[0], 0xFF);
        EXPECT_EQ(m->board.input.bytes[3], 0xFF);
    }
}

} // namespace
} // namespace mw
