// The debugger over a board: breakpoints and watchpoints on any of the four
// processors, running until one of them stops the board, stepping one
// processor's instructions while the others run as the frame schedule runs
// them, stepping back by running a kept frame start again, frozen bytes,
// a trace file, and each processor's view of memory read without side
// effects; conditions and log-only points, physical and interrupt breaks,
// register edits, the call stack and a watch list.
// Frames it runs are the board's own (board/frame_steps.cpp): with nothing
// edited, a debugged run gives the outputs of a straight one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/debug_condition.h"
#include "debugger/ram_search.h"
#include "debugger/trace_places.h"
#include "board/board.h"
#include "shared/run_config.h"

namespace mw {

// "main", "sub", "sound", "mcu".
const char* cpu_name(CpuId cpu);
std::optional<CpuId> cpu_from_name(std::string_view name);

class Debugger {
public:
    // Interrupts a processor takes: the 6809s' IRQ, FIRQ and NMI, the MCU's
    // external IRQ and its timer's output compare and overflow.
    enum class Interrupt : std::uint8_t { Irq, Firq, Nmi, Ocf, Tof };

    struct Breakpoint {
        CpuId cpu;             // main or sub for a physical one (the one that hit it is told)
        std::uint32_t address; // stops before the instruction there; 23-bit when physical
        Condition condition{}; // checked before the instruction; `address` is the breakpoint's
        bool log_only = false; // prints a line and goes on
        bool physical = false; // in the bank controller's space, hit by main or sub
        int number = 0;        // given when added: the number `bl` shows
        std::uint32_t length = 1; // addresses from `address` on (wrapping past FFFF in a view)
        bool operator==(const Breakpoint&) const = default;
    };
    struct Watchpoint {
        CpuId cpu;
        bool on_read;
        bool on_write;
        std::uint32_t first;   // first address watched (23-bit when physical)
        std::uint32_t length;  // addresses watched, at least 1 (the range may wrap past 0xFFFF)
        Condition condition{}; // checked after the instruction: registers then, `value` and `address` of the access
        bool log_only = false;
        bool physical = false;
        int number = 0;
        bool operator==(const Watchpoint&) const = default;
    };
    struct InterruptBreak {
        CpuId cpu;
        std::uint8_t kinds;    // bit (1 << Interrupt) for each kind that stops
        bool log_only = false;
        int number = 0;
        bool operator==(const InterruptBreak&) const = default;
    };
    // Why a run came back.
    struct Stop {
        enum class Kind { Frames, Breakpoint, Watchpoint, Steps, Interrupt } kind = Kind::Frames;
        CpuId cpu = CpuId::Main;     // the processor that stopped the board
        std::uint16_t pc = 0;        // breakpoint: its address; watchpoint: the instruction that made the access;
                                     // interrupt: the handler's first instruction
        std::uint16_t address = 0;   // watchpoint: the address accessed; interrupt: where it returns to
        std::uint8_t value = 0;      // watchpoint: the byte read or written
        bool write = false;          // watchpoint: a write
        bool physical = false;       // a physical point: `physical_address` holds the address in that space
        std::uint32_t physical_address = 0;
        Interrupt interrupt = Interrupt::Irq;
        int point = 0;               // the number of the point that made it; 0 for a run's own stops
    };
    // A value shown by `watch list`.
    struct Watch {
        CpuId cpu;
        std::uint16_t address;
        int bits; // 8 or 16 (high byte first)
        bool operator==(const Watch&) const = default;
    };

    explicit Debugger(Board& board);
    Board& board() { return board_; }

    // The input bytes of each new frame; empty: the board's last ones.
    std::optional<InputState> frame_input;
    // Presses scripted by the run's command line, added to each new frame's input.
    ScriptedPresses presses;
    // Set on the board before each new frame.
    Switches switches;

    // Each returns the number it gave the point.
    int add_breakpoint(Breakpoint b);
    int add_watchpoint(Watchpoint w);
    int add_interrupt_break(InterruptBreak b);
    void clear_breakpoints() { breakpoints_.clear(); }
    void clear_watchpoints() { watchpoints_.clear(); }
    void clear_interrupt_breaks() { interrupt_breaks_.clear(); }
    // Removes the point with that number, of whichever kind; false when none has it.
    bool remove_point(int number);
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
    const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }
    const std::vector<InterruptBreak>& interrupt_breaks() const { return interrupt_breaks_; }
    // A point that is not log-only is set: a run can stop.
    bool has_stopping_point() const;
    // Every point as the command that sets it, after its number, in the
    // order of the numbers: "2: wp main rw 0110 1 if value == 05 log".
    std::vector<std::string> point_lines() const;

    // Lines of log-only points hit since it was last emptied, each ending
    // in a newline ("log break main F00D"), when `on_log` is unset.
    std::string log;
    // Where each log line goes as it is made (ending in a newline) instead:
    // a run that logs millions of lines then holds none of them.
    std::function<void(std::string_view)> on_log;
    // When set, each log-only point's hit is handed to it whole instead of
    // becoming a line (a script's callback).
    std::function<void(const Stop&)> on_log_point;
    // The line a stop prints, without its line end: "break main F00D",
    // "watch sub write 0200=05 pc=E21A", "frame 120" (see docs/debugger.md).
    std::string stop_line(const Stop& stop) const;

    // Set (to the reason) while edits must not be made: poke, set_register
    // and freeze then fail with it, and frozen bytes are not written.
    std::string edits_refused;

    // Runs until `cpu` is about to run the instruction at `address`, or a
    // point stops the board first (its Stop is returned). A Stop of kind
    // Steps: it got there; nullopt when it has not within `frame_limit`
    // frames. A run that starts at `address` runs it first.
    std::optional<Stop> run_to(CpuId cpu, std::uint16_t address, std::uint64_t frame_limit);

    // Runs until a breakpoint or watchpoint stops the board, or, with a
    // count, until that many frames have ended (the one under way counts).
    // A run that starts on a breakpoint's instruction runs it.
    Stop go(std::optional<std::uint64_t> frames);
    // Runs `n` steps (instructions or interrupt entries) of `cpu`, the
    // others as the schedule runs them; no breakpoint stops it. Returns
    // false when `cpu` has not run for two whole frames (it is held).
    bool step(CpuId cpu, std::uint64_t n);

    // Runs the instruction at `cpu`'s PC; a subroutine call or software
    // interrupt runs until `cpu` is back after it with its stack pointer
    // where it was. Breakpoints and watchpoints stop it on the way (their
    // Stop is returned); nullopt when `cpu` has not come back within
    // `frame_limit` frames. A Stop of kind Steps: it came back.
    std::optional<Stop> over(CpuId cpu, std::uint64_t frame_limit);
    // Runs `cpu` until a return (RTS, RTI, or on a 6809 PULS with PC) has
    // taken it out of the routine it is in: its stack pointer above where
    // it was. Stops and limit as for `over`.
    std::optional<Stop> out(CpuId cpu, std::uint64_t frame_limit);

    // A byte of the processor's view as it is mapped now, read without the
    // side effects a bus read may have (the random chip's generator, the
    // MCU timer's flags).
    std::uint8_t peek(CpuId cpu, std::uint16_t address) const;
    // The same for the bank controller's 23-bit physical space.
    std::uint8_t peek_physical(std::uint32_t address) const;
    // A write to the physical space as the main or sub CPU's bus would make
    // it (program ROM ignores it; device registers act on it). An edit, as
    // `poke`.
    std::string poke_physical(std::uint32_t address, std::uint8_t value);
    // A write through the processor's bus, as the processor would make it.
    // Returns an empty text, or why not (edits_refused).
    std::string poke(CpuId cpu, std::uint16_t address, std::uint8_t value);
    // Sets a register (names as `regs` prints them, and `d`). Kept with the
    // step it was made after, as a poke is. Returns an empty text, or why not.
    std::string set_register(CpuId cpu, std::string_view name, std::uint32_t value);
    // The value of a register, or of `value`/`address` (0 here).
    std::uint32_t register_value(CpuId cpu, DebugName name) const;
    // Steps `cpu` back `n` steps, to the state right after its step that
    // many steps before its last one (where `step` would have left it),
    // by loading the kept start of a frame and running it again to there
    // with the same input and edits. Returns an empty text, or why not.
    std::string back(CpuId cpu, std::uint64_t n);
    // Back to the start of the `n`th frame start before now (1: the start
    // of the frame under way, or of the last one between frames).
    std::string back_frames(std::uint64_t n);
    // Back to the last place before now where a point (not a log-only one)
    // would have stopped a run, within the kept frames: exactly the state a
    // run stopped there had. Returns an empty text, or why not.
    std::string back_to_hit();
    // Frame starts kept for stepping back.
    static constexpr std::size_t kKeptFrames = 30;

    // The RAM search of the command language.
    RamSearch search;

    // Frozen bytes: written through the processor's bus before every frame.
    std::string freeze(CpuId cpu, std::uint16_t address, std::uint8_t value) {
        if (!edits_refused.empty()) return edits_refused;
        frozen_[{cpu, address}] = value;
        return {};
    }
    bool unfreeze(CpuId cpu, std::uint16_t address) { return frozen_.erase({cpu, address}) > 0; }
    const std::map<std::pair<CpuId, std::uint16_t>, std::uint8_t>& frozen() const { return frozen_; }
    // Writes the frozen bytes, unless edits are refused. Frames the debugger
    // runs do it themselves; frames played outside it call this first.
    void write_frozen();

    // Writes a line for every step of the chosen processors (indexed by
    // CpuId) to the file at `path`, replacing it: the processor's cycles
    // before the step, the instruction at its PC, and its registers before
    // it as `registers_line` gives them. False when the file cannot be made.
    // A trace under way is closed first, as trace_off closes it.
    bool trace_to(const std::filesystem::path& path, std::array<bool, 4> cpus);
    // Closes the trace file. Returns why its last lines could not be
    // written (as trace_failure), or an empty text.
    std::string trace_off();
    bool tracing() const { return trace_file_ != nullptr; }
    // Set when a write to the trace failed, which also stopped the trace:
    // "Cannot write PATH (No space left on device): the trace stops".
    // Emptied by take_trace_failure.
    std::string take_trace_failure() { return std::exchange(trace_failure_, {}); }
    // Where the language's `trace` may write (the runner and the window set it).
    TracePlaces trace_places;

    // "main pc=C012 a=00 b=3F x=2000 y=0000 u=0000 s=1F00 dp=00 cc=54 cycles=123456",
    // "mcu pc=F000 a=00 b=00 x=0000 sp=00FF cc=D0 cycles=1234".
    std::string registers_line(CpuId cpu) const;
    // `count` lines "E200: 86 12          lda   #$12" from `address` on.
    std::vector<std::string> disassembly(CpuId cpu, std::uint16_t address, int count) const;

    // The call stack of `cpu` as far as its stack memory shows it, innermost
    // first: from the stack pointer up, each word that is the address right
    // after a JSR, BSR or LBSR ending there ("03FC: F011 from F00F bsr   $F016"),
    // and interrupt frames by their stacked CC ("03F0: F00A interrupted, irq frame").
    std::vector<std::string> call_stack(CpuId cpu) const;

    // The watch list.
    std::vector<Watch> watches;
    // "1: main 0110 = 05 (5)", one line for each watch.
    std::vector<std::string> watch_lines() const;

private:
    // The state at the start of a frame, with what the frame was run from.
    struct FrameStart {
        std::uint64_t frame = 0; // the board's frame counter then
        InputState input;
        Switches switches;
        std::vector<std::uint8_t> state;
    };
    // A poke or register edit within a frame, made after `steps` steps of it.
    struct Edit {
        std::uint64_t frame;
        std::uint64_t steps;
        CpuId cpu;
        std::uint32_t address;      // a poke's address
        std::uint16_t value;
        std::optional<DebugName> reg; // set: a register edit
        bool physical = false;        // a poke of the physical space
    };
    // An access of the watched step that falls in a watchpoint.
    struct Access {
        std::size_t point; // index in watchpoints_
        std::uint16_t address;
        std::uint32_t physical;
        std::uint8_t value;
        bool write;
    };
    Board& board_;
    std::deque<FrameStart> history_; // oldest first
    std::vector<Edit> edits_;
    std::uint64_t frame_steps_ = 0;  // steps run in the frame under way
    bool replaying_ = false;
    std::map<std::pair<CpuId, std::uint16_t>, std::uint8_t> frozen_;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> trace_file_;
    std::filesystem::path trace_path_;
    std::string trace_failure_;
    std::array<bool, 4> trace_cpus_{};
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    std::vector<InterruptBreak> interrupt_breaks_;
    int next_number_ = 1;
    std::optional<std::pair<CpuId, std::uint16_t>> run_target_; // run_to's one-time breakpoint
    // Watching one step: the processor's own bus, the first access that hit.
    ReadCallback saved_read_;
    WriteCallback saved_write_;
    CpuId watched_ = CpuId::Main;
    std::vector<Access> accesses_;

    void begin_frame();
    // Before a new frame: frozen bytes written, the frame's start kept.
    void prepare_frame(const InputState& input);
    // Runs the step next_step named (traced when asked), counting it.
    void step_board(CpuId who);
    void trace_line(CpuId who);
    // The trace stops; trace_failure_ says why, with errno's reason.
    void trace_failed(int error);
    // Index in history_ of the frame under way (or just ended), if kept.
    std::optional<std::size_t> current_start() const;
    // Loads history_[index] and runs its frame to `steps` steps, stopping
    // early at the frame's end; calls `seen` after each step of `cpu`.
    // Returns the steps run.
    // With `hit`, checks every step as a run does and calls it with the
    // place of each stop: steps into the frame, and whether the stop comes
    // before the step there (a breakpoint) rather than after it.
    std::uint64_t replay(std::size_t index, std::uint64_t steps, CpuId cpu,
                         const std::function<void(std::uint64_t)>& seen,
                         const std::function<void(std::uint64_t, bool)>& hit = nullptr);
    // Puts the board back where it stood `here` steps into the frame under way.
    void restore(std::size_t current, std::uint64_t here, const FrameCursor& was);
    // "N frames kept" of the history, "1 frame kept" for one.
    std::string frames_kept_text() const;
    void write_bus(CpuId cpu, std::uint16_t address, std::uint8_t value);
    void apply_register(CpuId cpu, DebugName name, std::uint16_t value);
    void record_edit(const Edit& e);
    // Points need the board run step by step.
    bool stepping() const;
    // Drops the history after history_[index] at `steps` steps into it.
    void cut_history(std::size_t index, std::uint64_t steps);
    std::uint16_t stack_pointer(CpuId cpu) const;
    // Steps the board until `cpu` is about to run a step for which
    // `stop_before` holds (not its first one), or has run one for which
    // `stop_after` holds (given the two bytes at the PC it started from),
    // or a breakpoint or watchpoint stops it.
    std::optional<Stop> run_cpu(CpuId cpu, std::uint64_t frame_limit, const std::function<bool()>& stop_before,
                                const std::function<bool(std::uint16_t)>& stop_after);
    bool watched(CpuId cpu) const;
    // Before `cpu`'s next step: a breakpoint that stops it (only when
    // `may_stop`); log-only ones are logged.
    std::optional<Stop> check_breakpoints(CpuId cpu, bool may_stop);
    // Runs the next step (of `cpu`), watched when a watchpoint needs it;
    // returns the stop of a watchpoint or interrupt break it hit, logging
    // the log-only ones.
    std::optional<Stop> checked_step(CpuId cpu);
    void note_access(std::uint16_t address, std::uint8_t value, bool write);
    std::uint32_t lookup(CpuId cpu, DebugName name, std::uint32_t address, std::uint8_t value) const;
    // The interrupt `cpu` takes at its next step, if it takes one then.
    std::optional<Interrupt> interrupt_due(CpuId cpu) const;
    void add_log(const Stop& stop);
    static std::uint8_t watch_read(void* self, std::uint16_t address);
    static void watch_write(void* self, std::uint16_t address, std::uint8_t value);
};

const char* interrupt_name(Debugger::Interrupt kind); // "irq", "firq", "nmi", "ocf", "tof"
// The kind of that name the processor has (irq firq nmi; the MCU irq ocf tof).
std::optional<Debugger::Interrupt> interrupt_from_name(CpuId cpu, std::string_view name);
// The bits (1 << Interrupt) of every kind the processor has.
std::uint8_t all_interrupts(CpuId cpu);

} // namespace mw
