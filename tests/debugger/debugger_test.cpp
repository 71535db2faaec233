// The debugger on boards in this process: stepping, breakpoints and
// watchpoints against a hand-worked main program, the command language's
// lines and errors, and debugged runs of the demo set against straight ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_script.h"
#include "debugger/debugger.h"
#include "debugger/debugger_fixture.h"
#include "support/demo_prepared_set.h"
#include "board/board_fixture.h"

namespace mw {
namespace {

using Kind = Debugger::Stop::Kind;

using test::board_with;
using test::command;
using test::counting_board;
using test::error_of;
using test::kCountingMain;
using test::state_of;

TEST(Debugger, StepsCountInstructionsOfTheChosenProcessor) {
    auto b = counting_board();
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 3));
    EXPECT_EQ(d.registers_line(CpuId::Main),
              "main pc=F007 a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=7");
    EXPECT_TRUE(b->cursor.in_frame);
    ASSERT_TRUE(d.step(CpuId::Main, 1));
    EXPECT_EQ(d.peek(CpuId::Main, 0x0100), 0x05);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0101), 0x06);
    // Each pass of the loop is two instructions.
    ASSERT_TRUE(d.step(CpuId::Main, 2 * 10));
    EXPECT_EQ(d.peek(CpuId::Main, 0x0110), 10);
    EXPECT_EQ(b->main_cpu.pc, 0xF00A);
}

TEST(Debugger, StepsEachOfTheFourProcessors) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain; // releases the other three at once
    p.sub = "  org $F000\nsubstart: lda #$11\n  ldb #$22\nloop: bra loop\n  org $FFFE\n  fdb substart\n";
    p.sound = "  org $C000\nsstart: ldx #$3344\n  lda #$80\nloop: bra loop\n  org $FFFE\n  fdb sstart\n";
    p.mcu = "  org $F000\nmstart: ldx #$1234\n  ldaa #$05\n  ldab #$86\nloop: bra loop\n  org $FFFE\n  fdb mstart\n";
    struct Case {
        CpuId cpu;
        int steps;
        const char* regs;
    };
    const Case cases[] = {
        // LDA #, LDB #: 2 + 2 cycles, N from $22 clear
        {CpuId::Sub, 2, "sub pc=F004 a=11 b=22 x=FFFF y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=4"},
        // LDX # (3), LDA #$80 (2): N set
        {CpuId::Sound, 2, "sound pc=C005 a=80 b=00 x=3344 y=FFFF u=FFFF s=FFFF dp=00 cc=58 cycles=5"},
        // LDX # (3), LDAA # (2), LDAB #$86 (2): N set; bits 6-7 of cc read as 1
        {CpuId::Mcu, 3, "mcu pc=F007 a=05 b=86 x=1234 sp=00FF cc=D8 cycles=7"},
    };
    for (const Case& c : cases) {
        auto b = test::make_board(p);
        Debugger d(*b);
        ASSERT_TRUE(d.step(c.cpu, std::uint64_t(c.steps))) << cpu_name(c.cpu);
        EXPECT_EQ(d.registers_line(c.cpu), c.regs);
    }
}

TEST(Debugger, StepOfAHeldProcessorGivesUp) {
    auto b = counting_board(); // never releases the hold line
    Debugger d(*b);
    EXPECT_FALSE(d.step(CpuId::Sub, 1));
    EXPECT_FALSE(d.step(CpuId::Mcu, 1));
    EXPECT_EQ(b->frame_counter, 4u); // two frames for each
}

TEST(Debugger, BreakpointStopsBeforeItsInstructionAndResumesPastIt) {
    auto b = counting_board();
    Debugger d(*b);
    d.add_breakpoint({CpuId::Main, 0xF00D});
    for (int pass = 1; pass <= 3; ++pass) {
        const Debugger::Stop s = d.go(std::nullopt);
        ASSERT_EQ(s.kind, Kind::Breakpoint);
        EXPECT_EQ(s.cpu, CpuId::Main);
        EXPECT_EQ(s.pc, 0xF00D);
        EXPECT_EQ(b->main_cpu.pc, 0xF00D);
        EXPECT_EQ(d.peek(CpuId::Main, 0x0110), pass); // the INC before it has run, the BRA not
    }
    // A frame count ends the run when no break comes first.
    d.clear_breakpoints();
    d.add_breakpoint({CpuId::Sub, 0xF000}); // the sub CPU is held: never reached
    const Debugger::Stop s = d.go(2);
    EXPECT_EQ(s.kind, Kind::Frames);
    EXPECT_EQ(b->frame_counter, 2u);
    EXPECT_FALSE(b->cursor.in_frame);
}

TEST(Debugger, WatchpointsStopAfterTheAccess) {
    struct Case {
        const char* mode;
        std::uint16_t first;
        std::uint32_t length;
        bool write;
        std::uint16_t address;
        std::uint8_t value;
        std::uint16_t pc;
    };
    const Case cases[] = {
        {"w", 0x0110, 1, true, 0x0110, 0x01, 0xF00A},    // INC writes 0 + 1
        {"r", 0x0110, 1, false, 0x0110, 0x00, 0xF00A},   // and reads first
        {"rw", 0x0101, 1, true, 0x0101, 0x06, 0xF007},   // STD's low byte
        {"w", 0x00FF, 2, true, 0x0100, 0x05, 0xF007},    // a range
        {"r", 0xF003, 1, false, 0xF003, 0x86, 0xF003},   // an opcode fetch is a read
        {"r", 0xFFFF, 0x10000, false, 0xF000, 0x8E, 0xF000}, // the whole space
    };
    for (const Case& c : cases) {
        auto b = counting_board();
        Debugger d(*b);
        d.add_watchpoint({CpuId::Main, std::string(c.mode) != "w", std::string(c.mode) != "r", c.first, c.length});
        const Debugger::Stop s = d.go(1);
        ASSERT_EQ(s.kind, Kind::Watchpoint) << c.mode << " " << c.first;
        EXPECT_EQ(s.write, c.write) << c.mode << " " << c.first;
        EXPECT_EQ(s.address, c.address) << c.mode << " " << c.first;
        EXPECT_EQ(s.value, c.value) << c.mode << " " << c.first;
        EXPECT_EQ(s.pc, c.pc) << c.mode << " " << c.first;
    }
}

// A call two levels deep; each level counts in a byte of its own.
const char* kCallingMain = R"(
  org $F000
start:  lds #$0400
call:   jsr sub1
after:  inc $0110
idle:   bra idle
sub1:   inc $0111
inner:  bsr sub2
        inc $0112
        rts
sub2:   inc $0113
        rts
  org $FFFE
  fdb start
)";

struct CallingRig {
    asmr::Assembly as = test::assemble_ok(kCallingMain, asmr::Isa::M6809);
    std::unique_ptr<Board> board;
    std::unique_ptr<Debugger> debugger;
    CallingRig() {
        test::BoardPrograms p;
        p.main = kCallingMain;
        board = test::make_board(p);
        debugger = std::make_unique<Debugger>(*board);
    }
    std::uint16_t at(const char* label) const { return std::uint16_t(as.symbol(label)); }
    std::vector<int> counts() const {
        std::vector<int> v;
        for (std::uint16_t a = 0x0110; a <= 0x0113; ++a) v.push_back(debugger->peek(CpuId::Main, a));
        return v;
    }
};

TEST(Debugger, OverRunsACallToItsReturn) {
    CallingRig r;
    ASSERT_TRUE(r.debugger->step(CpuId::Main, 1));
    ASSERT_EQ(r.board->main_cpu.pc, r.at("call"));
    auto stop = r.debugger->over(CpuId::Main, 10);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->kind, Kind::Steps);
    EXPECT_EQ(r.board->main_cpu.pc, r.at("after"));
    EXPECT_EQ(r.board->main_cpu.s, 0x0400);
    EXPECT_EQ(r.counts(), (std::vector<int>{0, 1, 1, 1}));
    // Not a call: one instruction.
    stop = r.debugger->over(CpuId::Main, 10);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(r.board->main_cpu.pc, r.at("idle"));
    EXPECT_EQ(r.counts(), (std::vector<int>{1, 1, 1, 1}));
}

TEST(Debugger, OverStopsAtABreakpointInsideTheCall) {
    CallingRig r;
    ASSERT_TRUE(r.debugger->step(CpuId::Main, 1));
    r.debugger->add_breakpoint({CpuId::Main, r.at("sub2")});
    const auto stop = r.debugger->over(CpuId::Main, 10);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->kind, Kind::Breakpoint);
    EXPECT_EQ(r.board->main_cpu.pc, r.at("sub2"));
    EXPECT_EQ(r.counts(), (std::vector<int>{0, 1, 0, 0}));
}

TEST(Debugger, OutRunsToTheReturnFromTheRoutine) {
    CallingRig r;
    ASSERT_TRUE(r.debugger->step(CpuId::Main, 3)); // LDS, JSR, INC: at the BSR inside sub1
    ASSERT_EQ(r.board->main_cpu.pc, r.at("inner"));
    auto stop = r.debugger->out(CpuId::Main, 10);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->kind, Kind::Steps);
    EXPECT_EQ(r.board->main_cpu.pc, r.at("after")); // the RTS of sub2 on the way did not end it
    EXPECT_EQ(r.board->main_cpu.s, 0x0400);
    EXPECT_EQ(r.counts(), (std::vector<int>{0, 1, 1, 1}));
    // At the top there is nothing to return from.
    EXPECT_FALSE(r.debugger->out(CpuId::Main, 3).has_value());
    std::string out;
    const ScriptResult s = run_debug_command(*r.debugger, "out main", out);
    EXPECT_EQ(s.error, "out: main has not come back within 100 frames");
}

TEST(Debugger, CommandLinesPrintTheirFormats) {
    auto b = counting_board();
    Debugger d(*b);
    EXPECT_EQ(command(d, "step main 4"), "");
    EXPECT_EQ(command(d, "regs main"), "main pc=F00A a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13\n");
    EXPECT_EQ(command(d, "dasm main F000 3"),
              "F000: 8E 12 34        ldx   #$1234\n"
              "F003: 86 05           lda   #$05\n"
              "F005: C6 06           ldb   #$06\n");
    EXPECT_EQ(command(d, "dasm main pc 1"), "F00A: 7C 01 10        inc   >$0110\n");
    EXPECT_EQ(command(d, "poke main 0120 AB cd 1"), "");
    EXPECT_EQ(command(d, "dump main 011E 14"),
              "011E: 00 00 AB CD 01 00 00 00 00 00 00 00 00 00 00 00\n"
              "012E: 00 00 00 00\n");
    EXPECT_EQ(command(d, "bp main F00D"), "");
    EXPECT_EQ(command(d, "go"), "break main F00D\n");
    EXPECT_EQ(command(d, "bc"), "");
    EXPECT_EQ(command(d, "wp main w 0110"), "");
    EXPECT_EQ(command(d, "go 3"), "watch main write 0110=02 pc=F00A\n");
    EXPECT_EQ(command(d, "wc"), "");
    EXPECT_EQ(command(d, "go 3"), "frame 3\n");
    EXPECT_EQ(command(d, "  # a comment"), "");
    EXPECT_EQ(command(d, ""), "");
    const std::string mcu = command(d, "regs mcu");
    EXPECT_EQ(mcu.rfind("mcu pc=", 0), 0u) << mcu;
    EXPECT_NE(mcu.find(" sp="), std::string::npos) << mcu;
}

TEST(Debugger, CommandsItCannotRunSayWhy) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"fly", "unknown command 'fly'"},
        {"bp main", "usage: bp CPU|phys ADDR [LEN] [if COND] [log]"},
        {"bp cpu0 100", "unknown processor 'cpu0' (main, sub, sound or mcu)"},
        {"bp main 10000", "address '10000' is too large"},
        {"wp main x 100", "wp: 'x' is not r, w or rw"},
        {"wp main r 100 0", "wp: the length is 0"},
        {"dump main zz 10", "bad address 'zz' (hexadecimal)"},
        {"poke main 100 1FF", "byte '1FF' is too large"},
        {"poke main 100", "usage: poke CPU|phys ADDR BYTE..."},
        {"go", "go without FRAMES needs a breakpoint or a watchpoint to stop it"},
        {"go 1x", "bad frame count '1x' (decimal)"},
        {"step main -1", "bad count '-1' (decimal)"},
        {"step sub", "step: sub has not run for two frames (held)"},
        {"regs", "usage: regs CPU"},
        {"quit now", "usage: quit"},
    };
    for (const Case& c : cases) {
        auto b = counting_board();
        Debugger d(*b);
        std::string out;
        const ScriptResult r = run_debug_command(d, c.line, out);
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_EQ(r.error, c.error) << c.line;
    }
}

TEST(Debugger, PeekingChangesNothing) {
    auto b = std::make_unique<Board>();
    b->load(test::demo_prepared_set());
    b->reset(false);
    for (int i = 0; i < 20; ++i) b->run_frame();
    b->mcu.tcsr = Cpu63701::kTcsrOcf | Cpu63701::kTcsrTof;
    std::vector<std::uint8_t> before;
    b->write_state(before);
    Debugger d(*b);
    for (const CpuId cpu : {CpuId::Main, CpuId::Sub, CpuId::Sound, CpuId::Mcu})
        for (unsigned a = 0; a < 0x10000; ++a) d.peek(cpu, std::uint16_t(a));
    std::vector<std::uint8_t> after;
    b->write_state(after);
    EXPECT_TRUE(before == after);
    EXPECT_FALSE(b->mcu.ocf_armed);
    EXPECT_FALSE(b->mcu.tof_armed);
}

// The demo set run frame by frame, and under the debugger with breaks that
// stop it again and again: the same state after every frame.
TEST(Debugger, DebuggedDemoRunEqualsAStraightRun) {
    constexpr int kFrames = 12;
    std::vector<std::vector<std::uint8_t>> expected;
    std::uint16_t hot_main = 0;
    std::uint16_t hot_mcu = 0;
    {
        auto b = std::make_unique<Board>();
        b->load(test::demo_prepared_set());
        b->reset(false);
        for (int f = 0; f < kFrames; ++f) {
            b->run_frame();
            expected.emplace_back();
            b->write_state(expected.back());
            if (f == 5) {
                hot_main = b->main_cpu.pc;
                hot_mcu = b->mcu.pc;
            }
        }
    }
    struct Setup {
        const char* name;
        std::vector<Debugger::Breakpoint> breakpoints;
        std::vector<Debugger::Watchpoint> watchpoints;
    };
    const Setup setups[] = {
        {"never hit", {{CpuId::Sound, 0x0000}}, {{CpuId::Sub, true, true, 0x9000, 1}}},
        {"hot breakpoints", {{CpuId::Main, hot_main}, {CpuId::Mcu, hot_mcu}}, {}},
        {"every main access", {}, {{CpuId::Main, true, true, 0x0000, 0x10000}}},
        {"every mcu and sound access", {}, {{CpuId::Mcu, true, true, 0x0000, 0x10000}, {CpuId::Sound, true, true, 0x0000, 0x10000}}},
    };
    for (const Setup& s : setups) {
        auto b = std::make_unique<Board>();
        b->load(test::demo_prepared_set());
        b->reset(false);
        Debugger d(*b);
        for (const auto& bp : s.breakpoints) d.add_breakpoint(bp);
        for (const auto& wp : s.watchpoints) d.add_watchpoint(wp);
        int stops = 0;
        for (int f = 0; f < kFrames; ++f) {
            while (d.go(1).kind != Kind::Frames) ++stops;
            std::vector<std::uint8_t> state;
            b->write_state(state);
            ASSERT_TRUE(state == expected[std::size_t(f)]) << s.name << ", frame " << f;
        }
        if (s.breakpoints.size() + s.watchpoints.size() > 0 && std::string(s.name) != "never hit") {
            EXPECT_GT(stops, kFrames) << s.name;
        }
    }
}

} // namespace
} // namespace mw
