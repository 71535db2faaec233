// Competition mode in a (windowless) session: each assist the player asks
// for is refused with its message, once, and changes nothing; a recording
// started with Insert starts from power-on and verifies as clean, marked
// as made in that mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "session/session.h"
#include "support/demo_prepared_set.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"

namespace mw {
namespace {

struct Rig {
    test::TempFolder dir;
    test::FakeTime time;
    std::unique_ptr<Session> s;
    test::ScriptedPresenter* window = nullptr;

    explicit Rig(bool competition) {
        s = test::windowless_demo_session(dir.path(), time);
        s->options.rewind = true;
        s->options.competition_mode = competition;
        auto p = std::make_unique<test::ScriptedPresenter>();
        window = p.get();
        s->presenter = std::move(p);
        s->set_audio(make_null_audio());
    }
    long told(const std::string& text) const {
        return std::count(window->messages.begin(), window->messages.end(), text);
    }
};

TEST(Competition, EachAssistIsRefusedWithItsMessageAndChangesNothing) {
    struct Case {
        const char* name;
        int language;
        std::function<void(Rig&)> ask; // the player asks for it
        std::function<bool(Rig&)> happened;
        const char* message;
    };
    const Case cases[] = {
        {"state load", 0,
         [](Rig& r) {
             ASSERT_TRUE(r.s->save_slot()); // saving is no assist
             r.s->run(20);
             EXPECT_FALSE(r.s->load_slot());
         },
         [](Rig& r) { return r.s->board.frame_counter < 40; }, "State loads: off in competition mode"},
        {"rewind held", 0,
         [](Rig& r) {
             const int from = r.window->passes;
             r.window->requests = [from](int pass) {
                 PlayerRequests q;
                 q.rewind_held = pass >= from + 5 && pass < from + 15;
                 return q;
             };
             r.s->run(20);
             EXPECT_FALSE(r.s->rewind_step());
         },
         [](Rig& r) { return r.s->rewinding || r.s->board.frame_counter < 40; }, "Rewind: off in competition mode"},
        {"invincible", 0,
         [](Rig& r) {
             r.s->options.invincible = true;
             r.s->run(20);
         },
         [](Rig& r) { return r.s->board.switches.invincible; },
         "Stage select, fast boot, invincible, untouchable: off in competition mode"},
        {"stage select, in Spanish", 1,
         [](Rig& r) {
             r.s->options.stage_select = true;
             r.s->run(20);
         },
         [](Rig& r) { return r.s->board.switches.stage_select; },
         "Seleccion de fase, arranque rapido, invencible, intocable: desactivado en modo competicion"},
        {"debugger", 0,
         [](Rig& r) {
             const int from = r.window->passes;
             r.window->debug_window = [from](int pass) { return pass >= from + 5 && pass < from + 15; };
             r.s->run(20);
         },
         [](Rig& r) { return r.s->debug.open() || r.window->panels != nullptr; }, "The debugger: off in competition mode"},
        {"script", 0,
         [](Rig& r) {
             EXPECT_TRUE(r.s->refuse_in_competition(Assist::Script));
             r.s->run(20);
         },
         [](Rig&) { return false; }, "Scripts: off in competition mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(true);
        r.s->options.language = c.language;
        r.s->run(20);
        c.ask(r);
        EXPECT_FALSE(c.happened(r));
        EXPECT_EQ(1, r.told(c.message));
    }
}

TEST(Competition, OffItRefusesNothing) {
    Rig r(false);
    r.s->run(20);
    ASSERT_TRUE(r.s->save_slot());
    r.s->run(20);
    EXPECT_FALSE(r.s->refuse_in_competition(Assist::Script));
    EXPECT_TRUE(r.s->load_slot());
    EXPECT_TRUE(r.s->rewind_step());
    r.s->options.invincible = true;
    r.s->run(5);
    EXPECT_TRUE(r.s->board.switches.invincible);
    for (const std::string& m : r.window->messages) {
        EXPECT_EQ(std::string::npos, m.find("competition")) << m;
    }
}

// Insert after 50 frames: in competition mode the recording starts from
// power-on (the board is put back there), elsewhere from the board's state.
TEST(Competition, InsertRecordsFromPowerOnAndTheMovieSaysSo) {
    struct Case {
        bool competition;
        const char* line;
    };
    for (const Case& c : {Case{true, "clean: from power-on, no assists; recorded in competition mode"},
                          Case{false, "assists: from a state"}}) {
        SCOPED_TRACE(c.line);
        Rig r(c.competition);
        r.window->requests = [](int pass) {
            PlayerRequests q;
            q.movie_record = pass == 50 || pass == 150;
            return q;
        };
        r.s->run(200);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(r.dir / "movies")) {
            files.push_back(e.path());
        }
        ASSERT_EQ(1u, files.size());
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        ASSERT_EQ("", read_movie_file(files[0], m, kind, r.s->board.set_identity));
        EXPECT_EQ(c.competition ? MovieStart::PowerOn : MovieStart::State, m.start);
        EXPECT_EQ(c.competition, m.assists.competition);
        Board fresh;
        fresh.load(test::demo_prepared_set());
        fresh.reset(false);
        const MovieVerdict v = verify_movie(m, fresh, r.s->power_on);
        EXPECT_TRUE(v.holds());
        EXPECT_EQ(100u, v.frames);
        EXPECT_EQ(c.line, assists_text(v));
    }
}

} // namespace
} // namespace mw
