// The debugger's command language: one command a line, words apart by
// blanks, addresses and bytes in hexadecimal, counts in decimal.
#include "app/debug_script.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "romset/file_io.h"
#include "platform/system.h"

namespace mw {

namespace {

// Carries the text of a failed command from wherever it is found up to run_debug_command, the one
// place here that catches it. A parse error can therefore leave several nested calls without any
// of them passing a status back.
struct CommandError {
    std::string message;
};

// Being noreturn, it can stand as the last statement of a function that must return a value, as in
// cpu_word, and the code after a failed check may rely on the check having held.
[[noreturn]] void fail(std::string message) { throw CommandError{std::move(message)}; }

// Frames `over` and `out` wait for the processor to come back.
constexpr std::uint64_t kReturnFrames = 100;

// Splits on whitespace, so runs of blanks give no empty words and a blank line gives an empty
// list. The words are views into `line`, whose text must outlive them. There is no quoting, so a
// word cannot contain a blank.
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
    // Digits are read from a copy without the prefix, while the error texts quote the word as it
    // was typed.
    std::string_view digits = word;
    if (digits.starts_with('$')) digits.remove_prefix(1);
    else if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    // A lone `$` or `0x` leaves no digits and fails here. Eight digits fill 32 bits exactly; a
    // ninth would shift the top digit out of `v` unnoticed and let a huge number pass the limit
    // below.
    if (digits.empty() || digits.size() > 8) fail(std::string("bad ") + what + " '" + std::string(word) + "' (hexadecimal)");
    std::uint32_t v = 0;
    for (const char c : digits) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can have for bytes above 7F.
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                 : -1;
        if (d < 0) fail(std::string("bad ") + what + " '" + std::string(word) + "' (hexadecimal)");
        // Four bits per digit: for `$1F`, v goes from 0 to 1 and then to 1 << 4 | 15 = 31.
        v = v << 4 | std::uint32_t(d);
    }
    if (v > max) fail(std::string(what) + " '" + std::string(word) + "' is too large");
    return v;
}

// Reads unsigned decimal without a sign or prefix. The limit of 12 digits keeps the result at
// 999999999999 or less, so neither the sum here nor a later cast to a signed 64-bit number can
// overflow.
std::uint64_t count_number(std::string_view word, const char* what) {
    if (word.empty() || word.size() > 12) fail(std::string("bad ") + what + " '" + std::string(word) + "' (decimal)");
    std::uint64_t v = 0;
    for (const char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) fail(std::string("bad ") + what + " '" + std::string(word) + "' (decimal)");
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

// Turns a processor's name into its id or ends the command, so callers can use the result without
// a check of their own.
CpuId cpu_word(std::string_view word) {
    if (auto cpu = cpu_from_name(word)) return *cpu;
    fail("unknown processor '" + std::string(word) + "' (main, sub, sound or mcu)");
}

// The bounds count the command word too: `regs main` has two words. Callers run it before they
// index into `w`, which is what makes w[1], w[2] and so on valid.
void need(const std::vector<std::string_view>& w, std::size_t least, std::size_t most, const char* usage) {
    if (w.size() < least || w.size() > most) fail(std::string("usage: ") + usage);
}

// `digits` is the least width, padded with zeros, not a limit: 31 with 4 digits gives 001F. The
// buffer has room for the eight digits of a 32-bit value and the terminator.
std::string hex_text(unsigned v, int digits) {
    char s[12];
    std::snprintf(s, sizeof s, "%0*X", digits, v);
    return s;
}

std::string stop_line(const Debugger::Stop& stop, const Board& board) {
    using Kind = Debugger::Stop::Kind;
    switch (stop.kind) {
    case Kind::Breakpoint: return std::string("break ") + cpu_name(stop.cpu) + " " + hex_text(stop.pc, 4) + "\n";
    case Kind::Watchpoint:
        return std::string("watch ") + cpu_name(stop.cpu) + (stop.write ? " write " : " read ") +
               hex_text(stop.address, 4) + "=" + hex_text(stop.value, 2) + " pc=" + hex_text(stop.pc, 4) + "\n";
    default: return "frame " + std::to_string(board.frame_counter) + "\n";
    }
}

void run_command(Debugger& dbg, Board& board, const std::vector<std::string_view>& w, std::string& out,
                 ScriptResult& result) {
    const std::string_view cmd = w[0];
    if (cmd == "quit") {
        need(w, 1, 1, "quit");
        result.quit = true;
    } else if (cmd == "bp") {
        need(w, 3, 3, "bp CPU ADDR");
        dbg.add_breakpoint({cpu_word(w[1]), std::uint16_t(hex_number(w[2], 0xFFFF, "address"))});
    } else if (cmd == "bc") {
        need(w, 1, 1, "bc");
        dbg.clear_breakpoints();
    } else if (cmd == "wp") {
        need(w, 4, 5, "wp CPU r|w|rw ADDR [LEN]");
        const CpuId cpu = cpu_word(w[1]);
        if (w[2] != "r" && w[2] != "w" && w[2] != "rw") fail("wp: '" + std::string(w[2]) + "' is not r, w or rw");
        const std::uint32_t first = hex_number(w[3], 0xFFFF, "address");
        const std::uint32_t length = w.size() > 4 ? hex_number(w[4], 0x10000, "length") : 1;
        if (length == 0) fail("wp: the length is 0");
        dbg.add_watchpoint({cpu, w[2] != "w", w[2] != "r", std::uint16_t(first), length});
    } else if (cmd == "wc") {
        need(w, 1, 1, "wc");
        dbg.clear_watchpoints();
    } else if (cmd == "go") {
        need(w, 1, 2, "go [FRAMES]");
        std::optional<std::uint64_t> frames;
        if (w.size() > 1) frames = count_number(w[1], "frame count");
        if (!frames && dbg.breakpoints().empty() && dbg.watchpoints().empty())
            fail("go without FRAMES needs a breakpoint or a watchpoint to stop it");
        out += stop_line(dbg.go(frames), board);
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
        if (stop->kind != Debugger::Stop::Kind::Steps) out += stop_line(*stop, board);
    } else if (cmd == "regs") {
        need(w, 2, 2, "regs CPU");
        out += dbg.registers_line(cpu_word(w[1])) + "\n";
    } else if (cmd == "dump") {
        need(w, 4, 4, "dump CPU ADDR LEN");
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
        if (w.size() < 4) fail("usage: poke CPU ADDR BYTE...");
        const CpuId cpu = cpu_word(w[1]);
        const std::uint32_t first = hex_number(w[2], 0xFFFF, "address");
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 3; i < w.size(); ++i) bytes.push_back(std::uint8_t(hex_number(w[i], 0xFF, "byte")));
        for (std::size_t i = 0; i < bytes.size(); ++i) dbg.poke(cpu, std::uint16_t(first + i), bytes[i]);
    } else if (cmd == "dasm") {
        need(w, 4, 4, "dasm CPU ADDR N");
        const CpuId cpu = cpu_word(w[1]);
        const std::uint32_t first = w[2] == "pc" ? board.pc_of(cpu) : hex_number(w[2], 0xFFFF, "address");
        const std::uint64_t n = count_number(w[3], "line count");
        if (n > 65536) fail("dasm: at most 65536 lines");
        for (const std::string& line : dbg.disassembly(cpu, std::uint16_t(first), int(n))) out += line + "\n";
    } else {
        fail("unknown command '" + std::string(cmd) + "'");
    }
}

} // namespace

ScriptResult run_debug_command(Debugger& debugger, std::string_view line, std::string& out) {
    ScriptResult result;
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with('#') || w[0].starts_with(';')) return result;
    try {
        run_command(debugger, debugger.board(), w, out, result);
    } catch (const CommandError& e) {
        result.ok = false;
        result.error = e.message;
    }
    return result;
}

// Runs the lines in order and stops at the first failure or at `quit`; reaching the end of the
// text is success.
ScriptResult run_debug_script(Debugger& debugger, std::string_view text, const std::string& script_name) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and then the rest must be set to empty by
        // hand: npos + 1 wraps to 0, and the same line would run for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank and comment lines are counted as well, so the number in an error message matches
        // the line in an editor.
        ++number;
        std::string out;
        ScriptResult r = run_debug_command(debugger, line, out);
        // Output is written and flushed after each line, before the error test, so what a failing
        // command printed is seen and earlier results show while a long run goes on.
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

// Runs a script file on a board of its own and returns the exit status: 1 when a command fails,
// with the message on stderr, and 0 otherwise, a `quit` included.
int debug_script_command(const std::filesystem::path& path, const PreparedSet& set, const Switches& switches) {
    const std::vector<std::uint8_t> bytes = read_whole_file(path, std::uintmax_t(16) << 20);
    const std::string text(bytes.begin(), bytes.end());
    auto board = std::make_unique<Board>();
    // The set is loaded before the reset, and both come before the debugger is attached, so the
    // script's first command meets a board that is ready to run.
    board->load(set);
    board->reset(false);
    // As a headless run: the default output rate, FM samples held.
    board->sound.set_rate(Sound::kDefaultRate);
    board->sound.set_band_limited(false);
    // Made from the board and declared after it, so it is destroyed first and does not outlive the
    // board it works on.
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
