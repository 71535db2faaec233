// The script API against worked-out results: memory as the debugger peeks
// it, words high byte first, registers, joypad.set's bits, the order of the
// callbacks, the memory events against what the programs do, and states
// saved and loaded from Lua.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debugger/debugger.h"
#include "record/state_file.h"
#include "script/script_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;
using test::ScriptRun;

std::uint8_t debug_peek_main(Board& board, std::uint16_t address) {
    return board.banks.read(BankMapper::CpuId::Main, address);
}

TEST(ScriptMemory, ReadsWhatTheDebuggerPeeksInEverySpace) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
emu.frameadvance()
for _, where in ipairs({{"main", 0x0100}, {"main", 0xF000}, {"sub", 0xF000}, {"sound", 0xC000},
                        {"mcu", 0xF000}, {"phys", 0x3FF000}, {"phys", 0x000110}}) do
  local bytes = memory.readrange(where[1], where[2], 16)
  local parts = {}
  for i = 0, 15 do
    assert(memory.read(where[1], where[2] + i) == bytes:byte(i + 1))
    parts[#parts + 1] = string.format("%02X", bytes:byte(i + 1))
  end
  print(where[1], string.format("%06X", where[2]), table.concat(parts, " "))
end
)")) << run.host.error();
    run.frame();
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    Debugger d(*run.board);
    struct Place {
        const char* space;
        std::uint32_t address;
    };
    const Place places[] = {{"main", 0x0100}, {"main", 0xF000}, {"sub", 0xF000}, {"sound", 0xC000},
                            {"mcu", 0xF000},  {"phys", 0x3FF000}, {"phys", 0x000110}};
    ASSERT_EQ(run.lines.size(), std::size(places));
    for (std::size_t k = 0; k < std::size(places); ++k) {
        char head[32];
        std::snprintf(head, sizeof head, "%s\t%06X\t", places[k].space, places[k].address);
        std::string expected = head;
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t a = places[k].address + i;
            const std::uint8_t v = std::string(places[k].space) == "phys" ? d.peek_physical(a)
                                                                         : d.peek(*cpu_from_name(places[k].space),
                                                                                  std::uint16_t(a));
            char byte[4];
            std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", v);
            expected += byte;
        }
        EXPECT_EQ(run.lines[k], expected);
    }
    // The main CPU's code where the reset vector sends it: ldx #$1234 at F000.
    EXPECT_EQ(run.lines[1].substr(12, 8), "8E 12 34");
}

TEST(ScriptMemory, WordsAreHighByteFirstAndWritesAreEdits) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
memory.write("main", 0x0200, 0xAB)
memory.write("main", 0x0201, 0xCD)
print(string.format("%04X", memory.read16("main", 0x0200)))
print(string.format("%04X", memory.read16("main", 0xF000)))
print(pcall(memory.read, "main", 0x10000))
print(pcall(memory.read, "nowhere", 0))
print(pcall(memory.write, "main", 0x0200, 256))
)")) << run.host.error();
    ASSERT_EQ(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[0], "ABCD");
    EXPECT_EQ(run.lines[1], "8E12"); // ldx #$1234
    EXPECT_NE(run.lines[2].find("false"), std::string::npos);
    EXPECT_NE(run.lines[2].find("address outside the space"), std::string::npos);
    EXPECT_NE(run.lines[3].find("a space is"), std::string::npos);
    EXPECT_NE(run.lines[4].find("a byte is 0 to 255"), std::string::npos);
    EXPECT_EQ(debug_peek_main(*run.board, 0x200), 0xAB);
}

TEST(ScriptCpu, RegistersAndASetRegister) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
emu.frameadvance()
local r = cpu.registers("main")
print(string.format("%04X %04X", r.x, r.d))
local m = cpu.registers("mcu")
print(m.y == nil, string.format("%04X %04X %02X", m.pc, m.sp, m.cc))
cpu.setregister("main", "x", 0x4321)
print(string.format("%04X", cpu.registers("main").x))
)")) << run.host.error();
    run.frame();
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    ASSERT_EQ(run.lines.size(), 3u);
    // X holds the counter the loop keeps at 0x0110.
    const std::uint16_t counter = std::uint16_t(debug_peek_main(*run.board, 0x110) << 8 | debug_peek_main(*run.board, 0x111));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%04X %04X", counter, unsigned(run.board->main_cpu.a << 8 | run.board->main_cpu.b));
    EXPECT_EQ(run.lines[0], expected);
    char mcu[32];
    std::snprintf(mcu, sizeof mcu, "true\t%04X %04X %02X", run.board->mcu.pc, run.board->mcu.sp, run.board->mcu.cc);
    EXPECT_EQ(run.lines[1], mcu);
    EXPECT_EQ(run.lines[2], "4321");
    EXPECT_EQ(run.board->main_cpu.x, 0x4321);
}

TEST(ScriptJoypad, EachActionPressesItsBitForTheNextFrameOnly) {
    struct Case {
        const char* action;
        int byte;
        std::uint8_t bit; // byte 0: S - J A U D L R; byte 3: coin 1 at bit 4
    };
    const Case cases[] = {{"up", 0, 0x08},     {"down", 0, 0x04}, {"left", 0, 0x02},  {"right", 0, 0x01},
                          {"attack", 0, 0x10}, {"jump", 0, 0x20}, {"start", 0, 0x80}, {"coin", 3, 0x10}};
    for (const Case& c : cases) {
        ScriptRun run;
        // Another action named false stays released.
        const std::string released = std::string(c.action) == "coin" ? "up" : "coin";
        ASSERT_TRUE(run.start(std::string("joypad.set({") + c.action + " = true, " + released + " = false})\n"
                              "emu.frameadvance()\n"
                              "local t = joypad.get()\n"
                              "print(t." + c.action + ")\n"
                              "emu.frameadvance()\n"))
            << run.host.error();
        InputState in = run.frame();
        InputState expected;
        expected.bytes[std::size_t(c.byte)] = std::uint8_t(0xFF & ~c.bit);
        EXPECT_EQ(in.bytes, expected.bytes) << c.action;
        EXPECT_EQ(run.lines.at(0), "true") << c.action;
        in = run.frame();
        EXPECT_EQ(in.bytes, InputState{}.bytes) << c.action << ": the press holds one frame";
    }
}

TEST(ScriptJoypad, KeepsThePlayersOwnInputAndRefusesUnknownActions) {
    ScriptRun run;
    ASSERT_TRUE(run.start("joypad.set({left = true})\nemu.frameadvance()\nprint(pcall(joypad.set, {fire = true}))\n"));
    InputState player;
    player.press(InputState::kPlayer, InputState::kAttack);
    const InputState in = run.frame(player);
    EXPECT_TRUE(in.pressed(InputState::kPlayer, InputState::kAttack));
    EXPECT_TRUE(in.pressed(InputState::kPlayer, InputState::kLeft));
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_NE(run.lines[0].find("fire is not an action"), std::string::npos) << run.lines[0];
}

TEST(ScriptEvents, CallbacksOncePerFrameInOrder) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
local log = {}
event.onframestart(function() log[#log + 1] = "start" .. emu.frame() end)
event.onframeend(function() log[#log + 1] = "end" .. emu.frame() end)
local second = event.onframeend(function() log[#log + 1] = "end2" end)
for i = 1, 3 do
  emu.frameadvance()
  log[#log + 1] = "body" .. emu.frame()
  if i == 2 then event.remove(second) end
end
print(table.concat(log, " "))
print(event.remove(second), event.remove(12345))
)")) << run.host.error();
    run.frames(3);
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    EXPECT_TRUE(run.host.finished());
    ASSERT_EQ(run.lines.size(), 2u);
    // emu.frame() is the next frame's index: 0 before the first frame, 1 after it.
    EXPECT_EQ(run.lines[0], "start0 end1 end2 body1 start1 end2 end2 body2 start2 end3 body3");
    EXPECT_EQ(run.lines[1], "false\tfalse");
}

TEST(ScriptEvents, OnExecCountsEveryPassAsTheProgramCountsThem) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
local hits = 0
event.onexec("main", 0xF003, function(address) assert(address == 0xF003) hits = hits + 1 end)
local before = memory.read16("main", 0x0110)
for i = 1, 3 do
  emu.frameadvance()
  local now = memory.read16("main", 0x0110)
  print(hits, (now - before) % 0x10000)
  hits = 0
  before = now
end
)")) << run.host.error();
    run.frames(3);
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    ASSERT_EQ(run.lines.size(), 3u);
    for (const std::string& line : run.lines) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const int hits = std::stoi(line.substr(0, tab));
        const int counted = std::stoi(line.substr(tab + 1));
        // The loop ends each pass by storing the count, then goes back to F003:
        // a pass under way when the frame ends is one hit ahead of the count.
        EXPECT_GT(hits, 1000) << line;
        EXPECT_LE(std::abs(hits - counted), 1) << line;
    }
}

TEST(ScriptEvents, OnWriteSeesEveryWriteWithItsValueAndOnReadTheReads) {
    ScriptRun run(R"(
  org $F000
start:  lda #$11
        sta $0200
        lda #$22
        sta $0201
        ldd #$3344
        std $0202
        lda $0201
        clr $0204
done:   bra done
  org $FFFE
  fdb start
)");
    ASSERT_TRUE(run.start(R"(
event.onwrite("main", 0x0200, 5, function(a, v) print(string.format("write %04X %02X", a, v)) end)
event.onread("main", 0x0201, 1, function(a, v) print(string.format("read %04X %02X", a, v)) end)
event.onwrite("main", 0x0300, 1, function(a, v) print("never") end)
emu.frameadvance()
emu.frameadvance()
)")) << run.host.error();
    run.frames(2);
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    // STD writes its high byte first.
    EXPECT_EQ(run.output(), "write 0200 11\n"
                            "write 0201 22\n"
                            "write 0202 33\n"
                            "write 0203 44\n"
                            "read 0201 22\n"
                            "write 0204 00\n");
}

TEST(ScriptEvents, PointsChangedWithinAFrameTakeEffectAtItsEnd) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
local hits, writes, refused = 0, nil, nil
local id
id = event.onexec("main", 0xF003, function()
  hits = hits + 1
  if hits == 10 then
    event.remove(id)
    event.onwrite("main", 0x0110, 2, function() writes = (writes or 0) + 1 end)
    refused = select(2, pcall(savestate.save))
  end
end)
emu.frameadvance()
print(hits, writes, refused)
emu.frameadvance()
print(hits, writes and writes > 1000)
)")) << run.host.error();
    run.frames(2);
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    ASSERT_EQ(run.lines.size(), 2u);
    // Removed at once; the new point set once the frame has ended.
    EXPECT_EQ(run.lines[0].substr(0, 7), "10\tnil\t");
    EXPECT_NE(run.lines[0].find("savestate.save: only between frames"), std::string::npos) << run.lines[0];
    EXPECT_EQ(run.lines[1], "10\ttrue");
}

// What the script's first part asks, before its first frameadvance, reaches
// the loop before the first frame.
TEST(ScriptEvents, ARequestAtTheStartIsReportedBeforeTheFirstFrame) {
    ScriptRun run;
    ASSERT_TRUE(run.start("emu.reset()\nemu.pause()\nmemory.write('main', 0x0300, 7)\nemu.frameadvance()\n"))
        << run.host.error();
    InputState in{};
    const ScriptReport first = run.host.before_frame(*run.board, in, {});
    EXPECT_TRUE(first.reset);
    EXPECT_EQ(first.pause, std::optional<bool>(true));
    EXPECT_TRUE(first.board_changed);
    run.board->run_frame(in);
    const ScriptReport after = run.host.after_frame(*run.board, {});
    EXPECT_FALSE(after.reset);
    EXPECT_FALSE(after.pause.has_value());
}

// What an event's function asks within the frame reaches the loop after it.
TEST(ScriptEvents, ARequestFromWithinTheFrameIsReportedAfterIt) {
    for (const char* extra : {"", "event.onwrite('main', 0x0300, 1, function() end)\n"}) {
        ScriptRun run;
        ASSERT_TRUE(run.start(std::string(extra) + R"(
local asked = false
event.onexec("main", 0xF003, function()
  if not asked then asked = true emu.reset() emu.pause() end
end)
while true do emu.frameadvance() end
)")) << run.host.error();
        InputState in{};
        const ScriptReport before = run.host.before_frame(*run.board, in, {});
        EXPECT_FALSE(before.reset);
        ASSERT_TRUE(run.host.runs_frame());
        run.host.run_frame(*run.board, in);
        const ScriptReport after = run.host.after_frame(*run.board, {});
        EXPECT_TRUE(after.reset) << extra;
        EXPECT_EQ(after.pause, std::optional<bool>(true)) << extra;
        // Asked once: the next frame's reports are empty.
        run.host.before_frame(*run.board, in, {});
        run.host.run_frame(*run.board, in);
        EXPECT_FALSE(run.host.after_frame(*run.board, {}).reset) << extra;
    }
}

TEST(ScriptEvents, MemoryEventsLeaveTheFramesAsTheyWere) {
    ScriptRun hooked;
    ScriptRun plain;
    ASSERT_TRUE(hooked.start("event.onexec('main', 0xF003, function() end)\n"
                             "event.onwrite('main', 0x0110, 2, function() end)\n"
                             "while true do emu.frameadvance() end\n"));
    ASSERT_TRUE(plain.start("while true do emu.frameadvance() end\n"));
    ASSERT_TRUE(hooked.host.runs_frame());
    ASSERT_FALSE(plain.host.runs_frame());
    hooked.frames(4);
    plain.frames(4);
    EXPECT_EQ(test::board_state(*hooked.board), test::board_state(*plain.board));
}

// Each gui call's shape with its defaults, kept for the frame it was drawn in.
TEST(ScriptGui, ShapesKeepTheirCoordinatesColoursAndDefaults) {
    using Kind = ScriptDrawing::Kind;
    struct Case {
        const char* call;
        ScriptDrawing shape;
    };
    const Case cases[] = {
        {"gui.text(3, 4, 'hi')", {Kind::Text, 3, 4, 0, 0, 0xFFFFFFFF, 0, "hi"}},
        {"gui.text(3, 4, 42, 0xFF102030)", {Kind::Text, 3, 4, 0, 0, 0xFF102030, 0, "42"}},
        {"gui.box(1, 2, 30, 40)", {Kind::Box, 1, 2, 30, 40, 0xFFFFFFFF, 0, ""}},
        {"gui.box(1, 2, 30, 40, 0x80FF0000)", {Kind::Box, 1, 2, 30, 40, 0xFFFFFFFF, 0x80FF0000, ""}},
        {"gui.box(1, 2, 30, 40, 0x80FF0000, 0xFF00FF00)", {Kind::Box, 1, 2, 30, 40, 0xFF00FF00, 0x80FF0000, ""}},
        {"gui.line(-5, 6, 300, 7)", {Kind::Line, -5, 6, 300, 7, 0xFFFFFFFF, 0, ""}},
        {"gui.line(5, 6, 7, 8, 0xFF0000FF)", {Kind::Line, 5, 6, 7, 8, 0xFF0000FF, 0, ""}},
        {"gui.pixel(9, 10)", {Kind::Pixel, 9, 10, 9, 10, 0xFFFFFFFF, 0, ""}},
        {"gui.pixel(9, 10, 0xFFABCDEF)", {Kind::Pixel, 9, 10, 9, 10, 0xFFABCDEF, 0, ""}},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.start(std::string(c.call) + "\nemu.frameadvance()\nemu.frameadvance()\n")) << run.host.error();
        run.frame();
        ASSERT_FALSE(run.host.failed()) << c.call << ": " << run.host.error();
        ASSERT_EQ(run.host.drawings().size(), 1u) << c.call;
        const ScriptDrawing& d = run.host.drawings()[0];
        EXPECT_EQ(int(d.kind), int(c.shape.kind)) << c.call;
        EXPECT_EQ(std::vector<int>({d.x1, d.y1, d.x2, d.y2}),
                  std::vector<int>({c.shape.x1, c.shape.y1, c.shape.x2, c.shape.y2})) << c.call;
        EXPECT_EQ(d.colour, c.shape.colour) << c.call;
        EXPECT_EQ(d.fill, c.shape.fill) << c.call;
        EXPECT_EQ(d.text, c.shape.text) << c.call;
        // Drawn for one frame: the next turn draws nothing.
        run.frame();
        EXPECT_TRUE(run.host.drawings().empty()) << c.call;
    }
    for (const char* bad : {"gui.text(1, 2, 'x', -1)", "gui.box(1, 2, 3, 4, 0x100000000)", "gui.pixel(1e7, 2)"}) {
        ScriptRun run;
        EXPECT_FALSE(run.start(std::string(bad) + "\n")) << bad;
        EXPECT_TRUE(run.host.failed()) << bad;
    }
}

TEST(ScriptSavestate, ALoadedStateContinuesExactly) {
    ScriptRun run;
    ASSERT_TRUE(run.start(R"(
emu.frameadvance()
local s = savestate.save()
local first = {}
for i = 1, 4 do emu.frameadvance() first[i] = memory.readrange("main", 0x0100, 32) .. memory.readrange("phys", 0x3FF000, 8) end
savestate.load(s)
print("frame after load", emu.frame())
local again = {}
for i = 1, 4 do emu.frameadvance() again[i] = memory.readrange("main", 0x0100, 32) .. memory.readrange("phys", 0x3FF000, 8) end
for i = 1, 4 do print(first[i] == again[i], first[i] ~= (first[i - 1] or "")) end
)")) << run.host.error();
    run.frames(1 + 4 + 4);
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    EXPECT_TRUE(run.host.finished());
    ASSERT_EQ(run.lines.size(), 5u) << run.output();
    EXPECT_EQ(run.lines[0], "frame after load\t1");
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(run.lines[std::size_t(i)], "true\ttrue");
    }
    // And the board is where five straight frames leave it.
    BoardPrograms p;
    p.main = test::kCounterMain;
    auto straight = make_board(p);
    for (int i = 0; i < 5; ++i) {
        straight->run_frame(InputState{});
    }
    EXPECT_EQ(test::board_state(*run.board), test::board_state(*straight));
}

TEST(ScriptSavestate, DamagedAndForeignStatesAreRefusedWithTheBoardUntouched) {
    ScriptRun run;
    // A state of a board with another program: another set.
    {
        BoardPrograms p;
        p.main = test::kReleasingMain;
        auto other = make_board(p);
        other->run_frame(InputState{});
        const auto bytes = encode_state_file(*other, "test");
        std::filesystem::create_directories(run.setup.scripts_folder);
        std::ofstream(run.setup.scripts_folder / "other.mwstate", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(run.start(R"(
emu.frameadvance()
local s = savestate.save()
local damaged = s:sub(1, 70) .. string.char((s:byte(71) + 1) % 256) .. s:sub(72)
print(pcall(savestate.load, damaged))
print(pcall(savestate.load, s:sub(1, 40)))
print(pcall(savestate.loadfile, "other.mwstate"))
print(pcall(savestate.loadfile, "missing.mwstate"))
savestate.savefile("mine.mwstate")
emu.frameadvance()
savestate.loadfile("mine.mwstate")
print("back at", emu.frame())
emu.frameadvance()
)")) << run.host.error();
    run.frame();
    const auto after_refusals = test::board_state(*run.board);
    BoardPrograms p;
    p.main = test::kCounterMain;
    auto straight = make_board(p);
    straight->run_frame(InputState{});
    EXPECT_EQ(after_refusals, test::board_state(*straight));
    ASSERT_EQ(run.lines.size(), 4u) << run.output();
    for (const std::string& line : run.lines) {
        EXPECT_EQ(line.rfind("false\tsavestate.load", 0), 0u) << line;
    }
    EXPECT_NE(run.lines[2].find("another"), std::string::npos) << run.lines[2];
    run.frame();
    ASSERT_FALSE(run.host.failed()) << run.host.error();
    EXPECT_EQ(run.lines.back(), "back at\t1");
    EXPECT_EQ(test::board_state(*run.board), after_refusals);
}

} // namespace
} // namespace mw
