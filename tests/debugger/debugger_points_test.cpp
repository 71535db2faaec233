// The debugger's register edits, conditional and log-only points, the point
// list, physical and interrupt breaks, run to a line, back to the last stop,
// the call stack, the watch list and the edit lock, each against a small
// hand-worked program.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "debugger/debug_condition.h"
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

// F000 4C        inca        A counts up from 00 (reset clears it)
// F001 B7 01 10  sta $0110
// F004 20 FA     bra $F000
const char* kCountingA = R"(
  org $F000
start:  inca
        sta $0110
        bra start
  org $FFFE
  fdb start
)";


TEST(DebuggerRegisters, EditsEachRegisterOfBothFamilies) {
    struct Case {
        const char* line;
        const char* regs; // the line `regs` prints afterwards
    };
    // The counting program after four steps: pc=F00A a=05 b=06 x=1234, the rest as reset left them.
    const Case main_cases[] = {
        {"reg main pc F000", "main pc=F000 a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main a 7F", "main pc=F00A a=7F b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main b 0", "main pc=F00A a=05 b=00 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main d ABCD", "main pc=F00A a=AB b=CD x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main x $4321", "main pc=F00A a=05 b=06 x=4321 y=FFFF u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main y 0", "main pc=F00A a=05 b=06 x=1234 y=0000 u=FFFF s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main u 1000", "main pc=F00A a=05 b=06 x=1234 y=FFFF u=1000 s=FFFF dp=00 cc=50 cycles=13"},
        {"reg main s 03FF", "main pc=F00A a=05 b=06 x=1234 y=FFFF u=FFFF s=03FF dp=00 cc=50 cycles=13"},
        {"reg main dp 1", "main pc=F00A a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=01 cc=50 cycles=13"},
        {"reg main cc FF", "main pc=F00A a=05 b=06 x=1234 y=FFFF u=FFFF s=FFFF dp=00 cc=FF cycles=13"},
    };
    for (const Case& c : main_cases) {
        auto b = board_with(kCountingMain);
        Debugger d(*b);
        ASSERT_TRUE(d.step(CpuId::Main, 4));
        EXPECT_EQ(command(d, c.line), "") << c.line;
        EXPECT_EQ(d.registers_line(CpuId::Main), c.regs) << c.line;
    }
    // The MCU (released by the main program): three steps leave pc=F007 a=05 b=86 x=1234.
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    p.mcu = "  org $F000\nmstart: ldx #$1234\n  ldaa #$05\n  ldab #$86\nloop: bra loop\n  org $FFFE\n  fdb mstart\n";
    const Case mcu_cases[] = {
        {"reg mcu pc F003", "mcu pc=F003 a=05 b=86 x=1234 sp=00FF cc=D8 cycles=7"},
        {"reg mcu a 11", "mcu pc=F007 a=11 b=86 x=1234 sp=00FF cc=D8 cycles=7"},
        {"reg mcu b 22", "mcu pc=F007 a=05 b=22 x=1234 sp=00FF cc=D8 cycles=7"},
        {"reg mcu d 3344", "mcu pc=F007 a=33 b=44 x=1234 sp=00FF cc=D8 cycles=7"},
        {"reg mcu x 0", "mcu pc=F007 a=05 b=86 x=0000 sp=00FF cc=D8 cycles=7"},
        {"reg mcu sp 0080", "mcu pc=F007 a=05 b=86 x=1234 sp=0080 cc=D8 cycles=7"},
        // bits 6-7 are not held: they read as 1 whatever is written
        {"reg mcu cc 01", "mcu pc=F007 a=05 b=86 x=1234 sp=00FF cc=C1 cycles=7"},
    };
    for (const Case& c : mcu_cases) {
        auto b = test::make_board(p);
        Debugger d(*b);
        ASSERT_TRUE(d.step(CpuId::Mcu, 3));
        EXPECT_EQ(command(d, c.line), "") << c.line;
        EXPECT_EQ(d.registers_line(CpuId::Mcu), c.regs) << c.line;
    }
}

TEST(DebuggerRegisters, BadEditsSayWhyAndChangeNothing) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"reg main q 1", "reg: 'q' is not a register of main (pc a b d x y u s dp cc)"},
        {"reg mcu y 1", "reg: 'y' is not a register of mcu (pc a b d x sp cc)"},
        {"reg main sp 1", "reg: 'sp' is not a register of main (pc a b d x y u s dp cc)"},
        {"reg main a 100", "reg: 100 is too large for a"},
        {"reg main pc 10000", "value '10000' is too large"},
        {"reg main a", "usage: reg CPU NAME VALUE"},
        {"reg main a zz", "bad value 'zz' (hexadecimal)"},
    };
    for (const Case& c : cases) {
        auto b = board_with(kCountingMain);
        Debugger d(*b);
        ASSERT_TRUE(d.step(CpuId::Main, 4));
        const auto before = state_of(*b);
        EXPECT_EQ(error_of(d, c.line), c.error) << c.line;
        EXPECT_TRUE(state_of(*b) == before) << c.line;
    }
}

TEST(DebuggerRegisters, SteppingBackReplaysAnEditAtItsStep) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 3));               // after LDB: pc=F007
    const auto before_edit = state_of(*b);
    EXPECT_EQ(command(d, "reg main x 4321"), "");
    const auto after_edit = state_of(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 2));               // STD, INC
    EXPECT_EQ(command(d, "back main 2"), "");          // right after the edit's step: the edit kept
    EXPECT_TRUE(state_of(*b) == after_edit);
    EXPECT_EQ(b->main_cpu.x, 0x4321);
    ASSERT_TRUE(d.step(CpuId::Main, 2));
    EXPECT_EQ(b->main_cpu.x, 0x4321);
    EXPECT_EQ(command(d, "back main 3"), "");          // one step further back: before it
    EXPECT_EQ(b->main_cpu.x, 0x1234);
    EXPECT_EQ(b->main_cpu.pc, 0xF005);
    ASSERT_TRUE(d.step(CpuId::Main, 1));
    EXPECT_TRUE(state_of(*b) == before_edit);          // and the edit is dropped with what lay ahead
}

// The board after four steps of the counting program: pc=F00A a=05 b=06
// d=0506 x=1234 y=u=s=FFFF dp=00 cc=50. Each condition's truth worked out
// by hand.
TEST(DebuggerConditions, ComparisonsAndTheirJoins) {
    struct Case {
        const char* text;
        bool holds;
    };
    const Case cases[] = {
        {"a == 05", true},
        {"a != 05", false},
        {"a == 5", true},
        {"x < 1234", false},
        {"x <= 1234", true},
        {"x > 1233", true},
        {"x >= 1235", false},
        {"d == 0506", true},
        {"b < 07", true},
        {"cc == 50", true},
        {"pc == F00A", true},
        {"s == FFFF && u == ffff && y == $FFFF", true},
        {"a == 05 && b == 07", false},
        {"a == 04 || b == 06", true},
        {"a == 04 || b == 06 && x == 0", false}, // && binds first
        {"b == 06 && x == 0 || a == 05", true},
        {"a==05&&b==06", true},
        {"a>=05||a<=04", true},
        {"address == F00A", true},
        {"dp > 0", false},
    };
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 4));
    for (const Case& c : cases) {
        Condition cond;
        ASSERT_EQ(parse_condition(c.text, CpuId::Main, false, false, cond), "") << c.text;
        const bool holds =
            cond.holds([&](DebugName n) { return n == DebugName::Address ? 0xF00Au : d.register_value(CpuId::Main, n); });
        EXPECT_EQ(holds, c.holds) << c.text;
    }
}

// The MCU after three steps: pc=F007 a=05 b=86 x=1234 sp=00FF, cc D8 as
// `regs` shows it (bits 6-7 read as 1, N set by LDAB #$86).
TEST(DebuggerConditions, TheMcusRegisters) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    p.mcu = "  org $F000\nmstart: ldx #$1234\n  ldaa #$05\n  ldab #$86\nloop: bra loop\n  org $FFFE\n  fdb mstart\n";
    auto b = test::make_board(p);
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Mcu, 3));
    const std::pair<const char*, bool> cases[] = {
        {"sp == 00FF", true}, {"cc == D8", true},  {"cc == 18", false}, {"d == 0586", true},
        {"b > 80", true},     {"x == 1234 && a == 05", true}, {"pc != F007", false},
    };
    for (const auto& [text, expected] : cases) {
        Condition cond;
        ASSERT_EQ(parse_condition(text, CpuId::Mcu, false, false, cond), "") << text;
        EXPECT_EQ(cond.holds([&](DebugName n) { return d.register_value(CpuId::Mcu, n); }), expected) << text;
    }
    // As a breakpoint's: the loop's BRA with B negative stops; with it positive it never does.
    std::string out;
    ASSERT_TRUE(run_debug_command(d, "bp mcu F007 if b >= 80 && sp == FF", out).ok);
    ASSERT_TRUE(run_debug_command(d, "go 3", out).ok);
    EXPECT_EQ(out, "break mcu F007\n");
    out.clear();
    ASSERT_TRUE(run_debug_command(d, "bc", out).ok);
    ASSERT_TRUE(run_debug_command(d, "bp mcu F007 if b < 80", out).ok);
    ASSERT_TRUE(run_debug_command(d, "go 3", out).ok);
    EXPECT_EQ(out.substr(0, 6), "frame ");
}

TEST(DebuggerConditions, BadConditionsSayWhy) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"bp main F000 if a = 05", "bp: condition: unexpected '='"},
        {"bp main F000 if q == 1", "bp: condition: 'q' is not a register of main or address"},
        {"bp main F000 if value == 1", "bp: condition: 'value' is not a register of main or address"},
        {"bp mcu F000 if y == 1", "bp: condition: 'y' is not a register of mcu or address"},
        {"wp main r 100 if s == 1 && z == 2", "wp: condition: 'z' is not a register of main, value or address"},
        {"bp main F000 if a == 100", "bp: condition: '100' is too large for a"},
        {"wp main r 100 if value == 100", "wp: condition: '100' is too large for value"},
        {"bp main F000 if a == 05 &&", "bp: condition: a comparison is 'NAME OP HEX'"},
        {"bp main F000 if a == 05 and b == 1", "bp: condition: 'and' is not && or ||"},
        {"bp main F000 if a == zz", "bp: condition: bad value 'zz' (hexadecimal)"},
        {"bp main F000 if a 05 ==", "bp: condition: '05' is not == != < <= > >="},
        {"bp main F000 if", "usage: bp CPU|phys ADDR [LEN] [if COND] [log]"},
        {"bp main F000 when a == 1", "bad length 'when' (hexadecimal)"},
        {"bp main F000 2 when", "usage: bp CPU|phys ADDR [LEN] [if COND] [log]"},
        {"wp main rw 100 2 log log", "usage: wp CPU|phys r|w|rw ADDR [LEN] [if COND] [log]"},
    };
    for (const Case& c : cases) {
        auto b = board_with(kCountingMain);
        Debugger d(*b);
        EXPECT_EQ(error_of(d, c.line), c.error) << c.line;
        EXPECT_TRUE(d.breakpoints().empty() && d.watchpoints().empty()) << c.line;
    }
}

TEST(DebuggerConditions, ConditionalAndLogOnlyBreakpoints) {
    auto b = board_with(kCountingA);
    Debugger d(*b);
    // Before STA: A has just been counted up.
    command(d, "bp main F001 if a == 03 log");
    command(d, "bp main F001 if a == 05");
    EXPECT_EQ(command(d, "go"), "log break main F001\nbreak main F001\n");
    EXPECT_EQ(b->main_cpu.a, 5);
    EXPECT_EQ(b->main_cpu.pc, 0xF001);
    // Each pass of A from 06 on: logged when it holds, never stopped until it wraps.
    command(d, "bc");
    command(d, "bp main F004 if a >= 07 && a <= 08 log");
    command(d, "bp main F004 if a == 09");
    EXPECT_EQ(command(d, "go"), "log break main F004\nlog break main F004\nbreak main F004\n");
    EXPECT_EQ(b->main_cpu.a, 9);
    EXPECT_TRUE(d.log.empty());
}

TEST(DebuggerConditions, ConditionalAndLogOnlyWatchpoints) {
    auto b = board_with(kCountingA);
    Debugger d(*b);
    command(d, "wp main w 0110 if value < 03 log");
    command(d, "wp main w 0100 20 if value == 04 && address == 0110");
    EXPECT_EQ(command(d, "go"),
              "log watch main write 0110=01 pc=F001\n"
              "log watch main write 0110=02 pc=F001\n"
              "watch main write 0110=04 pc=F001\n");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0110), 4);
    // Registers are those after the instruction: A=04, PC past the STA.
    command(d, "wc");
    command(d, "wp main w 0110 if a == 06 && pc == F004");
    EXPECT_EQ(command(d, "go"), "watch main write 0110=06 pc=F001\n");
    // A log-only point alone never stops a run: the frames end it.
    command(d, "wc");
    command(d, "wp main r F000 log");
    const std::string out = command(d, "go 1");
    EXPECT_EQ(out.rfind("frame 1\n"), out.size() - 8) << out;
    EXPECT_EQ(out.substr(0, 37), "log watch main read F000=4C pc=F000\n" "l");
}

TEST(DebuggerPoints, ListedWithNumbersAndDeletedByThem) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    command(d, "bp main F00D");
    command(d, "wp main rw 0110 if value==02 log");
    command(d, "bp phys 7FF00A if a == 05 || x >= 1000");
    command(d, "wp phys w 300100 10");
    command(d, "bi main");
    command(d, "bi mcu ocf tof log");
    command(d, "bi sub nmi");
    EXPECT_EQ(command(d, "bl"),
              "1: bp main F00D\n"
              "2: wp main rw 0110 1 if value == 02 log\n"
              "3: bp phys 7FF00A if a == 05 || x >= 1000\n"
              "4: wp phys w 300100 10\n"
              "5: bi main any\n"
              "6: bi mcu ocf tof log\n"
              "7: bi sub nmi\n");
    EXPECT_EQ(command(d, "bd 2"), "");
    EXPECT_EQ(command(d, "bd 5"), "");
    EXPECT_EQ(error_of(d, "bd 5"), "bd: no breakpoint or watchpoint 5");
    EXPECT_EQ(error_of(d, "bd x"), "bad number 'x' (decimal)");
    command(d, "bp sound C000");
    EXPECT_EQ(command(d, "bl"),
              "1: bp main F00D\n"
              "3: bp phys 7FF00A if a == 05 || x >= 1000\n"
              "4: wp phys w 300100 10\n"
              "6: bi mcu ocf tof log\n"
              "7: bi sub nmi\n"
              "8: bp sound C000\n");
    // Every listed line sets the same point again.
    auto b2 = board_with(kCountingMain);
    Debugger d2(*b2);
    const std::string listed = command(d, "bl");
    std::string again;
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\n', at);
        const std::string line = listed.substr(at, end - at);
        command(d2, line.substr(line.find(": ") + 2));
        at = end + 1;
    }
    EXPECT_EQ(command(d2, "bl"),
              "1: bp main F00D\n"
              "2: bp phys 7FF00A if a == 05 || x >= 1000\n"
              "3: wp phys w 300100 10\n"
              "4: bi mcu ocf tof log\n"
              "5: bi sub nmi\n"
              "6: bp sound C000\n");
    EXPECT_EQ(command(d, "bc"), "");
    EXPECT_EQ(command(d, "bl"), "4: wp phys w 300100 10\n");
}

TEST(DebuggerPoints, InterruptKindsEachProcessorHas) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    EXPECT_EQ(error_of(d, "bi main ocf"), "bi: 'ocf' is not an interrupt of main (irq, firq, nmi or any)");
    EXPECT_EQ(error_of(d, "bi mcu firq"), "bi: 'firq' is not an interrupt of mcu (irq, ocf, tof or any)");
    EXPECT_EQ(error_of(d, "bi"), "usage: bi CPU [irq|firq|nmi|any] [log]  (mcu: irq|ocf|tof|any)");
    EXPECT_TRUE(d.interrupt_breaks().empty());
}

// Main's windows 0 and 1 both map physical 300000 after a reset, so $0110
// and $2110 are one byte, and a routine in it can be called at both $0200
// and $2200.
const char* kTwoMappings = R"(
  org $F000
start:  lds #$0400
        inc $0110
        inc $2110
        lda #$39
        sta $0200
        jsr $0200
        jsr $2200
idle:   bra idle
  org $FFFE
  fdb start
)";

TEST(DebuggerPhysical, AWatchpointIsHitThroughTwoMappings) {
    auto b = board_with(kTwoMappings);
    Debugger d(*b);
    command(d, "wp phys w 300110");
    EXPECT_EQ(command(d, "go"), "watch main write 0110=01 phys 300110 pc=F004\n");
    EXPECT_EQ(command(d, "go"), "watch main write 2110=02 phys 300110 pc=F007\n");
    EXPECT_EQ(command(d, "go 2"), "frame 2\n");
    // A condition on the physical address and the byte: the RTS fetched
    // through both windows, not the INCs' reads of 300110 (00 and 01).
    auto b2 = board_with(kTwoMappings);
    Debugger d2(*b2);
    command(d2, "wp phys r 300100 200 if address == 300200 && value == 39 || address == 300110 && value > 01");
    EXPECT_EQ(command(d2, "go"), "watch main read 0200=39 phys 300200 pc=0200\n");
    EXPECT_EQ(command(d2, "go"), "watch main read 2200=39 phys 300200 pc=2200\n");
    EXPECT_EQ(command(d2, "go 2"), "frame 2\n");
}

TEST(DebuggerPhysical, ABreakpointIsHitThroughTwoMappings) {
    auto b = board_with(kTwoMappings);
    Debugger d(*b);
    command(d, "bp phys 300200");
    EXPECT_EQ(command(d, "go"), "break main 0200 phys 300200\n");
    EXPECT_EQ(b->main_cpu.s, 0x03FE);
    EXPECT_EQ(command(d, "go"), "break main 2200 phys 300200\n");
    EXPECT_EQ(command(d, "go 2"), "frame 2\n");
    // A CPU-view breakpoint at the same place sees only its own address.
    auto b2 = board_with(kTwoMappings);
    Debugger d2(*b2);
    command(d2, "bp main 2200");
    EXPECT_EQ(command(d2, "go"), "break main 2200\n");
}

TEST(DebuggerPoints, ABreakpointOnARangeStopsAtEachInstructionInIt) {
    // F004-F007 holds the second byte of LDA, LDB and STD: only instructions
    // that start there stop it.
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    command(d, "bp main F004 4");
    EXPECT_EQ(command(d, "go"), "break main F005\n");
    EXPECT_EQ(command(d, "go"), "break main F007\n");
    EXPECT_EQ(command(d, "go 1"), "frame 1\n");
    EXPECT_EQ(command(d, "bl"), "1: bp main F004 4\n");
    // The loop's BRA, again and again; the INC before it is outside.
    command(d, "bc");
    command(d, "bp main F00C 2");
    EXPECT_EQ(command(d, "go"), "break main F00D\n");
    const std::uint8_t count = b->memory.read(b->banks.physical(BankMapper::CpuId::Main, 0x0110));
    EXPECT_EQ(command(d, "go"), "break main F00D\n");
    EXPECT_EQ(b->memory.read(b->banks.physical(BankMapper::CpuId::Main, 0x0110)), std::uint8_t(count + 1));
    // In the physical space: 3001FF-300200 takes the routine at 0200.
    auto b2 = board_with(kTwoMappings);
    Debugger d2(*b2);
    command(d2, "bp phys 3001FF 2");
    EXPECT_EQ(command(d2, "go"), "break main 0200 phys 300200\n");
    EXPECT_EQ(command(d2, "go"), "break main 2200 phys 300200\n");
    EXPECT_EQ(error_of(d2, "bp main F000 0"), "bp: the length is 0");
    EXPECT_EQ(error_of(d2, "bp phys 7FFFFF 2"), "bp: the range runs past the physical space (7FFFFF)");
    EXPECT_EQ(error_of(d2, "bp main F000 10001"), "length '10001' is too large");
}

TEST(DebuggerPhysical, PokeAndDumpOfThePhysicalSpace) {
    auto b = board_with(kTwoMappings);
    Debugger d(*b);
    // One RAM byte, seen through both of main's windows onto it.
    command(d, "poke phys 300110 AB CD");
    EXPECT_EQ(command(d, "dump main 0110 2"), "0110: AB CD\n");
    EXPECT_EQ(command(d, "dump main 2110 1"), "2110: AB\n");
    EXPECT_EQ(command(d, "dump phys 300110 2"), "300110: AB CD\n");
    // Program ROM keeps its bytes.
    const std::string rom = command(d, "dump phys 7FFFF0 10");
    command(d, "poke phys 7FFFF0 00 11 22");
    EXPECT_EQ(command(d, "dump phys 7FFFF0 10"), rom);
    EXPECT_EQ(rom.substr(0, 7), "7FFFF0:");
    EXPECT_EQ(error_of(d, "poke phys 7FFFFF 00 00"), "poke: the bytes run past the physical space (7FFFFF)");
    EXPECT_EQ(error_of(d, "dump phys 7FFFF0 11"), "dump: the bytes run past the physical space (7FFFFF)");
    d.edits_refused = "a movie is recording";
    EXPECT_EQ(error_of(d, "poke phys 300110 00"), "poke: a movie is recording");
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: AB\n");
}

TEST(DebuggerPhysical, APhysicalPokeIsReplayedWhenSteppingBack) {
    auto b = board_with(kTwoMappings);
    Debugger d(*b);
    command(d, "step main 2"); // LDS, INC $0110: the byte is 01
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: 01\n");
    command(d, "poke phys 300110 AB");
    command(d, "step main 1"); // INC $2110
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: AC\n");
    command(d, "back main 1");
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: AB\n");
    command(d, "back main 1");
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: 00\n");
    command(d, "step main 2");
    EXPECT_EQ(command(d, "dump phys 300110 1"), "300110: 02\n");
}

TEST(DebuggerPhysical, TheSubProcessorHitsItToo) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    // The sub CPU's window 0 maps physical 300000 as main's does.
    p.sub = "  org $F000\nsubstart: lda #$5A\n  sta $0130\nloop: bra loop\n  org $FFFE\n  fdb substart\n";
    auto b = test::make_board(p);
    Debugger d(*b);
    command(d, "wp phys w 300130");
    EXPECT_EQ(command(d, "go"), "watch sub write 0130=5A phys 300130 pc=F002\n");
    // Main's window 7 is 7FE000: its loop's BRA.
    command(d, "bp phys 7FF00D");
    EXPECT_EQ(command(d, "go"), "break main F00D phys 7FF00D\n");
}

// Main enables its IRQ (raised by the board at the end of each frame); the
// handler acknowledges it and counts at $0111.
const char* kIrqMain = R"(
  org $F000
start:  lds #$0400
        andcc #$EF
loop:   inc $0110
        bra loop
handler: sta $F600
        inc $0111
        rti
  org $FFF8
  fdb handler
  org $FFFE
  fdb start
)";

// As above, but waiting in CWAI, which takes the interrupt within the instruction.
const char* kCwaiMain = R"(
  org $F000
start:  lds #$0400
wait:   cwai #$EF
        inc $0110
        bra wait
handler: sta $F600
        inc $0111
        rti
  org $FFF8
  fdb handler
  org $FFFE
  fdb start
)";

TEST(DebuggerInterrupts, BreaksWhenTheIrqIsTaken) {
    const asmr::Assembly as = test::assemble_ok(kIrqMain, asmr::Isa::M6809);
    auto b = board_with(kIrqMain);
    Debugger d(*b);
    command(d, "bi main firq nmi");
    EXPECT_EQ(command(d, "go 2"), "frame 2\n"); // the IRQ is taken, but not watched
    command(d, "bc");
    command(d, "bi main irq");
    const Debugger::Stop s = d.go(5);
    ASSERT_EQ(s.kind, Kind::Interrupt);
    EXPECT_EQ(s.interrupt, Debugger::Interrupt::Irq);
    EXPECT_EQ(s.pc, as.symbol("handler"));
    EXPECT_EQ(b->main_cpu.pc, as.symbol("handler"));
    // The whole state stacked, PC at S+10: the interrupted loop.
    EXPECT_EQ(b->main_cpu.s, 0x0400 - 12);
    // F006 inc $0110, F009 bra loop: it came in before one of them.
    EXPECT_TRUE(s.address == 0xF006 || s.address == 0xF009) << s.address;
    EXPECT_EQ(d.peek(CpuId::Main, 0x03F4 + 10) << 8 | d.peek(CpuId::Main, 0x03F4 + 11), s.address);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0111), 1); // the handler ran once, last frame
    const std::uint64_t frame = b->frame_counter;
    EXPECT_EQ(d.stop_line(s), std::string("interrupt main irq pc=F00B return=") + (s.address == 0xF006 ? "F006" : "F009"));
    // One a frame.
    EXPECT_EQ(command(d, "go").substr(0, 28), "interrupt main irq pc=F00B r");
    EXPECT_EQ(b->frame_counter, frame + 1);
    // Log only: a line each frame, and the run goes on.
    command(d, "bc");
    command(d, "bi main any log");
    // The frame under way has had its IRQ; each of the two after it has one
    // (the counter goes up as a frame ends: 1 after the stop, 3 more).
    const std::string out = command(d, "go 3");
    const std::regex logged("log interrupt main irq pc=F00B return=F00(6|9)\n");
    const std::string tail = "frame " + std::to_string(frame + 4) + "\n";
    ASSERT_GT(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    const std::string logs = out.substr(0, out.size() - tail.size());
    const auto count = std::distance(std::sregex_iterator(logs.begin(), logs.end(), logged), std::sregex_iterator());
    EXPECT_EQ(count, 2) << out;
    EXPECT_EQ(std::regex_replace(logs, logged, ""), "") << out;
}

TEST(DebuggerInterrupts, ACwaiThatTakesTheInterruptIsABreak) {
    const asmr::Assembly as = test::assemble_ok(kCwaiMain, asmr::Isa::M6809);
    auto b = board_with(kCwaiMain);
    Debugger d(*b);
    // At the CWAI with I still set from the reset: nothing is due before the
    // step; the CWAI clears I and takes the IRQ raised here within itself.
    EXPECT_EQ(command(d, "run main F004"), "");
    ASSERT_TRUE(b->main_cpu.cc & Cpu6809::kFlagI);
    b->main_cpu.irq_line = true;
    command(d, "bi main any");
    EXPECT_EQ(command(d, "go 5"), "interrupt main irq pc=F00B return=F006\n");
    EXPECT_EQ(b->main_cpu.pc, as.symbol("handler"));
    EXPECT_EQ(as.symbol("wait") + 2, 0xF006u);
    EXPECT_EQ(b->main_cpu.s, 0x0400 - 12);
}

TEST(DebuggerInterrupts, TheMcuIrqIsABreak) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    // F000 0E cli; F001 20 FE bra; F003 3B rti (the line stays high: it comes back at once)
    p.mcu = "  org $F000\nmstart: cli\nloop: bra loop\nhandler: rti\n  org $FFF8\n  fdb handler\n  org $FFFE\n  fdb mstart\n";
    auto b = test::make_board(p);
    Debugger d(*b);
    command(d, "bi mcu ocf tof");
    EXPECT_EQ(command(d, "go 2"), "frame 2\n");
    command(d, "bc");
    command(d, "bi mcu irq");
    EXPECT_EQ(command(d, "go 5"), "interrupt mcu irq pc=F003 return=F001\n");
    EXPECT_EQ(b->mcu.sp, 0x00FF - 7);
}

TEST(DebuggerRun, RunsToALineUnlessABreakComesFirst) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    EXPECT_EQ(command(d, "run main F00D"), "");
    EXPECT_EQ(b->main_cpu.pc, 0xF00D);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0110), 1);
    // Started on the line: it is run, and the next pass stops.
    EXPECT_EQ(command(d, "run main F00D"), "");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0110), 2);
    EXPECT_TRUE(d.breakpoints().empty());
    command(d, "wp main w 0110");
    EXPECT_EQ(command(d, "run main F00D"), "watch main write 0110=03 pc=F00A\n");
    command(d, "wc");
    const std::uint64_t frame = b->frame_counter;
    EXPECT_EQ(error_of(d, "run main 1234 2"), "run: main has not reached 1234 within 2 frames");
    EXPECT_EQ(b->frame_counter, frame + 2);
    // The one-time breakpoint is gone: a run with frames stops at their end.
    EXPECT_EQ(command(d, "go 1"), "frame " + std::to_string(frame + 3) + "\n");
    EXPECT_EQ(error_of(d, "run main 1234 1"), "run: main has not reached 1234 within 1 frame");
}

TEST(DebuggerBackToHit, EqualsTheStateAtEachEarlierStop) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    command(d, "bp main F00D");
    command(d, "bp main F00A if a == 77 log"); // never stops
    std::vector<std::vector<std::uint8_t>> at_stop;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(command(d, "go"), "break main F00D\n");
        at_stop.push_back(state_of(*b));
    }
    for (int i = 2; i >= 0; --i) {
        EXPECT_EQ(command(d, "back bp"), "") << i;
        EXPECT_TRUE(state_of(*b) == at_stop[std::size_t(i)]) << i;
        EXPECT_EQ(b->main_cpu.pc, 0xF00D);
        EXPECT_EQ(d.peek(CpuId::Main, 0x0110), i + 1);
    }
    // Nothing before the first: the board stays where it is.
    EXPECT_EQ(error_of(d, "back bp"), "back bp: no stop within the 1 frame kept");
    EXPECT_TRUE(state_of(*b) == at_stop[0]);
    // Running on from there goes the same way again.
    EXPECT_EQ(command(d, "go"), "break main F00D\n");
    EXPECT_TRUE(state_of(*b) == at_stop[1]);
}

TEST(DebuggerBackToHit, AWatchpointStopAcrossFrames) {
    auto b = board_with(kIrqMain);
    Debugger d(*b);
    command(d, "wp main w 0111"); // the handler's count: once a frame
    std::vector<std::vector<std::uint8_t>> at_stop;
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(command(d, "go"), "watch main write 0111=0" + std::to_string(i + 1) + " pc=F00E\n");
        at_stop.push_back(state_of(*b));
        frames.push_back(b->frame_counter);
    }
    command(d, "go 1"); // on to the frame's end
    EXPECT_EQ(command(d, "back bp"), "");
    EXPECT_TRUE(state_of(*b) == at_stop[2]);
    EXPECT_EQ(command(d, "back bp"), "");
    EXPECT_TRUE(state_of(*b) == at_stop[1]);
    EXPECT_EQ(b->frame_counter, frames[1]);
    // The interrupt break too stops a run: the IRQ entry of the same frame comes before the count.
    command(d, "bi main irq");
    EXPECT_EQ(command(d, "back bp"), "");
    EXPECT_EQ(b->main_cpu.pc, 0xF00B);
    EXPECT_EQ(b->main_cpu.s, 0x0400 - 12);
    EXPECT_EQ(d.peek(CpuId::Main, 0x0111), 1);
    EXPECT_EQ(command(d, "go"), "watch main write 0111=02 pc=F00E\n");
    EXPECT_TRUE(state_of(*b) == at_stop[1]);
}

TEST(DebuggerBackToHit, NeedsAPointThatStops) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    command(d, "go 1");
    EXPECT_EQ(error_of(d, "back bp"), "back bp: no breakpoint, watchpoint or interrupt break that stops");
    command(d, "bp main F00D log");
    EXPECT_EQ(error_of(d, "back bp"), "back bp: no breakpoint, watchpoint or interrupt break that stops");
    auto plain = board_with(kCountingMain);
    Debugger fresh(*plain);
    command(fresh, "bp main F00D");
    EXPECT_EQ(error_of(fresh, "back bp"), "back bp: no start kept of the frame under way");
}

// A call two levels deep, stopped in the inner routine:
// F000 10 CE 04 00  lds #$0400
// F004 BD F0 0C     jsr sub1      pushes F007
// F007 7C 01 10     inc $0110
// F00A 20 FE        bra idle
// F00C 7C 01 11     inc $0111
// F00F 8D 04        bsr sub2      pushes F011
// F011 7C 01 12     inc $0112
// F014 39           rts
// F015 6E 84        jmp ,x        (sub2, entered with X = F018)
// F018 AD 84        jsr ,x        ... indexed: pushes F01A into itself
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
sub2:   ldx #sub3
        jsr ,x
        rts
sub3:   nop
        rts
  org $FFFE
  fdb start
)";

TEST(DebuggerStack, NestedCallsInnermostFirst) {
    const asmr::Assembly as = test::assemble_ok(kCallingMain, asmr::Isa::M6809);
    ASSERT_EQ(as.symbol("sub2"), 0xF015u);
    ASSERT_EQ(as.symbol("sub3"), 0xF01Bu);
    auto b = board_with(kCallingMain);
    Debugger d(*b);
    command(d, "bp main F01B");
    EXPECT_EQ(command(d, "go"), "break main F01B\n");
    EXPECT_EQ(b->main_cpu.s, 0x03FA);
    // F015 8E F0 1B ldx #sub3; F018 AD 84 jsr ,x; F01A 39 rts
    EXPECT_EQ(command(d, "stack main"),
              "03FA: F01A from F018 jsr   ,x\n"
              "03FC: F011 from F00F bsr   $F015\n"
              "03FE: F007 from F004 jsr   >$F00C\n");
    // Out at the top level nothing is left.
    command(d, "bc");
    command(d, "run main F00A");
    EXPECT_EQ(command(d, "stack main"), "no calls found on the stack\n");
}

TEST(DebuggerStack, AnInterruptFrameUnderACall) {
    // The handler calls a routine: its return lies above the frame the IRQ
    // stacked. The loop changes no flag, so the stacked CC is known.
    // F000 lds #$0400; F004 andcc #$EF; F006 bra loop; F008 sta $F600;
    // F00B bsr count; F00D rti; F00E inc $0111; F011 rts
    const char* program = R"(
  org $F000
start:  lds #$0400
        andcc #$EF
loop:   bra loop
handler: sta $F600
        bsr count
        rti
count:  inc $0111
        rts
  org $FFF8
  fdb handler
  org $FFFE
  fdb start
)";
    const asmr::Assembly as = test::assemble_ok(program, asmr::Isa::M6809);
    ASSERT_EQ(as.symbol("count"), 0xF00Eu);
    auto b = board_with(program);
    Debugger d(*b);
    command(d, "bp main F00E");
    EXPECT_EQ(command(d, "go"), "break main F00E\n");
    EXPECT_EQ(b->main_cpu.s, 0x03F2);
    // CC stacked: E set, F set from the reset, I cleared by the ANDCC, N Z V C as LDS left them (clear).
    EXPECT_EQ(command(d, "stack main"),
              "03F2: F00D from F00B bsr   $F00E\n"
              "03F4: F006 interrupted (cc=C0)\n");
}

TEST(DebuggerStack, TheMcuStack) {
    test::BoardPrograms p;
    p.main = test::kReleasingMain;
    // F000 8E 00 EF lds #$00EF; F003 BD F0 08 jsr sub1; F006 20 FE bra; F008 8D 01 bsr sub2; F00A 39 rts;
    // F00B 01 nop; F00C 39 rts
    p.mcu = R"(
  org $F000
mstart: lds #$00EF
        jsr sub1
idle:   bra idle
sub1:   bsr sub2
        rts
sub2:   nop
        rts
  org $FFFE
  fdb mstart
)";
    const asmr::Assembly as = test::assemble_ok(p.mcu, asmr::Isa::HD6301);
    ASSERT_EQ(as.symbol("sub2"), 0xF00Bu);
    auto b = test::make_board(p);
    Debugger d(*b);
    command(d, "bp mcu F00B");
    EXPECT_EQ(command(d, "go"), "break mcu F00B\n");
    EXPECT_EQ(b->mcu.sp, 0x00EB);
    EXPECT_EQ(command(d, "stack mcu"),
              "00EC: F00A from F008 bsr   $F00B\n"
              "00EE: F006 from F003 jsr   >$F008\n");
}

TEST(DebuggerWatchList, ValuesNowAndTheSearchsCandidates) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    ASSERT_TRUE(d.step(CpuId::Main, 4)); // $0100-0101 = 05 06
    command(d, "watch main 0110");
    command(d, "watch main 0100 16");
    command(d, "watch main 0101 8");
    EXPECT_EQ(command(d, "watch list"), "1: main 0110 = 00 (0)\n2: main 0100 = 0506 (1286)\n3: main 0101 = 06 (6)\n");
    ASSERT_TRUE(d.step(CpuId::Main, 2 * 12));
    EXPECT_EQ(command(d, "watch list"), "1: main 0110 = 0C (12)\n2: main 0100 = 0506 (1286)\n3: main 0101 = 06 (6)\n");
    EXPECT_EQ(command(d, "watch del 2"), "");
    EXPECT_EQ(command(d, "watch list"), "1: main 0110 = 0C (12)\n2: main 0101 = 06 (6)\n");
    EXPECT_EQ(error_of(d, "watch del 3"), "watch del: no watch 3 (2 in the list)");
    EXPECT_EQ(error_of(d, "watch main 0100 32"), "watch: '32' is not 8 or 16");
    EXPECT_EQ(command(d, "watch clear"), "");
    EXPECT_EQ(command(d, "watch list"), "");
    // The counter found by a search goes to the list.
    command(d, "search start main 0100 20");
    ASSERT_TRUE(d.step(CpuId::Main, 2 * 3));
    EXPECT_EQ(command(d, "search inc 3"), "1 candidate\n");
    EXPECT_EQ(command(d, "search watch"), "1 watch added\n");
    EXPECT_EQ(command(d, "watch list"), "1: main 0110 = 0F (15)\n");
    // At most 64 at a time, the first ones.
    command(d, "search start main 0000 100 16");
    EXPECT_EQ(command(d, "search watch"), "64 watches added\n");
    ASSERT_EQ(d.watches.size(), 65u);
    EXPECT_EQ(d.watches[1].address, 0x0000);
    EXPECT_EQ(d.watches[64].address, 0x003F);
    EXPECT_EQ(d.watches[64].bits, 16);
}

TEST(DebuggerEditLock, RefusesEditsWhileSetAndFrozenBytesWait) {
    auto b = board_with(kCountingMain);
    Debugger d(*b);
    command(d, "freeze main 0120 AA");
    ASSERT_TRUE(d.step(CpuId::Main, 4));
    EXPECT_EQ(d.peek(CpuId::Main, 0x0120), 0xAA);
    command(d, "poke main 0120 00");
    d.edits_refused = "a movie is being recorded";
    const auto before = state_of(*b);
    EXPECT_EQ(error_of(d, "poke main 0120 55"), "poke: a movie is being recorded");
    EXPECT_EQ(error_of(d, "reg main a 1"), "reg: a movie is being recorded");
    EXPECT_EQ(error_of(d, "freeze main 0121 1"), "freeze: a movie is being recorded");
    EXPECT_EQ(d.set_register(CpuId::Mcu, "a", 1), "a movie is being recorded");
    EXPECT_TRUE(state_of(*b) == before);
    // The frozen byte is not written at the next frame's start either.
    command(d, "go 2");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0120), 0x00);
    d.edits_refused.clear();
    command(d, "go 1");
    EXPECT_EQ(d.peek(CpuId::Main, 0x0120), 0xAA);
    EXPECT_EQ(command(d, "reg main a 1"), "");
    EXPECT_EQ(b->main_cpu.a, 1);
}

// The demo set under the new kinds of points, stopping again and again: the
// same state after every frame as a straight run.
TEST(DebuggerPoints, DemoRunUnderNewPointsEqualsAStraightRun) {
    constexpr int kFrames = 8;
    std::vector<std::vector<std::uint8_t>> expected;
    {
        auto b = std::make_unique<Board>();
        b->load(test::demo_prepared_set());
        b->reset(false);
        for (int f = 0; f < kFrames; ++f) {
            b->run_frame();
            expected.push_back(state_of(*b));
        }
    }
    const std::vector<std::vector<std::string>> setups = {
        {"bi main any", "bi sub any", "bi sound any", "bi mcu any"},
        {"wp phys rw 0 800000", "bp main 0000 log"},
        {"wp main rw 0 10000 if value == 00 log", "wp sound w 0 10000 if a > 80", "bi mcu any log"},
    };
    for (const auto& setup : setups) {
        auto b = std::make_unique<Board>();
        b->load(test::demo_prepared_set());
        b->reset(false);
        Debugger d(*b);
        for (const std::string& line : setup) command(d, line);
        int stops = 0;
        std::size_t logged = 0;
        for (int f = 0; f < kFrames; ++f) {
            for (;;) {
                const std::string out = command(d, "go 1");
                for (std::size_t at = 0; (at = out.find("log ", at)) != std::string::npos; at += 4) ++logged;
                if (out.find("frame ") != std::string::npos) break;
                ++stops;
            }
            ASSERT_TRUE(state_of(*b) == expected[std::size_t(f)]) << setup[0] << ", frame " << f;
        }
        EXPECT_GT(std::size_t(stops) + logged, 0u) << setup[0];
    }
}

} // namespace
} // namespace mw
