// The debugger over a board: breakpoints and watchpoints on any of the four
// processors, running until one of them stops the board, stepping one
// processor's instructions while the others run as the frame schedule runs
// them, stepping back by running a kept frame start again, frozen bytes,
// a trace file, and each processor's view of memory read without side
// effects.
// Frames it runs are the board's own (board/frame_steps.cpp): with nothing
// edited, a debugged run gives the outputs of a straight one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ram_search.h"
#include "board/board.h"

namespace mw {

// "main", "sub", "sound", "mcu".
const char* cpu_name(CpuId cpu);
std::optional<CpuId> cpu_from_name(std::string_view name);

class Debugger {
public:
    struct Breakpoint {
        CpuId cpu;
        std::uint16_t address; // stops before the instruction there
    };
    struct Watchpoint {
        CpuId cpu;
        bool on_read;
        bool on_write;
        std::uint16_t first;   // first address watched
        std::uint32_t length;  // addresses watched, at least 1 (the range may wrap past 0xFFFF)
    };
    // Why a run came back.
    struct Stop {
        enum class Kind { Frames, Breakpoint, Watchpoint, Steps } kind = Kind::Frames;
        CpuId cpu = CpuId::Main;     // the processor that stopped the board
        std::uint16_t pc = 0;        // breakpoint: its address; watchpoint: the instruction that made the access
        std::uint16_t address = 0;   // watchpoint: the address accessed
        std::uint8_t value = 0;      // watchpoint: the byte read or written
        bool write = false;          // watchpoint: a write
    };

    explicit Debugger(Board& board);
    Board& board() { return board_; }

    // The input bytes of each new frame; by default the board's last ones.
    std::function<InputState()> frame_input;
    // Set on the board before each new frame.
    Switches switches;

    void add_breakpoint(const Breakpoint& b) { breakpoints_.push_back(b); }
    void add_watchpoint(const Watchpoint& w) { watchpoints_.push_back(w); }
    void clear_breakpoints() { breakpoints_.clear(); }
    void clear_watchpoints() { watchpoints_.clear(); }
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
    const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }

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
    // A write through the processor's bus, as the processor would make it.
    void poke(CpuId cpu, std::uint16_t address, std::uint8_t value);
    // Steps `cpu` back `n` steps, to the state right after its step that
    // many steps before its last one (where `step` would have left it),
    // by loading the kept start of a frame and running it again to there
    // with the same input and edits. Returns an empty text, or why not.
    std::string back(CpuId cpu, std::uint64_t n);
    // Back to the start of the `n`th frame start before now (1: the start
    // of the frame under way, or of the last one between frames).
    std::string back_frames(std::uint64_t n);
    // Frame starts kept for stepping back.
    static constexpr std::size_t kKeptFrames = 30;

    // The RAM search of the command language.
    RamSearch search;

    // Frozen bytes: written through the processor's bus before every frame.
    void freeze(CpuId cpu, std::uint16_t address, std::uint8_t value) { frozen_[{cpu, address}] = value; }
    bool unfreeze(CpuId cpu, std::uint16_t address) { return frozen_.erase({cpu, address}) > 0; }

    // Writes a line for every step of the chosen processors (indexed by
    // CpuId) to the file at `path`, replacing it: the processor's cycles
    // before the step, the instruction at its PC, and its registers before
    // it as `registers_line` gives them. False when the file cannot be made.
    bool trace_to(const std::filesystem::path& path, std::array<bool, 4> cpus);
    void trace_off() { trace_file_.reset(); }

    // "main pc=C012 a=00 b=3F x=2000 y=0000 u=0000 s=1F00 dp=00 cc=54 cycles=123456",
    // "mcu pc=F000 a=00 b=00 x=0000 sp=00FF cc=D0 cycles=1234".
    std::string registers_line(CpuId cpu) const;
    // `count` lines "E200: 86 12          lda   #$12" from `address` on.
    std::vector<std::string> disassembly(CpuId cpu, std::uint16_t address, int count) const;

private:
    // The state at the start of a frame, with what the frame was run from.
    struct FrameStart {
        std::uint64_t frame = 0; // the board's frame counter then
        InputState input;
        Switches switches;
        std::vector<std::uint8_t> state;
    };
    // A poke within a frame, made after `steps` steps of it.
    struct Edit {
        std::uint64_t frame;
        std::uint64_t steps;
        CpuId cpu;
        std::uint16_t address;
        std::uint8_t value;
    };
    Board& board_;
    std::deque<FrameStart> history_; // oldest first
    std::vector<Edit> edits_;
    std::uint64_t frame_steps_ = 0;  // steps run in the frame under way
    bool replaying_ = false;
    std::map<std::pair<CpuId, std::uint16_t>, std::uint8_t> frozen_;
    std::unique_ptr<std::ofstream> trace_file_;
    std::array<bool, 4> trace_cpus_{};
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    // Watching one step: the processor's own bus, the first access that hit.
    ReadCallback saved_read_;
    WriteCallback saved_write_;
    CpuId watched_ = CpuId::Main;
    bool hit_ = false;
    Stop hit_stop_;

    void begin_frame();
    // Before a new frame: frozen bytes written, the frame's start kept.
    void prepare_frame(const InputState& input);
    // Runs the step next_step named (traced when asked), counting it.
    void step_board(CpuId who);
    void trace_line(CpuId who);
    bool tracing() const { return trace_file_ != nullptr; }
    // Index in history_ of the frame under way (or just ended), if kept.
    std::optional<std::size_t> current_start() const;
    // Loads history_[index] and runs its frame to `steps` steps, stopping
    // early at the frame's end; calls `seen` after each step of `cpu`.
    // Returns the steps run.
    std::uint64_t replay(std::size_t index, std::uint64_t steps, CpuId cpu,
                         const std::function<void(std::uint64_t)>& seen);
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
    bool at_breakpoint(CpuId cpu) const;
    // Runs the next step; true when a watchpoint was hit (hit_stop_ says how).
    bool watched_step(CpuId cpu);
    void note_access(std::uint16_t address, std::uint8_t value, bool write);
    static std::uint8_t watch_read(void* self, std::uint16_t address);
    static void watch_write(void* self, std::uint16_t address, std::uint8_t value);
};

} // namespace mw
