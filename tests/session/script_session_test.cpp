// The script as a part of the window's session: its prints and its error
// shown over the game while play goes on, emu.pause and emu.reset carried
// out by the loop, memory writes before a frame reaching the frames run ahead.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "board/board_fixture.h"
#include "romset/fake_set.h"
#include "session/session.h"

namespace mw {
namespace {

struct ScriptSession : ::testing::Test {
    test::TempFolder folder;
    test::FakeTime time;
    test::ScriptedPresenter* shown = nullptr; // keeps the messages shown over the game

    std::unique_ptr<Session> session(const std::string& script, bool headless = false) {
        std::ofstream(folder / "s.lua") << script;
        RunConfig cfg;
        cfg.headless = headless;
        cfg.data_folder = folder / "data";
        cfg.lua_path = folder / "s.lua";
        auto m = std::make_unique<Session>(std::move(cfg));
        test::BoardPrograms p;
        p.main = test::kReleasingMain;
        m->load(test::make_set(p));
        m->reset(false);
        m->clock = time.clock();
        auto presenter = std::make_unique<test::ScriptedPresenter>();
        shown = presenter.get();
        m->presenter = std::move(presenter);
        m->set_audio(make_null_audio());
        m->input_backend = make_null_input();
        return m;
    }
};

TEST_F(ScriptSession, InTheWindowAFailingScriptIsShownAndPlayGoesOn) {
    auto m = session("emu.frameadvance()\nprint('hello')\nemu.frameadvance()\nerror('broken here')\n");
    ASSERT_TRUE(m->start_script()) << m->script.error();
    EXPECT_EQ(m->run(10), 10);
    EXPECT_TRUE(m->script.failed());
    const std::string line = (folder / "s.lua").string() + ":4: broken here";
    EXPECT_EQ(m->script.error(), line);
    ASSERT_GE(shown->messages.size(), 2u);
    EXPECT_EQ(shown->messages[0], "hello");
    EXPECT_EQ(std::count(shown->messages.begin(), shown->messages.end(), line), 1);
    EXPECT_EQ(m->board.frame_counter, 10u);
}

TEST_F(ScriptSession, PauseAndResetAreCarriedOutByTheLoop) {
    auto m = session("emu.frameadvance()\nemu.frameadvance()\nemu.pause()\nemu.frameadvance()\n"
                     "emu.unpause()\nemu.reset()\nemu.frameadvance()\n");
    ASSERT_TRUE(m->start_script()) << m->script.error();
    m->run_frame();
    m->run_frame();
    EXPECT_TRUE(m->paused);
    EXPECT_EQ(m->board.frame_counter, 2u);
    m->run_frame();
    EXPECT_FALSE(m->paused);
    // The soft reset came right after the third frame: the board counts from 0 again.
    EXPECT_EQ(m->board.frame_counter, 0u);
    EXPECT_FALSE(m->script.failed()) << m->script.error();
}

TEST_F(ScriptSession, HeadlessPauseIsIgnoredAndWritesBeforeAFrameReachRunAhead) {
    // Written before each frame, after the frames ahead were run from the
    // board without it: those frames must not be taken for the real ones.
    const std::string script = "emu.pause()\n"
                               "event.onframestart(function() memory.write('main', 0x0100, 0) end)\n"
                               "while true do emu.frameadvance() end\n";
    std::vector<std::uint8_t> states[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
        auto m = session(script, true);
        m->config.run_ahead = ahead == 0 ? 0 : 2;
        ASSERT_TRUE(m->start_script()) << m->script.error();
        for (int i = 0; i < 5; ++i) {
            m->run_frame();
        }
        EXPECT_FALSE(m->paused);
        EXPECT_FALSE(m->script.failed()) << m->script.error();
        m->board.write_state(states[ahead]);
    }
    EXPECT_TRUE(states[0] == states[1]);
}

} // namespace
} // namespace mw
