// The Scripts tab's requests carried out by the run loop: the debug window
// open for some passes (the game idle), script load, stop and reload sent
// as the tab and the console send them, and the script run by the frames
// played after the window closes. What the script printed reaches the
// tab's console in order, and standard output as before; a reload reads
// the file as it is now; an error line names the file and the line; and
// competition mode refuses both load and reload with today's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"

namespace mw {
namespace {

using Status = ScriptConsole::Status;

struct ScriptsTab : ::testing::Test {
    test::TempFolder dir;
    test::FakeTime time;
    std::unique_ptr<Session> s;
    test::ScriptedPresenter* window = nullptr;
    std::map<int, std::function<void()>> at; // what the player does at a pass

    void SetUp() override {
        s = test::windowless_demo_session(dir / "data", time);
        auto p = std::make_unique<test::ScriptedPresenter>();
        window = p.get();
        s->presenter = std::move(p);
        s->set_audio(make_null_audio());
        window->on_pump = [this](int pass) {
            if (const auto it = at.find(pass); it != at.end()) it->second();
        };
    }
    // The debug window open from pass `from` up to `to` (not included), for
    // each pair; the run quits at `quit`.
    void window_open(std::vector<std::pair<int, int>> spans, int quit) {
        window->debug_window = [spans](int pass) {
            return std::any_of(spans.begin(), spans.end(), [pass](auto s) { return pass >= s.first && pass < s.second; });
        };
        window->quit_at = quit;
    }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::trunc) << text;
        return dir / name;
    }
    void line(const std::string& text) { s->debug.session->queue_line(text); }
    void send(DebugRequest request) { s->debug.session->queue(std::move(request)); }

    std::vector<std::string> printed(bool errors) const {
        std::vector<std::string> out;
        for (const ScriptConsole::Line& l : s->scripts.console.lines())
            if (l.error == errors) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> all_lines() const {
        std::vector<std::string> out;
        for (const ScriptConsole::Line& l : s->scripts.console.lines()) out.push_back(l.text);
        return out;
    }
    // The debugger's console from its line `first` on.
    std::vector<std::string> debug_console(const std::string& first) const {
        const auto& c = s->debug.session->console();
        auto from = std::find(c.begin(), c.end(), first);
        EXPECT_NE(from, c.end()) << first;
        return {from, c.end()};
    }
    long told(const std::string& text) const { return std::count(window->messages.begin(), window->messages.end(), text); }
};

constexpr const char* kFirst = "print('v1 start')\n"
                               "local turn = 0\n"
                               "while true do\n"
                               "  joypad.set({right = true})\n"
                               "  gui.box(10, 20, 30, 40)\n"
                               "  emu.frameadvance()\n"
                               "  turn = turn + 1\n"
                               "  print('v1 turn ' .. turn)\n"
                               "end\n";
constexpr const char* kSecond = "print('v2 start')\n"
                                "local turn = 0\n"
                                "while true do\n"
                                "  emu.frameadvance()\n"
                                "  turn = turn + 1\n"
                                "  print('v2 turn ' .. turn)\n"
                                "end\n";

TEST_F(ScriptsTab, LoadReloadAndStopFromTheWindowRunTheScriptAsLuaDoes) {
    const std::filesystem::path path = write("my hud.lua", kFirst);
    const std::string name = path.string();
    // Played: passes 0-1, 6-8, 13-14 and 18-19; the window open in between.
    window_open({{2, 6}, {9, 13}, {15, 18}}, 20);
    std::size_t shapes_while_running = 0;
    at[0] = [&] { ASSERT_EQ(s->start_movie_recording(dir / "run.mwmovie", false), ""); };
    at[3] = [&] {
        line("script stop");   // nothing runs yet
        line("script reload"); // nothing loaded yet
        line("script load " + name);
    };
    at[9] = [&] { shapes_while_running = window->last_shapes.size(); };
    at[10] = [&] {
        write("my hud.lua", kSecond);
        send(ScriptReload{}); // as the tab's Reload sends it
    };
    at[16] = [&] { send(ScriptStop{}); };
    testing::internal::CaptureStdout();
    s->run(0);
    const std::string out = testing::internal::GetCapturedStdout();

    const std::vector<std::string> expected = {"v1 start", "v1 turn 1", "v1 turn 2", "v1 turn 3",
                                               "v2 start", "v2 turn 1", "v2 turn 2"};
    EXPECT_EQ(all_lines(), expected);
    // Standard output has them as before, each line as printed.
    std::string lines_out;
    for (const std::string& l : expected) lines_out += l + "\n";
    EXPECT_NE(out.find(lines_out), std::string::npos) << out;

    EXPECT_EQ(debug_console("> script stop"),
              (std::vector<std::string>{"> script stop", "error: script stop: no script is running", "> script reload",
                                        "error: script reload: no script has been loaded", "> script load " + name,
                                        "running: " + name, "> script reload", "running: " + name, "> script stop",
                                        "stopped: " + name}));
    EXPECT_EQ(s->scripts.console.status, Status::Stopped);
    EXPECT_EQ(s->scripts.console.path, name);

    // As a --lua script: its shapes shown while it ran, gone once it
    // stopped; its presses counted as the movie's script input (three
    // frames of the first version; the second presses nothing).
    EXPECT_EQ(shapes_while_running, 1u);
    EXPECT_TRUE(window->last_shapes.empty());
    // The run's end stopped the recording.
    EXPECT_EQ(s->movie.recorder.movie.assists.script_frames, 3u);
}

// A script that fails: its line, "PATH:LINE: message", in the tab's
// console once, as the status, on standard error and over the game, and in
// the debugger's console when the load itself failed.
TEST_F(ScriptsTab, AnErrorLineNamesTheFileAndTheLine) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> printed;
        const char* message; // after "PATH:LINE: "; null: Lua's own, only the place checked
        int line;
        bool at_load;
    };
    const Case cases[] = {
        {"at load", "print('a')\nprint('b')\nerror('broken at load')\n", {"a", "b"}, "broken at load", 3, true},
        {"in a later turn", "print('a')\nemu.frameadvance()\nprint('b')\nemu.frameadvance()\nerror('broken later')\n",
         {"a", "b"}, "broken later", 5, false},
        {"a syntax error", "print('a')\n\nlocal = 1\n", {}, nullptr, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string name = write("bad.lua", c.script).string();
        window_open({{1, 4}}, 10);
        at[2] = [&] { line("script load " + name); };
        testing::internal::CaptureStderr();
        s->run(0);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(printed(false), c.printed);
        const std::vector<std::string> errors = printed(true);
        ASSERT_EQ(errors.size(), 1u);
        const std::string& error = errors[0];
        const std::string place = name + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.substr(0, place.size()), place);
        if (c.message != nullptr) {
            EXPECT_EQ(error, place + c.message);
        }
        EXPECT_EQ(s->scripts.console.status, Status::Failed);
        EXPECT_EQ(s->scripts.console.status_line(), error);
        EXPECT_NE(err.find(error + "\n"), std::string::npos) << err;
        EXPECT_EQ(told(error), 1);
        const std::vector<std::string> said = debug_console("> script load " + name);
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[1], c.at_load ? "error: " + error : "running: " + name);
    }
}

// The use of Reload: the file fixed after the error, read again.
TEST_F(ScriptsTab, AReloadRunsTheFileAsItIsNow) {
    const std::string name = write("fix.lua", "print('before')\nerror('not yet')\n").string();
    window_open({{1, 6}}, 8);
    at[2] = [&] { line("script load " + name); };
    at[3] = [&] {
        write("fix.lua", "print('fixed')\nwhile true do emu.frameadvance() end\n");
        line("script reload");
    };
    s->run(0);
    EXPECT_EQ(all_lines(), (std::vector<std::string>{"before", name + ":2: not yet", "fixed"}));
    EXPECT_TRUE(s->scripts.console.lines()[1].error);
    EXPECT_FALSE(s->scripts.console.lines()[2].error);
    EXPECT_EQ(s->scripts.console.status, Status::Running);
    EXPECT_EQ(debug_console("> script reload"), (std::vector<std::string>{"> script reload", "running: " + name}));
}

// Competition mode, turned on while the window shows: load and reload are
// refused with the line of a --lua script refused, the player told over
// the game each time, and nothing of the script runs. The script that
// failed before stays failed, its line said once, through the frames
// played after.
TEST_F(ScriptsTab, CompetitionModeRefusesLoadAndReload) {
    const std::string broken = write("broken.lua", "error('broken')\n").string();
    const std::string name = write("bot.lua", "print('ran')\nwhile true do emu.frameadvance() end\n").string();
    window_open({{1, 8}}, 12);
    at[2] = [&] { line("script load " + broken); };
    at[3] = [&] { s->options.competition_mode = true; };
    at[4] = [&] {
        line("script load " + name);
        send(ScriptReload{});
    };
    testing::internal::CaptureStderr();
    s->run(0);
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string refusal = "Cannot run the script " + name + ": refused in competition mode";
    EXPECT_EQ(all_lines(), (std::vector<std::string>{broken + ":1: broken", refusal, refusal}));
    EXPECT_EQ(printed(true).size(), 3u);
    EXPECT_EQ(s->board.frame_counter, 5u); // passes 0 and 8-11 played
    EXPECT_EQ(s->scripts.console.status, Status::Refused);
    EXPECT_EQ(s->scripts.console.status_line(), refusal);
    EXPECT_FALSE(s->script.running());
    EXPECT_EQ(told("Scripts: off in competition mode"), 2);
    EXPECT_NE(err.find(refusal + "\n" + refusal + "\n"), std::string::npos) << err;
    EXPECT_EQ(debug_console("> script load " + name),
              (std::vector<std::string>{"> script load " + name, "refused: " + refusal, "> script reload",
                                        "refused: " + refusal}));
}

// The tab's path starts from --lua's script, and what it printed before
// the window ever opened is in its console.
TEST_F(ScriptsTab, TheLuaScriptOfTheCommandLineIsTheTabs) {
    s->config.lua_path = write("cli.lua", "print('from the command line')\nwhile true do emu.frameadvance() end\n");
    ASSERT_TRUE(s->start_script());
    window_open({{3, 6}}, 7);
    bool panels_shown = false;
    at[4] = [&] { panels_shown = window->panels != nullptr; };
    s->run(0);
    EXPECT_TRUE(panels_shown);
    EXPECT_EQ(s->scripts.console.path, s->config.lua_path.string());
    EXPECT_EQ(s->scripts.console.status, Status::Running);
    EXPECT_EQ(all_lines(), std::vector<std::string>{"from the command line"});
}

} // namespace
} // namespace mw
