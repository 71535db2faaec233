// The debugger's requests and the language's lines: each line read into the
// request written out here by hand, that request written back as its line
// and read again into itself; lines refused with their exact reasons, and
// requests refused when they run. The numbers both the lines and the
// conditions read.
#include <gtest/gtest.h>

#include <string>

#include "debugger/debug_numbers.h"
#include "debugger/debug_request.h"
#include "debugger_fixture.h"

namespace mw {
namespace {

using Name = DebugName;
using Op = Comparison::Op;

TEST(DebugRequest, LinesReadIntoRequestsAndBack) {
    struct Case {
        const char* line;
        DebugRequest request;
        const char* text;  // the request written back
        bool changes_board;
    };
    Debugger::Breakpoint conditional{CpuId::Sub, 0xE000};
    conditional.condition.any_of = {{{Name::A, Op::Eq, 0x05}, {Name::X, Op::Ge, 0x1234}}, {{Name::Pc, Op::Ne, 0xE002}}};
    const Case cases[] = {
        {"bp main f00d", SetBreakpoint{{CpuId::Main, 0xF00D}}, "bp main F00D", false},
        {"  bp   phys $300110 10 log ", SetBreakpoint{{CpuId::Main, 0x300110, {}, true, true, 0, 0x10}}, "bp phys 300110 10 log", false},
        {"bp sub E000 if a == 5 && x >= 1234 || pc != e002", SetBreakpoint{conditional},
         "bp sub E000 if a == 05 && x >= 1234 || pc != E002", false},
        {"wp main rw 0x110", SetWatchpoint{{CpuId::Main, true, true, 0x110, 1}}, "wp main rw 0110 1", false},
        {"wp phys w 2F8000 2000 if value > 7F",
         SetWatchpoint{{CpuId::Main, false, true, 0x2F8000, 0x2000, {{{{Name::Value, Op::Gt, 0x7F}}}}, false, true}},
         "wp phys w 2F8000 2000 if value > 7F", false},
        {"wp sound r FFFF 10000", SetWatchpoint{{CpuId::Sound, true, false, 0xFFFF, 0x10000}}, "wp sound r FFFF 10000", false},
        {"bi mcu tof ocf log", SetInterruptBreak{{CpuId::Mcu, 0x18, true}}, "bi mcu ocf tof log", false},
        {"bi main", SetInterruptBreak{{CpuId::Main, 0x07}}, "bi main any", false},
        {"bi sub firq", SetInterruptBreak{{CpuId::Sub, 0x02}}, "bi sub firq", false},
        {"bc", ClearBreakpoints{}, "bc", false},
        {"wc", ClearWatchpoints{}, "wc", false},
        {"bl", ListPoints{}, "bl", false},
        {"bd 3", DeletePoint{3}, "bd 3", false},
        {"go", Go{}, "go", true},
        {"go 12", Go{12}, "go 12", true},
        {"step sub", Step{CpuId::Sub, 1}, "step sub", true},
        {"step main 1", Step{CpuId::Main, 1}, "step main", true},
        {"step mcu 250", Step{CpuId::Mcu, 250}, "step mcu 250", true},
        {"over sound", StepOver{CpuId::Sound}, "over sound", true},
        {"out main", StepOut{CpuId::Main}, "out main", true},
        {"run main E200", RunTo{CpuId::Main, 0xE200, 100}, "run main E200", true},
        {"run sub $e2 7", RunTo{CpuId::Sub, 0x00E2, 7}, "run sub 00E2 7", true},
        {"back main", Back{CpuId::Main, 1}, "back main", true},
        {"back sound 3", Back{CpuId::Sound, 3}, "back sound 3", true},
        {"back frame", BackFrames{1}, "back frame", true},
        {"back frame 2", BackFrames{2}, "back frame 2", true},
        {"back bp", BackToHit{}, "back bp", true},
        {"regs mcu", ShowRegisters{CpuId::Mcu}, "regs mcu", false},
        {"reg main a 3f", SetRegister{CpuId::Main, "a", 0x3F}, "reg main a 3F", true},
        {"reg mcu sp 1ff", SetRegister{CpuId::Mcu, "sp", 0x1FF}, "reg mcu sp 01FF", true},
        {"reg main cc 5", SetRegister{CpuId::Main, "cc", 0x05}, "reg main cc 05", true},
        {"stack sub", ShowStack{CpuId::Sub}, "stack sub", false},
        {"dump main pc 40", Dump{CpuId::Main, false, std::nullopt, 0x40}, "dump main pc 40", false},
        {"dump sound 0 8", Dump{CpuId::Sound, false, 0x0000, 0x8}, "dump sound 0000 8", false},
        {"dump phys 300110 10000", Dump{CpuId::Main, true, 0x300110, 0x10000}, "dump phys 300110 10000", false},
        {"poke main FFFF 1 2", Poke{CpuId::Main, false, 0xFFFF, {0x01, 0x02}}, "poke main FFFF 01 02", true},
        {"poke phys 7fffff 0", Poke{CpuId::Main, true, 0x7FFFFF, {0x00}}, "poke phys 7FFFFF 00", true},
        {"dasm mcu F000 4", Disassemble{CpuId::Mcu, 0xF000, 4}, "dasm mcu F000 4", false},
        {"dasm main pc 65536", Disassemble{CpuId::Main, std::nullopt, 65536}, "dasm main pc 65536", false},
        {"search start main 0200 100", SearchStart{CpuId::Main, 0x0200, 0x100, 8, false},
         "search start main 0200 100 8 unsigned", false},
        {"search start sub 0 10000 signed 16", SearchStart{CpuId::Sub, 0x0000, 0x10000, 16, true},
         "search start sub 0000 10000 16 signed", false},
        {"search eq 1f", SearchNarrow{RamSearch::Test::Eq, SearchOperand{false, false, 0x1F}}, "search eq 1F", false},
        {"search lt #-128", SearchNarrow{RamSearch::Test::Lt, SearchOperand{true, true, 128}}, "search lt #-128", false},
        {"search dec #3", SearchNarrow{RamSearch::Test::Dec, SearchOperand{true, false, 3}}, "search dec #3", false},
        {"search changed", SearchNarrow{RamSearch::Test::Changed, std::nullopt}, "search changed", false},
        {"search inc", SearchNarrow{RamSearch::Test::Inc, std::nullopt}, "search inc", false},
        {"search list", SearchList{}, "search list", false},
        {"search watch", SearchWatch{}, "search watch", false},
        {"search undo", SearchUndo{}, "search undo", false},
        {"watch main 0110", AddWatch{{CpuId::Main, 0x0110, 8}}, "watch main 0110", false},
        {"watch sub 200 16", AddWatch{{CpuId::Sub, 0x0200, 16}}, "watch sub 0200 16", false},
        {"watch list", ListWatches{}, "watch list", false},
        {"watch del 2", DeleteWatch{2}, "watch del 2", false},
        {"watch clear", ClearWatches{}, "watch clear", false},
        {"freeze main 10 5", Freeze{CpuId::Main, 0x0010, 0x05}, "freeze main 0010 05", true},
        {"unfreeze mcu 80", Unfreeze{CpuId::Mcu, 0x0080}, "unfreeze mcu 0080", false},
        {"trace mcu main out.txt", TraceTo{{true, false, false, true}, "out.txt"}, "trace main mcu out.txt", false},
        {"trace off", TraceOff{}, "trace off", false},
        {"quit", Quit{}, "quit", false},
        // A script's path is the rest of the line, blanks inside it as typed.
        {"script load bot.lua", ScriptLoad{"bot.lua"}, "script load bot.lua", false},
        {"  script  load   my  scripts/hud one.lua \t", ScriptLoad{"my  scripts/hud one.lua"},
         "script load my  scripts/hud one.lua", false},
        {"script load C:\\Users\\Ann\\#1.lua", ScriptLoad{"C:\\Users\\Ann\\#1.lua"},
         "script load C:\\Users\\Ann\\#1.lua", false},
        {"script load ;x.lua", ScriptLoad{";x.lua"}, "script load ;x.lua", false},
        {"script stop", ScriptStop{}, "script stop", false},
        {"script  reload", ScriptReload{}, "script reload", false},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = parse_debug_line(c.line);
        EXPECT_EQ(parsed.error, "") << c.line;
        ASSERT_TRUE(parsed.request.has_value()) << c.line;
        EXPECT_TRUE(*parsed.request == c.request) << c.line << " read as " << debug_line(*parsed.request);
        EXPECT_EQ(debug_line(c.request), c.text) << c.line;
        const ParsedLine again = parse_debug_line(c.text);
        EXPECT_TRUE(again.request && *again.request == c.request) << c.text;
        EXPECT_EQ(changes_board(c.request), c.changes_board) << c.line;
        EXPECT_EQ(command_changes_board(c.line), c.changes_board) << c.line;
    }
}

// A NUL byte is named by its column rather than cutting the message short
// where it is printed.
TEST(DebugRequest, ANulByteIsRefusedByItsColumn) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view line;
        const char* error;
    };
    const Case cases[] = {
        {"\0"sv, "a NUL byte at column 1"},
        {"bp main F0\0\x30"sv, "a NUL byte at column 11"},
        {"# a comment \0"sv, "a NUL byte at column 13"},
        {"fly\0away"sv, "a NUL byte at column 4"},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = parse_debug_line(c.line);
        EXPECT_FALSE(parsed.request.has_value()) << c.error;
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.error.find('\0'), std::string::npos);
    }
}

TEST(DebugRequest, BlankLinesAndCommentsAreNoRequest) {
    for (const char* line : {"", "   ", "\t", "# go", "  ;step main", "#"}) {
        const ParsedLine parsed = parse_debug_line(line);
        EXPECT_FALSE(parsed.request.has_value()) << line;
        EXPECT_EQ(parsed.error, "") << line;
    }
}

TEST(DebugRequest, LinesRefusedSayWhy) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"fly", "unknown command 'fly'"},
        {"bp", "usage: bp CPU|phys ADDR [LEN] [if COND] [log]"},
        {"bp main 10000", "address '10000' is too large"},
        {"bp phys 800000", "address '800000' is too large"},
        {"bp main 123456789", "bad address '123456789' (hexadecimal)"},
        {"bp main 0x", "bad address '0x' (hexadecimal)"},
        {"bp main F000 0", "bp: the length is 0"},
        {"bp phys 7FFFFF 2", "bp: the range runs past the physical space (7FFFFF)"},
        {"bp main F000 if a = 05", "bp: condition: unexpected '='"},
        // Condition values take six digits at most, the words of a line eight.
        {"bp main F000 if pc == 0000001", "bp: condition: bad value '0000001' (hexadecimal)"},
        {"bp main 00000001 if pc == $000001", nullptr},
        {"wp main x 100", "wp: 'x' is not r, w or rw"},
        {"wp phys r 7FFFF0 11", "wp: the range runs past the physical space (7FFFFF)"},
        {"wp main r 100 if value == 100", "wp: condition: '100' is too large for value"},
        {"bi mcu firq", "bi: 'firq' is not an interrupt of mcu (irq, ocf, tof or any)"},
        {"bc now", "usage: bc"},
        {"bd x", "bad number 'x' (decimal)"},
        {"go 1x", "bad frame count '1x' (decimal)"},
        // Counts a person would ask for: ten million steps, 100000 frames.
        {"go 100000", nullptr},
        {"go 100001", "go: at most 100000 frames"},
        {"go 999999999999", "go: at most 100000 frames"},
        {"step main 10000000", nullptr},
        {"step main 10000001", "step: at most 10000000 instructions"},
        {"step sub 999999999999", "step: at most 10000000 instructions"},
        {"run main F00A 100000", nullptr},
        {"run main F00A 100001", "run: at most 100000 frames"},
        {"run mcu F000 999999999999", "run: at most 100000 frames"},
        {"step main 1234567890123", "bad count '1234567890123' (decimal)"},
        {"step main -1", "bad count '-1' (decimal)"},
        {"over", "usage: over CPU"},
        {"out main 2", "usage: out CPU"},
        {"run cpu0 100", "unknown processor 'cpu0' (main, sub, sound or mcu)"},
        {"back main 0", "back: the count is 0"},
        {"back bp 2", "usage: back bp"},
        {"back", "usage: back CPU|frame|bp [N]"},
        {"reg main a", "usage: reg CPU NAME VALUE"},
        {"reg main pc 10000", "value '10000' is too large"},
        {"dump phys pc 10", "bad address 'pc' (hexadecimal)"},
        {"dump main 0 10001", "length '10001' is too large"},
        {"poke main 100 1FF", "byte '1FF' is too large"},
        {"poke main", "usage: poke CPU|phys ADDR BYTE..."},
        {"poke phys 800000 0", "address '800000' is too large"},
        {"dasm main 0 x", "bad line count 'x' (decimal)"},
        {"search", "usage: search start|eq|ne|lt|gt|changed|unchanged|inc|dec|list|undo ..."},
        {"search start main 0100", "usage: search start CPU ADDR LEN [8|16] [signed|unsigned]"},
        {"search start main 0100 10 32", "search start: '32' is not 8, 16, signed or unsigned"},
        {"search fly", "search: unknown step 'fly'"},
        {"search changed 1", "usage: search changed"},
        {"search eq 1 2", "usage: search eq [VALUE]"},
        {"search list all", "usage: search list"},
        {"search eq zz", "bad value 'zz' (hexadecimal)"},
        {"search eq #1x", "bad value '1x' (decimal)"},
        {"search eq #", "bad value '' (decimal)"},
        {"watch main 0100 32", "watch: '32' is not 8 or 16"},
        {"watch del", "usage: watch CPU ADDR [8|16] | watch list | watch del N | watch clear"},
        {"freeze main 10", "usage: freeze CPU ADDR BYTE"},
        {"freeze main 10 100", "byte '100' is too large"},
        {"unfreeze main", "usage: unfreeze CPU ADDR"},
        {"trace main", "usage: trace CPU... PATH | trace off"},
        {"trace off now", "unknown processor 'off' (main, sub, sound or mcu)"},
        // The last word is the file; a processor's name there is taken as a slip.
        {"trace main main", "trace: 'main' is a processor's name, not a file (write ./main for a file)"},
        {"trace sub mcu", "trace: 'mcu' is a processor's name, not a file (write ./mcu for a file)"},
        {"trace main off", "trace: 'off' is a processor's name, not a file (write ./off for a file)"},
        {"trace main ./main", nullptr},
        {"trace main traces/sub", nullptr},
        {"quit now", "usage: quit"},
        {"script", "usage: script load PATH | script stop | script reload"},
        {"script load", "usage: script load PATH | script stop | script reload"},
        {"script load  \t ", "usage: script load PATH | script stop | script reload"},
        {"script stop now", "usage: script stop"},
        {"script reload bot.lua", "usage: script reload"},
        {"script run bot.lua", "script: 'run' is not load, stop or reload"},
        {"script LOAD bot.lua", "script: 'LOAD' is not load, stop or reload"},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = parse_debug_line(c.line);
        if (c.error == nullptr) {
            EXPECT_TRUE(parsed.request.has_value()) << c.line << ": " << parsed.error;
            continue;
        }
        EXPECT_FALSE(parsed.request.has_value()) << c.line;
        EXPECT_EQ(parsed.error, c.error) << c.line;
        EXPECT_FALSE(command_changes_board(c.line)) << c.line;
    }
}

// What a panel can build that no line would read as: refused when it runs,
// with the reason the line gives, and nothing done.
TEST(DebugRequest, RequestsRefusedWhenTheyRun) {
    auto board = test::counting_board();
    Debugger d(*board);
    const auto before = test::state_of(*board);
    struct Case {
        DebugRequest request;
        const char* error;
    };
    const Case cases[] = {
        {Poke{CpuId::Main, true, 0x7FFFFF, {0x00, 0x00}}, "poke: the bytes run past the physical space (7FFFFF)"},
        // A physical dump fits the space as a poke does; a view's wraps past FFFF.
        {Dump{CpuId::Main, true, 0x7FFFF0, 0x20}, "dump: the bytes run past the physical space (7FFFFF)"},
        {Dump{CpuId::Main, true, 0x7FFFFF, 0x2}, "dump: the bytes run past the physical space (7FFFFF)"},
        {Disassemble{CpuId::Main, 0xF000, 65537}, "dasm: at most 65536 lines"},
        {SearchStart{CpuId::Main, 0x0100, 1, 16, false}, "search start: the range holds no 16-bit value"},
        {SearchStart{CpuId::Main, 0x0100, 0, 8, false}, "search start: the range holds no 8-bit value"},
        {SearchUndo{}, "search: no search started (search start CPU ADDR LEN)"},
        {DeletePoint{5}, "bd: no breakpoint or watchpoint 5"},
        {DeleteWatch{1}, "watch del: no watch 1 (0 in the list)"},
        {Unfreeze{CpuId::Main, 0x0130}, "unfreeze: main 0130 is not frozen"},
        {SetRegister{CpuId::Main, "sp", 1}, "reg: 'sp' is not a register of main (pc a b d x y u s dp cc)"},
        {Go{}, "go without FRAMES needs a breakpoint or a watchpoint to stop it"},
        // Only the session carries a Lua script; a script of debugger commands has none.
        {ScriptLoad{"bot.lua"}, "script load: a Lua script runs beside play, in the window (or with --lua), not in a debugger script"},
        {ScriptStop{}, "script stop: a Lua script runs beside play, in the window (or with --lua), not in a debugger script"},
        {ScriptReload{}, "script reload: a Lua script runs beside play, in the window (or with --lua), not in a debugger script"},
    };
    for (const Case& c : cases) {
        std::string out;
        const ScriptResult r = run_debug_request(d, c.request, out);
        EXPECT_FALSE(r.ok) << debug_line(c.request);
        EXPECT_EQ(r.error, c.error) << debug_line(c.request);
        EXPECT_EQ(out, "") << debug_line(c.request);
    }
    EXPECT_TRUE(test::state_of(*board) == before);
    EXPECT_FALSE(d.search.started());

    // A search operand is checked against the search it narrows.
    EXPECT_EQ(test::command(d, "search start main 0100 10"), "16 candidates\n");
    std::string out;
    EXPECT_EQ(run_debug_request(d, SearchNarrow{RamSearch::Test::Eq, SearchOperand{false, false, 0x100}}, out).error,
              "value '100' is too large");
    EXPECT_EQ(run_debug_request(d, SearchNarrow{RamSearch::Test::Gt, SearchOperand{true, true, 1}}, out).error,
              "value '#-1' does not fit a 8-bit unsigned value");
    EXPECT_EQ(out, "");
}

// The requests the session carries out rather than the debugger.
TEST(DebugRequest, OnlyTheScriptsRequestsAreScriptActions) {
    const DebugRequest ours[] = {ScriptLoad{"a.lua"}, ScriptLoad{""}, ScriptStop{}, ScriptReload{}};
    for (const DebugRequest& r : ours) EXPECT_TRUE(script_action(r)) << debug_line(r);
    const DebugRequest others[] = {Quit{}, TraceTo{{true, false, false, false}, "script"}, TraceOff{}, Go{1},
                                   ListPoints{}, Poke{CpuId::Main, false, 0, {1}}};
    for (const DebugRequest& r : others) EXPECT_FALSE(script_action(r)) << debug_line(r);
}

// A request run gives what its line gives.
TEST(DebugRequest, ARequestRunsAsItsLine) {
    auto by_line = test::counting_board();
    auto by_request = test::counting_board();
    Debugger a(*by_line);
    Debugger b(*by_request);
    const DebugRequest requests[] = {
        SetWatchpoint{{CpuId::Main, false, true, 0x0110, 1}},
        Go{3},
        Step{CpuId::Main, 2},
        Poke{CpuId::Main, false, 0x0120, {0xAB, 0xCD}},
        Dump{CpuId::Main, false, 0x0110, 0x12},
        ListPoints{},
    };
    for (const DebugRequest& request : requests) {
        std::string out;
        const ScriptResult r = run_debug_request(b, request, out);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(out, test::command(a, debug_line(request))) << debug_line(request);
    }
    EXPECT_TRUE(test::state_of(*by_line) == test::state_of(*by_request));
    EXPECT_EQ(test::command(b, "bl"), "1: wp main w 0110 1\n");
}

TEST(DebugNumbers, HexadecimalAndDecimalWords) {
    struct Hex {
        const char* word;
        std::size_t most_digits;
        std::optional<std::uint32_t> value;
    };
    const Hex hex[] = {
        {"0", 8, 0x0},           {"$ff", 8, 0xFF},       {"0XfF", 8, 0xFF},        {"0x1a2B", 8, 0x1A2B},
        {"FFFFFFFF", 8, 0xFFFFFFFFu}, {"100000000", 8, std::nullopt}, {"12g", 8, std::nullopt},
        {"", 8, std::nullopt},   {"$", 8, std::nullopt},  {"0x", 8, std::nullopt},  {"$$1", 8, std::nullopt},
        {"-1", 8, std::nullopt}, {"123456", 6, 0x123456}, {"$123456", 6, 0x123456}, {"1234567", 6, std::nullopt},
    };
    for (const Hex& c : hex) EXPECT_EQ(parse_hex(c.word, c.most_digits), c.value) << c.word;
    struct Decimal {
        const char* word;
        std::optional<std::uint64_t> value;
    };
    const Decimal decimal[] = {
        {"0", 0}, {"007", 7}, {"999999999999", 999999999999ull}, {"1000000000000", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {"1x", std::nullopt}, {"1F", std::nullopt},
    };
    for (const Decimal& c : decimal) EXPECT_EQ(parse_decimal(c.word), c.value) << c.word;
    EXPECT_EQ(hex_text(0xA, 2), "0A");
    EXPECT_EQ(hex_text(0x12345, 4), "12345");
    EXPECT_EQ(hex_text(0, 1), "0");
    EXPECT_EQ(hex_text(0x7FFFFF, 6), "7FFFFF");
}

} // namespace
} // namespace mw
