// The debugger's requests: a small struct for each command of its language
// (docs/debugger.md). The panels build them; a command line, typed into the
// console or read from a `--debug-script`, is parsed into the same ones, and
// each formats back to the line that reads as it. A request knows whether
// it changes the board (runs or steps it, edits memory or registers,
// freezes a byte): those a recording movie or video refuses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debugger/debugger.h"

namespace mw {

// Frames `over`, `out` and, by default, `run` wait for the processor.
constexpr std::uint64_t kReturnFrames = 100;
// The most a line may ask for: instructions of `step`, frames of `go` and
// `run` (about half an hour of the game).
constexpr std::uint64_t kMostSteps = 10'000'000;
constexpr std::uint64_t kMostFrames = 100'000;
// Frames a bare `go` runs at most when nothing stops it (a minute of the
// game); in the window it is a Run instead, which Pause stops.
constexpr std::uint64_t kBareGoFrames = 3600;

// bp
struct SetBreakpoint {
    static constexpr bool kChangesBoard = false;
    Debugger::Breakpoint point;  // its number is given when it is set
    bool operator==(const SetBreakpoint&) const = default;
};
// wp
struct SetWatchpoint {
    static constexpr bool kChangesBoard = false;
    Debugger::Watchpoint point;
    bool operator==(const SetWatchpoint&) const = default;
};
// bi
struct SetInterruptBreak {
    static constexpr bool kChangesBoard = false;
    Debugger::InterruptBreak point;
    bool operator==(const SetInterruptBreak&) const = default;
};
// bc: every breakpoint and interrupt break
struct ClearBreakpoints {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ClearBreakpoints&) const = default;
};
// wc
struct ClearWatchpoints {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ClearWatchpoints&) const = default;
};
// bl
struct ListPoints {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ListPoints&) const = default;
};
// bd
struct DeletePoint {
    static constexpr bool kChangesBoard = false;
    std::uint64_t number;  // as `bl` shows it
    bool operator==(const DeletePoint&) const = default;
};
// go
struct Go {
    static constexpr bool kChangesBoard = true;
    std::optional<std::uint64_t> frames;  // at most kMostFrames; none: until a point stops the board (kBareGoFrames at most)
    bool operator==(const Go&) const = default;
};
// step
struct Step {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    std::uint64_t count = 1;  // at most kMostSteps
    bool operator==(const Step&) const = default;
};
// over
struct StepOver {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    bool operator==(const StepOver&) const = default;
};
// out
struct StepOut {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    bool operator==(const StepOut&) const = default;
};
// run
struct RunTo {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    std::uint16_t address;
    std::uint64_t frames = kReturnFrames;  // it fails when not there within them; at most kMostFrames
    bool operator==(const RunTo&) const = default;
};
// back CPU [N]
struct Back {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    std::uint64_t count = 1;  // steps, at least 1
    bool operator==(const Back&) const = default;
};
// back frame [N]
struct BackFrames {
    static constexpr bool kChangesBoard = true;
    std::uint64_t count = 1;  // 1: the start of the frame under way
    bool operator==(const BackFrames&) const = default;
};
// back bp
struct BackToHit {
    static constexpr bool kChangesBoard = true;
    bool operator==(const BackToHit&) const = default;
};
// regs
struct ShowRegisters {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    bool operator==(const ShowRegisters&) const = default;
};
// reg
struct SetRegister {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    std::string name;     // as `regs` prints it, or `d`; checked when it runs
    std::uint32_t value;  // at most FFFF; the register's own width is checked when it runs
    bool operator==(const SetRegister&) const = default;
};
// stack
struct ShowStack {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    bool operator==(const ShowStack&) const = default;
};
// dump
struct Dump {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    bool physical = false;               // the bank controller's space (`cpu` unused)
    std::optional<std::uint32_t> first;  // none: the processor's PC when it runs; 23-bit when physical
    std::uint32_t length;                // bytes, at most 10000
    bool operator==(const Dump&) const = default;
};
// poke
struct Poke {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    bool physical = false;      // the bank controller's space (`cpu` unused)
    std::uint32_t first = 0;    // in a view the bytes wrap past FFFF; a physical run must fit the space
    std::vector<std::uint8_t> bytes{};  // at least one
    bool operator==(const Poke&) const = default;
};
// dasm
struct Disassemble {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    std::optional<std::uint16_t> first;  // none: the processor's PC when it runs
    std::uint64_t count;                 // lines, at most 65536 (checked when it runs)
    bool operator==(const Disassemble&) const = default;
};
// search start
struct SearchStart {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    std::uint16_t first;
    std::uint32_t length;  // bytes, at most 10000; enough for one value or it fails
    int bits = 8;          // 8 or 16 (high byte first)
    bool is_signed = false;
    bool operator==(const SearchStart&) const = default;
};
// A search operand as written: hexadecimal, or decimal after `#` with a
// minus sign allowed. Whether it fits is up to the search it narrows.
struct SearchOperand {
    bool decimal = false;
    bool negative = false;     // decimal only
    std::uint64_t magnitude = 0;
    bool operator==(const SearchOperand&) const = default;
};
// search eq|ne|lt|gt|changed|unchanged|inc|dec
struct SearchNarrow {
    static constexpr bool kChangesBoard = false;
    RamSearch::Test test;
    std::optional<SearchOperand> operand;  // none: against the values last kept (inc, dec: by any amount)
    bool operator==(const SearchNarrow&) const = default;
};
// search list
struct SearchList {
    static constexpr bool kChangesBoard = false;
    bool operator==(const SearchList&) const = default;
};
// search watch
struct SearchWatch {
    static constexpr bool kChangesBoard = false;
    bool operator==(const SearchWatch&) const = default;
};
// search undo
struct SearchUndo {
    static constexpr bool kChangesBoard = false;
    bool operator==(const SearchUndo&) const = default;
};
// watch CPU ADDR [8|16]
struct AddWatch {
    static constexpr bool kChangesBoard = false;
    Debugger::Watch watch;
    bool operator==(const AddWatch&) const = default;
};
// watch list
struct ListWatches {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ListWatches&) const = default;
};
// watch del
struct DeleteWatch {
    static constexpr bool kChangesBoard = false;
    std::uint64_t number;  // 1: the first of the list
    bool operator==(const DeleteWatch&) const = default;
};
// watch clear
struct ClearWatches {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ClearWatches&) const = default;
};
// freeze
struct Freeze {
    static constexpr bool kChangesBoard = true;
    CpuId cpu;
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const Freeze&) const = default;
};
// unfreeze
struct Unfreeze {
    static constexpr bool kChangesBoard = false;
    CpuId cpu;
    std::uint16_t address;
    bool operator==(const Unfreeze&) const = default;
};
// trace CPU... PATH
struct TraceTo {
    static constexpr bool kChangesBoard = false;
    std::array<bool, 4> cpus{};  // indexed by CpuId, at least one
    std::string path;            // one word: no blanks; a processor's name only with a slash
    bool operator==(const TraceTo&) const = default;
};
// trace off
struct TraceOff {
    static constexpr bool kChangesBoard = false;
    bool operator==(const TraceOff&) const = default;
};
// quit: the script ends
struct Quit {
    static constexpr bool kChangesBoard = false;
    bool operator==(const Quit&) const = default;
};
// The Lua script beside play (the window's Scripts tab). The debugger does
// not run these: the session does, between frames, as it starts a `--lua`
// script (refused in competition mode); the script's own writes are refused
// while a movie records, so none of them counts as a change here.
// script load PATH: any script running is stopped first
struct ScriptLoad {
    static constexpr bool kChangesBoard = false;
    std::string path;  // UTF-8, the rest of the line: blanks inside it kept, none at its ends
    bool operator==(const ScriptLoad&) const = default;
};
// script stop
struct ScriptStop {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ScriptStop&) const = default;
};
// script reload: stopped and started again from the file as it is now, the path last loaded
struct ScriptReload {
    static constexpr bool kChangesBoard = false;
    bool operator==(const ScriptReload&) const = default;
};

using DebugRequest =
    std::variant<SetBreakpoint, SetWatchpoint, SetInterruptBreak, ClearBreakpoints, ClearWatchpoints, ListPoints,
                 DeletePoint, Go, Step, StepOver, StepOut, RunTo, Back, BackFrames, BackToHit, ShowRegisters,
                 SetRegister, ShowStack, Dump, Poke, Disassemble, SearchStart, SearchNarrow, SearchList, SearchWatch,
                 SearchUndo, AddWatch, ListWatches, DeleteWatch, ClearWatches, Freeze, Unfreeze, TraceTo, TraceOff,
                 Quit, ScriptLoad, ScriptStop, ScriptReload>;

bool changes_board(const DebugRequest& request);
// A request for the session's Lua script (ScriptLoad, ScriptStop, ScriptReload).
bool script_action(const DebugRequest& request);

// A command line read: no request for a blank line or a comment (`#` or `;`
// first), else the request, or why not in `error` (one line). A line
// holding a NUL byte is refused, naming its column (1 for the first byte).
struct ParsedLine {
    std::optional<DebugRequest> request;
    std::string error;
};
ParsedLine parse_debug_line(std::string_view line);

// The line that parses back to `request`: its words in the documented
// order, view addresses in four hexadecimal digits and physical ones in six,
// bytes in two, lengths as short as they go, counts in decimal, and what was
// left out left out again.
std::string debug_line(const DebugRequest& request);

// A search operand on its own ("1F", "#-5"): an empty text, or why not.
std::string parse_search_operand(std::string_view word, SearchOperand& out);
std::string search_operand_text(const SearchOperand& operand);

// Whether a command line, parsed, changes the board; a line that does not
// parse changes nothing.
bool command_changes_board(std::string_view line);

} // namespace mw
