// The window's side of the debugger: the queue of requests and its refusal
// rules, the Run control a frame per pass until a break, finishing a frame
// stopped inside, a debugger renewed with its breakpoints; then the run loop
// with the window opened and closed mid-frame, going on exactly as a run
// never stopped, with and without run-ahead, and refusing changes while a
// movie records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_session.h"
#include "debugger/debugger_fixture.h"
#include "support/demo_prepared_set.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "session/session.h"
#include "board/board_fixture.h"
#include "romset/fake_set.h"
#include "platform/debug_panel_host.h"

namespace mw {
namespace {

using test::counting_board;
using test::state_of;

std::vector<std::string> lines(const DebugSession& s) { return {s.console().begin(), s.console().end()}; }

const std::string kRefusal = "a movie is recording";

TEST(DebugSession, QueuedLinesRunInOrderAtThePass) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("step main 3");
    s.queue_line("regs main");
    s.queue_line("bogus");
    // Nothing runs while the panels draw: only the pass runs the queue.
    EXPECT_EQ(b->main_cpu.pc, 0xF000);
    const std::uint64_t moment = s.moment();
    EXPECT_TRUE(s.pass(""));
    EXPECT_GT(s.moment(), moment);
    EXPECT_FALSE(s.has_requests());
    EXPECT_EQ(lines(s), (std::vector<std::string>{
                            "> step main 3",
                            "> regs main",
                            "main pc=F007 a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=7",
                            "> bogus",
                            "error: unknown command 'bogus'",
                        }));
}

TEST(DebugSession, ReadingLinesDoNotCountAsChanges) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("regs main");
    s.queue_line("bp main F00A");
    s.queue_line("dump main F000 4");
    const std::uint64_t moment = s.moment();
    EXPECT_FALSE(s.pass(""));
    EXPECT_EQ(s.moment(), moment);
    EXPECT_EQ(s.console().back(), "F000: 8E 12 34 86");
}

TEST(DebugSession, ARecordingRefusesRunsStepsAndEditsWithOneLine) {
    auto b = counting_board();
    DebugSession s(*b);
    const std::vector<std::uint8_t> before = state_of(*b);
    const char* refused[] = {"step main", "over main", "out main", "back main", "go 1", "poke main 0110 07",
                             "freeze main 0110 07", "reg main a 12", "run main F00A"};
    for (const char* line : refused) {
        s.queue_line(line);
        EXPECT_FALSE(s.pass(kRefusal)) << line;
        const std::vector<std::string> l = lines(s);
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[l.size() - 2], std::string("> ") + line);
        EXPECT_EQ(l.back(), "refused: " + kRefusal);
    }
    s.queue({DebugSession::Request::Kind::Run, {}});
    EXPECT_FALSE(s.pass(kRefusal));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.console().back(), "refused: run (" + kRefusal + ")");
    EXPECT_EQ(state_of(*b), before);
    EXPECT_FALSE(b->cursor.in_frame);
    // Reading goes on.
    s.queue_line("regs main");
    s.pass(kRefusal);
    EXPECT_EQ(s.console().back(), "main pc=F000 a=00 b=00 x=FFFF y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=0");
    // A recording that starts while running stops the run with one line.
    s.queue({DebugSession::Request::Kind::Run, {}});
    EXPECT_TRUE(s.pass(""));
    EXPECT_TRUE(s.running());
    const std::size_t count = s.console().size();
    EXPECT_FALSE(s.pass(kRefusal));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.console().size(), count + 1);
    EXPECT_FALSE(s.pass(kRefusal));
    EXPECT_EQ(s.console().size(), count + 1);
}

TEST(DebugSession, RunGoesAFramePerPassUntilABreak) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue({DebugSession::Request::Kind::Run, {}});
    for (std::uint64_t pass = 1; pass <= 3; ++pass) {
        EXPECT_TRUE(s.pass(""));
        EXPECT_TRUE(s.running());
        EXPECT_EQ(b->frame_counter, pass);
        EXPECT_FALSE(b->cursor.in_frame);
    }
    EXPECT_TRUE(s.console().empty()); // a frame's end is no news
    s.queue({DebugSession::Request::Kind::Pause, {}});
    EXPECT_FALSE(s.pass(""));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(b->frame_counter, 3u);

    // The counter at 0110 wraps every 256 passes of the loop: a write
    // watchpoint on it stops the first frame of the run.
    s.queue_line("wp main w 0110");
    s.queue({DebugSession::Request::Kind::Run, {}});
    EXPECT_TRUE(s.pass(""));
    EXPECT_FALSE(s.running());
    EXPECT_TRUE(b->cursor.in_frame);
    EXPECT_EQ(s.console().back().substr(0, 21), "watch main write 0110");
    EXPECT_EQ(b->main_cpu.pc, 0xF00D);
}

// A typed `go` that nothing may stop for a long time runs as a Run does, a
// frame a pass, so that Pause stops it; a counted one ends after its frames
// with the line `go N` prints.
TEST(DebugSession, ATypedGoRunsAFramePerPassAndPauseStopsIt) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("wp main w 0200"); // nothing writes 0200
    s.queue_line("go");
    for (std::uint64_t pass = 1; pass <= 3; ++pass) {
        EXPECT_TRUE(s.pass(""));
        EXPECT_TRUE(s.running());
        EXPECT_EQ(b->frame_counter, pass);
    }
    s.queue({DebugSession::Request::Kind::Pause, {}});
    EXPECT_FALSE(s.pass(""));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(b->frame_counter, 3u);
    EXPECT_EQ(lines(s), (std::vector<std::string>{"> wp main w 0200", "> go"}));

    s.queue_line("go 3");
    for (std::uint64_t pass = 1; pass <= 3; ++pass) {
        EXPECT_TRUE(s.pass(""));
        EXPECT_EQ(b->frame_counter, 3 + pass);
    }
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.console().back(), "frame 6");
    EXPECT_FALSE(s.pass(""));
    EXPECT_EQ(b->frame_counter, 6u);

    // One frame runs at once, as the Frame button's does; a bare go with
    // nothing to stop it is refused as in a script.
    s.queue_line("go 1");
    EXPECT_TRUE(s.pass(""));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.console().back(), "frame 7");
    s.queue_line("wc");
    s.queue_line("go");
    s.pass("");
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.console().back(), "error: go without FRAMES needs a breakpoint or a watchpoint to stop it");
    EXPECT_EQ(b->frame_counter, 7u);
}

// A log-only watchpoint on the counter logs every pass of the loop (about
// 2500 lines a frame): they come into the console as they are made, which
// never holds more than its limit, and the debugger keeps none of them.
TEST(DebugSession, LogLinesComeIntoTheConsoleAsTheyAreMade) {
    auto b = counting_board();
    DebugSession s(*b);
    const auto console = s.debugger().on_log;
    ASSERT_TRUE(console);
    std::size_t lines_made = 0;
    std::size_t most_kept = 0;
    std::size_t most_held = 0;
    s.debugger().on_log = [&](std::string_view line) {
        ++lines_made;
        console(line);
        EXPECT_EQ(s.console().back() + "\n", line);
        most_kept = std::max(most_kept, s.console().size());
        most_held = std::max(most_held, s.debugger().log.size());
    };
    s.queue_line("wp main w 0110 log");
    s.queue_line("go 1");
    s.queue_line("go 1");
    s.pass("");
    EXPECT_GT(lines_made, 2 * DebugSession::kConsoleLines);
    EXPECT_EQ(most_kept, DebugSession::kConsoleLines);
    EXPECT_EQ(most_held, 0u);
    EXPECT_EQ(s.console().size(), DebugSession::kConsoleLines);
    EXPECT_EQ(s.console().back(), "frame 2");
    EXPECT_EQ(s.console()[s.console().size() - 2].substr(0, 26), "log watch main write 0110=");
}

TEST(DebugSession, FinishingAStoppedFrameMatchesAStraightRun) {
    auto b = counting_board();
    auto straight = counting_board();
    straight->run_frame();
    straight->run_frame();
    DebugSession s(*b);
    EXPECT_FALSE(s.finish_frame()); // between frames: nothing to do
    s.queue_line("go 1");
    s.queue_line("step main 500");
    s.queue_line("bp main F00A"); // passed over on the way to the frame's end
    s.pass("");
    ASSERT_TRUE(b->cursor.in_frame);
    const std::uint64_t moment = s.moment();
    EXPECT_TRUE(s.finish_frame());
    EXPECT_GT(s.moment(), moment);
    EXPECT_FALSE(b->cursor.in_frame);
    EXPECT_EQ(b->frame_counter, 2u);
    EXPECT_EQ(state_of(*b), state_of(*straight));
    EXPECT_EQ(b->frame, straight->frame);
}

TEST(DebugSession, ARenewedDebuggerKeepsBreakpointsWatchpointsAndTheSearch) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("bp main F00A");
    s.queue_line("wp sub r 2000 10");
    s.queue_line("search start main 0100 20");
    s.queue({DebugSession::Request::Kind::Run, {}});
    s.pass("");
    s.renew();
    EXPECT_FALSE(s.running());
    ASSERT_EQ(s.debugger().breakpoints().size(), 1u);
    EXPECT_EQ(s.debugger().breakpoints()[0].address, 0xF00A);
    ASSERT_EQ(s.debugger().watchpoints().size(), 1u);
    EXPECT_EQ(s.debugger().watchpoints()[0].length, 0x10u);
    EXPECT_TRUE(s.debugger().search.started());
    EXPECT_EQ(s.debugger().search.candidates().size(), 0x20u);
    // Its kept frame starts are gone: nothing to step back to.
    s.queue_line("back frame");
    s.pass("");
    EXPECT_EQ(s.console().back(), "error: back: no start kept of the frame under way");
}

TEST(DebugSession, RemovingOneBreakpointOrWatchpointKeepsTheOthers) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("bp main F000");
    s.queue_line("bp sub F003");
    s.queue_line("bp mcu F005");
    s.queue_line("wp main r 0100 2");
    s.queue_line("wp main w 0110");
    s.queue({DebugSession::Request::Kind::RemoveBreakpoint, {}, 1});
    s.queue({DebugSession::Request::Kind::RemoveWatchpoint, {}, 0});
    s.queue({DebugSession::Request::Kind::RemoveBreakpoint, {}, 7}); // none such: nothing happens
    EXPECT_FALSE(s.pass(""));
    const auto& bps = s.debugger().breakpoints();
    ASSERT_EQ(bps.size(), 2u);
    EXPECT_EQ(bps[0].cpu, CpuId::Main);
    EXPECT_EQ(bps[0].address, 0xF000);
    EXPECT_EQ(bps[1].cpu, CpuId::Mcu);
    EXPECT_EQ(bps[1].address, 0xF005);
    const auto& wps = s.debugger().watchpoints();
    ASSERT_EQ(wps.size(), 1u);
    EXPECT_EQ(wps[0].first, 0x0110);
    EXPECT_TRUE(wps[0].on_write);
    EXPECT_FALSE(wps[0].on_read);
    const std::vector<std::string> l = lines(s);
    EXPECT_EQ(l[l.size() - 2], "breakpoint sub F003 removed");
    EXPECT_EQ(l.back(), "watchpoint main 0100 removed");
}

TEST(DebugSession, TheConsoleKeepsItsLastLines) {
    auto b = counting_board();
    DebugSession s(*b);
    for (std::size_t i = 0; i < DebugSession::kConsoleLines + 5; ++i) s.say(std::to_string(i));
    EXPECT_EQ(s.console().size(), DebugSession::kConsoleLines);
    EXPECT_EQ(s.console().front(), "5");
    EXPECT_EQ(s.console().back(), std::to_string(DebugSession::kConsoleLines + 4));
}

// The Lua script's requests are the session's: each one ends the pass,
// and what was queued after it waits until the session has taken it, so
// that the two run in the order they were asked for. A recording refuses
// none of them (a script beside a movie is its input, counted).
TEST(DebugSession, AScriptsRequestEndsThePassUntilTheSessionTakesIt) {
    auto b = counting_board();
    DebugSession s(*b);
    s.queue_line("regs main");
    s.queue_line("script load my scripts/hud.lua");
    s.queue_line("step main 3");
    s.queue(DebugRequest(ScriptStop{}));
    s.queue_line("regs main");
    EXPECT_FALSE(s.pass(kRefusal));
    const std::vector<std::string> first = lines(s);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "> regs main");
    EXPECT_EQ(first[1].substr(0, 12), "main pc=F000");
    EXPECT_EQ(first[2], "> script load my scripts/hud.lua");
    // Untaken, it holds everything after it back.
    EXPECT_FALSE(s.pass(""));
    EXPECT_EQ(lines(s), first);
    EXPECT_EQ(b->main_cpu.pc, 0xF000);
    const std::optional<DebugRequest> load = s.take_script_action();
    ASSERT_TRUE(load.has_value());
    EXPECT_TRUE(*load == DebugRequest(ScriptLoad{"my scripts/hud.lua"})) << debug_line(*load);
    EXPECT_FALSE(s.take_script_action().has_value()); // taken once

    EXPECT_TRUE(s.pass(""));
    EXPECT_EQ(b->main_cpu.pc, 0xF007);
    const std::optional<DebugRequest> stop = s.take_script_action();
    ASSERT_TRUE(stop.has_value());
    EXPECT_TRUE(*stop == DebugRequest(ScriptStop{}));
    EXPECT_TRUE(s.has_requests());
    EXPECT_FALSE(s.pass(""));
    EXPECT_FALSE(s.has_requests());
    EXPECT_FALSE(s.take_script_action().has_value());
    const std::vector<std::string> l = lines(s);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[3], "> step main 3");
    EXPECT_EQ(l[4], "> script stop");
    EXPECT_EQ(l[5], "> regs main");
    EXPECT_EQ(l[6].substr(0, 12), "main pc=F007");
}

// The run loop's view of a window: the debug window is open for the passes
// `debug_window` says, and with it the menu pause.
using test::ScriptedPresenter;

struct SessionDebug : ::testing::Test {
    test::FakeTime time;
    ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<Session> session(int run_ahead) {
        RunConfig cfg;
        cfg.headless = false;
        cfg.run_ahead = run_ahead;
        // Input that changes within the run: a coin, then the start button.
        cfg.coin_frame = 20;
        cfg.start_frame = 45;
        auto m = std::make_unique<Session>(cfg);
        m->load(test::demo_prepared_set());
        m->reset(false);
        m->clock = time.clock();
        m->options.skip_checksum = false;
        m->options.rewind = false;
        auto p = std::make_unique<ScriptedPresenter>();
        presenter = p.get();
        m->presenter = std::move(p);
        return m;
    }
};

TEST_F(SessionDebug, AFrameStoppedInsideIsFinishedOnCloseAndTheRunGoesOnAsIfNeverStopped) {
    for (const int ahead : {0, 2}) {
        SCOPED_TRACE(ahead);
        auto debugged = session(ahead);
        // Passes 30-34 with the window open: at pass 31 the panels ask for
        // steps of two processors, leaving the board inside frame 31.
        presenter->debug_window = [](int pass) { return pass >= 30 && pass < 35; };
        Session* d = debugged.get();
        ScriptedPresenter* p = presenter;
        bool stopped_inside = false;
        bool shown_ahead = true;
        std::vector<std::uint32_t> shown_while_open;
        std::vector<std::uint32_t> board_picture;
        presenter->on_pump = [&, d, p](int pass) {
            if (pass == 31) {
                ASSERT_TRUE(d->debug.session);
                EXPECT_NE(p->panels, nullptr);
                d->debug.session->queue_line("step main 700");
                d->debug.session->queue_line("step sub 40");
            }
            if (pass == 33) {
                stopped_inside = d->board.cursor.in_frame;
                shown_ahead = d->ahead.showing();
                shown_while_open = p->last_shown;
                board_picture = d->board.frame;
            }
        };
        const int frames = debugged->run(70);
        EXPECT_EQ(frames, 70);
        EXPECT_TRUE(stopped_inside);
        // What was shown after the steps was the board's own picture, not
        // one run ahead before them.
        EXPECT_FALSE(shown_ahead);
        EXPECT_EQ(shown_while_open, board_picture);
        EXPECT_FALSE(debugged->board.cursor.in_frame);
        // The debugger finished frame 30; the loop ran 70 of its own.
        EXPECT_EQ(debugged->board.frame_counter, 71u);

        auto straight = session(ahead);
        EXPECT_EQ(straight->run(71), 71);
        EXPECT_EQ(state_of(debugged->board), state_of(straight->board));
        EXPECT_EQ(debugged->board.samples, straight->board.samples);
        EXPECT_EQ(std::vector<std::uint32_t>(debugged->shown_picture().begin(), debugged->shown_picture().end()),
                  std::vector<std::uint32_t>(straight->shown_picture().begin(), straight->shown_picture().end()));
    }
}

TEST_F(SessionDebug, RunShowsEachFrameAndStopsWhenTheWindowCloses) {
    auto m = session(0);
    // Open for passes 5-9 and again for 12-15.
    presenter->debug_window = [](int pass) { return (pass >= 5 && pass < 10) || (pass >= 12 && pass < 16); };
    Session* s = m.get();
    std::vector<std::uint64_t> counter(64);
    std::vector<bool> shown_is_board(64);
    std::vector<bool> running(64);
    presenter->on_pump = [&, s](int pass) {
        counter[std::size_t(pass)] = s->board.frame_counter;
        shown_is_board[std::size_t(pass)] = presenter->last_shown == s->board.frame;
        running[std::size_t(pass)] = s->debug.session && s->debug.session->running();
        if (pass == 6) {
            s->debug.session->queue_line("bp sub FFFF"); // kept when the debugger is renewed
            s->debug.session->queue({DebugSession::Request::Kind::Run, {}});
        }
    };
    m->run(14);
    // Passes 0-4 run the loop's frames; 6, 7, 8 run one each through the debugger.
    EXPECT_EQ(counter[5], 5u);
    EXPECT_EQ(counter[6], 5u);
    EXPECT_EQ(counter[7], 6u);
    EXPECT_EQ(counter[8], 7u);
    EXPECT_EQ(counter[9], 8u);
    EXPECT_TRUE(shown_is_board[8]);
    EXPECT_TRUE(shown_is_board[9]);
    EXPECT_TRUE(running[9]);
    // Pass 9 runs the last; closed from pass 10: the loop's frames at 10 and
    // 11; opened again, nothing runs.
    EXPECT_EQ(counter[12], 11u);
    EXPECT_FALSE(running[13]);
    EXPECT_EQ(counter[13], 11u);
    EXPECT_EQ(counter[15], 11u);
    ASSERT_EQ(m->debug.session->debugger().breakpoints().size(), 1u);
    EXPECT_EQ(m->debug.session->debugger().breakpoints()[0].address, 0xFFFF);
}

// The window's traces go in the data folder's traces/, and nowhere else.
TEST_F(SessionDebug, TracesFromTheWindowGoInTheDataFolder) {
    test::TempFolder data;
    auto m = session(0);
    m->config.data_folder = data.path();
    presenter->debug_window = [](int pass) { return pass >= 2 && pass < 5; };
    Session* s = m.get();
    presenter->on_pump = [s](int pass) {
        if (pass != 3) return;
        for (const char* line : {"trace main ../up.txt", "trace main t.txt", "step main 3", "trace off"})
            s->debug.session->queue_line(line);
    };
    m->run(6);
    std::ifstream trace(data / "traces" / "t.txt");
    std::size_t traced = 0;
    for (std::string line; std::getline(trace, line);) ++traced;
    EXPECT_EQ(traced, 3u);
    EXPECT_FALSE(std::filesystem::exists(data / "up.txt"));
    const std::vector<std::string> console = lines(*m->debug.session);
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "error: trace: '../up.txt' leads out of the traces folder (" + (data / "traces").string() + ")"),
              console.end());
}

TEST_F(SessionDebug, AFrozenByteHoldsInPlayWithRunAheadOff) {
    // Frozen in the window at pass 6 (no frame runs while it is open); the
    // game's own frames from frame 5 on must each start with the byte
    // written, as if the test wrote it before each of them by hand.
    auto frozen = session(2);
    presenter->debug_window = [](int pass) { return pass >= 5 && pass < 8; };
    Session* f = frozen.get();
    presenter->on_pump = [f](int pass) {
        if (pass == 6) f->debug.session->queue_line("freeze main 0202 5A");
    };
    EXPECT_EQ(frozen->run(40), 40);
    EXPECT_FALSE(frozen->ahead.showing());

    auto by_hand = session(0);
    Session* h = by_hand.get();
    presenter->debug_window = [](int) { return false; };
    presenter->on_pump = [h](int) {
        if (h->board.frame_counter >= 5) h->board.banks.write(BankMapper::CpuId::Main, 0x0202, 0x5A);
    };
    EXPECT_EQ(by_hand->run(40), 40);
    EXPECT_EQ(state_of(frozen->board), state_of(by_hand->board));
    EXPECT_EQ(std::vector<std::uint32_t>(frozen->shown_picture().begin(), frozen->shown_picture().end()),
              std::vector<std::uint32_t>(by_hand->shown_picture().begin(), by_hand->shown_picture().end()));

    // Unfrozen in the window again at pass 20 (after frame 16): the frames
    // from 17 on leave the byte to the game.
    auto unfrozen = session(0);
    presenter->debug_window = [](int pass) { return (pass >= 5 && pass < 8) || (pass >= 20 && pass < 23); };
    Session* u = unfrozen.get();
    presenter->on_pump = [u](int pass) {
        if (pass == 6) u->debug.session->queue_line("freeze main 0202 5A");
        if (pass == 20) u->debug.session->queue_line("unfreeze main 0202");
    };
    EXPECT_EQ(unfrozen->run(40), 40);
    auto until_17 = session(0);
    Session* t = until_17.get();
    presenter->debug_window = [](int) { return false; };
    presenter->on_pump = [t](int) {
        if (t->board.frame_counter >= 5 && t->board.frame_counter < 17)
            t->board.banks.write(BankMapper::CpuId::Main, 0x0202, 0x5A);
    };
    EXPECT_EQ(until_17->run(40), 40);
    EXPECT_EQ(state_of(unfrozen->board), state_of(until_17->board));
    EXPECT_NE(state_of(unfrozen->board), state_of(by_hand->board));
}

TEST_F(SessionDebug, AMovieRecordingRefusesTheDebuggersChanges) {
    auto m = session(0);
    test::TempFolder dir;
    const std::filesystem::path path = dir / "recorded.mwmovie";
    presenter->debug_window = [](int pass) { return pass >= 5 && pass < 9; };
    Session* s = m.get();
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    presenter->on_pump = [&, s](int pass) {
        if (pass == 3) {
            ASSERT_EQ(s->start_movie_recording(path, false), "");
        }
        if (pass == 6) {
            before = state_of(s->board);
            s->debug.session->queue_line("step main 10");
            s->debug.session->queue_line("poke main 0 1");
            s->debug.session->queue_line("regs main");
        }
        if (pass == 8) after = state_of(s->board);
    };
    m->run(12);
    ASSERT_TRUE(m->debug.session);
    EXPECT_EQ(before, after);
    const std::vector<std::string> l = lines(*m->debug.session);
    const std::string why = "refused: a movie is recording; frames the debugger runs or edits would escape it";
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[l.size() - 6], "> step main 10");
    EXPECT_EQ(l[l.size() - 5], why);
    EXPECT_EQ(l[l.size() - 4], "> poke main 0 1");
    EXPECT_EQ(l[l.size() - 3], why);
    EXPECT_EQ(l[l.size() - 2], "> regs main");
    EXPECT_EQ(l.back().substr(0, 8), "main pc=");
    m->stop_movie_recording();
}

} // namespace
} // namespace mw
