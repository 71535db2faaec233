// --lua through the whole program on the demo set: input from a script
// equal to the probe's scripted presses to the byte, the end of a run with
// the script or the frame limit, exit codes for failing scripts, a movie
// recorded while a script sets input verifying without it, and the
// examples in docs/scripting/ run so that they never rot.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/program_runner.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const fs::path kExamples = fs::path(MW_SOURCE_DIR) / "docs" / "scripting";

test::ProgramResult run(const TempFolder& t, std::vector<std::string> args) {
    std::vector<std::string> all = {"--data", (t / "data").string(), "--demo"};
    all.insert(all.end(), args.begin(), args.end());
    return test::run_program(t.path(), all);
}

void write_script(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every line of `text` that holds `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.find(part) != std::string::npos) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// The status file without the lines that repeat the command line's presses.
std::string status_without_presses(const fs::path& file) {
    std::string kept;
    for (const std::string& line : lines_with(test::slurp(file), "")) {
        if (line.find("_frame") == std::string::npos && line.find("_hold") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

TEST(ScriptProgram, InputFromAScriptEqualsTheScriptedPressesToTheByte) {
    TempFolder t;
    const auto presses = run(t, {"--probe", "400", "--probe-out", (t / "presses").string(), "--coin-frame", "30",
                                 "--start-frame", "90", "--right-frame", "150"});
    ASSERT_EQ(presses.exit_code, 0) << presses.err;
    // The example presses at 30, 60 and 120: the same bot with the frames moved.
    write_script(t / "bot.lua", test::slurp(kExamples / "coin_start_bot.lua"));
    {
        std::string text = test::slurp(t / "bot.lua");
        text.replace(text.find("first = 60,"), 11, "first = 90,");
        text.replace(text.find("first = 120,"), 12, "first = 150,");
        write_script(t / "bot.lua", text);
    }
    const auto moved = run(t, {"--probe", "400", "--probe-out", (t / "moved").string(), "--lua", (t / "bot.lua").string()});
    ASSERT_EQ(moved.exit_code, 0) << moved.err;
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(t / "presses")) {
        const fs::path name = entry.path().filename();
        if (name == "status.json") {
            EXPECT_EQ(status_without_presses(t / "moved" / name), status_without_presses(entry.path()));
        } else {
            EXPECT_TRUE(test::slurp(t / "moved" / name) == test::slurp(entry.path())) << name;
        }
        ++compared;
    }
    EXPECT_GE(compared, 5);
    // A script that presses nothing gives another run: the dumps do show the presses.
    write_script(t / "idle.lua", "while true do emu.frameadvance() end\n");
    const auto idle = run(t, {"--probe", "400", "--probe-out", (t / "idle").string(), "--lua", (t / "idle.lua").string()});
    ASSERT_EQ(idle.exit_code, 0) << idle.err;
    EXPECT_TRUE(test::slurp(t / "idle" / "last_vram.bin") != test::slurp(t / "moved" / "last_vram.bin"));
}

TEST(ScriptProgram, AScriptThatOnlyReadsChangesNothing) {
    TempFolder t;
    const auto plain = run(t, {"--probe", "300", "--probe-out", (t / "plain").string(), "--coin-frame", "30",
                               "--start-frame", "60"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The RAM watch and the object viewer read memory every frame; the viewer's boxes are drawn.
    for (const char* example : {"ram_watch.lua", "object_viewer.lua"}) {
        const fs::path out = t / example;
        const auto watched = run(t, {"--probe", "300", "--probe-out", out.string(), "--coin-frame", "30",
                                     "--start-frame", "60", "--lua", (kExamples / example).string()});
        ASSERT_EQ(watched.exit_code, 0) << watched.err;
        int compared = 0;
        for (const auto& entry : fs::directory_iterator(t / "plain")) {
            EXPECT_TRUE(test::slurp(out / entry.path().filename()) == test::slurp(entry.path()))
                << example << ": " << entry.path().filename();
            ++compared;
        }
        EXPECT_GE(compared, 5);
    }
}

// Exec events on every processor's interrupt handler and, from frame 60 on,
// where the main CPU stands at a frame's end (its waiting loop): a frame
// with exec events only runs whole, the cores calling out at the marks; one
// with a read event too is stepped through the debugger. Both must see the
// same steps, and neither may change the frames.
TEST(ScriptProgram, ExecEventsSeeTheSameStepsWhetherTheFrameIsSteppedOrRunWhole) {
    TempFolder t;
    const auto plain = run(t, {"--probe", "200", "--probe-out", (t / "plain").string(), "--coin-frame", "30",
                               "--start-frame", "60"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const std::string body = R"(
local hits = {}
local function count(name)
  return function(address)
    hits[name] = (hits[name] or 0) + 1
    hits[name .. "@"] = address
  end
end
for _, cpu in ipairs({"main", "sub", "sound", "mcu"}) do
  event.onexec(cpu, memory.read16(cpu, 0xFFF8), count(cpu))
end
while true do
  emu.frameadvance()
  if emu.frame() == 60 then
    local pc = cpu.registers("main").pc
    print("waits at", pc)
    event.onexec("main", pc, count("wait"))
  end
  local line = {}
  for _, name in ipairs({"main", "sub", "sound", "mcu", "wait"}) do
    line[#line + 1] = name .. "=" .. tostring(hits[name] or 0) .. "@" .. tostring(hits[name .. "@"])
  end
  print("hits", emu.frame(), table.concat(line, " "))
  hits = {}
end
)";
    write_script(t / "whole.lua", body);
    write_script(t / "stepped.lua", "event.onread('main', 0x0000, 1, function() end)\n" + body);
    std::string outputs[2];
    int k = 0;
    for (const char* name : {"whole", "stepped"}) {
        const auto r = run(t, {"--probe", "200", "--probe-out", (t / name).string(), "--coin-frame", "30",
                               "--start-frame", "60", "--lua", (t / (std::string(name) + ".lua")).string()});
        ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
        outputs[k++] = r.out;
        for (const auto& entry : fs::directory_iterator(t / "plain")) {
            EXPECT_TRUE(test::slurp(t / name / entry.path().filename()) == test::slurp(entry.path()))
                << name << ": " << entry.path().filename();
        }
    }
    const std::vector<std::string> frame_lines = lines_with(outputs[0], "hits\t");
    const std::vector<std::string> stepped_lines = lines_with(outputs[1], "hits\t");
    ASSERT_EQ(frame_lines.size(), 200u) << outputs[0];
    ASSERT_EQ(stepped_lines.size(), 200u) << outputs[1];
    for (std::size_t i = 0; i < frame_lines.size(); ++i) {
        ASSERT_EQ(frame_lines[i], stepped_lines[i]) << "run whole, then stepped";
    }
    // The handlers ran (the sub CPU's with its interrupt masked does not);
    // the waiting loop was seen thousands of times a frame.
    const std::string& late = frame_lines[150];
    for (const char* name : {"main=1@", "sound=1@", "mcu=1@"}) {
        EXPECT_NE(late.find(name), std::string::npos) << name << " in " << late;
    }
    const std::size_t wait = late.find("wait=");
    ASSERT_NE(wait, std::string::npos) << late;
    EXPECT_GT(std::stoi(late.substr(wait + 5)), 100) << late;
}

TEST(ScriptProgram, AHeadlessRunEndsWithTheScriptOrAfterItsLastFrame) {
    TempFolder t;
    write_script(t / "five.lua", "for i = 1, 5 do emu.frameadvance() end\nprint('returned at ' .. emu.frame())\n");
    const auto alone = run(t, {"--headless", "--lua", (t / "five.lua").string()});
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    EXPECT_EQ(lines_with(alone.out, "returned at").at(0), "returned at 5");
    EXPECT_EQ(lines_with(alone.out, "Ran ").at(0).substr(0, 14), "Ran 5 frame(s)");

    // With a limit the script still has its turn after the last frame, its
    // frame-end callbacks first.
    write_script(t / "forever.lua", "event.onframeend(function() print('end of ' .. (emu.frame() - 1)) end)\n"
                                    "while true do emu.frameadvance() print('turn ' .. emu.frame()) end\n");
    const auto limited = run(t, {"--frames", "3", "--headless", "--lua", (t / "forever.lua").string()});
    ASSERT_EQ(limited.exit_code, 0) << limited.err;
    const auto said = lines_with(limited.out, " ");
    std::string turns;
    for (const std::string& l : said) {
        if (l.rfind("turn", 0) == 0 || l.rfind("end of", 0) == 0) turns += l + ";";
    }
    EXPECT_EQ(turns, "end of 0;turn 1;end of 1;turn 2;end of 2;turn 3;");
    EXPECT_EQ(lines_with(limited.out, "Ran ").at(0).substr(0, 14), "Ran 3 frame(s)");
}

TEST(ScriptProgram, AFailingScriptExitsOneWithItsLine) {
    TempFolder t;
    write_script(t / "bad.lua", "emu.frameadvance()\nemu.frameadvance()\nerror('gave up')\n");
    const auto failed = run(t, {"--probe", "50", "--probe-out", (t / "probe").string(), "--lua", "bad.lua"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "bad.lua:3: gave up\n");
    EXPECT_EQ(lines_with(failed.out, "Ran ").at(0).substr(0, 14), "Ran 2 frame(s)");

    write_script(t / "loop.lua", "while true do end\n");
    const auto runaway = run(t, {"--headless", "--lua", "loop.lua", "--lua-time-limit", "0.2"});
    EXPECT_EQ(runaway.exit_code, 1);
    EXPECT_EQ(runaway.err, "loop.lua: stopped: ran for more than 0.2 s without emu.frameadvance or returning\n");

    const auto missing = run(t, {"--headless", "--lua", "nothing.lua"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("nothing.lua"), std::string::npos) << missing.err;
}

TEST(ScriptProgram, AMovieRecordedWithAScriptVerifiesWithoutIt) {
    TempFolder t;
    const fs::path movie = t / "bot.mwmovie";
    const auto recorded = run(t, {"--headless", "--frames", "240", "--record-movie", movie.string(), "--lua",
                                  (kExamples / "coin_start_bot.lua").string()});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const auto verified = run(t, {"--verify-movie", movie.string()});
    ASSERT_EQ(verified.exit_code, 0) << verified.out << verified.err;
    const auto ok = lines_with(verified.out, ", ok");
    ASSERT_EQ(ok.size(), 1u) << verified.out;
    EXPECT_EQ(ok[0].substr(0, 11), "240 frames,");
    // Its assists name the frames the script changed (its presses, frames
    // counted from 1), beside fast boot, on by default.
    EXPECT_EQ(lines_with(verified.out, "assists: "),
              std::vector<std::string>{"assists: script input on frames 31-34, 61-64, 121-180; fast boot on frames 1-240"})
        << verified.out;

    // The movie holds the script's presses: one recorded without them ends elsewhere.
    const fs::path plain = t / "plain.mwmovie";
    ASSERT_EQ(run(t, {"--headless", "--frames", "240", "--record-movie", plain.string()}).exit_code, 0);
    const auto plain_verified = run(t, {"--verify-movie", plain.string()});
    ASSERT_EQ(plain_verified.exit_code, 0) << plain_verified.err;
    EXPECT_NE(lines_with(plain_verified.out, ", ok").at(0), ok[0]);
}

TEST(ScriptProgram, CompetitionModeRefusesAScript) {
    TempFolder t;
    const auto refused = run(t, {"--headless", "--frames", "20", "--competition", "--lua",
                                 (kExamples / "coin_start_bot.lua").string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("coin_start_bot.lua: refused in competition mode"), std::string::npos) << refused.err;
}

TEST(ScriptProgram, TheExamplesRun) {
    struct Example {
        const char* file;
        const char* says; // a line it prints on the demo within 200 frames
    };
    const Example examples[] = {
        {"ram_watch.lua", "frame 1: game mode 002C = 00"},
        {"coin_start_bot.lua", "frame 120: right"},
        {"object_viewer.lua", "frame 120: 0 game objects, 42 boxes"},
    };
    for (const Example& e : examples) {
        TempFolder t;
        const auto r = run(t, {"--headless", "--frames", "200", "--lua", (kExamples / e.file).string()});
        EXPECT_EQ(r.exit_code, 0) << e.file << ": " << r.err;
        EXPECT_TRUE(r.err.empty()) << e.file << ": " << r.err;
        EXPECT_EQ(lines_with(r.out, e.says).size(), 1u) << e.file << ":\n" << r.out;
    }
}

} // namespace
} // namespace mw
