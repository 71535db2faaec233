// The debugger over a board: runs, steps, breakpoints, watchpoints and the
// processors' views of memory.
//
// Breakpoints and watchpoints are checked step by step, so a run with any
// of them set goes through the board's stepped frames; without them it runs
// whole frames. A watched processor's step runs with its direct pages
// cleared and its bus callbacks wrapped, so that every access it makes is
// seen; the pages are put back from the bank registers afterwards. The
// MCU's on-chip registers, RAM and ROM ($0000-$00FF, $F000-$FFFF) are not on
// its bus and cannot be watched.
#include "app/debugger.h"

#include <array>
#include <cstdio>

#include "cpu/disasm.h"

namespace mw {

namespace {

constexpr std::array<const char*, 4> kCpuNames = {"main", "sub", "sound", "mcu"};

// Frames a processor may go without a step before `step` gives up on it.
constexpr int kIdleFrames = 2;

// The random chip's output register: reading it advances the generator.
bool is_random_output(std::uint32_t physical) {
    // The register is repeated through its range: bits 4-6 of the address select it, so
    // 0x2F8040-0x2F804F match, and again 0x2F80C0-0x2F80CF. For 0x2F8045, shifting right by 4
    // gives 0x2F804, whose low three bits are 4.
    return physical >= 0x2F8000 && physical < 0x2FA000 && ((physical >> 4) & 7) == 4;
}

// Compares every field that places the board within a frame's schedule. restore uses it to see
// whether a replay has ended exactly where the board stood or one next_step call short of it.
bool same_place(const FrameCursor& a, const FrameCursor& b) {
    return a.in_frame == b.in_frame && a.remaining == b.remaining && a.sound_irq_done == b.sound_irq_done &&
           a.stage == b.stage && a.slice == b.slice && a.active == b.active && a.done == b.done &&
           a.budget == b.budget && a.spent == b.spent;
}

} // namespace

const char* cpu_name(CpuId cpu) { return kCpuNames[std::size_t(cpu)]; }

std::optional<CpuId> cpu_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kCpuNames.size(); ++i)
        if (name == kCpuNames[i]) return CpuId(i);
    return std::nullopt;
}

// The default input source hands out the board's own input; a front end may replace it. The lambda
// captures this, so it stays tied to this very object and would not follow a copy or a move.
Debugger::Debugger(Board& board) : switches(board.switches), board_(board) {
    frame_input = [this] { return board_.input; };
}

void Debugger::prepare_frame(const InputState& input) {
    for (const auto& [where, value] : frozen_) poke(where.first, where.second, value);
    board_.switches = switches;
    if (history_.size() >= kKeptFrames) history_.pop_front();
    FrameStart start{board_.frame_counter, input, switches, {}};
    board_.write_state(start.state);
    history_.push_back(std::move(start));
    std::erase_if(edits_, [this](const Edit& e) { return e.frame < history_.front().frame; });
    frame_steps_ = 0;
}

// frame_input is asked once, and the one answer is both saved and run. Asking it twice could give
// two different inputs, and a replay would then part from what really happened.
void Debugger::begin_frame() {
    const InputState input = frame_input();
    prepare_frame(input);
    board_.begin_stepped_frame(input);
}

bool Debugger::trace_to(const std::filesystem::path& path, std::array<bool, 4> cpus) {
    // The old trace is closed before the new file is opened, so a failed open leaves tracing off
    // instead of going on in the old file, and naming the same path again does not have two
    // streams on it.
    trace_file_.reset();
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file) return false;
    trace_file_ = std::move(file);
    trace_cpus_ = cpus;
    return true;
}

// Steps taken one at a time pass through here, which keeps frame_steps_ equal to the steps run
// since the frame began, the measure by which edits and replays find their place. The trace line
// is written before the step, so it shows the registers the instruction starts with. Replayed
// steps are not traced again.
void Debugger::step_board(CpuId who) {
    if (trace_file_ && trace_cpus_[std::size_t(who)] && !replaying_) trace_line(who);
    board_.step_next();
    ++frame_steps_;
}

void Debugger::trace_line(CpuId who) {
    const std::uint64_t cycles = who == CpuId::Mcu ? board_.mcu.total_cycles : board_.cpu6809(who).total_cycles;
    // A count of 1 yields exactly one line, so taking the first element is always valid.
    const std::string text = disassembly(who, board_.pc_of(who), 1)[0];
    char line[200];
    std::snprintf(line, sizeof line, "%llu %-40s %s\n", static_cast<unsigned long long>(cycles), text.c_str(),
                  registers_line(who).c_str());
    *trace_file_ << line;
}

// The index of the start from which the board's present place can be reached again, which is the
// newest one or none.
std::optional<std::size_t> Debugger::current_start() const {
    if (history_.empty()) return std::nullopt;
    const std::uint64_t frame = history_.back().frame;
    // A frame's counter goes up at its end.
    const bool current = board_.cursor.in_frame ? board_.frame_counter == frame : board_.frame_counter == frame + 1;
    // Example: the newest start is of frame 41. Inside that frame the counter reads 41, and after
    // its end 42. Any other reading means the start does not lead to where the board is, and
    // replaying it would end somewhere else.
    if (!current) return std::nullopt;
    return history_.size() - 1;
}

std::uint64_t Debugger::replay(std::size_t index, std::uint64_t steps, CpuId cpu,
                               const std::function<void(std::uint64_t)>& seen) {
    const FrameStart& start = history_[index];
    board_.cursor = FrameCursor{};
    board_.read_state(start.state);
    board_.switches = start.switches;
    board_.begin_stepped_frame(start.input);
    frame_steps_ = 0;
    replaying_ = true;
    auto edit = edits_.begin();
    for (;;) {
        for (; edit != edits_.end(); ++edit) {
            if (edit->frame > start.frame || (edit->frame == start.frame && edit->steps > frame_steps_)) break;
            if (edit->frame == start.frame) poke(edit->cpu, edit->address, edit->value);
        }
        if (frame_steps_ >= steps) break;
        CpuId who{};
        if (!board_.next_step(who)) break;
        step_board(who);
        if (who == cpu && seen) seen(frame_steps_);
    }
    replaying_ = false;
    return frame_steps_;
}

// Called after a replay has put the board at `steps` into frame `index`: what came later no longer
// happened. Edits at exactly `steps` stay, since the replay has applied them and a later one must
// do so again.
void Debugger::cut_history(std::size_t index, std::uint64_t steps) {
    const std::uint64_t frame = history_[index].frame;
    history_.resize(index + 1);
    std::erase_if(edits_, [&](const Edit& e) { return e.frame > frame || (e.frame == frame && e.steps > steps); });
}

std::string Debugger::back(CpuId cpu, std::uint64_t n) {
    const auto current = current_start();
    if (!current) return "no start kept of the frame under way";
    // Where the board stands: a number of steps into a kept frame, or past its end.
    const std::uint64_t here = board_.cursor.in_frame ? frame_steps_ : ~std::uint64_t(0);
    const FrameCursor was = board_.cursor;
    std::size_t index = *current;
    std::uint64_t limit = here;
    std::uint64_t need = n;
    for (;;) {
        // The steps into the frame right after each step of `cpu`, up to where the board stood.
        std::vector<std::uint64_t> after;
        replay(index, limit, cpu, [&after](std::uint64_t s) { after.push_back(s); });
        if (after.size() > need) {
            const std::uint64_t target = after[after.size() - 1 - need];
            replay(index, target, cpu, nullptr);
            cut_history(index, target);
            return {};
        }
        need -= after.size();
        if (index == 0) {
            replay(*current, here, cpu, nullptr);
            // A run that stopped before a step has run the schedule's bookkeeping up to it.
            CpuId who{};
            if (board_.cursor.in_frame && !same_place(board_.cursor, was)) board_.next_step(who);
            return std::string(cpu_name(cpu)) + " has not run " + std::to_string(n) + " steps within the " +
                   std::to_string(history_.size()) + " frames kept";
        }
        --index;
        limit = ~std::uint64_t(0);
    }
}

// n = 1 goes to the start of the frame under way, or of the one just ended; larger numbers go
// further back. The board is left between frames, with the frame yet to begin.
std::string Debugger::back_frames(std::uint64_t n) {
    const auto current = current_start();
    if (!current) return "no start kept of the frame under way";
    if (n == 0 || n > *current + 1) return "only " + std::to_string(*current + 1) + " frame starts kept";
    // With ten starts kept, the current index is 9: n = 1 gives 9 and n = 10 gives 0. The test
    // above has refused 0 and 11, so the subtraction cannot wrap.
    const std::size_t index = *current + 1 - std::size_t(n);
    const std::uint64_t frame = history_[index].frame;
    board_.cursor = FrameCursor{};
    board_.read_state(history_[index].state);
    frame_steps_ = 0;
    // The frame to come keeps its start again when it begins.
    history_.resize(index);
    // Edits of the chosen frame are dropped too, because it will be run anew and not replayed.
    // Kept, they would be mixed with those made in the new run.
    std::erase_if(edits_, [frame](const Edit& e) { return e.frame >= frame; });
    return {};
}

bool Debugger::watched(CpuId cpu) const {
    for (const Watchpoint& w : watchpoints_)
        if (w.cpu == cpu) return true;
    return false;
}

bool Debugger::at_breakpoint(CpuId cpu) const {
    const std::uint16_t pc = board_.pc_of(cpu);
    for (const Breakpoint& b : breakpoints_)
        if (b.cpu == cpu && b.address == pc) return true;
    return false;
}

void Debugger::note_access(std::uint16_t address, std::uint8_t value, bool write) {
    if (hit_) return;
    for (const Watchpoint& w : watchpoints_) {
        if (w.cpu != watched_ || (write ? !w.on_write : !w.on_read)) continue;
        if (std::uint16_t(address - w.first) < w.length || w.length > 0xFFFF) {
            hit_ = true;
            hit_stop_.address = address;
            hit_stop_.value = value;
            hit_stop_.write = write;
            return;
        }
    }
}

// A plain function with a context pointer, the form the read callback takes. The real read is done
// exactly once and its result noted, so a register that reacts to being read sees the same as
// without a watchpoint.
std::uint8_t Debugger::watch_read(void* self, std::uint16_t address) {
    auto& d = *static_cast<Debugger*>(self);
    const std::uint8_t v = d.saved_read_(address);
    d.note_access(address, v, false);
    return v;
}

void Debugger::watch_write(void* self, std::uint16_t address, std::uint8_t value) {
    auto& d = *static_cast<Debugger*>(self);
    // Noted before it is passed on: if the write changes the banks, its physical address is still
    // worked out with the mapping it was made through.
    d.note_access(address, value, true);
    if (d.saved_write_) d.saved_write_(address, value);
}

bool Debugger::watched_step(CpuId cpu) {
    if (!watched(cpu)) {
        step_board(cpu);
        return false;
    }
    ReadCallback* read = nullptr;
    WriteCallback* write = nullptr;
    DirectPages* pages = nullptr;
    if (cpu == CpuId::Mcu) {
        read = &board_.mcu.read;
        write = &board_.mcu.write;
        pages = &board_.mcu.pages;
    } else {
        Cpu6809& c = board_.cpu6809(cpu);
        read = &c.read;
        write = &c.write;
        pages = &c.pages;
    }
    watched_ = cpu;
    hit_ = false;
    hit_stop_ = Stop{Stop::Kind::Watchpoint, cpu, board_.pc_of(cpu)};
    saved_read_ = *read;
    saved_write_ = *write;
    pages->clear();
    *read = ReadCallback(&Debugger::watch_read, this);
    *write = WriteCallback(&Debugger::watch_write, this);
    step_board(cpu);
    *read = saved_read_;
    *write = saved_write_;
    board_.refresh_pages();
    return hit_;
}

Debugger::Stop Debugger::go(std::optional<std::uint64_t> frames) {
    std::uint64_t ended = 0;
    bool first = true;
    for (;;) {
        if (frames && ended >= *frames) return Stop{};
        if (breakpoints_.empty() && watchpoints_.empty() && !tracing()) {
            if (board_.cursor.in_frame) {
                board_.finish_frame();
            } else {
                const InputState input = frame_input();
                prepare_frame(input);
                board_.run_frame(input);
            }
            ++ended;
            continue;
        }
        if (!board_.cursor.in_frame) begin_frame();
        CpuId who{};
        if (!board_.next_step(who)) {
            ++ended;
            continue;
        }
        if (!first && at_breakpoint(who)) return Stop{Stop::Kind::Breakpoint, who, board_.pc_of(who)};
        first = false;
        if (watched_step(who)) return hit_stop_;
    }
}

// Counts only the steps of `cpu`; the other processors run in their turn between them. It uses
// step_board directly, so breakpoints, watchpoints and interrupt breaks neither stop it nor log.
bool Debugger::step(CpuId cpu, std::uint64_t n) {
    int idle_frames = 0;
    for (std::uint64_t done = 0; done < n;) {
        if (!board_.cursor.in_frame) begin_frame();
        CpuId who{};
        if (!board_.next_step(who)) {
            // A processor that is held would otherwise keep this going forever. The count starts
            // again after each step of `cpu`, so only frame ends in a row without one make it give
            // up.
            if (++idle_frames >= kIdleFrames) return false;
            continue;
        }
        step_board(who);
        if (who == cpu) {
            ++done;
            idle_frames = 0;
        }
    }
    return true;
}

std::uint16_t Debugger::stack_pointer(CpuId cpu) const {
    return cpu == CpuId::Mcu ? board_.mcu.sp : board_.cpu6809(cpu).s;
}

std::optional<Debugger::Stop> Debugger::run_cpu(CpuId cpu, std::uint64_t frame_limit,
                                                const std::function<bool()>& stop_before,
                                                const std::function<bool(std::uint16_t)>& stop_after) {
    std::uint64_t frames = 0;
    bool first = true;    // the first step of the run passes any breakpoint
    bool started = false; // `cpu` has run a step
    for (;;) {
        if (!board_.cursor.in_frame) begin_frame();
        CpuId who{};
        if (!board_.next_step(who)) {
            if (++frames >= frame_limit) return std::nullopt;
            continue;
        }
        if (who == cpu && started && stop_before()) return Stop{Stop::Kind::Steps, cpu, board_.pc_of(cpu)};
        if (!first && at_breakpoint(who)) return Stop{Stop::Kind::Breakpoint, who, board_.pc_of(who)};
        first = false;
        const std::uint16_t pc = board_.pc_of(who);
        const std::uint16_t opcode = who == cpu ? std::uint16_t(peek(cpu, pc) << 8 | peek(cpu, std::uint16_t(pc + 1))) : 0;
        if (watched_step(who)) return hit_stop_;
        if (who == cpu) {
            started = true;
            if (stop_after(opcode)) return Stop{Stop::Kind::Steps, cpu, board_.pc_of(cpu)};
        }
    }
}

// Steps over a call by running to the instruction after it; anything else is a single step of
// `cpu`. The disassembler decides what is a call and how long it is.
std::optional<Debugger::Stop> Debugger::over(CpuId cpu, std::uint64_t frame_limit) {
    std::array<std::uint8_t, 24> bytes{};
    const std::uint16_t pc = board_.pc_of(cpu);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = peek(cpu, std::uint16_t(pc + k));
    const Disassembled d = cpu == CpuId::Mcu ? disassemble_63701(pc, bytes) : disassemble_6809(pc, bytes);
    if (!d.call) return run_cpu(cpu, frame_limit, [] { return false; }, [](std::uint16_t) { return true; });
    // Example: a call of 3 bytes at 8000 is done when pc is 8003. The stack must also be back at
    // its old height or above, or a subroutine that calls itself from the same place would stop at
    // an inner return.
    const std::uint16_t back = std::uint16_t(pc + d.length);
    const std::uint16_t sp = stack_pointer(cpu);
    return run_cpu(
        cpu, frame_limit, [this, cpu, back, sp] { return board_.pc_of(cpu) == back && stack_pointer(cpu) >= sp; },
        [](std::uint16_t) { return false; });
}

// Runs until the present subroutine returns, told by a return instruction that leaves the stack
// higher than it is now.
std::optional<Debugger::Stop> Debugger::out(CpuId cpu, std::uint64_t frame_limit) {
    const std::uint16_t sp = stack_pointer(cpu);
    return run_cpu(cpu, frame_limit, [] { return false; }, [this, cpu, sp](std::uint16_t bytes) {
        // RTS and RTI have the same opcodes on both processors; a 6809
        // also returns with PULS that pulls PC (postbyte bit 7).
        const int op = bytes >> 8;
        const bool returns = op == 0x39 || op == 0x3B || (cpu != CpuId::Mcu && op == 0x35 && (bytes & 0x80));
        // Example: S is 1FF0. A call from here pushes two bytes, to 1FEE, and its return brings S
        // back to 1FF0, which is not above. The subroutine's own return takes it to 1FF2 and
        // stops. An interrupt taken in place of the return lowers the stack and does not count
        // either.
        return returns && stack_pointer(cpu) > sp;
    });
}

std::uint8_t Debugger::peek(CpuId cpu, std::uint16_t address) const {
    switch (cpu) {
    case CpuId::Main:
    case CpuId::Sub: {
        const auto id = cpu == CpuId::Main ? BankMapper::CpuId::Main : BankMapper::CpuId::Sub;
        const std::uint32_t physical = board_.banks.physical(id, address);
        if (is_random_output(physical)) return 0;
        return board_.memory.read(physical);
    }
    case CpuId::Sound: return board_.sound_read(address);
    case CpuId::Mcu: {
        const Cpu63701& m = board_.mcu;
        if (address < 0x100) {
            switch (address) {
            case 0x08: return m.tcsr;
            case 0x0A: return std::uint8_t(m.counter);
            case 0x0C: return std::uint8_t(m.output_compare);
            default: return board_.mcu.read_byte(address); // the other registers read without effect
            }
        }
        if (address >= Cpu63701::kRomBase && std::size_t(address - Cpu63701::kRomBase) < m.internal_rom.size())
            return m.internal_rom[address - Cpu63701::kRomBase];
        return board_.mcu_read(address);
    }
    }
    return 0xFF;
}

void Debugger::poke(CpuId cpu, std::uint16_t address, std::uint8_t value) {
    if (board_.cursor.in_frame && !replaying_ && !history_.empty())
        edits_.push_back({history_.back().frame, frame_steps_, cpu, address, value});
    switch (cpu) {
    case CpuId::Main: board_.banks.write(BankMapper::CpuId::Main, address, value); break;
    case CpuId::Sub: board_.banks.write(BankMapper::CpuId::Sub, address, value); break;
    case CpuId::Sound: board_.sound_write(address, value); break;
    case CpuId::Mcu: board_.mcu.write_byte(address, value); break;
    }
}

std::string Debugger::registers_line(CpuId cpu) const {
    char line[160];
    if (cpu == CpuId::Mcu) {
        const Cpu63701& m = board_.mcu;
        std::snprintf(line, sizeof line, "mcu pc=%04X a=%02X b=%02X x=%04X sp=%04X cc=%02X cycles=%llu", m.pc, m.a,
                      m.b, m.x, m.sp, unsigned(m.cc | 0xC0), static_cast<unsigned long long>(m.total_cycles));
    } else {
        const Cpu6809& c = board_.cpu6809(cpu);
        std::snprintf(line, sizeof line,
                      "%s pc=%04X a=%02X b=%02X x=%04X y=%04X u=%04X s=%04X dp=%02X cc=%02X cycles=%llu",
                      cpu_name(cpu), c.pc, c.a, c.b, c.x, c.y, c.u, c.s, c.dp, c.cc,
                      static_cast<unsigned long long>(c.total_cycles));
    }
    return line;
}

// Each instruction starts where the one before it ended, so a start in the middle of an
// instruction may give wrong lines at first. Addresses wrap from FFFF to 0000.
std::vector<std::string> Debugger::disassembly(CpuId cpu, std::uint16_t address, int count) const {
    std::vector<std::string> lines;
    std::array<std::uint8_t, 24> bytes{};
    for (int i = 0; i < count; ++i) {
        // The whole window is read again for each instruction, which gives the decoder enough
        // bytes whatever the length turns out to be.
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = peek(cpu, std::uint16_t(address + k));
        const Disassembled d =
            cpu == CpuId::Mcu ? disassemble_63701(address, bytes) : disassemble_6809(address, bytes);
        char head[8];
        std::snprintf(head, sizeof head, "%04X:", address);
        std::string line = head;
        for (int k = 0; k < d.length; ++k) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", bytes[std::size_t(k)]);
            line += b;
        }
        // Lines the text up at column 22. The address takes 5 characters and each byte 3: two
        // bytes make 11, so 11 spaces follow, while six bytes make 23 and get a single space.
        line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
        line += d.text;
        lines.push_back(std::move(line));
        address = std::uint16_t(address + d.length);
    }
    return lines;
}

} // namespace mw
