// Where `trace` may write: in the data folder's traces/, or beside the
// script with "./", and nowhere else unless the run allows it; `..` and
// links that lead out refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "debugger/debug_script.h"
#include "debugger/trace_places.h"
#include "debugger_fixture.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

TEST(TracePlaces, TracesGoInTheTracesFolderOrBesideTheScript) {
    test::TempFolder t;
    const fs::path traces = t / "data" / "traces";
    const fs::path scripts = t / "scripts";
    fs::create_directories(scripts);
    const TracePlaces places{traces, scripts, false};
    const std::string out = (t / "outside.txt").string();
    struct Case {
        std::string written;
        fs::path path;     // where it goes, or
        std::string error; // why not
    };
    const Case cases[] = {
        {"main.trace", traces / "main.trace", ""},
        {"runs/a.txt", traces / "runs" / "a.txt", ""},
        {"runs/../b.txt", traces / "runs" / ".." / "b.txt", ""},
        {"./here.txt", scripts / "./here.txt", ""},
        {"./deep/../here.txt", scripts / "./deep/../here.txt", ""},
        {(traces / "abs.txt").string(), traces / "abs.txt", ""},
        {(scripts / "abs.txt").string(), scripts / "abs.txt", ""},
        {"../x.txt", {}, "'../x.txt' leads out of the traces folder (" + traces.string() + ")"},
        {"runs/../../x.txt", {}, "'runs/../../x.txt' leads out of the traces folder (" + traces.string() + ")"},
        {"./../x.txt", {}, "'./../x.txt' leads out of the script's folder (" + scripts.string() + ")"},
        {out, {}, "'" + out + "' is not in the traces folder (" + traces.string() + ") or the script's folder (" +
                      scripts.string() + "); --debug-trace-anywhere allows any place"},
        {(traces / ".." / "x.txt").string(), {}, "'" + (traces / ".." / "x.txt").string() + "' is not in the traces folder (" +
                      traces.string() + ") or the script's folder (" + scripts.string() + "); --debug-trace-anywhere allows any place"},
    };
    for (const Case& c : cases) {
        const TracePlace p = trace_place(places, c.written);
        EXPECT_EQ(p.error, c.error) << c.written;
        EXPECT_EQ(p.path, c.path) << c.written;
    }
    // The traces folder is made when a trace lands in it, the script's never.
    EXPECT_TRUE(fs::is_directory(traces / "runs"));
    EXPECT_FALSE(fs::exists(scripts / "deep"));

    // Allowed anywhere, a path is taken as written.
    EXPECT_EQ(trace_place({traces, scripts, true}, out).path, fs::path(out));
    EXPECT_EQ(trace_place({traces, scripts, true}, "../x.txt").path, fs::path("../x.txt"));
    // With no script, "./" is the traces folder too; with no folder at all, nothing goes.
    EXPECT_EQ(trace_place({traces, {}, false}, "./x.txt").path, traces / "./x.txt");
    EXPECT_EQ(trace_place({}, "x.txt").error, "no traces folder to write 'x.txt' in");
}

#ifndef _WIN32
TEST(TracePlaces, LinksLeadingOutAreRefused) {
    test::TempFolder t;
    const fs::path traces = t / "traces";
    fs::create_directories(traces / "inner");
    fs::create_directories(t / "elsewhere");
    fs::create_directory_symlink(t / "elsewhere", traces / "out");
    fs::create_directory_symlink(traces / "inner", traces / "in");
    fs::create_symlink(t / "elsewhere" / "new.txt", traces / "dangling");
    std::ofstream(t / "elsewhere" / "old.txt") << "kept";
    fs::create_symlink(t / "elsewhere" / "old.txt", traces / "old");
    const TracePlaces places{traces, {}, false};
    struct Case {
        const char* written;
        std::string error;
    };
    const std::string folder = " leads out of the traces folder (" + traces.string() + ") through a link";
    const Case cases[] = {
        {"out/x.txt", "'out/x.txt'" + folder},
        {"old", "'old'" + folder},
        {"dangling", "'dangling' is a link that leads nowhere"},
        {"in/x.txt", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trace_place(places, c.written).error, c.error) << c.written;
    EXPECT_FALSE(fs::exists(t / "elsewhere" / "new.txt"));

    // Through the language: the line is refused and nothing is written.
    auto b = test::counting_board();
    Debugger d(*b);
    d.trace_places = places;
    EXPECT_EQ(test::error_of(d, "trace main old"), "trace: 'old'" + folder);
    EXPECT_FALSE(d.tracing());
    std::ifstream kept(t / "elsewhere" / "old.txt");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
    test::command(d, "trace main in/x.txt");
    EXPECT_TRUE(d.tracing());
    test::command(d, "step main 2");
    test::command(d, "trace off");
    EXPECT_GT(fs::file_size(traces / "inner" / "x.txt"), 0u);
}
#endif

} // namespace
} // namespace mw
