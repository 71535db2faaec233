// The debugger's command language: one command a line, words apart by
// blanks, addresses and bytes in hexadecimal, counts in decimal.
#include "debugger/debug_script.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "shared/file_io.h"
#include "platform/system.h"

namespace mw {

namespace {

struct CommandError {
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw CommandError{std::move(message)}; }

// Frames `over` and `out` wait for the processor to come back.
constexpr std::uint64_t kReturnFrames = 100;

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A hexadecimal number, `$` or `0x` before it allowed, at most `max`.
std::uint32_t hex_number(std::string_view word, std::uint32_t max, const char* what) {
    std::string_view digits = word;
    if (digits.starts_with('$')) digits.remove_prefix(1);
    else if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    if (digits.empty() || digits.size() > 8) fail(std::string("bad ") + what + " '" + std::string(word) + "' (hexadecimal)");
    std::uint32_t v = 0;
    for (const char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                 : -1;
        if (d < 0) fail(std::string("bad ") + what + " '" + std::string(word) + "' (hexadecimal)");
        v = v << 4 | std::uint32_t(d);
    }
    if (v > max) fail(std::string(what) + " '" + std::string(word) + "' is too large");
    return v;
}

std::uint64_t count_number(std::string_view word, const char* what) {
    if (word.empty() || word.size() > 12) fail(std::string("bad ") + what + " '" + std::string(word) + "' (decimal)");
    std::uint64_t v = 0;
    for (const char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) fail(std::string("bad ") + what + " '" + std::string(word) + "' (decimal)");
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

CpuId cpu_word(std::string_view word) {
    if (auto cpu = cpu_from_name(word)) return *cpu;
    fail("unknown processor '" + std::string(word) + "' (main, sub, sound or mcu)");
}

void need(const std::vector<std::string_view>& w, std::size_t least, std::size_t most, const char* usage) {
    if (w.size() < least || w.size() > most) fail(std::string("usage: ") + usage);
}

std::string hex_text(unsigned v, int digits) {
    char s[12];
    std::snprintf(s, sizeof s, "%0*X", digits, v);
    return s;
}

std::string stop_line(const Debugger::Stop& stop, const Debugger& dbg) { return dbg.stop_line(stop) + "\n"; }

// The end of a bp or wp line from `from` on: `[if COND] [log]`.
void point_tail(const std::vector<std::string_view>& w, std::size_t from, CpuId cpu, bool access, bool physical,
                const char* usage, Condition& condition, bool& log_only) {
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

PointRange point_range(const std::vector<std::string_view>& w, std::size_t at, bool physical, const char* cmd) {
    const std::uint32_t space = physical ? 0x800000 : 0x10000;
    PointRange r{hex_number(w[at], space - 1, "address"), 1, at + 1};
    if (w.size() > at + 1 && w[at + 1] != "if" && w[at + 1] != "log") {
        r.length = hex_number(w[at + 1], space, "length");
        r.next = at + 2;
    }
    if (r.length == 0) fail(std::string(cmd) + ": the length is 0");
    if (physical && r.first + r.length > space)
        fail(std::string(cmd) + ": the range runs past the physical space (7FFFFF)");
    return r;
}

void bp_command(Debugger& dbg, const std::vector<std::string_view>& w) {
    constexpr const char* kUsage = "bp CPU|phys ADDR [LEN] [if COND] [log]";
    need(w, 3, 64, kUsage);
    Debugger::Breakpoint b{CpuId::Main, 0};
    b.physical = w[1] == "phys";
    if (!b.physical) b.cpu = cpu_word(w[1]);
    const PointRange r = point_range(w, 2, b.physical, "bp");
    b.address = r.first;
    b.length = r.length;
    point_tail(w, r.next, b.cpu, false, b.physical, kUsage, b.condition, b.log_only);
    dbg.add_breakpoint(std::move(b));
}

void wp_command(Debugger& dbg, const std::vector<std::string_view>& w) {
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
    dbg.add_watchpoint(std::move(p));
}

// `bi CPU [KIND...] [log]`: any kind when none is named.
void bi_command(Debugger& dbg, const std::vector<std::string_view>& w) {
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
    dbg.add_interrupt_break(b);
}

// Values `search watch` adds to the watch list at most.
constexpr std::size_t kSearchWatches = 64;

void watch_command(Debugger& dbg, const std::vector<std::string_view>& w, std::string& out) {
    constexpr const char* kUsage = "watch CPU ADDR [8|16] | watch list | watch del N | watch clear";
    if (w.size() < 2) fail(std::string("usage: ") + kUsage);
    if (w[1] == "list") {
        need(w, 2, 2, kUsage);
        for (const std::string& line : dbg.watch_lines()) out += line + "\n";
    } else if (w[1] == "del") {
        need(w, 3, 3, kUsage);
        const std::uint64_t n = count_number(w[2], "number");
        if (n == 0 || n > dbg.watches.size())
            fail("watch del: no watch " + std::string(w[2]) + " (" + std::to_string(dbg.watches.size()) + " in the list)");
        dbg.watches.erase(dbg.watches.begin() + std::ptrdiff_t(n - 1));
    } else if (w[1] == "clear") {
        need(w, 2, 2, kUsage);
        dbg.watches.clear();
    } else {
        need(w, 3, 4, kUsage);
        const CpuId cpu = cpu_word(w[1]);
        const auto address = std::uint16_t(hex_number(w[2], 0xFFFF, "address"));
        int bits = 8;
        if (w.size() > 3) {
            if (w[3] == "16") bits = 16;
            else if (w[3] != "8") fail("watch: '" + std::string(w[3]) + "' is not 8 or 16");
        }
        dbg.watches.push_back({cpu, address, bits});
    }
}

// A search operand: hexadecimal, or decimal after `#` (a minus sign
// allowed when the search is signed); it must fit the search's width.
std::uint32_t search_value(const RamSearch& search, std::string_view word) {
    if (!word.starts_with('#')) return hex_number(word, search.mask(), "value");
    std::string_view digits = word.substr(1);
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    const std::uint64_t v = count_number(digits, "value");
    const std::int64_t lowest = search.is_signed() ? -std::int64_t(search.mask() / 2) - 1 : 0;
    const std::int64_t highest = search.is_signed() ? std::int64_t(search.mask() / 2) : std::int64_t(search.mask());
    if (v > std::uint64_t(highest) + 1 || (negative ? -std::int64_t(v) < lowest : std::int64_t(v) > highest))
        fail("value '" + std::string(word) + "' does not fit a " + std::to_string(search.bits()) + "-bit " +
             (search.is_signed() ? "signed" : "unsigned") + " value");
    return std::uint32_t(negative ? -std::int64_t(v) : std::int64_t(v)) & search.mask();
}

std::string candidates_line(const RamSearch& search) {
    const std::size_t n = search.candidates().size();
    return std::to_string(n) + (n == 1 ? " candidate\n" : " candidates\n");
}

// Lines `search list` prints at most.
constexpr std::size_t kListedCandidates = 256;

void search_command(Debugger& dbg, const std::vector<std::string_view>& w, std::string& out) {
    RamSearch& search = dbg.search;
    if (w.size() < 2) fail("usage: search start|eq|ne|lt|gt|changed|unchanged|inc|dec|list|undo ...");
    const std::string_view what = w[1];
    if (what == "start") {
        need(w, 5, 7, "search start CPU ADDR LEN [8|16] [signed|unsigned]");
        const CpuId cpu = cpu_word(w[2]);
        const std::uint32_t first = hex_number(w[3], 0xFFFF, "address");
        const std::uint32_t length = hex_number(w[4], 0x10000, "length");
        int bits = 8;
        bool is_signed = false;
        for (std::size_t i = 5; i < w.size(); ++i) {
            if (w[i] == "8") bits = 8;
            else if (w[i] == "16") bits = 16;
            else if (w[i] == "signed") is_signed = true;
            else if (w[i] == "unsigned") is_signed = false;
            else fail("search start: '" + std::string(w[i]) + "' is not 8, 16, signed or unsigned");
        }
        if (length < std::uint32_t(bits / 8)) fail("search start: the range holds no " + std::to_string(bits) + "-bit value");
        search.start(cpu, std::uint16_t(first), length, bits, is_signed,
                     [&dbg, cpu](std::uint16_t a) { return dbg.peek(cpu, a); });
        out += candidates_line(search);
        return;
    }
    if (!search.started()) fail("search: no search started (search start CPU ADDR LEN)");
    if (what == "list") {
        need(w, 2, 2, "search list");
        const auto& all = search.candidates();
        for (std::size_t i = 0; i < all.size() && i < kListedCandidates; ++i) {
            out += hex_text(all[i].address, 4) + ": " + hex_text(all[i].value, search.bits() / 4) + " (" +
                   std::to_string(search.number(all[i].value)) + ")\n";
        }
        if (all.size() > kListedCandidates) out += "... " + std::to_string(all.size() - kListedCandidates) + " more\n";
        out += candidates_line(search);
        return;
    }
    if (what == "watch") {
        need(w, 2, 2, "search watch");
        const auto& all = search.candidates();
        std::size_t added = 0;
        for (; added < all.size() && added < kSearchWatches; ++added)
            dbg.watches.push_back({search.cpu(), all[added].address, search.bits()});
        out += std::to_string(added) + (added == 1 ? " watch added\n" : " watches added\n");
        return;
    }
    if (what == "undo") {
        need(w, 2, 2, "search undo");
        if (!search.undo()) fail("search undo: nothing to undo");
        out += candidates_line(search);
        return;
    }
    using Test = RamSearch::Test;
    struct Name {
        const char* word;
        Test test;
        bool takes_operand;
    };
    constexpr Name kTests[] = {
        {"eq", Test::Eq, true},       {"ne", Test::Ne, true},           {"lt", Test::Lt, true},
        {"gt", Test::Gt, true},       {"changed", Test::Changed, false}, {"unchanged", Test::Unchanged, false},
        {"inc", Test::Inc, true},     {"dec", Test::Dec, true},
    };
    for (const Name& n : kTests) {
        if (what != n.word) continue;
        if (w.size() > (n.takes_operand ? 3u : 2u)) fail(std::string("usage: search ") + n.word + (n.takes_operand ? " [VALUE]" : ""));
        std::optional<std::uint32_t> operand;
        if (w.size() > 2) operand = search_value(search, w[2]);
        const CpuId cpu = search.cpu();
        search.narrow(n.test, operand, [&dbg, cpu](std::uint16_t a) { return dbg.peek(cpu, a); });
        out += candidates_line(search);
        return;
    }
    fail("search: unknown step '" + std::string(what) + "'");
}

// `trace CPU... PATH` opens the file for writing (replacing it);
// `trace off` closes it.
void trace_command(Debugger& dbg, const std::vector<std::string_view>& w) {
    if (w.size() == 2 && w[1] == "off") {
        dbg.trace_off();
        return;
    }
    if (w.size() < 3) fail("usage: trace CPU... PATH | trace off");
    std::array<bool, 4> cpus{};
    for (std::size_t i = 1; i + 1 < w.size(); ++i) cpus[std::size_t(cpu_word(w[i]))] = true;
    const std::string_view path = w.back();
    if (!dbg.trace_to(std::filesystem::path(std::u8string(path.begin(), path.end())), cpus))
        fail("trace: cannot write '" + std::string(path) + "'");
}

void run_command(Debugger& dbg, Board& board, const std::vector<std::string_view>& w, std::string& out,
                 ScriptResult& result) {
    const std::string_view cmd = w[0];
    if (cmd == "quit") {
        need(w, 1, 1, "quit");
        result.quit = true;
    } else if (cmd == "bp") {
        bp_command(dbg, w);
    } else if (cmd == "bc") {
        need(w, 1, 1, "bc");
        dbg.clear_breakpoints();
        dbg.clear_interrupt_breaks();
    } else if (cmd == "wp") {
        wp_command(dbg, w);
    } else if (cmd == "bi") {
        bi_command(dbg, w);
    } else if (cmd == "bl") {
        need(w, 1, 1, "bl");
        for (const std::string& line : dbg.point_lines()) out += line + "\n";
    } else if (cmd == "bd") {
        need(w, 2, 2, "bd N");
        const std::uint64_t n = count_number(w[1], "number");
        if (n > 1000000 || !dbg.remove_point(int(n))) fail("bd: no breakpoint or watchpoint " + std::string(w[1]));
    } else if (cmd == "run") {
        need(w, 3, 4, "run CPU ADDR [FRAMES]");
        const CpuId cpu = cpu_word(w[1]);
        const auto address = std::uint16_t(hex_number(w[2], 0xFFFF, "address"));
        const std::uint64_t frames = w.size() > 3 ? count_number(w[3], "frame count") : kReturnFrames;
        const auto stop = dbg.run_to(cpu, address, frames);
        if (!stop) {
            fail("run: " + std::string(cpu_name(cpu)) + " has not reached " + hex_text(address, 4) + " within " +
                 std::to_string(frames) + " frames");
        }
        if (stop->kind != Debugger::Stop::Kind::Steps) out += stop_line(*stop, dbg);
    } else if (cmd == "reg") {
        need(w, 4, 4, "reg CPU NAME VALUE");
        const CpuId cpu = cpu_word(w[1]);
        const std::string why = dbg.set_register(cpu, w[2], hex_number(w[3], 0xFFFF, "value"));
        if (!why.empty()) fail("reg: " + why);
    } else if (cmd == "stack") {
        need(w, 2, 2, "stack CPU");
        const std::vector<std::string> lines = dbg.call_stack(cpu_word(w[1]));
        for (const std::string& line : lines) out += line + "\n";
        if (lines.empty()) out += "no calls found on the stack\n";
    } else if (cmd == "watch") {
        watch_command(dbg, w, out);
    } else if (cmd == "wc") {
        need(w, 1, 1, "wc");
        dbg.clear_watchpoints();
    } else if (cmd == "go") {
        need(w, 1, 2, "go [FRAMES]");
        std::optional<std::uint64_t> frames;
        if (w.size() > 1) frames = count_number(w[1], "frame count");
        if (!frames && !dbg.has_stopping_point())
            fail("go without FRAMES needs a breakpoint or a watchpoint to stop it");
        out += stop_line(dbg.go(frames), dbg);
    } else if (cmd == "step") {
        need(w, 2, 3, "step CPU [N]");
        const CpuId cpu = cpu_word(w[1]);
        const std::uint64_t n = w.size() > 2 ? count_number(w[2], "count") : 1;
        if (!dbg.step(cpu, n)) fail(std::string("step: ") + cpu_name(cpu) + " has not run for two frames (held)");
    } else if (cmd == "over" || cmd == "out") {
        need(w, 2, 2, cmd == "over" ? "over CPU" : "out CPU");
        const CpuId cpu = cpu_word(w[1]);
        const auto stop = cmd == "over" ? dbg.over(cpu, kReturnFrames) : dbg.out(cpu, kReturnFrames);
        if (!stop) {
            fail(std::string(cmd) + ": " + cpu_name(cpu) + " has not come back within " + std::to_string(kReturnFrames) +
                 " frames");
        }
        if (stop->kind != Debugger::Stop::Kind::Steps) out += stop_line(*stop, dbg);
    } else if (cmd == "regs") {
        need(w, 2, 2, "regs CPU");
        out += dbg.registers_line(cpu_word(w[1])) + "\n";
    } else if (cmd == "dump") {
        need(w, 4, 4, "dump CPU|phys ADDR LEN");
        if (w[1] == "phys") {
            const std::uint32_t first = hex_number(w[2], 0x7FFFFF, "address");
            const std::uint32_t length = hex_number(w[3], 0x10000, "length");
            for (std::uint32_t i = 0; i < length; i += 16) {
                std::string line = hex_text((first + i) & 0x7FFFFF, 6) + ":";
                for (std::uint32_t k = i; k < length && k < i + 16; ++k)
                    line += " " + hex_text(dbg.peek_physical(first + k), 2);
                out += line + "\n";
            }
            return;
        }
        const CpuId cpu = cpu_word(w[1]);
        const std::uint32_t first = w[2] == "pc" ? board.pc_of(cpu) : hex_number(w[2], 0xFFFF, "address");
        const std::uint32_t length = hex_number(w[3], 0x10000, "length");
        for (std::uint32_t i = 0; i < length; i += 16) {
            std::string line = hex_text((first + i) & 0xFFFF, 4) + ":";
            for (std::uint32_t k = i; k < length && k < i + 16; ++k)
                line += " " + hex_text(dbg.peek(cpu, std::uint16_t(first + k)), 2);
            out += line + "\n";
        }
    } else if (cmd == "poke") {
        if (w.size() < 4) fail("usage: poke CPU|phys ADDR BYTE...");
        if (w[1] == "phys") {
            const std::uint32_t first = hex_number(w[2], 0x7FFFFF, "address");
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 3; i < w.size(); ++i) bytes.push_back(std::uint8_t(hex_number(w[i], 0xFF, "byte")));
            if (first + bytes.size() > 0x800000) fail("poke: the bytes run past the physical space (7FFFFF)");
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const std::string why = dbg.poke_physical(first + std::uint32_t(i), bytes[i]);
                if (!why.empty()) fail("poke: " + why);
            }
            return;
        }
        const CpuId cpu = cpu_word(w[1]);
        const std::uint32_t first = hex_number(w[2], 0xFFFF, "address");
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 3; i < w.size(); ++i) bytes.push_back(std::uint8_t(hex_number(w[i], 0xFF, "byte")));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::string why = dbg.poke(cpu, std::uint16_t(first + i), bytes[i]);
            if (!why.empty()) fail("poke: " + why);
        }
    } else if (cmd == "dasm") {
        need(w, 4, 4, "dasm CPU ADDR N");
        const CpuId cpu = cpu_word(w[1]);
        const std::uint32_t first = w[2] == "pc" ? board.pc_of(cpu) : hex_number(w[2], 0xFFFF, "address");
        const std::uint64_t n = count_number(w[3], "line count");
        if (n > 65536) fail("dasm: at most 65536 lines");
        for (const std::string& line : dbg.disassembly(cpu, std::uint16_t(first), int(n))) out += line + "\n";
    } else if (cmd == "back") {
        need(w, 2, 3, "back CPU|frame|bp [N]");
        if (w[1] == "bp") {
            need(w, 2, 2, "back bp");
            const std::string why = dbg.back_to_hit();
            if (!why.empty()) fail("back bp: " + why);
            return;
        }
        const std::uint64_t n = w.size() > 2 ? count_number(w[2], "count") : 1;
        if (n == 0) fail("back: the count is 0");
        const std::string why = w[1] == "frame" ? dbg.back_frames(n) : dbg.back(cpu_word(w[1]), n);
        if (!why.empty()) fail("back: " + why);
    } else if (cmd == "search") {
        search_command(dbg, w, out);
    } else if (cmd == "freeze") {
        need(w, 4, 4, "freeze CPU ADDR BYTE");
        const std::string why = dbg.freeze(cpu_word(w[1]), std::uint16_t(hex_number(w[2], 0xFFFF, "address")),
                                           std::uint8_t(hex_number(w[3], 0xFF, "byte")));
        if (!why.empty()) fail("freeze: " + why);
    } else if (cmd == "unfreeze") {
        need(w, 3, 3, "unfreeze CPU ADDR");
        const CpuId cpu = cpu_word(w[1]);
        if (!dbg.unfreeze(cpu, std::uint16_t(hex_number(w[2], 0xFFFF, "address"))))
            fail("unfreeze: " + std::string(cpu_name(cpu)) + " " + std::string(w[2]) + " is not frozen");
    } else if (cmd == "trace") {
        trace_command(dbg, w);
    } else {
        fail("unknown command '" + std::string(cmd) + "'");
    }
}

} // namespace

ScriptResult run_debug_command(Debugger& debugger, std::string_view line, std::string& out) {
    ScriptResult result;
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with('#') || w[0].starts_with(';')) return result;
    const std::size_t before = out.size();
    try {
        run_command(debugger, debugger.board(), w, out, result);
    } catch (const CommandError& e) {
        result.ok = false;
        result.error = e.message;
    }
    // Log-only points hit on the way come before what the command printed.
    out.insert(before, debugger.log);
    debugger.log.clear();
    return result;
}

ScriptResult run_debug_script(Debugger& debugger, std::string_view text, const std::string& script_name) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        std::string out;
        ScriptResult r = run_debug_command(debugger, line, out);
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
        if (!r.ok) {
            r.error = script_name + ":" + std::to_string(number) + ": " + r.error;
            return r;
        }
        if (r.quit) return r;
    }
    return {};
}

int debug_script_command(const std::filesystem::path& path, const PreparedSet& set, const Switches& switches) {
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
    const ScriptResult r = run_debug_script(debugger, text, path_to_system_text(path));
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::fflush(stderr);
        return 1;
    }
    return 0;
}

} // namespace mw
