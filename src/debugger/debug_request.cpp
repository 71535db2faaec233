// Command lines read into the debugger's requests, and requests written back
// as lines (see debug_request.h). Words are apart by blanks; a line is
// refused with the first thing wrong in its words, read from left to right.
// What a panel could get wrong as well (a run of bytes past the physical
// space, a search range too short) is refused when the request runs.
#include "debugger/debug_request.h"

#include <cctype>

#include "debugger/debug_numbers.h"
#include "board/memory_map.h"

namespace mw {

namespace {

struct Refusal {
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw Refusal{std::move(message)}; }

using Words = std::vector<std::string_view>;

Words words(std::string_view line) {
    Words out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A hexadecimal word of at most eight digits, at most `max`.
std::uint32_t hex_word(std::string_view word, std::uint32_t max, const char* what) {
    const std::optional<std::uint32_t> v = parse_hex(word);
    if (!v) fail(std::string("bad ") + what + " '" + std::string(word) + "' (hexadecimal)");
    if (*v > max) fail(std::string(what) + " '" + std::string(word) + "' is too large");
    return *v;
}

std::uint64_t count_word(std::string_view word, const char* what) {
    const std::optional<std::uint64_t> v = parse_decimal(word);
    if (!v) fail(std::string("bad ") + what + " '" + std::string(word) + "' (decimal)");
    return *v;
}

// A count of at most `most`: "go: at most 100000 frames".
std::uint64_t count_word(std::string_view word, const char* what, std::uint64_t most, const char* cmd,
                         const char* unit) {
    const std::uint64_t v = count_word(word, what);
    if (v > most) fail(std::string(cmd) + ": at most " + std::to_string(most) + " " + unit);
    return v;
}

CpuId cpu_word(std::string_view word) {
    if (auto cpu = cpu_from_name(word)) return *cpu;
    fail("unknown processor '" + std::string(word) + "' (main, sub, sound or mcu)");
}

void need(const Words& w, std::size_t least, std::size_t most, const char* usage) {
    if (w.size() < least || w.size() > most) fail(std::string("usage: ") + usage);
}

// ADDR, or `pc` for the processor's PC when the request runs.
std::optional<std::uint32_t> address_or_pc(std::string_view word) {
    if (word == "pc") return std::nullopt;
    return hex_word(word, 0xFFFF, "address");
}

// The end of a bp or wp line from `from` on: `[if COND] [log]`.
void point_tail(const Words& w, std::size_t from, CpuId cpu, bool access, bool physical, const char* usage,
                Condition& condition, bool& log_only) {
    std::size_t end = w.size();
    log_only = end > from && w[end - 1] == "log";
    if (log_only) --end;
    if (end == from) return;
    if (w[from] != "if" || end == from + 1) fail(std::string("usage: ") + usage);
    std::string text;
    for (std::size_t i = from + 1; i < end; ++i) text += std::string(w[i]) + " ";
    const std::string why = parse_condition(text, cpu, access, physical, condition);
    if (!why.empty()) fail(std::string(w[0]) + ": " + why);
}

// The address and optional length of a point at w[at] (and w[at + 1]):
// its range, checked against the space, and the index of the word after it.
struct PointRange {
    std::uint32_t first;
    std::uint32_t length = 1;
    std::size_t next;
};

PointRange point_range(const Words& w, std::size_t at, bool physical, const char* cmd) {
    const std::uint32_t space = physical ? MemoryMap::kSize : 0x10000;
    PointRange r{hex_word(w[at], space - 1, "address"), 1, at + 1};
    if (w.size() > at + 1 && w[at + 1] != "if" && w[at + 1] != "log") {
        r.length = hex_word(w[at + 1], space, "length");
        r.next = at + 2;
    }
    if (r.length == 0) fail(std::string(cmd) + ": the length is 0");
    if (physical && r.first + r.length > space) fail(std::string(cmd) + ": the range runs past the physical space (" + hex_text(MemoryMap::kSize - 1, 6) + ")");
    return r;
}

DebugRequest parse_bp(const Words& w) {
    constexpr const char* kUsage = "bp CPU|phys ADDR [LEN] [if COND] [log]";
    need(w, 3, 64, kUsage);
    Debugger::Breakpoint b{CpuId::Main, 0};
    b.physical = w[1] == "phys";
    if (!b.physical) b.cpu = cpu_word(w[1]);
    const PointRange r = point_range(w, 2, b.physical, "bp");
    b.address = r.first;
    b.length = r.length;
    point_tail(w, r.next, b.cpu, false, b.physical, kUsage, b.condition, b.log_only);
    return SetBreakpoint{std::move(b)};
}

DebugRequest parse_wp(const Words& w) {
    constexpr const char* kUsage = "wp CPU|phys r|w|rw ADDR [LEN] [if COND] [log]";
    need(w, 4, 64, kUsage);
    Debugger::Watchpoint p{CpuId::Main, false, false, 0, 1};
    p.physical = w[1] == "phys";
    if (!p.physical) p.cpu = cpu_word(w[1]);
    if (w[2] != "r" && w[2] != "w" && w[2] != "rw") fail("wp: '" + std::string(w[2]) + "' is not r, w or rw");
    p.on_read = w[2] != "w";
    p.on_write = w[2] != "r";
    const PointRange r = point_range(w, 3, p.physical, "wp");
    p.first = r.first;
    p.length = r.length;
    point_tail(w, r.next, p.cpu, true, p.physical, kUsage, p.condition, p.log_only);
    return SetWatchpoint{std::move(p)};
}

// `bi CPU [KIND...] [log]`: any kind when none is named.
DebugRequest parse_bi(const Words& w) {
    need(w, 2, 8, "bi CPU [irq|firq|nmi|any] [log]  (mcu: irq|ocf|tof|any)");
    Debugger::InterruptBreak b{cpu_word(w[1]), 0};
    std::size_t end = w.size();
    b.log_only = end > 2 && w[end - 1] == "log";
    if (b.log_only) --end;
    for (std::size_t i = 2; i < end; ++i) {
        if (w[i] == "any") {
            b.kinds |= all_interrupts(b.cpu);
        } else if (const auto kind = interrupt_from_name(b.cpu, w[i])) {
            b.kinds |= std::uint8_t(1 << int(*kind));
        } else {
            fail("bi: '" + std::string(w[i]) + "' is not an interrupt of " + cpu_name(b.cpu) +
                 (b.cpu == CpuId::Mcu ? " (irq, ocf, tof or any)" : " (irq, firq, nmi or any)"));
        }
    }
    if (b.kinds == 0) b.kinds = all_interrupts(b.cpu);
    return SetInterruptBreak{b};
}

// Each `need` comes first: the words after it are read only once they are there.
DebugRequest parse_quit(const Words& w) { return need(w, 1, 1, "quit"), Quit{}; }
DebugRequest parse_bc(const Words& w) { return need(w, 1, 1, "bc"), ClearBreakpoints{}; }
DebugRequest parse_wc(const Words& w) { return need(w, 1, 1, "wc"), ClearWatchpoints{}; }
DebugRequest parse_bl(const Words& w) { return need(w, 1, 1, "bl"), ListPoints{}; }

DebugRequest parse_bd(const Words& w) {
    need(w, 2, 2, "bd N");
    return DeletePoint{count_word(w[1], "number")};
}

DebugRequest parse_go(const Words& w) {
    need(w, 1, 2, "go [FRAMES]");
    Go go;
    if (w.size() > 1) go.frames = count_word(w[1], "frame count", kMostFrames, "go", "frames");
    return go;
}

DebugRequest parse_step(const Words& w) {
    need(w, 2, 3, "step CPU [N]");
    Step s{cpu_word(w[1])};
    if (w.size() > 2) s.count = count_word(w[2], "count", kMostSteps, "step", "instructions");
    return s;
}

DebugRequest parse_over(const Words& w) { return need(w, 2, 2, "over CPU"), StepOver{cpu_word(w[1])}; }
DebugRequest parse_out(const Words& w) { return need(w, 2, 2, "out CPU"), StepOut{cpu_word(w[1])}; }

DebugRequest parse_run(const Words& w) {
    need(w, 3, 4, "run CPU ADDR [FRAMES]");
    RunTo r{cpu_word(w[1]), std::uint16_t(hex_word(w[2], 0xFFFF, "address"))};
    if (w.size() > 3) r.frames = count_word(w[3], "frame count", kMostFrames, "run", "frames");
    return r;
}

DebugRequest parse_back(const Words& w) {
    need(w, 2, 3, "back CPU|frame|bp [N]");
    if (w[1] == "bp") {
        need(w, 2, 2, "back bp");
        return BackToHit{};
    }
    const std::uint64_t n = w.size() > 2 ? count_word(w[2], "count") : 1;
    if (n == 0) fail("back: the count is 0");
    if (w[1] == "frame") return BackFrames{n};
    return Back{cpu_word(w[1]), n};
}

DebugRequest parse_regs(const Words& w) { return need(w, 2, 2, "regs CPU"), ShowRegisters{cpu_word(w[1])}; }

DebugRequest parse_reg(const Words& w) {
    need(w, 4, 4, "reg CPU NAME VALUE");
    const CpuId cpu = cpu_word(w[1]);
    return SetRegister{cpu, std::string(w[2]), hex_word(w[3], 0xFFFF, "value")};
}

DebugRequest parse_stack(const Words& w) { return need(w, 2, 2, "stack CPU"), ShowStack{cpu_word(w[1])}; }

DebugRequest parse_dump(const Words& w) {
    need(w, 4, 4, "dump CPU|phys ADDR LEN");
    if (w[1] == "phys") {
        const std::uint32_t first = hex_word(w[2], MemoryMap::kSize - 1, "address");
        return Dump{CpuId::Main, true, first, hex_word(w[3], 0x10000, "length")};
    }
    const CpuId cpu = cpu_word(w[1]);
    const std::optional<std::uint32_t> first = address_or_pc(w[2]);
    return Dump{cpu, false, first, hex_word(w[3], 0x10000, "length")};
}

DebugRequest parse_poke(const Words& w) {
    if (w.size() < 4) fail("usage: poke CPU|phys ADDR BYTE...");
    Poke p{CpuId::Main};
    p.physical = w[1] == "phys";
    if (!p.physical) p.cpu = cpu_word(w[1]);
    p.first = hex_word(w[2], p.physical ? MemoryMap::kSize - 1 : 0xFFFF, "address");
    for (std::size_t i = 3; i < w.size(); ++i) p.bytes.push_back(std::uint8_t(hex_word(w[i], 0xFF, "byte")));
    return p;
}

DebugRequest parse_dasm(const Words& w) {
    need(w, 4, 4, "dasm CPU ADDR N");
    const CpuId cpu = cpu_word(w[1]);
    const std::optional<std::uint32_t> first = address_or_pc(w[2]);
    const std::uint64_t n = count_word(w[3], "line count");
    return Disassemble{cpu, first ? std::optional<std::uint16_t>(std::uint16_t(*first)) : std::nullopt, n};
}

// The words of the search's tests, in the order of RamSearch::Test.
constexpr std::array<std::string_view, 8> kSearchTests = {"eq", "ne", "lt", "gt", "changed", "unchanged", "inc", "dec"};

bool takes_operand(RamSearch::Test t) { return t != RamSearch::Test::Changed && t != RamSearch::Test::Unchanged; }

DebugRequest parse_search(const Words& w) {
    if (w.size() < 2) fail("usage: search start|eq|ne|lt|gt|changed|unchanged|inc|dec|list|undo ...");
    const std::string_view what = w[1];
    if (what == "start") {
        need(w, 5, 7, "search start CPU ADDR LEN [8|16] [signed|unsigned]");
        SearchStart s{cpu_word(w[2]), std::uint16_t(hex_word(w[3], 0xFFFF, "address")), hex_word(w[4], 0x10000, "length")};
        for (std::size_t i = 5; i < w.size(); ++i) {
            if (w[i] == "8") s.bits = 8;
            else if (w[i] == "16") s.bits = 16;
            else if (w[i] == "signed") s.is_signed = true;
            else if (w[i] == "unsigned") s.is_signed = false;
            else fail("search start: '" + std::string(w[i]) + "' is not 8, 16, signed or unsigned");
        }
        return s;
    }
    if (what == "list") return need(w, 2, 2, "search list"), SearchList{};
    if (what == "watch") return need(w, 2, 2, "search watch"), SearchWatch{};
    if (what == "undo") return need(w, 2, 2, "search undo"), SearchUndo{};
    for (std::size_t t = 0; t < kSearchTests.size(); ++t) {
        if (what != kSearchTests[t]) continue;
        SearchNarrow n{RamSearch::Test(t), std::nullopt};
        const bool takes = takes_operand(n.test);
        if (w.size() > (takes ? 3u : 2u)) fail("usage: search " + std::string(what) + (takes ? " [VALUE]" : ""));
        if (w.size() > 2) {
            SearchOperand operand;
            const std::string why = parse_search_operand(w[2], operand);
            if (!why.empty()) fail(why);
            n.operand = operand;
        }
        return n;
    }
    fail("search: unknown step '" + std::string(what) + "'");
}

DebugRequest parse_watch(const Words& w) {
    constexpr const char* kUsage = "watch CPU ADDR [8|16] | watch list | watch del N | watch clear";
    if (w.size() < 2) fail(std::string("usage: ") + kUsage);
    if (w[1] == "list") return need(w, 2, 2, kUsage), ListWatches{};
    if (w[1] == "del") return need(w, 3, 3, kUsage), DeleteWatch{count_word(w[2], "number")};
    if (w[1] == "clear") return need(w, 2, 2, kUsage), ClearWatches{};
    need(w, 3, 4, kUsage);
    Debugger::Watch watch{cpu_word(w[1]), std::uint16_t(hex_word(w[2], 0xFFFF, "address")), 8};
    if (w.size() > 3) {
        if (w[3] == "16") watch.bits = 16;
        else if (w[3] != "8") fail("watch: '" + std::string(w[3]) + "' is not 8 or 16");
    }
    return AddWatch{watch};
}

DebugRequest parse_freeze(const Words& w) {
    need(w, 4, 4, "freeze CPU ADDR BYTE");
    const CpuId cpu = cpu_word(w[1]);
    const auto address = std::uint16_t(hex_word(w[2], 0xFFFF, "address"));
    return Freeze{cpu, address, std::uint8_t(hex_word(w[3], 0xFF, "byte"))};
}

DebugRequest parse_unfreeze(const Words& w) {
    need(w, 3, 3, "unfreeze CPU ADDR");
    const CpuId cpu = cpu_word(w[1]);
    return Unfreeze{cpu, std::uint16_t(hex_word(w[2], 0xFFFF, "address"))};
}

// `trace CPU... PATH`, `trace off`.
DebugRequest parse_trace(const Words& w) {
    if (w.size() == 2 && w[1] == "off") return TraceOff{};
    if (w.size() < 3) fail("usage: trace CPU... PATH | trace off");
    TraceTo t;
    for (std::size_t i = 1; i + 1 < w.size(); ++i) t.cpus[std::size_t(cpu_word(w[i]))] = true;
    t.path = std::string(w.back());
    // `trace main sub` names no file: a file of that name is written `./sub`.
    if (cpu_from_name(t.path) || t.path == "off")
        fail("trace: '" + t.path + "' is a processor's name, not a file (write ./" + t.path + " for a file)");
    return t;
}

// `script load PATH`, `script stop`, `script reload`. PATH is the rest of
// the line as typed, so that a file name may hold blanks; the words are
// views of the line, so the rest runs from the third word to the end of the last.
DebugRequest parse_script(const Words& w) {
    constexpr const char* kUsage = "script load PATH | script stop | script reload";
    if (w.size() < 2) fail(std::string("usage: ") + kUsage);
    if (w[1] == "load") {
        need(w, 3, std::size_t(-1), kUsage);
        const char* first = w[2].data();
        const char* end = w.back().data() + w.back().size();
        return ScriptLoad{std::string(first, std::size_t(end - first))};
    }
    if (w[1] == "stop") return need(w, 2, 2, "script stop"), ScriptStop{};
    if (w[1] == "reload") return need(w, 2, 2, "script reload"), ScriptReload{};
    fail("script: '" + std::string(w[1]) + "' is not load, stop or reload");
}

struct Command {
    std::string_view word;
    DebugRequest (*parse)(const Words&);
};

constexpr Command kCommands[] = {
    {"bp", parse_bp},         {"wp", parse_wp},       {"bi", parse_bi},       {"bc", parse_bc},
    {"wc", parse_wc},         {"bl", parse_bl},       {"bd", parse_bd},       {"go", parse_go},
    {"step", parse_step},     {"over", parse_over},   {"out", parse_out},     {"run", parse_run},
    {"back", parse_back},     {"regs", parse_regs},   {"reg", parse_reg},     {"stack", parse_stack},
    {"dump", parse_dump},     {"poke", parse_poke},   {"dasm", parse_dasm},   {"search", parse_search},
    {"watch", parse_watch},   {"freeze", parse_freeze}, {"unfreeze", parse_unfreeze}, {"trace", parse_trace},
    {"script", parse_script}, {"quit", parse_quit},
};

// Writing requests back.

std::string cpu_text(CpuId cpu) { return cpu_name(cpu); }

std::string count_text(std::uint64_t n) { return std::to_string(n); }

// "main F00D" or "phys 300110".
std::string place(CpuId cpu, bool physical, std::uint32_t address) {
    return physical ? "phys " + hex_text(address, 6) : cpu_text(cpu) + " " + hex_text(address, 4);
}

std::string point_tail_text(const Condition& c, bool log_only) {
    return (c.empty() ? "" : " if " + c.text()) + (log_only ? " log" : "");
}

std::string text_of(const SetBreakpoint& r) {
    const Debugger::Breakpoint& b = r.point;
    return "bp " + place(b.cpu, b.physical, b.address) + (b.length != 1 ? " " + hex_text(b.length, 1) : "") +
           point_tail_text(b.condition, b.log_only);
}

std::string text_of(const SetWatchpoint& r) {
    const Debugger::Watchpoint& w = r.point;
    const char* mode = w.on_read && w.on_write ? "rw" : w.on_read ? "r" : "w";
    const std::string where = w.physical ? "phys " + std::string(mode) + " " + hex_text(w.first, 6)
                                         : cpu_text(w.cpu) + " " + mode + " " + hex_text(w.first, 4);
    return "wp " + where + " " + hex_text(w.length, 1) + point_tail_text(w.condition, w.log_only);
}

std::string text_of(const SetInterruptBreak& r) {
    const Debugger::InterruptBreak& b = r.point;
    std::string kinds;
    if (b.kinds == all_interrupts(b.cpu)) {
        kinds = " any";
    } else {
        for (int i = 0; i <= int(Debugger::Interrupt::Tof); ++i)
            if (b.kinds & (1 << i)) kinds += std::string(" ") + interrupt_name(Debugger::Interrupt(i));
    }
    return "bi " + cpu_text(b.cpu) + kinds + (b.log_only ? " log" : "");
}

std::string text_of(const ClearBreakpoints&) { return "bc"; }
std::string text_of(const ClearWatchpoints&) { return "wc"; }
std::string text_of(const ListPoints&) { return "bl"; }
std::string text_of(const DeletePoint& r) { return "bd " + count_text(r.number); }
std::string text_of(const Go& r) { return r.frames ? "go " + count_text(*r.frames) : "go"; }
std::string text_of(const Step& r) { return "step " + cpu_text(r.cpu) + (r.count != 1 ? " " + count_text(r.count) : ""); }
std::string text_of(const StepOver& r) { return "over " + cpu_text(r.cpu); }
std::string text_of(const StepOut& r) { return "out " + cpu_text(r.cpu); }

std::string text_of(const RunTo& r) {
    return "run " + cpu_text(r.cpu) + " " + hex_text(r.address, 4) + (r.frames != kReturnFrames ? " " + count_text(r.frames) : "");
}

std::string text_of(const Back& r) { return "back " + cpu_text(r.cpu) + (r.count != 1 ? " " + count_text(r.count) : ""); }
std::string text_of(const BackFrames& r) { return std::string("back frame") + (r.count != 1 ? " " + count_text(r.count) : ""); }
std::string text_of(const BackToHit&) { return "back bp"; }
std::string text_of(const ShowRegisters& r) { return "regs " + cpu_text(r.cpu); }

// The value as wide as the register: two digits for the 8-bit ones.
std::string text_of(const SetRegister& r) {
    const std::optional<DebugName> reg = register_name(r.cpu, r.name);
    const int digits = reg && debug_name_max(*reg, false) == 0xFF ? 2 : 4;
    return "reg " + cpu_text(r.cpu) + " " + r.name + " " + hex_text(r.value, digits);
}

std::string text_of(const ShowStack& r) { return "stack " + cpu_text(r.cpu); }

std::string text_of(const Dump& r) {
    const std::string where = r.physical ? "phys " + hex_text(r.first.value_or(0), 6)
                                         : cpu_text(r.cpu) + " " + (r.first ? hex_text(*r.first, 4) : "pc");
    return "dump " + where + " " + hex_text(r.length, 1);
}

std::string text_of(const Poke& r) {
    std::string line = "poke " + place(r.cpu, r.physical, r.first);
    for (const std::uint8_t b : r.bytes) line += " " + hex_text(b, 2);
    return line;
}

std::string text_of(const Disassemble& r) {
    return "dasm " + cpu_text(r.cpu) + " " + (r.first ? hex_text(*r.first, 4) : "pc") + " " + count_text(r.count);
}

std::string text_of(const SearchStart& r) {
    return "search start " + cpu_text(r.cpu) + " " + hex_text(r.first, 4) + " " + hex_text(r.length, 1) +
           (r.bits == 16 ? " 16" : " 8") + (r.is_signed ? " signed" : " unsigned");
}

std::string text_of(const SearchNarrow& r) {
    return "search " + std::string(kSearchTests[std::size_t(r.test)]) + (r.operand ? " " + search_operand_text(*r.operand) : "");
}

std::string text_of(const SearchList&) { return "search list"; }
std::string text_of(const SearchWatch&) { return "search watch"; }
std::string text_of(const SearchUndo&) { return "search undo"; }

std::string text_of(const AddWatch& r) {
    return "watch " + cpu_text(r.watch.cpu) + " " + hex_text(r.watch.address, 4) + (r.watch.bits == 16 ? " 16" : "");
}

std::string text_of(const ListWatches&) { return "watch list"; }
std::string text_of(const DeleteWatch& r) { return "watch del " + count_text(r.number); }
std::string text_of(const ClearWatches&) { return "watch clear"; }

std::string text_of(const Freeze& r) {
    return "freeze " + cpu_text(r.cpu) + " " + hex_text(r.address, 4) + " " + hex_text(r.value, 2);
}

std::string text_of(const Unfreeze& r) { return "unfreeze " + cpu_text(r.cpu) + " " + hex_text(r.address, 4); }

std::string text_of(const TraceTo& r) {
    std::string line = "trace";
    for (std::size_t i = 0; i < r.cpus.size(); ++i)
        if (r.cpus[i]) line += " " + cpu_text(CpuId(i));
    return line + " " + r.path;
}

std::string text_of(const TraceOff&) { return "trace off"; }
std::string text_of(const Quit&) { return "quit"; }
std::string text_of(const ScriptLoad& r) { return "script load " + r.path; }
std::string text_of(const ScriptStop&) { return "script stop"; }
std::string text_of(const ScriptReload&) { return "script reload"; }

} // namespace

bool changes_board(const DebugRequest& request) {
    return std::visit([](const auto& r) { return r.kChangesBoard; }, request);
}

bool script_action(const DebugRequest& request) {
    return std::holds_alternative<ScriptLoad>(request) || std::holds_alternative<ScriptStop>(request) ||
           std::holds_alternative<ScriptReload>(request);
}

ParsedLine parse_debug_line(std::string_view line) {
    // A NUL would end the line early wherever it is printed.
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        return {std::nullopt, "a NUL byte at column " + std::to_string(nul + 1)};
    const Words w = words(line);
    if (w.empty() || w[0].starts_with('#') || w[0].starts_with(';')) return {};
    try {
        for (const Command& c : kCommands)
            if (w[0] == c.word) return {c.parse(w), {}};
        fail("unknown command '" + std::string(w[0]) + "'");
    } catch (const Refusal& r) {
        return {std::nullopt, r.message};
    }
}

std::string debug_line(const DebugRequest& request) {
    return std::visit([](const auto& r) { return text_of(r); }, request);
}

std::string parse_search_operand(std::string_view word, SearchOperand& out) {
    SearchOperand op;
    if (!word.starts_with('#')) {
        const std::optional<std::uint32_t> v = parse_hex(word);
        if (!v) return "bad value '" + std::string(word) + "' (hexadecimal)";
        op.magnitude = *v;
    } else {
        std::string_view digits = word.substr(1);
        op.decimal = true;
        op.negative = digits.starts_with('-');
        if (op.negative) digits.remove_prefix(1);
        const std::optional<std::uint64_t> v = parse_decimal(digits);
        if (!v) return "bad value '" + std::string(digits) + "' (decimal)";
        op.magnitude = *v;
    }
    out = op;
    return {};
}

std::string search_operand_text(const SearchOperand& operand) {
    if (!operand.decimal) return hex_text(std::uint32_t(operand.magnitude), 1);
    return std::string(operand.negative ? "#-" : "#") + std::to_string(operand.magnitude);
}

bool command_changes_board(std::string_view line) {
    const ParsedLine parsed = parse_debug_line(line);
    return parsed.request && changes_board(*parsed.request);
}

} // namespace mw
