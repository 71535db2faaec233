// The debugger's tools beyond breaking and stepping: stepping back (checked
// against the whole state bytes taken on the way forward), RAM search
// against a program whose counters are worked out by hand, frozen bytes and
// the trace file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/debug_script.h"
#include "debugger/debugger.h"
#include "support/demo_prepared_set.h"
#include "board/board_fixture.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

constexpr CpuId kCpus[] = {CpuId::Main, CpuId::Sub, CpuId::Sound, CpuId::Mcu};

// Where the board stands: its state bytes and the frame cursor, which the
// state leaves out.
struct Point {
    std::vector<std::uint8_t> state;
    FrameCursor cursor;
    explicit Point(const Board& b) : cursor(b.cursor) { b.write_state(state); }
    bool operator==(const Point& o) const {
        const FrameCursor& a = cursor;
        const FrameCursor& c = o.cursor;
        return state == o.state && a.in_frame == c.in_frame && a.remaining == c.remaining &&
               a.sound_irq_done == c.sound_irq_done && a.stage == c.stage && a.slice == c.slice &&
               a.active == c.active && a.done == c.done && a.budget == c.budget && a.spent == c.spent;
    }
};

// All four processors running: each changes its registers on every pass.
test::BoardPrograms four_loops() {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    p.sub = "  org $F000\nsubstart: inca\n  leax 1,x\n  bra substart\n  org $FFFE\n  fdb substart\n";
    p.sound = "  org $C000\nsstart: incb\n  leay 2,y\n  bra sstart\n  org $FFFE\n  fdb sstart\n";
    p.mcu = "  org $F000\nmstart: inca\n  inx\n  bra mstart\n  org $FFFE\n  fdb mstart\n";
    return p;
}

std::string command(Debugger& d, const std::string& line) {
    std::string out;
    const ScriptResult r = run_debug_command(d, line, out);
    EXPECT_TRUE(r.ok) << line << ": " << r.error;
    return out;
}

std::string command_error(Debugger& d, const std::string& line) {
    std::string out;
    const ScriptResult r = run_debug_command(d, line, out);
    EXPECT_FALSE(r.ok) << line;
    return r.error;
}

// Forward `lead` steps, a snapshot, forward `k` more, back `k`: the snapshot
// again; forward `k` once more: where the first run forward got to.
TEST(DebuggerBack, ReturnsToTheStateThatWasThereOnEachProcessor) {
    const std::uint64_t ks[] = {1, 7, 300, 20000}; // the last crosses frames on every processor
    for (const CpuId cpu : kCpus) {
        for (const std::uint64_t k : ks) {
            auto b = test::make_board(four_loops());
            Debugger d(*b);
            ASSERT_TRUE(d.step(cpu, 40));
            const Point before(*b);
            ASSERT_TRUE(d.step(cpu, k));
            const Point ahead(*b);
            ASSERT_FALSE(ahead == before);
            ASSERT_EQ(d.back(cpu, k), "") << cpu_name(cpu) << " " << k;
            EXPECT_TRUE(Point(*b) == before) << cpu_name(cpu) << " back " << k;
            ASSERT_TRUE(d.step(cpu, k));
            EXPECT_TRUE(Point(*b) == ahead) << cpu_name(cpu) << " forward again " << k;
        }
    }
}

TEST(DebuggerBack, ReturnsToTheStateThatWasThereOnTheDemo) {
    for (const CpuId cpu : kCpus) {
        auto b = std::make_unique<Board>();
        b->load(test::demo_prepared_set());
        b->reset(false);
        Debugger d(*b);
        d.go(40);
        ASSERT_TRUE(d.step(cpu, 123));
        const Point before(*b);
        ASSERT_TRUE(d.step(cpu, 9000));
        ASSERT_FALSE(Point(*b) == before);
        ASSERT_EQ(command(d, std::string("back ") + cpu_name(cpu) + " 9000"), "");
        EXPECT_TRUE(Point(*b) == before) << cpu_name(cpu);
        ASSERT_EQ(command(d, std::string("back ") + cpu_name(cpu)), "");
        ASSERT_TRUE(d.step(cpu, 1));
        EXPECT_TRUE(Point(*b) == before) << cpu_name(cpu) << " one back and one forward";
    }
}

TEST(DebuggerBack, FramesGoBackToKeptFrameStarts) {
    auto b = test::make_board(four_loops());
    Debugger d(*b);
    d.go(4);
    const Point after4(*b);
    d.go(1);
    const Point after5(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 10)); // within frame 6
    ASSERT_EQ(command(d, "back frame"), "");
    EXPECT_TRUE(Point(*b) == after5);
    ASSERT_EQ(command(d, "back frame"), ""); // between frames: the start of the last one
    EXPECT_TRUE(Point(*b) == after4);
    EXPECT_EQ(b->frame_counter, 4u);
    d.go(2);
    ASSERT_EQ(d.back_frames(1), "");
    EXPECT_TRUE(Point(*b) == after5) << "the frames run again are kept again";
    EXPECT_EQ(command_error(d, "back frame 7"), "back: only 5 frame starts kept");
}

TEST(DebuggerBack, EditsWithinTheHistoryAreRunAgain) {
    auto b = test::make_board(four_loops());
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 5));
    d.poke(CpuId::Main, 0x0130, 0x77);
    const Point poked(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 10));
    const Point middle(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 10));
    ASSERT_EQ(d.back(CpuId::Main, 10), "");
    EXPECT_TRUE(Point(*b) == middle);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0130), 0x77);
    // Back to where the poke was made: it stands; one more: it is undone.
    ASSERT_EQ(d.back(CpuId::Main, 10), "");
    EXPECT_TRUE(Point(*b) == poked);
    ASSERT_EQ(d.back(CpuId::Main, 1), "");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0130), 0x00);
    ASSERT_TRUE(d.step(CpuId::Main, 11));
    EXPECT_EQ(d.peek(CpuId::Main, 0x0130), 0x00) << "a new run from before the edit does not make it";
}

TEST(DebuggerBack, BeforeTheHistoryItSaysSoAndStaysPut) {
    auto b = test::make_board(four_loops());
    Debugger d(*b);
    EXPECT_EQ(command_error(d, "back main"), "back: no start kept of the frame under way");
    ASSERT_TRUE(d.step(CpuId::Main, 5));
    const Point here(*b);
    EXPECT_EQ(command_error(d, "back main 5"), "back: main has not run 5 steps within the 1 frame kept");
    EXPECT_TRUE(Point(*b) == here);
    EXPECT_EQ(command_error(d, "back main 0"), "back: the count is 0");
    // Stopped by a breakpoint at the start of the sub CPU's part of a slice: the schedule has
    // run the bookkeeping after the main CPU's part to get there. Its loop
    // is INCA, LEAX and BRA at F000, F001 and F003.
    for (const std::uint16_t a : {0xF000, 0xF001, 0xF003}) d.add_breakpoint({CpuId::Sub, a});
    int hits = 0;
    do {
        ASSERT_EQ(d.go(std::nullopt).kind, Debugger::Stop::Kind::Breakpoint);
        ASSERT_LT(++hits, 100);
    } while (b->cursor.spent != 0);
    const Point stopped(*b);
    EXPECT_EQ(command_error(d, "back sound 100000"), "back: sound has not run 100000 steps within the 1 frame kept");
    EXPECT_TRUE(Point(*b) == stopped);
    d.clear_breakpoints();
    // The oldest kept frame start is dropped after kKeptFrames frames.
    d.go(Debugger::kKeptFrames + 2);
    const Point later(*b);
    EXPECT_EQ(command_error(d, "back frame " + std::to_string(Debugger::kKeptFrames + 1)),
              "back: only " + std::to_string(Debugger::kKeptFrames) + " frame starts kept");
    EXPECT_TRUE(Point(*b) == later);
    // A board run on outside the debugger leaves the history behind.
    b->run_frame();
    EXPECT_EQ(command_error(d, "back sub"), "back: no start kept of the frame under way");
}

// Each pass of the loop is five instructions: $0110 counts up by one, $0111
// down by one, the 16-bit word at $0120 up by three.
const char* kCounters = R"(
  org $F000
start:  ldx #0
loop:   inc $0110
        dec $0111
        leax 3,x
        stx $0120
        bra loop
  org $FFFE
  fdb start
)";

TEST(DebuggerSearch, FindsEachCounterWithinAFewNarrowings) {
    struct Case {
        const char* start;
        std::vector<const char*> narrowings; // each after one more pass
        const char* list;                    // what `search list` prints at the end
    };
    const Case cases[] = {
        {"search start main 0100 40", {"search inc 1"}, "0110: 02 (2)\n1 candidate\n"},
        {"search start main 0100 40", {"search changed", "search dec"}, "0111: FD (253)\n1 candidate\n"},
        {"search start main 0100 40 signed", {"search lt #0"}, "0111: FE (-2)\n1 candidate\n"},
        {"search start main 0100 40 unsigned", {"search gt 80"}, "0111: FE (254)\n1 candidate\n"},
        {"search start main 0100 40 16", {"search inc #3", "search eq 9"}, "0120: 0009 (9)\n1 candidate\n"},
        {"search start main 0100 40 16 signed", {"search changed", "search changed", "search gt #5"},
         "0110: 04FC (1276)\n0120: 000C (12)\n0121: 0C00 (3072)\n3 candidates\n"},
        {"search start main 0100 40", {"search unchanged", "search ne 0"}, "0 candidates\n"},
    };
    for (const Case& c : cases) {
        auto b = test::make_board([] {
            test::BoardPrograms p;
            p.main = kCounters;
            return p;
        }());
        Debugger d(*b);
        ASSERT_TRUE(d.step(CpuId::Main, 1 + 5)); // LDX and the first pass
        command(d, c.start);
        for (const char* n : c.narrowings) {
            ASSERT_TRUE(d.step(CpuId::Main, 5));
            command(d, n);
        }
        EXPECT_EQ(command(d, "search list"), c.list) << c.start;
    }
}

TEST(DebuggerSearch, PrintsCountsAndUndoesNarrowings) {
    test::BoardPrograms p;
    p.main = kCounters;
    auto b = test::make_board(p);
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 6));
    EXPECT_EQ(command(d, "search start main 0100 40"), "64 candidates\n");
    ASSERT_TRUE(d.step(CpuId::Main, 5));
    EXPECT_EQ(command(d, "search changed"), "3 candidates\n"); // $0110, $0111 and $0121
    ASSERT_TRUE(d.step(CpuId::Main, 5));
    EXPECT_EQ(command(d, "search inc 3"), "1 candidate\n");
    EXPECT_EQ(command(d, "search undo"), "3 candidates\n");
    EXPECT_EQ(command(d, "search list"), "0110: 02 (2)\n0111: FE (254)\n0121: 06 (6)\n3 candidates\n");
    EXPECT_EQ(command(d, "search undo"), "64 candidates\n");
    EXPECT_EQ(command_error(d, "search undo"), "search undo: nothing to undo");
    // The range wraps past FFFF; a 16-bit value needs both its bytes in it.
    EXPECT_EQ(command(d, "search start main FFFE 3 16"), "2 candidates\n");
    EXPECT_EQ(command(d, "search list"), "FFFE: F000 (61440)\nFFFF: 0000 (0)\n2 candidates\n");
}

TEST(DebuggerSearch, CommandsItCannotRunSayWhy) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"search", "usage: search start|eq|ne|lt|gt|changed|unchanged|inc|dec|list|undo ..."},
        {"search start main 0100", "usage: search start CPU ADDR LEN [8|16] [signed|unsigned]"},
        {"search start main 0100 10 32", "search start: '32' is not 8, 16, signed or unsigned"},
        {"search start main 0100 1 16", "search start: the range holds no 16-bit value"},
        {"search start main 0100 0", "search start: the range holds no 8-bit value"},
        {"search fly", "search: unknown step 'fly'"},
        {"search eq 1FF", "value '1FF' is too large"},
        {"search eq #256", "value '#256' does not fit a 8-bit unsigned value"},
        {"search eq #-1", "value '#-1' does not fit a 8-bit unsigned value"},
        {"search eq #1x", "bad value '1x' (decimal)"},
        {"search changed 1", "usage: search changed"},
    };
    for (const Case& c : cases) {
        auto b = test::make_board(test::BoardPrograms{});
        Debugger d(*b);
        const std::string line = c.line;
        if (line.starts_with("search eq") || line.starts_with("search changed") || line == "search fly")
            command(d, "search start main 0100 10");
        EXPECT_EQ(command_error(d, line), c.error) << line;
    }
    auto b = test::make_board(test::BoardPrograms{});
    Debugger d(*b);
    EXPECT_EQ(command_error(d, "search list"), "search: no search started (search start CPU ADDR LEN)");
    command(d, "search start main 0100 10 signed");
    command(d, "search eq #-128");
    EXPECT_EQ(command_error(d, "search eq #128"), "value '#128' does not fit a 8-bit signed value");
    command(d, "search start sub 0100 10 16 signed");
    command(d, "search gt #-32768");
}

// Copies $0130 to $0131 on every pass.
const char* kCopying = R"(
  org $F000
start:  lda $0130
        sta $0131
        bra start
  org $FFFE
  fdb start
)";

TEST(DebuggerFreeze, WritesTheByteBeforeEveryFrame) {
    test::BoardPrograms p;
    p.main = kCopying;
    auto b = test::make_board(p);
    Debugger d(*b);
    command(d, "freeze main 0130 5A");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0130), 0x00) << "not before the next frame";
    command(d, "go 1");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0131), 0x5A);
    d.poke(CpuId::Main, 0x0130, 0x11);
    command(d, "go 1");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0130), 0x5A);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0131), 0x5A);
    command(d, "unfreeze main 0130");
    d.poke(CpuId::Main, 0x0130, 0x22);
    command(d, "go 1");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0131), 0x22);
    EXPECT_EQ(command_error(d, "unfreeze main 0130"), "unfreeze: main 0130 is not frozen");
    EXPECT_EQ(command_error(d, "freeze main 0130"), "usage: freeze CPU ADDR BYTE");
}

std::vector<std::string> file_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DebuggerTrace, WritesEveryStepOfTheChosenProcessors) {
    test::TempFolder t;
    const auto path = (t / "trace.txt").string();
    // The expected lines, from the registers and disassembly before each step.
    std::vector<std::string> expected;
    {
        auto b = test::make_board(four_loops());
        Debugger d(*b);
        for (int i = 0; i < 4; ++i) {
            char cycles[24];
            std::snprintf(cycles, sizeof cycles, "%llu ", static_cast<unsigned long long>(b->main_cpu.total_cycles));
            std::string text = d.disassembly(CpuId::Main, b->main_cpu.pc, 1)[0];
            text.resize(40, ' ');
            expected.push_back(cycles + text + " " + d.registers_line(CpuId::Main));
            ASSERT_TRUE(d.step(CpuId::Main, 1));
        }
    }
    ASSERT_EQ(expected[0].rfind("0 F000: 86 77           lda   #$77 ", 0), 0u) << expected[0];
    auto b = test::make_board(four_loops());
    Debugger d(*b);
    d.trace_places.anywhere = true; // where a trace may go is trace_places_test's
    command(d, "trace main " + path);
    command(d, "step main 4");
    command(d, "trace off");
    command(d, "step main 4");
    EXPECT_EQ(file_lines(path), expected);

    // Two processors, through a `go`: the lines of both, in the order they ran;
    // the traced run ends where an untraced one does.
    command(d, "trace sub mcu " + path);
    command(d, "go 2");
    command(d, "trace off");
    const auto lines = file_lines(path);
    std::size_t sub = 0, mcu = 0;
    for (const std::string& line : lines) {
        sub += line.find(" sub pc=") != std::string::npos;
        mcu += line.find(" mcu pc=") != std::string::npos;
    }
    EXPECT_GT(sub, 1000u);
    EXPECT_GT(mcu, 1000u);
    EXPECT_EQ(sub + mcu, lines.size());
    auto plain = test::make_board(four_loops());
    Debugger e(*plain);
    ASSERT_TRUE(e.step(CpuId::Main, 8));
    e.go(2);
    EXPECT_TRUE(Point(*b) == Point(*plain));
    EXPECT_EQ(command_error(d, "trace main"), "usage: trace CPU... PATH | trace off");
    EXPECT_EQ(command_error(d, "trace main " + (t / "no" / "such" / "x.txt").string()),
              "trace: cannot write '" + (t / "no" / "such" / "x.txt").string() + "'");
}

} // namespace
} // namespace mw
