// What a script may not do, and how it is stopped: the sandbox's refusals
// as a table, files inside the scripts folder, the switch that opens the
// rest; the runaway limit however the script tries to catch it; error
// lines with the file and the line; the memory limit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "script/script_fixture.h"

namespace mw {
namespace {

using test::ScriptRun;

// Each case runs `code` in a fresh sandbox and prints its result.
struct Refusal {
    const char* code;     // Lua that prints one line
    const char* expected; // text the line holds
};

TEST(ScriptSandbox, RefusesWhatScriptsMayNotReach) {
    const Refusal cases[] = {
        {"print(os)", "nil"},
        {"print(package)", "nil"},
        {"print(io.popen)", "nil"},
        {"print(io.read, io.write, io.output)", "nil\tnil\tnil"},
        {"print(debug)", "nil"},
        {"print(pcall(io.open, '/etc/hostname'))", "is outside the scripts folder"},
        {"print(pcall(io.open, '../outside.txt', 'w'))", "is outside the scripts folder"},
        {"print(pcall(io.open, 'sub/../../outside.txt', 'w'))", "is outside the scripts folder"},
        {"print(pcall(io.open, 'out_link/x.txt', 'w'))", "is outside the scripts folder"},
        {"print(pcall(io.lines, '/etc/hostname'))", "is outside the scripts folder"},
        {"print(pcall(dofile, '/etc/hostname'))", "dofile: /etc/hostname is outside"},
        {"print(pcall(loadfile, '../x.lua'))", "loadfile: ../x.lua is outside"},
        {"print(pcall(require, '..outside'))", "is outside the scripts folder"},
        {"print(load(string.dump(function() return 1 end)))", "attempt to load a binary chunk"},
        {"print(pcall(load, 'return 1', 'x', 'b'))", "binary chunks are refused"},
        {"print(load('return 6 * 7')())", "42"},
        {"print(require('helper').answer, require('helper') == require('helper'))", "42\ttrue"},
        {"print(dofile('helper.lua').answer)", "42"},
        {"local f = assert(io.open('notes.txt', 'w')) f:write('kept') f:close() "
         "print(io.open('notes.txt'):read('a'))",
         "kept"},
    };
    for (const Refusal& c : cases) {
        ScriptRun run;
        std::filesystem::create_directories(run.setup.scripts_folder / "sub");
        std::ofstream(run.setup.scripts_folder / "helper.lua") << "return {answer = 42}\n";
        // A link out of the folder, where the system makes links (not under Wine).
        std::error_code no_links;
        std::filesystem::create_directory_symlink(run.folder.path(), run.setup.scripts_folder / "out_link", no_links);
        if (no_links && std::string(c.code).find("out_link") != std::string::npos) {
            continue;
        }
        ASSERT_TRUE(run.start(c.code)) << c.code << ": " << run.host.error();
        ASSERT_EQ(run.lines.size(), 1u) << c.code;
        EXPECT_NE(run.lines[0].find(c.expected), std::string::npos) << c.code << " printed " << run.lines[0];
        EXPECT_FALSE(std::filesystem::exists(run.folder / "outside.txt")) << c.code;
        EXPECT_FALSE(std::filesystem::exists(run.folder / "x.txt")) << c.code;
    }
}

TEST(ScriptSandbox, TheSwitchGivesFullFilesAndTheSystem) {
    ScriptRun run;
    run.setup.allow_files = true;
    const std::string outside = (run.folder / "outside.txt").string();
    ASSERT_TRUE(run.start("local f = assert(io.open([[" + outside + "]], 'w')) f:write('x') f:close()\n"
                          "print(type(os.time()), type(io.popen), type(package.loadlib))\n"))
        << run.host.error();
    EXPECT_TRUE(std::filesystem::exists(outside));
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], "number\tfunction\tfunction");
}

TEST(ScriptLimits, ARunawayScriptIsStoppedHoweverItIsWritten) {
    const char* const scripts[] = {
        "while true do end\n",
        "emu.frameadvance()\nwhile true do pcall(function() while true do end end) end\n",
        "local co = coroutine.wrap(function() while true do end end)\nco()\n",
        "event.onframeend(function() local x = 0 while true do x = x + 1 end end)\nwhile true do emu.frameadvance() end\n",
    };
    for (const char* text : scripts) {
        ScriptRun run;
        run.setup.time_limit_s = 0.1;
        if (run.start(text)) {
            run.frames(2);
        }
        EXPECT_TRUE(run.host.failed()) << text;
        EXPECT_FALSE(run.host.running()) << text;
        EXPECT_EQ(run.host.error(), run.setup.path.string() + ": stopped: ran for more than 0.1 s without "
                                                             "emu.frameadvance or returning")
            << text;
    }
}

TEST(ScriptErrors, LinesNameTheFileAndTheLine) {
    struct Case {
        const char* code;
        const char* expected; // after "<path>:"
    };
    const Case cases[] = {
        {"local x = 1\nx = = 2\n", "2: unexpected symbol near '='"},
        {"emu.frameadvance()\n\nlocal t = nil\nprint(t.field)\n", "4: attempt to index a nil value (local 't')"},
        {"event.onframeend(function()\n  error('from the callback')\nend)\nwhile true do emu.frameadvance() end\n",
         "2: from the callback"},
        {"emu.frameadvance()\nmemory.read('main', -1)\n", "2: bad argument #2 to 'read' (address outside the space)"},
        {"event.onframestart(function() emu.frameadvance() end)\nemu.frameadvance()\n",
         "1: emu.frameadvance: only the script's body may wait for a frame"},
        // A byte order mark and a "#!" line, skipped as Lua's own loader does, the lines still counted.
        {"\xEF\xBB\xBF#!/usr/bin/env lua\nlocal x = 1\nerror('third')\n", "3: third"},
        {"#!/usr/bin/env lua\nerror('second')\n", "2: second"},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        if (run.start(c.code, "broken.lua")) {
            run.frames(2);
        }
        ASSERT_TRUE(run.host.failed()) << c.code;
        const std::string prefix = run.setup.path.string() + ":";
        EXPECT_EQ(run.host.error().rfind(prefix + c.expected, 0), 0u) << run.host.error();
        EXPECT_FALSE(run.host.running());
        // The failed script is gone: frames run on without it.
        InputState in;
        run.frame(in);
        EXPECT_FALSE(run.host.runs_frame());
    }
}

TEST(ScriptErrors, AMissingScriptIsNamed) {
    ScriptRun run;
    run.setup.path = run.folder / "not here.lua";
    EXPECT_FALSE(run.host.start(run.setup, *run.board, {}));
    EXPECT_EQ(run.host.error().rfind("cannot open " + run.setup.path.string(), 0), 0u) << run.host.error();
}

TEST(ScriptLimits, MemoryIsBoundedWithAClearError) {
    ScriptRun run;
    run.setup.memory_limit = std::size_t(4) << 20;
    EXPECT_FALSE(run.start("local t = {}\nfor i = 1, 1e8 do t[i] = string.rep('x', 100) .. i end\n"));
    EXPECT_EQ(run.host.error(), run.setup.path.string() + ": stopped: the script needs more than its memory limit of 4 MiB");

    ScriptRun small;
    small.setup.memory_limit = std::size_t(4) << 20;
    ASSERT_TRUE(small.start("local t = {}\nfor i = 1, 1000 do t[i] = i end\nprint(#t)\n")) << small.host.error();
    EXPECT_EQ(small.output(), "1000\n");
}

} // namespace
} // namespace mw
