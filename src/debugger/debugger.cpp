// The debugger over a board: runs, steps, breakpoints, watchpoints and the
// processors' views of memory.
//
// Breakpoints and watchpoints are checked step by step, so a run with any
// of them set goes through the board's stepped frames; without them it runs
// whole frames. A watched processor's step runs with its direct pages
// cleared and its bus callbacks wrapped, so that every access it makes is
// seen; the pages are put back from the bank registers afterwards. The
// MCU's on-chip registers, RAM and ROM ($0000-$00FF, $F000-$FFFF) are not on
// its bus: its accesses there are worked out from the instruction before it
// runs (app/mcu_on_chip.h), so that its own step needs nothing for them.
//
// An interrupt a step takes is told from the processor's state before the
// step, by the same rule its core decides by; a 6809's CWAI, which takes one
// within the instruction, is told by where it leaves PC and S.
#include "debugger/debugger.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "debugger/debug_request.h"
#include "debugger/mcu_on_chip.h"
#include "cpu/disasm.h"
#include "platform/system.h"

namespace mw {

namespace {

constexpr std::array<const char*, 4> kCpuNames = {"main", "sub", "sound", "mcu"};

// Frames a processor may go without a step before `step` gives up on it.
constexpr int kIdleFrames = 2;

constexpr std::array<const char*, 5> kInterruptNames = {"irq", "firq", "nmi", "ocf", "tof"};

// `digits` at least, 1 to 8.
std::string hex(unsigned v, int digits) {
    char s[12];
    std::snprintf(s, sizeof s, "%0*X", std::clamp(digits, 1, 8), v);
    return s;
}

bool banked(CpuId cpu) { return cpu == CpuId::Main || cpu == CpuId::Sub; }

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

Debugger::Debugger(Board& board) : switches(board.switches), board_(board) {}

const char* interrupt_name(Debugger::Interrupt kind) { return kInterruptNames[std::size_t(kind)]; }

std::optional<Debugger::Interrupt> interrupt_from_name(CpuId cpu, std::string_view name) {
    for (std::size_t i = 0; i < kInterruptNames.size(); ++i) {
        const bool mcu_kind = i == 0 || i >= 3;
        const bool m6809_kind = i < 3;
        if (name == kInterruptNames[i] && (cpu == CpuId::Mcu ? mcu_kind : m6809_kind)) return Debugger::Interrupt(i);
    }
    return std::nullopt;
}

std::uint8_t all_interrupts(CpuId cpu) {
    using I = Debugger::Interrupt;
    return cpu == CpuId::Mcu ? std::uint8_t(1 << int(I::Irq) | 1 << int(I::Ocf) | 1 << int(I::Tof))
                             : std::uint8_t(1 << int(I::Irq) | 1 << int(I::Firq) | 1 << int(I::Nmi));
}

void Debugger::write_frozen() {
    if (edits_refused.empty())
        for (const auto& [where, value] : frozen_) write_bus(where.first, where.second, value);
}

void Debugger::prepare_frame(const InputState& input) {
    write_frozen();
    board_.switches = switches;
    if (history_.size() >= kKeptFrames) history_.pop_front();
    FrameStart start{board_.frame_counter, input, switches, {}};
    board_.write_state(start.state);
    history_.push_back(std::move(start));
    std::erase_if(edits_, [this](const Edit& e) { return e.frame < history_.front().frame; });
    frame_steps_ = 0;
}

void Debugger::begin_frame() {
    const InputState input = presses.apply(board_.frame_counter, frame_input.value_or(board_.input));
    prepare_frame(input);
    board_.begin_stepped_frame(input);
}

bool Debugger::trace_to(const std::filesystem::path& path, std::array<bool, 4> cpus) {
    trace_failure_ = trace_off();
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) return false;
    trace_file_.reset(file);
    trace_path_ = path;
    trace_cpus_ = cpus;
    return true;
}

std::string Debugger::trace_off() {
    if (!trace_file_) return {};
    errno = 0;
    const bool flushed = std::fflush(trace_file_.get()) == 0 && !std::ferror(trace_file_.get());
    const int error = errno;
    if (!flushed) {
        trace_failed(error);
        return take_trace_failure();
    }
    std::FILE* file = trace_file_.release();
    if (std::fclose(file) != 0) {
        trace_failed(errno);
        return take_trace_failure();
    }
    return {};
}

void Debugger::trace_failed(int error) {
    trace_file_.reset();
    const std::string reason = error != 0 ? std::strerror(error) : "a write failed";
    trace_failure_ = "Cannot write " + path_to_system_text(trace_path_) + " (" + reason + "): the trace stops";
}

void Debugger::step_board(CpuId who) {
    if (trace_file_ && trace_cpus_[std::size_t(who)] && !replaying_) trace_line(who);
    board_.step_next();
    ++frame_steps_;
}

void Debugger::trace_line(CpuId who) {
    const std::uint64_t cycles = who == CpuId::Mcu ? board_.mcu.total_cycles : board_.cpu6809(who).total_cycles;
    const std::string text = disassembly(who, board_.pc_of(who), 1)[0];
    char line[200];
    std::snprintf(line, sizeof line, "%llu %-40s %s\n", static_cast<unsigned long long>(cycles), text.c_str(),
                  registers_line(who).c_str());
    errno = 0;
    if (std::fputs(line, trace_file_.get()) == EOF) trace_failed(errno);
}

std::optional<std::size_t> Debugger::current_start() const {
    if (history_.empty()) return std::nullopt;
    const std::uint64_t frame = history_.back().frame;
    // A frame's counter goes up at its end.
    const bool current = board_.cursor.in_frame ? board_.frame_counter == frame : board_.frame_counter == frame + 1;
    if (!current) return std::nullopt;
    return history_.size() - 1;
}

std::uint64_t Debugger::replay(std::size_t index, std::uint64_t steps, CpuId cpu,
                               const std::function<void(std::uint64_t)>& seen,
                               const std::function<void(std::uint64_t, bool)>& hit) {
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
            if (edit->frame != start.frame) continue;
            if (edit->reg) apply_register(edit->cpu, *edit->reg, edit->value);
            else if (edit->physical) board_.memory.write(edit->address, std::uint8_t(edit->value));
            else write_bus(edit->cpu, std::uint16_t(edit->address), std::uint8_t(edit->value));
        }
        if (frame_steps_ >= steps) break;
        CpuId who{};
        if (!board_.next_step(who)) break;
        if (hit) {
            if (check_breakpoints(who, true)) hit(frame_steps_, true);
            if (checked_step(who)) hit(frame_steps_, false);
        } else {
            step_board(who);
        }
        if (who == cpu && seen) seen(frame_steps_);
    }
    replaying_ = false;
    return frame_steps_;
}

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
            restore(*current, here, was);
            return std::string(cpu_name(cpu)) + " has not run " + std::to_string(n) + (n == 1 ? " step" : " steps") +
                   " within the " + frames_kept_text();
        }
        --index;
        limit = ~std::uint64_t(0);
    }
}

std::string Debugger::frames_kept_text() const {
    const std::size_t n = history_.size();
    return std::to_string(n) + (n == 1 ? " frame kept" : " frames kept");
}

void Debugger::restore(std::size_t current, std::uint64_t here, const FrameCursor& was) {
    replay(current, here, CpuId::Main, nullptr);
    // A run that stopped before a step has run the schedule's bookkeeping up to it.
    CpuId who{};
    if (board_.cursor.in_frame && !same_place(board_.cursor, was)) board_.next_step(who);
}

std::string Debugger::back_to_hit() {
    if (!has_stopping_point()) return "no breakpoint, watchpoint or interrupt break that stops";
    const auto current = current_start();
    if (!current) return "no start kept of the frame under way";
    const std::uint64_t here = board_.cursor.in_frame ? frame_steps_ : ~std::uint64_t(0);
    const FrameCursor was = board_.cursor;
    for (std::size_t index = *current + 1; index-- > 0;) {
        const std::uint64_t limit = index == *current ? here : ~std::uint64_t(0);
        // The last stop: steps into the frame, and before the step there.
        std::optional<std::pair<std::uint64_t, bool>> last;
        replay(index, limit, CpuId::Main, nullptr, [&](std::uint64_t at, bool before) {
            if (at >= limit) return;
            // A run stopped after a step does not stop again before the next one.
            if (before && last && last->first == at && !last->second) return;
            last = {at, before};
        });
        if (!last) continue;
        replay(index, last->first, CpuId::Main, nullptr);
        CpuId who{};
        if (last->second) board_.next_step(who);
        cut_history(index, last->first);
        return {};
    }
    restore(*current, here, was);
    return "no stop within the " + frames_kept_text();
}

std::string Debugger::back_frames(std::uint64_t n) {
    const auto current = current_start();
    if (!current) return "no start kept of the frame under way";
    if (n == 0 || n > *current + 1) return "only " + std::to_string(*current + 1) + " frame starts kept";
    const std::size_t index = *current + 1 - std::size_t(n);
    const std::uint64_t frame = history_[index].frame;
    board_.cursor = FrameCursor{};
    board_.read_state(history_[index].state);
    frame_steps_ = 0;
    // The frame to come keeps its start again when it begins.
    history_.resize(index);
    std::erase_if(edits_, [frame](const Edit& e) { return e.frame >= frame; });
    return {};
}

int Debugger::add_breakpoint(Breakpoint b) {
    b.number = next_number_++;
    breakpoints_.push_back(std::move(b));
    return breakpoints_.back().number;
}

int Debugger::add_watchpoint(Watchpoint w) {
    w.number = next_number_++;
    watchpoints_.push_back(std::move(w));
    return watchpoints_.back().number;
}

int Debugger::add_interrupt_break(InterruptBreak b) {
    b.number = next_number_++;
    interrupt_breaks_.push_back(b);
    return b.number;
}

bool Debugger::remove_point(int number) {
    const auto has = [number](const auto& p) { return p.number == number; };
    return std::erase_if(breakpoints_, has) + std::erase_if(watchpoints_, has) +
               std::erase_if(interrupt_breaks_, has) > 0;
}

std::vector<std::string> Debugger::point_lines() const {
    std::vector<std::pair<int, std::string>> all;
    for (const Breakpoint& b : breakpoints_) all.emplace_back(b.number, debug_line(SetBreakpoint{b}));
    for (const Watchpoint& w : watchpoints_) all.emplace_back(w.number, debug_line(SetWatchpoint{w}));
    for (const InterruptBreak& b : interrupt_breaks_) all.emplace_back(b.number, debug_line(SetInterruptBreak{b}));
    std::sort(all.begin(), all.end());
    std::vector<std::string> lines;
    for (auto& [number, text] : all) lines.push_back(std::to_string(number) + ": " + text);
    return lines;
}

std::string Debugger::stop_line(const Stop& stop) const {
    const std::string phys = stop.physical ? " phys " + hex(stop.physical_address, 6) : "";
    switch (stop.kind) {
    case Stop::Kind::Breakpoint: return std::string("break ") + cpu_name(stop.cpu) + " " + hex(stop.pc, 4) + phys;
    case Stop::Kind::Watchpoint:
        return std::string("watch ") + cpu_name(stop.cpu) + (stop.write ? " write " : " read ") + hex(stop.address, 4) +
               "=" + hex(stop.value, 2) + phys + " pc=" + hex(stop.pc, 4);
    case Stop::Kind::Interrupt:
        return std::string("interrupt ") + cpu_name(stop.cpu) + " " + interrupt_name(stop.interrupt) +
               " pc=" + hex(stop.pc, 4) + " return=" + hex(stop.address, 4);
    default: return "frame " + std::to_string(board_.frame_counter);
    }
}

void Debugger::add_log(const Stop& stop) {
    if (replaying_) return;
    if (on_log_point) {
        on_log_point(stop);
        return;
    }
    const std::string line = "log " + stop_line(stop) + "\n";
    if (on_log) on_log(line);
    else log += line;
}

bool Debugger::has_stopping_point() const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(), [](const Breakpoint& b) { return !b.log_only; }) ||
           std::any_of(watchpoints_.begin(), watchpoints_.end(), [](const Watchpoint& w) { return !w.log_only; }) ||
           std::any_of(interrupt_breaks_.begin(), interrupt_breaks_.end(),
                       [](const InterruptBreak& b) { return !b.log_only; });
}

bool Debugger::stepping() const {
    return !breakpoints_.empty() || !watchpoints_.empty() || !interrupt_breaks_.empty() || run_target_ || tracing();
}

bool Debugger::watched(CpuId cpu) const {
    for (const Watchpoint& w : watchpoints_)
        if (w.physical ? banked(cpu) : w.cpu == cpu) return true;
    return false;
}

std::uint32_t Debugger::lookup(CpuId cpu, DebugName name, std::uint32_t address, std::uint8_t value) const {
    if (name == DebugName::Address) return address;
    if (name == DebugName::Value) return value;
    return register_value(cpu, name);
}

std::optional<Debugger::Stop> Debugger::check_breakpoints(CpuId cpu, bool may_stop) {
    const std::uint16_t pc = board_.pc_of(cpu);
    const std::uint32_t physical = banked(cpu) ? board_.banks.physical(cpu, pc) : 0;
    if (may_stop && run_target_ && run_target_->first == cpu && run_target_->second == pc)
        return Stop{Stop::Kind::Steps, cpu, pc};
    const auto hits = [&](const Breakpoint& b) {
        if (b.physical ? !banked(cpu) || physical - b.address >= b.length
                       : b.cpu != cpu || std::uint16_t(pc - b.address) >= b.length)
            return false;
        const std::uint32_t address = b.physical ? physical : pc;
        return b.condition.holds([&](DebugName n) { return lookup(cpu, n, address, 0); });
    };
    const auto stop_of = [&](const Breakpoint& b) {
        Stop s{Stop::Kind::Breakpoint, cpu, pc};
        s.physical = b.physical;
        s.physical_address = physical;
        s.point = b.number;
        return s;
    };
    if (may_stop)
        for (const Breakpoint& b : breakpoints_)
            if (!b.log_only && hits(b)) return stop_of(b);
    for (const Breakpoint& b : breakpoints_)
        if (b.log_only && hits(b)) add_log(stop_of(b));
    return std::nullopt;
}

void Debugger::note_access(std::uint16_t address, std::uint8_t value, bool write) {
    for (std::size_t i = 0; i < watchpoints_.size(); ++i) {
        const Watchpoint& w = watchpoints_[i];
        if (write ? !w.on_write : !w.on_read) continue;
        if (w.physical) {
            if (!banked(watched_)) continue;
            const std::uint32_t physical = board_.banks.physical(watched_, address);
            if (physical >= w.first && physical - w.first < w.length) accesses_.push_back({i, address, physical, value, write});
        } else if (w.cpu == watched_ && (std::uint16_t(address - w.first) < w.length || w.length > 0xFFFF)) {
            accesses_.push_back({i, address, 0, value, write});
        }
    }
}

std::uint8_t Debugger::watch_read(void* self, std::uint16_t address) {
    auto& d = *static_cast<Debugger*>(self);
    const std::uint8_t v = d.saved_read_(address);
    d.note_access(address, v, false);
    return v;
}

void Debugger::watch_write(void* self, std::uint16_t address, std::uint8_t value) {
    auto& d = *static_cast<Debugger*>(self);
    d.note_access(address, value, true);
    if (d.saved_write_) d.saved_write_(address, value);
}

std::optional<Debugger::Interrupt> Debugger::interrupt_due(CpuId cpu) const {
    if (cpu == CpuId::Mcu) {
        switch (board_.mcu.pending_interrupt()) {
        case Cpu63701::Interrupt::Irq: return Interrupt::Irq;
        case Cpu63701::Interrupt::Ocf: return Interrupt::Ocf;
        case Cpu63701::Interrupt::Tof: return Interrupt::Tof;
        case Cpu63701::Interrupt::None: return std::nullopt;
        }
        return std::nullopt;
    }
    switch (board_.cpu6809(cpu).pending_interrupt()) {
    case Cpu6809::Interrupt::Nmi: return Interrupt::Nmi;
    case Cpu6809::Interrupt::Firq: return Interrupt::Firq;
    case Cpu6809::Interrupt::Irq: return Interrupt::Irq;
    case Cpu6809::Interrupt::None: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Debugger::Stop> Debugger::checked_step(CpuId cpu) {
    bool breaks_here = false;
    for (const InterruptBreak& b : interrupt_breaks_) breaks_here |= b.cpu == cpu;
    // The kind taken, or -1.
    int taken = -1;
    if (breaks_here)
        if (const auto due = interrupt_due(cpu)) taken = int(*due);
    const std::uint16_t sp_before = stack_pointer(cpu);
    const bool cwai = breaks_here && taken < 0 && cpu != CpuId::Mcu && peek(cpu, board_.pc_of(cpu)) == 0x3C;

    accesses_.clear();
    if (!watched(cpu)) {
        step_board(cpu);
    } else {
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
        const std::uint16_t pc = board_.pc_of(cpu);
        // The MCU's on-chip accesses, worked out before the step.
        std::vector<OnChipAccess> on_chip;
        if (cpu == CpuId::Mcu) {
            std::optional<std::uint16_t> vector;
            if (const auto due = board_.mcu.pending_interrupt(); due != Cpu63701::Interrupt::None)
                vector = Cpu63701::vector_of(due);
            on_chip = mcu_on_chip_accesses(board_.mcu, vector, [this](std::uint16_t a) { return peek(CpuId::Mcu, a); });
        }
        saved_read_ = *read;
        saved_write_ = *write;
        pages->clear();
        *read = ReadCallback(&Debugger::watch_read, this);
        *write = WriteCallback(&Debugger::watch_write, this);
        step_board(cpu);
        *read = saved_read_;
        *write = saved_write_;
        board_.refresh_pages();
        if (!on_chip.empty()) {
            // Fetches come before the bus accesses, the data accesses after them.
            std::vector<Access> bus;
            bus.swap(accesses_);
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) accesses_.insert(accesses_.end(), bus.begin(), bus.end());
                for (OnChipAccess& a : on_chip) {
                    if (a.fetch != (pass == 0)) continue;
                    if (a.write) a.value = peek(CpuId::Mcu, a.address);
                    note_access(a.address, a.value, a.write);
                }
            }
        }
        std::optional<Stop> stop;
        for (const Access& a : accesses_) {
            const Watchpoint& w = watchpoints_[a.point];
            const std::uint32_t address = w.physical ? a.physical : a.address;
            if (!w.condition.holds([&](DebugName n) { return lookup(cpu, n, address, a.value); })) continue;
            Stop s{Stop::Kind::Watchpoint, cpu, pc, a.address, a.value, a.write, w.physical, a.physical};
            s.point = w.number;
            if (w.log_only) add_log(s);
            else if (!stop) stop = s;
        }
        if (stop) return stop;
    }

    if (cwai) {
        const Cpu6809& c = board_.cpu6809(cpu);
        if (c.s < sp_before) {
            const auto vector = [&](std::uint16_t at) { return peek(cpu, at) << 8 | peek(cpu, std::uint16_t(at + 1)); };
            if (c.pc == vector(Cpu6809::kVectorNmi)) taken = int(Interrupt::Nmi);
            else if (c.pc == vector(Cpu6809::kVectorFirq)) taken = int(Interrupt::Firq);
            else if (c.pc == vector(Cpu6809::kVectorIrq)) taken = int(Interrupt::Irq);
        }
    }
    if (taken < 0) return std::nullopt;
    // Where it returns to, from the frame just stacked.
    const std::uint16_t sp = stack_pointer(cpu);
    std::uint16_t at = 0;
    if (cpu == CpuId::Mcu) at = std::uint16_t(sp + Cpu63701::kInterruptFrameBytes - 1);
    else at = std::uint16_t(sp + ((peek(cpu, sp) & Cpu6809::kFlagE) ? Cpu6809::kEntireFrameBytes : Cpu6809::kFastFrameBytes) - 2);
    Stop s{Stop::Kind::Interrupt, cpu, board_.pc_of(cpu)};
    s.address = std::uint16_t(peek(cpu, at) << 8 | peek(cpu, std::uint16_t(at + 1)));
    s.interrupt = Interrupt(taken);
    std::optional<Stop> stop;
    for (const InterruptBreak& b : interrupt_breaks_) {
        if (b.cpu != cpu || !(b.kinds & (1 << taken))) continue;
        if (b.log_only) add_log(s);
        else stop = s;
    }
    return stop;
}

Debugger::Stop Debugger::go(std::optional<std::uint64_t> frames) {
    std::uint64_t ended = 0;
    bool first = true;
    for (;;) {
        if (frames && ended >= *frames) return Stop{};
        if (!stepping()) {
            if (board_.cursor.in_frame) {
                board_.finish_frame();
            } else {
                const InputState input = presses.apply(board_.frame_counter, frame_input.value_or(board_.input));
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
        if (auto stop = check_breakpoints(who, !first)) return *stop;
        first = false;
        if (auto stop = checked_step(who)) return *stop;
    }
}

std::optional<Debugger::Stop> Debugger::run_to(CpuId cpu, std::uint16_t address, std::uint64_t frame_limit) {
    run_target_ = {cpu, address};
    const Stop stop = go(frame_limit);
    run_target_.reset();
    if (stop.kind == Stop::Kind::Frames) return std::nullopt;
    return stop;
}

bool Debugger::step(CpuId cpu, std::uint64_t n) {
    int idle_frames = 0;
    for (std::uint64_t done = 0; done < n;) {
        if (!board_.cursor.in_frame) begin_frame();
        CpuId who{};
        if (!board_.next_step(who)) {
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
        if (auto stop = check_breakpoints(who, !first)) return *stop;
        first = false;
        const std::uint16_t pc = board_.pc_of(who);
        const std::uint16_t opcode = who == cpu ? std::uint16_t(peek(cpu, pc) << 8 | peek(cpu, std::uint16_t(pc + 1))) : 0;
        if (auto stop = checked_step(who)) return *stop;
        if (who == cpu) {
            started = true;
            if (stop_after(opcode)) return Stop{Stop::Kind::Steps, cpu, board_.pc_of(cpu)};
        }
    }
}

std::optional<Debugger::Stop> Debugger::over(CpuId cpu, std::uint64_t frame_limit) {
    std::array<std::uint8_t, 24> bytes{};
    const std::uint16_t pc = board_.pc_of(cpu);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = peek(cpu, std::uint16_t(pc + k));
    const Disassembled d = cpu == CpuId::Mcu ? disassemble_63701(pc, bytes) : disassemble_6809(pc, bytes);
    if (!d.call) return run_cpu(cpu, frame_limit, [] { return false; }, [](std::uint16_t) { return true; });
    const std::uint16_t back = std::uint16_t(pc + d.length);
    const std::uint16_t sp = stack_pointer(cpu);
    return run_cpu(
        cpu, frame_limit, [this, cpu, back, sp] { return board_.pc_of(cpu) == back && stack_pointer(cpu) >= sp; },
        [](std::uint16_t) { return false; });
}

std::optional<Debugger::Stop> Debugger::out(CpuId cpu, std::uint64_t frame_limit) {
    const std::uint16_t sp = stack_pointer(cpu);
    return run_cpu(cpu, frame_limit, [] { return false; }, [this, cpu, sp](std::uint16_t bytes) {
        // RTS and RTI have the same opcodes on both processors; a 6809
        // also returns with PULS that pulls PC (postbyte bit 7).
        const int op = bytes >> 8;
        const bool returns = op == 0x39 || op == 0x3B || (cpu != CpuId::Mcu && op == 0x35 && (bytes & 0x80));
        return returns && stack_pointer(cpu) > sp;
    });
}

std::uint8_t Debugger::peek_physical(std::uint32_t address) const {
    return board_.memory.peek(address);
}

std::string Debugger::poke_physical(std::uint32_t address, std::uint8_t value) {
    if (!edits_refused.empty()) return edits_refused;
    address &= MemoryMap::kSize - 1;
    Edit e{history_.empty() ? 0 : history_.back().frame, frame_steps_, CpuId::Main, address, value, std::nullopt};
    e.physical = true;
    record_edit(e);
    board_.memory.write(address, value);
    return {};
}

std::uint8_t Debugger::peek(CpuId cpu, std::uint16_t address) const {
    switch (cpu) {
    case CpuId::Main:
    case CpuId::Sub: return peek_physical(board_.banks.physical(cpu, address));
    case CpuId::Sound: return board_.sound_read(address);
    case CpuId::Mcu:
        // Off the chip, the board's bus itself: a watched step wraps the MCU's callback.
        return board_.mcu.reads_on_chip(address) ? board_.mcu.peek(address) : board_.mcu_read(address);
    }
    return 0xFF;
}

void Debugger::record_edit(const Edit& e) {
    if (board_.cursor.in_frame && !replaying_ && !history_.empty()) edits_.push_back(e);
}

std::string Debugger::poke(CpuId cpu, std::uint16_t address, std::uint8_t value) {
    if (!edits_refused.empty()) return edits_refused;
    record_edit({history_.empty() ? 0 : history_.back().frame, frame_steps_, cpu, address, value, std::nullopt});
    write_bus(cpu, address, value);
    return {};
}

std::uint32_t Debugger::register_value(CpuId cpu, DebugName name) const {
    if (cpu == CpuId::Mcu) {
        const Cpu63701& m = board_.mcu;
        switch (name) {
        case DebugName::Pc: return m.pc;
        case DebugName::A: return m.a;
        case DebugName::B: return m.b;
        case DebugName::D: return std::uint32_t(m.a << 8 | m.b);
        case DebugName::X: return m.x;
        case DebugName::Sp: return m.sp;
        case DebugName::Cc: return m.cc | Cpu63701::kCcHighBits;
        default: return 0;
        }
    }
    const Cpu6809& c = board_.cpu6809(cpu);
    switch (name) {
    case DebugName::Pc: return c.pc;
    case DebugName::A: return c.a;
    case DebugName::B: return c.b;
    case DebugName::D: return c.d();
    case DebugName::X: return c.x;
    case DebugName::Y: return c.y;
    case DebugName::U: return c.u;
    case DebugName::S: return c.s;
    case DebugName::Dp: return c.dp;
    case DebugName::Cc: return c.cc;
    default: return 0;
    }
}

void Debugger::apply_register(CpuId cpu, DebugName name, std::uint16_t value) {
    const auto byte = std::uint8_t(value);
    if (cpu == CpuId::Mcu) {
        Cpu63701& m = board_.mcu;
        switch (name) {
        case DebugName::Pc: m.pc = value; break;
        case DebugName::A: m.a = byte; break;
        case DebugName::B: m.b = byte; break;
        case DebugName::D: m.a = std::uint8_t(value >> 8); m.b = byte; break;
        case DebugName::X: m.x = value; break;
        case DebugName::Sp: m.sp = value; break;
        case DebugName::Cc: m.cc = byte & std::uint8_t(~Cpu63701::kCcHighBits); break;
        default: break;
        }
        return;
    }
    Cpu6809& c = board_.cpu6809(cpu);
    switch (name) {
    case DebugName::Pc: c.pc = value; break;
    case DebugName::A: c.a = byte; break;
    case DebugName::B: c.b = byte; break;
    case DebugName::D: c.set_d(value); break;
    case DebugName::X: c.x = value; break;
    case DebugName::Y: c.y = value; break;
    case DebugName::U: c.u = value; break;
    case DebugName::S: c.s = value; break;
    case DebugName::Dp: c.dp = byte; break;
    case DebugName::Cc: c.cc = byte; break;
    default: break;
    }
}

std::string Debugger::set_register(CpuId cpu, std::string_view name, std::uint32_t value) {
    if (!edits_refused.empty()) return edits_refused;
    const auto reg = register_name(cpu, name);
    if (!reg) {
        return "'" + std::string(name) + "' is not a register of " + cpu_name(cpu) +
               (cpu == CpuId::Mcu ? " (pc a b d x sp cc)" : " (pc a b d x y u s dp cc)");
    }
    if (value > debug_name_max(*reg, false))
        return hex(value, 1) + " is too large for " + debug_name_text(*reg);
    record_edit({history_.empty() ? 0 : history_.back().frame, frame_steps_, cpu, 0, std::uint16_t(value), reg});
    apply_register(cpu, *reg, std::uint16_t(value));
    return {};
}

void Debugger::write_bus(CpuId cpu, std::uint16_t address, std::uint8_t value) {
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
                      m.b, m.x, m.sp, unsigned(m.cc | Cpu63701::kCcHighBits), static_cast<unsigned long long>(m.total_cycles));
    } else {
        const Cpu6809& c = board_.cpu6809(cpu);
        std::snprintf(line, sizeof line,
                      "%s pc=%04X a=%02X b=%02X x=%04X y=%04X u=%04X s=%04X dp=%02X cc=%02X cycles=%llu",
                      cpu_name(cpu), c.pc, c.a, c.b, c.x, c.y, c.u, c.s, c.dp, c.cc,
                      static_cast<unsigned long long>(c.total_cycles));
    }
    return line;
}

std::vector<std::string> Debugger::disassembly(CpuId cpu, std::uint16_t address, int count) const {
    std::vector<std::string> lines;
    std::array<std::uint8_t, 24> bytes{};
    for (int i = 0; i < count; ++i) {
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
        line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
        line += d.text;
        lines.push_back(std::move(line));
        address = std::uint16_t(address + d.length);
    }
    return lines;
}

} // namespace mw

namespace mw {

std::vector<std::string> Debugger::call_stack(CpuId cpu) const {
    // Stack bytes looked at above the stack pointer, and lines at most.
    constexpr std::uint32_t kDepth = 0x100;
    constexpr std::size_t kFrames = 32;
    const bool mcu = cpu == CpuId::Mcu;
    // A 6809's S points at the last byte pushed, the MCU's SP below it.
    const std::uint32_t top = mcu ? std::uint32_t(board_.mcu.sp) + 1 : board_.cpu6809(cpu).s;
    const auto decode = [&](std::uint16_t address) {
        std::array<std::uint8_t, 24> bytes{};
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = peek(cpu, std::uint16_t(address + k));
        return mcu ? disassemble_63701(address, bytes) : disassemble_6809(address, bytes);
    };
    const auto word = [&](std::uint32_t at) {
        return std::uint16_t(peek(cpu, std::uint16_t(at)) << 8 | peek(cpu, std::uint16_t(at + 1)));
    };
    std::vector<std::string> lines;
    for (std::uint32_t k = top; k + 1 <= 0xFFFF && k < top + kDepth && lines.size() < kFrames;) {
        const std::uint16_t back = word(k);
        // JSR and LBSR extended or relative take 3 bytes, BSR and JSR direct 2, JSR indexed 2 to 4.
        bool found = false;
        for (const int length : {3, 2, 4}) {
            if (mcu && length == 4) continue;
            const auto call = std::uint16_t(back - length);
            const Disassembled d = decode(call);
            // Undocumented encodings (written as fcb) are not trusted as calls.
            if (!d.call || d.length != length || d.text.starts_with("swi") || d.text.starts_with("fcb")) continue;
            lines.push_back(hex(k, 4) + ": " + hex(back, 4) + " from " + hex(call, 4) + " " + d.text);
            found = true;
            break;
        }
        if (found) {
            k += 2;
            continue;
        }
        // An interrupt frame: the stacked CC of an interrupt taken with I
        // clear; on a 6809 with E set (the whole state stacked, PC last),
        // on the MCU with bits 6-7 set as it always stacks them.
        const std::uint8_t cc = peek(cpu, std::uint16_t(k));
        const bool frame = mcu ? (cc & Cpu63701::kCcHighBits) == Cpu63701::kCcHighBits && !(cc & Cpu63701::kFlagI)
                               : (cc & Cpu6809::kFlagE) && !(cc & Cpu6809::kFlagI);
        const std::uint32_t size = mcu ? Cpu63701::kInterruptFrameBytes : Cpu6809::kEntireFrameBytes;
        if (frame && k + size - 1 <= 0xFFFF) {
            const std::uint16_t pc = word(k + size - 2);
            if (!decode(pc).text.starts_with("fcb")) {
                lines.push_back(hex(k, 4) + ": " + hex(pc, 4) + " interrupted (cc=" + hex(cc, 2) + ")");
                k += size;
                continue;
            }
        }
        ++k;
    }
    return lines;
}

std::vector<std::string> Debugger::watch_lines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const Watch& w = watches[i];
        std::uint32_t v = peek(w.cpu, w.address);
        if (w.bits == 16) v = v << 8 | peek(w.cpu, std::uint16_t(w.address + 1));
        lines.push_back(std::to_string(i + 1) + ": " + cpu_name(w.cpu) + " " + hex(w.address, 4) + " = " +
                        hex(v, w.bits / 4) + " (" + std::to_string(v) + ")");
    }
    return lines;
}

} // namespace mw
