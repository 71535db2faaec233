// The Scripts tab's model: text cut into lines at its newlines, the last
// 2000 lines kept while the count of lines added goes on (the tab scrolls
// on it), and the status line of each status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/script_console.h"

namespace mw {
namespace {

std::vector<std::string> texts(const ScriptConsole& c) {
    std::vector<std::string> out;
    for (const ScriptConsole::Line& l : c.lines()) out.push_back(l.text);
    return out;
}

TEST(ScriptConsole, TextIsCutIntoLinesAtItsNewlines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one\n", {"one"}},
        {"one", {"one"}},
        {"\n", {""}},
        {"a\tb\n", {"a\tb"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
    };
    for (const Case& c : cases) {
        ScriptConsole console;
        console.add(c.text);
        EXPECT_EQ(texts(console), c.lines) << c.text;
        EXPECT_EQ(console.added(), c.lines.size()) << c.text;
    }
}

TEST(ScriptConsole, ErrorLinesAreMarkedAndTheLastLinesKept) {
    ScriptConsole console;
    console.add("printed\n");
    console.add("s.lua:3: broken\n", true);
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_FALSE(console.lines()[0].error);
    EXPECT_TRUE(console.lines()[1].error);

    ScriptConsole full;
    const std::size_t total = 2000 + 7;
    for (std::size_t i = 0; i < total; ++i) full.add("line " + std::to_string(i) + "\n");
    EXPECT_EQ(full.lines().size(), 2000u);
    EXPECT_EQ(full.lines().front().text, "line 7");
    EXPECT_EQ(full.lines().back().text, "line 2006");
    EXPECT_EQ(full.added(), total);
    // One text of many lines is cut to the last ones too.
    std::string block;
    for (int i = 0; i < 2100; ++i) block += std::to_string(i) + "\n";
    full.add(block);
    EXPECT_EQ(full.lines().size(), 2000u);
    EXPECT_EQ(full.lines().front().text, "100");
    EXPECT_EQ(full.added(), total + 2100);
}

TEST(ScriptConsole, TheStatusLineOfEachStatus) {
    using Status = ScriptConsole::Status;
    struct Case {
        Status status;
        const char* error;
        const char* line;
    };
    const Case cases[] = {
        {Status::None, "", "no script loaded"},
        {Status::Running, "", "running: bots/a b.lua"},
        {Status::Finished, "", "finished: bots/a b.lua (its callbacks go on)"},
        {Status::Stopped, "", "stopped: bots/a b.lua"},
        {Status::Failed, "bots/a b.lua:4: broken", "bots/a b.lua:4: broken"},
        {Status::Refused, "Cannot run the script bots/a b.lua: refused in competition mode",
         "Cannot run the script bots/a b.lua: refused in competition mode"},
    };
    for (const Case& c : cases) {
        ScriptConsole console;
        console.path = "bots/a b.lua";
        console.status = c.status;
        console.error = c.error;
        EXPECT_EQ(console.status_line(), c.line);
    }
}

} // namespace
} // namespace mw
