// The run loop's pacing beyond the frame period: the statistics figures, the
// automatic frame delay against a display that holds each present until its
// refresh, the corner mark while fast-forwarding and rewinding, and a paused
// game that draws nothing while nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "session/frame_stats.h"
#include "session/session.h"
#include "board/board_fixture.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

// Figures worked out by hand: frames 16.5 ms apart, 5 ms of emulation and
// two frames run again in each.
TEST(FrameStats, SpeedShareRerunsAndLatencyFromTheFrames) {
    FrameStatsTracker t;
    FrameStats s;
    t.fill(s);
    EXPECT_EQ(0, s.graph_count);
    EXPECT_EQ(0.0f, s.speed_percent);
    EXPECT_LT(s.latency_ms, 0.0f);

    for (std::int64_t k = 0; k <= 120; ++k) {
        t.frame(k * 16'500'000, 5'000'000, 2);
    }
    t.fill(s);
    EXPECT_EQ(120, s.graph_count);
    EXPECT_FLOAT_EQ(16.5f, s.frame_ms[0]);
    EXPECT_FLOAT_EQ(16.5f, s.frame_ms[119]);
    // The second is made of the newest 61 intervals (1006.5 ms): 60.606
    // frames a second, the board's own rate.
    EXPECT_NEAR(100.0, s.speed_percent, 0.01);
    EXPECT_NEAR(100.0 * 5 / 16.5, s.emulating_percent, 0.01);
    EXPECT_NEAR(2 * 61 / 1.0065, s.reruns_per_second, 0.01);

    // Twice the speed: intervals of half the period.
    FrameStatsTracker fast;
    for (std::int64_t k = 0; k <= 300; ++k) {
        fast.frame(k * 8'250'000, 1'000'000, 0);
    }
    fast.fill(s);
    EXPECT_NEAR(200.0, s.speed_percent, 0.1);
    EXPECT_EQ(0.0f, s.reruns_per_second);

    // A pause makes no interval of its own.
    t.gap();
    t.frame(10'000'000'000, 5'000'000, 2);
    t.frame(10'016'500'000, 5'000'000, 2);
    t.fill(s);
    EXPECT_EQ(121, s.graph_count);
    EXPECT_FLOAT_EQ(16.5f, s.frame_ms[120]);

    // The earliest press before a present counts; a present without a
    // press adds nothing; the average is over the last presses.
    t.presented(1'000'000'000);
    t.fill(s);
    EXPECT_EQ(0, s.latency_presses);
    t.press(1'000'000'000);
    t.press(995'000'000);
    t.presented(1'025'000'000); // 30 ms after the earlier press
    t.press(2'000'000'000);
    t.presented(2'010'000'000); // 10 ms
    t.fill(s);
    EXPECT_EQ(2, s.latency_presses);
    EXPECT_FLOAT_EQ(20.0f, s.latency_ms);
    for (int k = 0; k < FrameStatsTracker::kLatencyPresses; ++k) {
        t.press(3'000'000'000 + k * 100'000'000);
        t.presented(3'000'000'000 + k * 100'000'000 + 4'000'000);
    }
    t.fill(s);
    EXPECT_EQ(FrameStatsTracker::kLatencyPresses, s.latency_presses);
    EXPECT_FLOAT_EQ(4.0f, s.latency_ms);
}

// The display is the scripted presenter's, driven by the fake clock: each
// pass costs `work_ns`, a present with `vsync_blocks` waits for the next
// refresh of a 60 Hz display, a key is pressed `press_age_ns` before every
// fifth pass; the test decides the player's keys, the redraw wish and when
// to quit.
using test::ScriptedPresenter;

struct Pacing : ::testing::Test {
    test::FakeTime time;
    ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<Session> machine() {
        RunConfig cfg;
        cfg.headless = false;
        auto m = std::make_unique<Session>(std::move(cfg));
        m->load(test::make_set({}));
        m->reset(false);
        m->clock = time.clock();
        auto p = std::make_unique<ScriptedPresenter>();
        p->time = &time;
        p->press_every = 5;
        p->redraw = false;
        presenter = p.get();
        m->presenter = std::move(p);
        m->options.skip_checksum = false;
        m->options.show_stats = true;
        return m;
    }
};

// Against a display that holds every present until its refresh, a frame
// started right after the last present waits a whole refresh to be seen;
// with the automatic delay it starts just before the refresh, and no
// refresh goes without its frame.
TEST_F(Pacing, TheFrameDelayStartsTheFrameJustBeforeTheRefresh) {
    float latency[2] = {};
    for (const bool delay : {false, true}) {
        time = test::FakeTime{};
        auto m = machine();
        m->options.frame_delay_auto = delay;
        presenter->vsync_blocks = true;
        presenter->work_ns = 2'000'000;
        presenter->press_age_ns = 3'000'000;
        m->run(300);
        latency[delay] = presenter->last_stats.latency_ms;
        if (delay) {
            // Each of the last 200 presents lands on the next refresh.
            const std::vector<std::int64_t>& t = presenter->present_times;
            for (std::size_t i = t.size() - 200; i < t.size(); ++i) {
                EXPECT_EQ(ScriptedPresenter::kRefreshNs, t[i] - t[i - 1]) << i;
            }
            // The refresh less the work (2 ms) and the margin (1.5 ms).
            EXPECT_NEAR(16.667 - 2 - 1.5, presenter->last_stats.frame_delay_ms, 0.05);
        } else {
            EXPECT_EQ(0.0f, presenter->last_stats.frame_delay_ms);
        }
    }
    // The press (3 ms old when read) then waits out the refresh, or only
    // the work and the margin.
    EXPECT_NEAR(3 + 16.667, latency[0], 0.1);
    EXPECT_NEAR(3 + 2 + 1.5, latency[1], 0.1);
}

// One frame that misses its refresh — the loop woke 3 ms late from the
// delay's sleep, so the present lands one refresh later and the interval
// between two presents is two refresh periods — widens the margin by a step
// of 1 ms, and the delay the overlay shows shrinks by as much: 16.667 ms
// less 2 ms of work and 1.5 ms of margin before, and 2.5 ms of margin after.
// The delay stays on, and from the next frame every refresh has its frame
// again.
TEST_F(Pacing, ARefreshMissedWidensTheMarginAndTheOverlayShowsTheShorterDelay) {
    auto m = machine();
    m->options.frame_delay_auto = true;
    presenter->vsync_blocks = true;
    presenter->work_ns = 2'000'000;
    constexpr int kLate = 200; // the pass whose sleep ends late
    bool oversleep = false;
    const RunClock fake = m->clock;
    m->clock.sleep_until_ns = [&](std::int64_t t) {
        fake.sleep_until_ns(t);
        if (oversleep) {
            time.now += 3'000'000;
            oversleep = false;
        }
    };
    // By pass, as the pass before it left them: the margin, whether the
    // display paces, and the delay the overlay shows with the present.
    std::vector<std::int64_t> margin;
    std::vector<bool> paced;
    std::vector<float> overlay;
    presenter->on_pump = [&](int pass) {
        margin.push_back(m->frame_delay.margin_ns());
        paced.push_back(m->frame_delay.display_paced());
        oversleep = pass == kLate;
    };
    presenter->on_present = [&](int) { overlay.push_back(presenter->last_stats.frame_delay_ms); };
    m->run(300);
    ASSERT_EQ(300u, overlay.size());

    // The present of the late pass's frame missed one refresh.
    const std::vector<std::int64_t>& t = presenter->present_times;
    EXPECT_EQ(ScriptedPresenter::kRefreshNs, t[kLate] - t[kLate - 1]);
    EXPECT_EQ(2 * ScriptedPresenter::kRefreshNs, t[kLate + 1] - t[kLate]);
    for (std::size_t i = kLate + 2; i < t.size(); ++i) {
        EXPECT_EQ(ScriptedPresenter::kRefreshNs, t[i] - t[i - 1]) << i;
    }
    // The margin: the minimum until the miss, one step more after it.
    EXPECT_EQ(1'500'000, margin[kLate]);
    EXPECT_EQ(1'500'000, margin[kLate + 1]);
    EXPECT_EQ(2'500'000, margin[kLate + 2]);
    EXPECT_EQ(2'500'000, m->frame_delay.margin_ns());
    const auto off = std::find(paced.begin() + 100, paced.end(), false);
    EXPECT_TRUE(off == paced.end()) << "the delay is off from pass " << (off - paced.begin());
    EXPECT_NEAR(16.667 - 2 - 1.5, overlay[kLate + 1], 0.001);
    EXPECT_NEAR(16.667 - 2 - 2.5, overlay[kLate + 2], 0.001);
    EXPECT_NEAR(16.667 - 2 - 2.5, overlay.back(), 0.001);
}

// A frame that misses its refresh because its own work took 3 ms longer
// (5 ms in all) widens the margin as a late start does; for the 16 frames
// whose work the delay remembers it allows for the longer work too (16.667
// ms less 5 ms and the 2.5 ms margin), and after them for the usual 2 ms
// again. Those frames' presents wait longer than the margin alone, as the
// delay meant them to: the delay stays on.
TEST_F(Pacing, AFrameThatMissedItsRefreshByItsOwnWorkLeavesTheDelayOn) {
    auto m = machine();
    m->options.frame_delay_auto = true;
    presenter->vsync_blocks = true;
    presenter->work_ns = 2'000'000;
    constexpr int kSlow = 200; // the pass with the longer work
    std::vector<bool> paced;   // by pass, as the pass before it left it
    std::vector<float> overlay;
    presenter->on_pump = [&](int pass) {
        paced.push_back(m->frame_delay.display_paced());
        if (pass == kSlow) {
            time.now += 3'000'000;
        }
    };
    presenter->on_present = [&](int) { overlay.push_back(presenter->last_stats.frame_delay_ms); };
    m->run(400);
    ASSERT_EQ(400u, overlay.size());
    const std::vector<std::int64_t>& t = presenter->present_times;
    EXPECT_EQ(2 * ScriptedPresenter::kRefreshNs, t[kSlow] - t[kSlow - 1]);
    for (std::size_t i = kSlow + 1; i < t.size(); ++i) {
        EXPECT_EQ(ScriptedPresenter::kRefreshNs, t[i] - t[i - 1]) << i;
    }
    EXPECT_EQ(2'500'000, m->frame_delay.margin_ns());
    const auto off = std::find(paced.begin() + 100, paced.end(), false);
    EXPECT_TRUE(off == paced.end()) << "the delay is off from pass " << (off - paced.begin());
    EXPECT_NEAR(16.667 - 2 - 1.5, overlay[kSlow], 0.001);
    EXPECT_NEAR(16.667 - 5 - 2.5, overlay[kSlow + 1], 0.001);
    EXPECT_NEAR(16.667 - 5 - 2.5, overlay[kSlow + 16], 0.001);
    EXPECT_NEAR(16.667 - 2 - 2.5, overlay[kSlow + 17], 0.001);
    EXPECT_NEAR(16.667 - 2 - 2.5, overlay.back(), 0.001);
}

// A present that waits for the refresh and then takes 4 ms of its own
// (a slow copy after the flip): undelayed, it looks like a display that
// paces; delayed, it keeps taking the margin and 4 ms more, longer than
// the margin and the 2 ms a waiting present may stray. The delay gives that
// up and stays off.
TEST_F(Pacing, APresentSlowPastTheRefreshMakesTheDelayGiveUp) {
    auto m = machine();
    m->options.frame_delay_auto = true;
    presenter->vsync_blocks = true;
    presenter->work_ns = 2'000'000;
    presenter->on_present = [&](int) { time.now += 4'000'000; };
    std::vector<bool> paced; // by pass, as the pass before it left it
    presenter->on_pump = [&](int) { paced.push_back(m->frame_delay.display_paced()); };
    m->run(300);
    const auto on = std::find(paced.begin(), paced.end(), true);
    ASSERT_TRUE(on != paced.end()) << "found paced at first";
    const auto off = std::find(on, paced.end(), false);
    ASSERT_TRUE(off != paced.end()) << "given up";
    // Sixteen delayed frames make the measure; it gives up on the last.
    EXPECT_EQ(16, off - on);
    EXPECT_EQ(paced.end(), std::find(off, paced.end(), true)) << "and stays off";
    EXPECT_EQ(0.0f, presenter->last_stats.frame_delay_ms);
}

// A slow machine without display pacing: each frame takes longer than the
// period and each present returns at once, or sooner than the 2 ms from
// which a present counts as waiting. The presents come at regular intervals past the
// loop's deadlines, but none waits, so the frames never count as paced by
// the display: the delay stays 0 in the overlay and the loop never sleeps
// (every frame is already late).
TEST_F(Pacing, FramesRunningLateWithPresentsThatDoNotWaitGetNoDelay) {
    struct Case {
        std::int64_t work_ns;
        std::int64_t render_ns;
    };
    const Case cases[] = {
        {17'000'000, 0}, {20'000'000, 0}, {20'000'000, 1'000'000}, {16'000'000, 1'500'000}, {34'000'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("work " + std::to_string(c.work_ns) + " ns, present " + std::to_string(c.render_ns) + " ns");
        time = test::FakeTime{};
        auto m = machine();
        m->options.frame_delay_auto = true;
        m->options.vsync = true;
        presenter->work_ns = c.work_ns;
        presenter->render_ns = c.render_ns;
        int paced_passes = 0;
        std::int64_t longest_delay = 0;
        presenter->on_pump = [&](int) {
            paced_passes += m->frame_delay.display_paced() ? 1 : 0;
            longest_delay = std::max(longest_delay, m->frame_delay.delay_ns());
        };
        std::vector<float> overlay;
        presenter->on_present = [&](int) { overlay.push_back(presenter->last_stats.frame_delay_ms); };
        m->run(200);
        EXPECT_EQ(0, paced_passes);
        EXPECT_FALSE(m->frame_delay.display_paced());
        EXPECT_EQ(0, longest_delay);
        ASSERT_EQ(200u, overlay.size());
        EXPECT_EQ(200, std::count(overlay.begin(), overlay.end(), 0.0f));
        EXPECT_TRUE(time.sleeps.empty()) << time.sleeps.size() << " sleeps";
        // The frames follow each other at the machine's own pace.
        const std::vector<std::int64_t>& t = presenter->present_times;
        for (std::size_t i = 1; i < t.size(); ++i) {
            EXPECT_EQ(c.work_ns + c.render_ns, t[i] - t[i - 1]) << i;
        }
    }
}

// Where presents do not wait (no vsync, or a display that ignores it) the
// delay stays out of the way, even when drawing takes its time (5 ms here,
// as a software renderer might): the frames keep the loop's own deadlines.
TEST_F(Pacing, TheFrameDelayDoesNothingWherePresentsDoNotWait) {
    auto m = machine();
    presenter->render_ns = 5'000'000;
    const std::int64_t start = time.now;
    m->run(40);
    ASSERT_EQ(39u, time.sleeps.size());
    for (std::size_t i = 0; i < time.sleeps.size(); ++i) {
        EXPECT_EQ(start + std::int64_t(i + 1) * 16'500'000, time.sleeps[i]);
    }
    EXPECT_EQ(0.0f, presenter->last_stats.frame_delay_ms);
    EXPECT_NEAR(100.0, presenter->last_stats.speed_percent, 0.5);
}

// The player's hands: the right direction held for eight polls, released
// for eight.
class EveryEightPolls final : public IInputBackend {
public:
    int polls = 0;
    void poll(InputState& in) override {
        in = InputState{};
        if (polls++ / 8 % 2 == 1) {
            in.press(InputState::kPlayer, InputState::kRight);
        }
    }
};

// With run-ahead 2 the frames ahead run again only when the input changes:
// every eighth frame here, two frames each time.
TEST_F(Pacing, TheOverlayCountsRunAheadReruns) {
    auto m = machine();
    m->options.run_ahead = 2;
    m->input_backend = std::make_unique<EveryEightPolls>();
    m->run(300);
    EXPECT_NEAR(2.0 / 8.0 * 48000.0 / 792.0, presenter->last_stats.reruns_per_second, 1.0);
}

// The corner says so while fast-forwarding and while rewinding, and the
// mark goes when they end; the statistics key turns the overlay off.
TEST_F(Pacing, FastForwardAndRewindShowAMarkAndTheStatisticsKeyToggles) {
    auto m = machine();
    m->options.rewind = true;
    m->options.fast_forward_max = 4;
    presenter->requests = [](int pass) {
        PlayerRequests r;
        r.fast_forward_held = pass >= 20 && pass < 30;
        r.rewind_held = pass >= 40 && pass < 45;
        r.toggle_stats = pass == 60;
        return r;
    };
    m->run(70);
    const std::vector<std::string> expected = {"FAST x4", "", "REWIND", ""};
    EXPECT_EQ(expected, presenter->marks);
    EXPECT_FALSE(m->options.show_stats);
    EXPECT_TRUE(m->options.dirty);
    ASSERT_FALSE(presenter->stats_calls.empty());
    EXPECT_FALSE(presenter->stats_calls.back());
    EXPECT_EQ(1, std::count(presenter->stats_calls.begin(), presenter->stats_calls.end(), false));
}

// Paused, the picture is drawn once, then only when the presenter has
// something new over it; every pass sleeps a frame period.
TEST_F(Pacing, APausedGameDrawsOnlyWhenSomethingChanges) {
    auto m = machine();
    m->options.show_stats = false;
    presenter->quit_at = 65;
    presenter->requests = [this](int pass) {
        presenter->redraw = pass == 30 || pass == 31;
        PlayerRequests r;
        r.toggle_pause = pass == 5;
        return r;
    };
    m->run(0);
    // Passes 0-4 run frames 1-5; pass 5 pauses and draws once; passes 30
    // and 31 draw again; pass 65 quits before drawing.
    EXPECT_EQ(5u, m->board.frame_counter);
    EXPECT_EQ(5u + 1u + 2u, presenter->present_times.size());
    // Passes 5-64 are paused, each sleeping one period after the one before.
    ASSERT_GE(time.sleeps.size(), 60u);
    for (std::size_t i = time.sleeps.size() - 59; i < time.sleeps.size(); ++i) {
        EXPECT_EQ(16'500'000, time.sleeps[i] - time.sleeps[i - 1]) << i;
    }
}

} // namespace
} // namespace mw
