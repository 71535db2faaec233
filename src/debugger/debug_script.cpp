// The debugger's command language run: each line parsed into its request
// (debug_request.cpp), the request run on the debugger, what it prints and
// why it failed handed back.
#include "debugger/debug_script.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "debugger/debug_numbers.h"
#include "board/memory_map.h"
#include "shared/file_io.h"
#include "shared/file_names.h"
#include "platform/system.h"

namespace mw {

namespace {

struct CommandError {
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw CommandError{std::move(message)}; }

// What a request is run with: the debugger, the output and the result.
struct Run {
    Debugger& dbg;
    std::string& out;
    ScriptResult& result;
};

std::string stop_line(const Debugger::Stop& stop, const Debugger& dbg) { return dbg.stop_line(stop) + "\n"; }

std::string candidates_line(const RamSearch& search) {
    const std::size_t n = search.candidates().size();
    return std::to_string(n) + (n == 1 ? " candidate\n" : " candidates\n");
}

// Values `search watch` adds to the watch list at most.
constexpr std::size_t kSearchWatches = 64;
// Lines `search list` prints at most.
constexpr std::size_t kListedCandidates = 256;

void run(Run& r, const SetBreakpoint& q) { r.dbg.add_breakpoint(q.point); }
void run(Run& r, const SetWatchpoint& q) { r.dbg.add_watchpoint(q.point); }
void run(Run& r, const SetInterruptBreak& q) { r.dbg.add_interrupt_break(q.point); }

void run(Run& r, const ClearBreakpoints&) {
    r.dbg.clear_breakpoints();
    r.dbg.clear_interrupt_breaks();
}

void run(Run& r, const ClearWatchpoints&) { r.dbg.clear_watchpoints(); }

void run(Run& r, const ListPoints&) {
    for (const std::string& line : r.dbg.point_lines()) r.out += line + "\n";
}

void run(Run& r, const DeletePoint& q) {
    if (q.number > 1000000 || !r.dbg.remove_point(int(q.number)))
        fail("bd: no breakpoint or watchpoint " + std::to_string(q.number));
}

void run(Run& r, const Go& q) {
    if (!q.frames && !r.dbg.has_stopping_point()) fail("go without FRAMES needs a breakpoint or a watchpoint to stop it");
    const Debugger::Stop stop = r.dbg.go(q.frames.value_or(kBareGoFrames));
    if (!q.frames && stop.kind == Debugger::Stop::Kind::Frames)
        fail("go: nothing stopped the board within " + std::to_string(kBareGoFrames) + " frames (now at " +
             r.dbg.stop_line(stop) + ")");
    r.out += stop_line(stop, r.dbg);
}

void run(Run& r, const Step& q) {
    if (!r.dbg.step(q.cpu, q.count)) fail(std::string("step: ") + cpu_name(q.cpu) + " has not run for two frames (held)");
}

// The stop of `over` or `out`, or why it did not come back.
void came_back(Run& r, const std::optional<Debugger::Stop>& stop, const char* cmd, CpuId cpu) {
    if (!stop) {
        fail(std::string(cmd) + ": " + cpu_name(cpu) + " has not come back within " + std::to_string(kReturnFrames) +
             " frames");
    }
    if (stop->kind != Debugger::Stop::Kind::Steps) r.out += stop_line(*stop, r.dbg);
}

void run(Run& r, const StepOver& q) { came_back(r, r.dbg.over(q.cpu, kReturnFrames), "over", q.cpu); }
void run(Run& r, const StepOut& q) { came_back(r, r.dbg.out(q.cpu, kReturnFrames), "out", q.cpu); }

void run(Run& r, const RunTo& q) {
    const auto stop = r.dbg.run_to(q.cpu, q.address, q.frames);
    if (!stop) {
        fail("run: " + std::string(cpu_name(q.cpu)) + " has not reached " + hex_text(q.address, 4) + " within " +
             std::to_string(q.frames) + (q.frames == 1 ? " frame" : " frames"));
    }
    if (stop->kind != Debugger::Stop::Kind::Steps) r.out += stop_line(*stop, r.dbg);
}

void run(Run& r, const Back& q) {
    const std::string why = r.dbg.back(q.cpu, q.count);
    if (!why.empty()) fail("back: " + why);
}

void run(Run& r, const BackFrames& q) {
    const std::string why = r.dbg.back_frames(q.count);
    if (!why.empty()) fail("back: " + why);
}

void run(Run& r, const BackToHit&) {
    const std::string why = r.dbg.back_to_hit();
    if (!why.empty()) fail("back bp: " + why);
}

void run(Run& r, const ShowRegisters& q) { r.out += r.dbg.registers_line(q.cpu) + "\n"; }

void run(Run& r, const SetRegister& q) {
    const std::string why = r.dbg.set_register(q.cpu, q.name, q.value);
    if (!why.empty()) fail("reg: " + why);
}

void run(Run& r, const ShowStack& q) {
    const std::vector<std::string> lines = r.dbg.call_stack(q.cpu);
    for (const std::string& line : lines) r.out += line + "\n";
    if (lines.empty()) r.out += "no calls found on the stack\n";
}

// Why a run of bytes in the physical space does not fit it, or nothing.
void check_physical_run(const char* cmd, std::uint32_t first, std::size_t length) {
    if (first >= MemoryMap::kSize || length > MemoryMap::kSize - first)
        fail(std::string(cmd) + ": the bytes run past the physical space (" + hex_text(MemoryMap::kSize - 1, 6) + ")");
}

// 16 bytes a line, each line after its address; a view's bytes wrap past FFFF.
void run(Run& r, const Dump& q) {
    const std::uint32_t first = q.first ? *q.first : r.dbg.board().pc_of(q.cpu);
    if (q.physical) check_physical_run("dump", first, q.length);
    const std::uint32_t wrap = q.physical ? MemoryMap::kSize - 1 : 0xFFFF;
    for (std::uint32_t i = 0; i < q.length; i += 16) {
        std::string line = hex_text((first + i) & wrap, q.physical ? 6 : 4) + ":";
        for (std::uint32_t k = i; k < q.length && k < i + 16; ++k) {
            const std::uint8_t b = q.physical ? r.dbg.peek_physical(first + k) : r.dbg.peek(q.cpu, std::uint16_t(first + k));
            line += " " + hex_text(b, 2);
        }
        r.out += line + "\n";
    }
}

void run(Run& r, const Poke& q) {
    if (q.physical) check_physical_run("poke", q.first, q.bytes.size());
    for (std::size_t i = 0; i < q.bytes.size(); ++i) {
        const std::string why = q.physical ? r.dbg.poke_physical(q.first + std::uint32_t(i), q.bytes[i])
                                           : r.dbg.poke(q.cpu, std::uint16_t(q.first + i), q.bytes[i]);
        if (!why.empty()) fail("poke: " + why);
    }
}

void run(Run& r, const Disassemble& q) {
    if (q.count > 65536) fail("dasm: at most 65536 lines");
    const std::uint16_t first = q.first ? *q.first : r.dbg.board().pc_of(q.cpu);
    for (const std::string& line : r.dbg.disassembly(q.cpu, first, int(q.count))) r.out += line + "\n";
}

void run(Run& r, const SearchStart& q) {
    if (q.length < std::uint32_t(q.bits / 8)) fail("search start: the range holds no " + std::to_string(q.bits) + "-bit value");
    Debugger& dbg = r.dbg;
    const CpuId cpu = q.cpu;
    dbg.search.start(cpu, q.first, q.length, q.bits, q.is_signed, [&dbg, cpu](std::uint16_t a) { return dbg.peek(cpu, a); });
    r.out += candidates_line(dbg.search);
}

// The other steps of a search need one started.
const RamSearch& started(Run& r) {
    if (!r.dbg.search.started()) fail("search: no search started (search start CPU ADDR LEN)");
    return r.dbg.search;
}

// An operand as the search takes it: it must fit the search's width, and
// be positive unless the search is signed.
std::uint32_t search_value(const RamSearch& search, const SearchOperand& op) {
    const std::string word = search_operand_text(op);
    if (!op.decimal) {
        if (op.magnitude > search.mask()) fail("value '" + word + "' is too large");
        return std::uint32_t(op.magnitude);
    }
    const std::uint64_t v = op.magnitude;
    const std::int64_t lowest = search.is_signed() ? -std::int64_t(search.mask() / 2) - 1 : 0;
    const std::int64_t highest = search.is_signed() ? std::int64_t(search.mask() / 2) : std::int64_t(search.mask());
    if (v > std::uint64_t(highest) + 1 || (op.negative ? -std::int64_t(v) < lowest : std::int64_t(v) > highest))
        fail("value '" + word + "' does not fit a " + std::to_string(search.bits()) + "-bit " +
             (search.is_signed() ? "signed" : "unsigned") + " value");
    return std::uint32_t(op.negative ? -std::int64_t(v) : std::int64_t(v)) & search.mask();
}

void run(Run& r, const SearchNarrow& q) {
    const RamSearch& search = started(r);
    std::optional<std::uint32_t> operand;
    if (q.operand) operand = search_value(search, *q.operand);
    Debugger& dbg = r.dbg;
    const CpuId cpu = search.cpu();
    dbg.search.narrow(q.test, operand, [&dbg, cpu](std::uint16_t a) { return dbg.peek(cpu, a); });
    r.out += candidates_line(dbg.search);
}

void run(Run& r, const SearchList&) {
    const RamSearch& search = started(r);
    const auto& all = search.candidates();
    for (std::size_t i = 0; i < all.size() && i < kListedCandidates; ++i) {
        r.out += hex_text(all[i].address, 4) + ": " + hex_text(all[i].value, search.bits() / 4) + " (" +
                 std::to_string(search.number(all[i].value)) + ")\n";
    }
    if (all.size() > kListedCandidates) r.out += "... " + std::to_string(all.size() - kListedCandidates) + " more\n";
    r.out += candidates_line(search);
}

void run(Run& r, const SearchWatch&) {
    const RamSearch& search = started(r);
    const auto& all = search.candidates();
    std::size_t added = 0;
    for (; added < all.size() && added < kSearchWatches; ++added)
        r.dbg.watches.push_back({search.cpu(), all[added].address, search.bits()});
    r.out += std::to_string(added) + (added == 1 ? " watch added\n" : " watches added\n");
}

void run(Run& r, const SearchUndo&) {
    started(r);
    if (!r.dbg.search.undo()) fail("search undo: nothing to undo");
    r.out += candidates_line(r.dbg.search);
}

void run(Run& r, const AddWatch& q) { r.dbg.watches.push_back(q.watch); }

void run(Run& r, const ListWatches&) {
    for (const std::string& line : r.dbg.watch_lines()) r.out += line + "\n";
}

void run(Run& r, const DeleteWatch& q) {
    std::vector<Debugger::Watch>& watches = r.dbg.watches;
    if (q.number == 0 || q.number > watches.size())
        fail("watch del: no watch " + std::to_string(q.number) + " (" + std::to_string(watches.size()) + " in the list)");
    watches.erase(watches.begin() + std::ptrdiff_t(q.number - 1));
}

void run(Run& r, const ClearWatches&) { r.dbg.watches.clear(); }

void run(Run& r, const Freeze& q) {
    const std::string why = r.dbg.freeze(q.cpu, q.address, q.value);
    if (!why.empty()) fail("freeze: " + why);
}

void run(Run& r, const Unfreeze& q) {
    if (!r.dbg.unfreeze(q.cpu, q.address))
        fail("unfreeze: " + std::string(cpu_name(q.cpu)) + " " + hex_text(q.address, 4) + " is not frozen");
}

// Opens the file for writing, replacing it, where the trace places allow.
void run(Run& r, const TraceTo& q) {
    const TracePlace place = trace_place(r.dbg.trace_places, q.path);
    if (!place.error.empty()) fail("trace: " + place.error);
    if (!r.dbg.trace_to(place.path, q.cpus)) fail("trace: cannot write '" + q.path + "'");
}

void run(Run& r, const TraceOff&) {
    const std::string why = r.dbg.trace_off();
    if (!why.empty()) r.result.trace_failure = why;
}
void run(Run& r, const Quit&) { r.result.quit = true; }

// A Lua script runs beside play, where the session can carry it: the
// window's console and Scripts tab, or --lua. A script of debugger
// commands has no play beside it.
[[noreturn]] void no_lua(const char* cmd) {
    fail(std::string(cmd) + ": a Lua script runs beside play, in the window (or with --lua), not in a debugger script");
}
void run(Run&, const ScriptLoad&) { no_lua("script load"); }
void run(Run&, const ScriptStop&) { no_lua("script stop"); }
void run(Run&, const ScriptReload&) { no_lua("script reload"); }

} // namespace

ScriptResult run_debug_request(Debugger& debugger, const DebugRequest& request, std::string& out) {
    ScriptResult result;
    const std::size_t before = out.size();
    Run r{debugger, out, result};
    try {
        std::visit([&r](const auto& q) { run(r, q); }, request);
    } catch (const CommandError& e) {
        result.ok = false;
        result.error = e.message;
    }
    // Log-only points hit on the way come before what the request printed.
    out.insert(before, debugger.log);
    debugger.log.clear();
    if (std::string why = debugger.take_trace_failure(); !why.empty()) result.trace_failure = std::move(why);
    return result;
}

ScriptResult run_debug_command(Debugger& debugger, std::string_view line, std::string& out) {
    const ParsedLine parsed = parse_debug_line(line);
    if (parsed.request) return run_debug_request(debugger, *parsed.request, out);
    if (parsed.error.empty()) return {};
    // Log lines left by frames run outside the language still come out first.
    out += debugger.log;
    debugger.log.clear();
    return {false, false, parsed.error, {}};
}

ScriptOutput standard_script_output() {
    const auto to = [](std::FILE* stream) {
        return [stream](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stream);
            std::fflush(stream);
        };
    };
    return {to(stdout), to(stderr)};
}

ScriptResult run_debug_script(Debugger& debugger, std::string_view text, const std::string& script_name,
                              const ScriptOutput& output) {
    // Log lines go out as they are made, so that none pile up.
    debugger.on_log = output.out;
    std::string trace_failure;
    int number = 0;
    const auto said = [&](std::string why) {
        why = script_name + ":" + std::to_string(number) + ": " + why;
        output.err(why + "\n");
        if (trace_failure.empty()) trace_failure = std::move(why);
    };
    ScriptResult result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        std::string out;
        ScriptResult r = run_debug_command(debugger, line, out);
        output.out(out);
        if (!r.trace_failure.empty()) said(r.trace_failure);
        if (!r.ok) {
            r.error = script_name + ":" + std::to_string(number) + ": " + r.error;
            result = r;
            break;
        }
        if (r.quit) {
            result.quit = true;
            break;
        }
    }
    if (const std::string why = debugger.trace_off(); !why.empty()) said(why);
    debugger.on_log = nullptr;
    result.trace_failure = trace_failure;
    return result;
}

int debug_script_command(const std::filesystem::path& path, const PreparedSet& set, const Switches& switches,
                         const ScriptPlaces& places) {
    const std::vector<std::uint8_t> bytes = read_whole_file(path, std::uintmax_t(16) << 20);
    const std::string text(bytes.begin(), bytes.end());
    auto board = std::make_unique<Board>();
    board->load(set);
    board->reset(false);
    // As a headless run: the default output rate, FM samples held.
    board->sound.set_rate(Sound::kDefaultRate);
    board->sound.set_band_limited(false);
    Debugger debugger(*board);
    debugger.switches = switches;
    debugger.trace_places = {data_subfolder(places.data_folder, "traces"), std::filesystem::absolute(path).parent_path(),
                             places.trace_anywhere};
    const ScriptResult r = run_debug_script(debugger, text, path_to_system_text(path));
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::fflush(stderr);
        return 1;
    }
    return r.trace_failure.empty() ? 0 : 1;
}

} // namespace mw
