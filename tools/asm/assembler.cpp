// Two-pass assembler driver: splits the source into lines, runs pass 1 to
// fix every line's address and size (the shortest form whose value is already
// known, the long form otherwise), then pass 2 to emit bytes with the final
// symbol values, reusing pass 1's form choices so no address moves.
//
// Line syntax: [label[:]] [mnemonic [operand]] [; comment]. A label starts in
// column 0 (the colon is optional there) or ends with a colon; a word in
// column 0 that is a mnemonic or directive is taken as one. A line whose
// first non-blank character is `*` or `;` is a comment. Labels starting with
// `.` belong to the last global label (`main.loop`).
#include "mwasm.h"

#include "asm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace mw::asmr {

using namespace detail;

// Bytes go in chunk by chunk, so where an org moved back over earlier code the later chunk wins.
// Gaps between chunks leave the memory as it was.
void Assembly::copy_to(std::span<std::uint8_t> memory) const {
    for (const Chunk& c : chunks)
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            std::size_t addr = c.address + i;
            // The address is a size_t and does not wrap at 16 bits. Bytes that fall past the end
            // of a smaller memory are dropped without an error.
            if (addr < memory.size()) memory[addr] = c.bytes[i];
        }
}

// Names are the qualified ones, so a local label is looked up as `main.loop`. A symbol whose value
// never became known is not in the map and throws like a missing one.
std::int32_t Assembly::symbol(const std::string& name) const {
    auto it = symbols.find(name);
    if (it == symbols.end()) throw std::out_of_range("undefined symbol '" + name + "'");
    return it->second;
}

namespace {

// One source line, filled by parse() and then carried through both passes. form, size and failed
// take pass 1's decisions to pass 2, while address, bytes and note are worked out again in each
// pass.
struct Line {
    int number = 0;
    std::string text;     // source text, without the line end
    std::string label;    // as written
    std::string mnemonic; // upper case
    std::string operand;  // trimmed, comment removed
    int form = -1;        // size decision made in pass 1
    std::int64_t size = 0; // bytes and reserved space pass 1 gave the line
    bool failed = false;   // pass 1 reported an error here; pass 2 skips the line
    std::uint16_t address = 0;
    bool listed_address = false;
    std::vector<std::uint8_t> bytes;
    std::string note;     // listing value for equ lines
};

struct Symbol {
    std::int64_t value = 0;
    bool known = false;
    bool is_equ = false;
    int line = 0;
};

// Expects upper case. parse() uses this to tell a directive in column 0 from a label, so a
// directive handled below but missing from this list would be read as a label when it is not
// indented.
bool is_directive(const std::string& m) {
    static constexpr const char* names[] = {"ORG",  "EQU",  "=",     "SET",  "FCB",   "DB",   ".BYTE",
                                            "BYTE", "FDB",  "DW",    ".WORD", "WORD", "FCC",  "RMB",
                                            "DS",   "FILL", "SETDP", "END",  "ALIGN", "ZMB",  ".ORG"};
    for (const char* n : names)
        if (m == n) return true;
    return false;
}

// Removes a `;` comment, leaving quoted text alone.
std::string_view strip_comment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            std::size_t j = s.find('"', i + 1);
            // With no closing quote the rest of the line is kept, including any `;` in it.
            if (j == std::string_view::npos) return s;
            i = j;
        } else if (c == '\'') {
            // Skips the character after the apostrophe, so the semicolon in `';` is a character
            // constant and does not start a comment. The closing apostrophe is optional and is
            // skipped on the next line when present.
            if (i + 1 < s.size()) ++i;
            if (i + 1 < s.size() && s[i + 1] == '\'') ++i;
        } else if (c == ';') {
            return s.substr(0, i);
        }
    }
    return s;
}

// Cuts the first blank-delimited word off s and leaves s at the trimmed remainder. The word is a
// view into the same text as s, which parse() relies on to compute a column; it is empty when s is
// blank.
std::string_view next_word(std::string_view& s) {
    s = trim(s);
    std::size_t i = 0;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::string_view w = s.substr(0, i);
    s = trim(s.substr(i));
    return w;
}

class Assembler {
public:
    // Splitting and parsing happen here, after isa_ is set, because parse() asks is_mnemonic(),
    // which depends on it. Each Line copies its text, so source is not needed after the
    // constructor.
    Assembler(std::string_view source, Isa isa) : isa_(isa) { split(source); }

    // Meant to be called once, since it moves the messages out of errors_. Symbols and the listing
    // are filled in even when there are errors, but chunks are built only for a clean result.
    Assembly run() {
        pass(1);
        pass(2);
        Assembly result;
        // Each pass adds its errors in source order, so pass 2 messages follow all those of pass
        // 1. Sorting by line number merges them, and the stable sort keeps the order of messages
        // for the same line.
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& l, const auto& r) { return l.first < r.first; });
        for (auto& e : errors_) result.errors.push_back(std::move(e.second));
        result.ok = result.errors.empty();
        for (const auto& [name, sym] : symbols_)
            if (sym.known) result.symbols[name] = static_cast<std::int32_t>(sym.value);
        if (result.ok) build_chunks(result);
        result.listing = listing();
        return result;
    }

private:
    Isa isa_;
    std::vector<Line> lines_;
    std::map<std::string, Symbol> symbols_;
    std::vector<std::pair<int, std::string>> errors_;  // line number, "line N: message"

    bool is_mnemonic(const std::string& m) const {
        return isa_ == Isa::M6809 ? is_mnemonic_6809(m) : is_mnemonic_6301(m);
    }

    void split(std::string_view source) {
        int number = 0;
        // The test on number makes an empty source produce one empty line. A newline at the very
        // end of the source does not add another line after it.
        while (!source.empty() || number == 0) {
            std::size_t end = source.find('\n');
            std::string_view raw = source.substr(0, end);
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            Line line;
            line.number = ++number;
            line.text = std::string(raw);
            parse(line);
            lines_.push_back(std::move(line));
            if (end == std::string_view::npos) break;
        }
    }

    static bool is_equ_word(const std::string& w) { return w == "EQU" || w == "=" || w == "SET"; }

    // Splits a line into label, mnemonic and operand without evaluating anything. Compact forms
    // such as `name=5` and `loop:nop` are recognised first, because next_word() cuts only at
    // blanks and returns them as one word.
    void parse(Line& line) {
        std::string_view s = strip_comment(line.text);
        std::string_view t = trim(s);
        if (t.empty() || t.front() == '*' || t.front() == ';') return;
        // Tested on s, which still has its leading blanks. s cannot be empty here, because t was
        // not.
        const bool column0 = !std::isspace(static_cast<unsigned char>(s.front()));
        std::string_view rest = s;
        std::string_view first = next_word(rest);
        // name=value without blanks
        if (std::size_t eq = first.find('='); eq != std::string_view::npos && eq > 0) {
            line.label = std::string(first.substr(0, eq));
            line.mnemonic = "=";
            // The value may continue after a blank: `size=4 + 1` has the first word `size=4`, and
            // its operand is joined again as `4 + 1`. trim() returns a view of the temporary
            // string, which lives until the copy is made.
            line.operand = std::string(trim(std::string(first.substr(eq + 1)) + " " + std::string(rest)));
            return;
        }
        // "label:mnemonic" without a blank after the colon
        if (std::size_t colon = first.find(':'); colon != std::string_view::npos && colon > 0 &&
                                                 colon + 1 < first.size()) {
            line.label = std::string(first.substr(0, colon));
            // first points into s, so the pointer difference is its column. For `  loop:nop` that
            // is 2, the colon is at 4 within the word, and rest starts at 2 + 4 + 1 = 7, on `nop`.
            rest = s.substr(static_cast<std::size_t>(first.data() - s.data()) + colon + 1);
            first = next_word(rest);
            line.mnemonic = upper(first);
            line.operand = std::string(trim(rest));
            return;
        }
        // Looks at the second word through a copy, so rest still holds it if the first word turns
        // out to be the mnemonic.
        std::string_view second_peek = rest;
        std::string second = upper(next_word(second_peek));
        bool label = false;
        if (first.size() > 1 && first.back() == ':') {
            first.remove_suffix(1);
            label = true;
        } else if (is_equ_word(second) || (!second.empty() && second.front() == '=')) {
            // A following equ, set or `=` makes the first word a label even when it is indented or
            // spelled like a mnemonic.
            label = true;
        } else if (column0) {
            std::string u = upper(first);
            label = !(is_mnemonic(u) || is_directive(u));
        }
        if (label) {
            line.label = std::string(first);
            // A label alone on its line leaves first empty, which gives an empty mnemonic; pass()
            // then only defines the label.
            first = next_word(rest);
        }
        // "name =value"
        if (first.size() > 1 && first.front() == '=') {
            line.mnemonic = "=";
            line.operand = std::string(trim(std::string(first.substr(1)) + " " + std::string(rest)));
            return;
        }
        line.mnemonic = upper(first);
        line.operand = std::string(trim(rest));
    }

    void error(const Line& line, const std::string& message) {
        errors_.emplace_back(line.number, "line " + std::to_string(line.number) + ": " + message);
    }

    // Walks all lines once, tracking the address, direct page and label scope. These are locals
    // that start afresh, so pass 2 replays the same org and setdp sequence, while symbols_ and the
    // Line records carry over from pass 1.
    void pass(int number) {
        std::uint16_t pc = 0;
        // pc alone would wrap to 0 unnoticed. A byte at 0xFFFF brings pc_wide to exactly 0x10000,
        // which is allowed, and the next emitted byte makes it 0x10001, which is an error.
        std::int64_t pc_wide = 0;  // detects running past 0xFFFF
        int dp = 0;
        std::string scope;
        Context ctx;
        ctx.pass = number;
        // An entry can exist with no known value, such as an equ that uses a later label, and is
        // then treated as undefined. In pass 2 the table already holds the labels from pass 1, so
        // forward references resolve.
        ctx.lookup = [this](std::string_view name) -> std::optional<std::int64_t> {
            auto it = symbols_.find(std::string(name));
            if (it == symbols_.end() || !it->second.known) return std::nullopt;
            return it->second.value;
        };
        for (Line& line : lines_) {
            line.bytes.clear();
            line.address = pc;
            line.listed_address = false;
            line.note.clear();
            // Set before the check for failed lines, so that local labels further down get the
            // same qualified name in both passes even if this line is skipped.
            if (!line.label.empty() && line.label.front() != '.') scope = line.label;
            ctx.pc = pc;
            ctx.dp = dp;
            // Lets the encoder store its size choice in the Line during pass 1 and read it back in
            // pass 2.
            ctx.form = &line.form;
            ctx.scope = scope;
            const std::string name = line.label.empty() ? std::string() : qualify(line.label, scope);
            if (number == 2 && line.failed) {
                // The line was reported in pass 1, so only its recorded size is added. The limit
                // of 0x10000 matches the one in the catch block below.
                pc_wide = std::min<std::int64_t>(pc_wide + line.size, 0x10000);
                pc = static_cast<std::uint16_t>(pc_wide & 0xFFFF);
                continue;
            }
            try {
                if (!name.empty()) {
                    if (!is_symbol_start(name.front())) fail("bad label '" + line.label + "'");
                    for (char c : name)
                        if (!is_symbol_char(c)) fail("bad label '" + line.label + "'");
                }
                const std::string& m = line.mnemonic;
                if (m == "EQU" || m == "=" || m == "SET") {
                    if (name.empty()) fail(m + " needs a label");
                    Value v = ctx.eval(line.operand);
                    define(line, name, v, true, number);
                    if (v.known) line.note = "= " + hex_value(v.v);
                    continue;
                }
                // The label is defined before the line is encoded, so it names the first byte and
                // the line's own operand can use it. Labels on org lines wait until the address
                // has moved.
                if (!name.empty() && m != "ORG" && m != ".ORG") define(line, name, {pc, true}, false, number);
                if (m.empty()) {
                    line.listed_address = !name.empty();
                    continue;
                }
                // Leaves the loop, so later lines are neither evaluated nor given bytes. They
                // still appear in the listing as plain text.
                if (m == "END") break;
                if (m == "ORG" || m == ".ORG") {
                    Value v = ctx.eval(line.operand);
                    // Every following address depends on this value, so pass 1 cannot leave it
                    // open as it does for an ordinary operand.
                    if (!v.known) fail("org needs a value defined above it");
                    pc = address_value(v);
                    // pc_wide has to follow pc in both directions, or code placed after a move to
                    // a lower address would be counted as running past the end.
                    pc_wide = pc;
                    line.address = pc;
                    line.listed_address = true;
                    if (!name.empty()) define(line, name, {pc, true}, false, number);
                    continue;
                }
                if (m == "SETDP") {
                    Value v = ctx.eval(line.operand);
                    if (!v.known) fail("setdp needs a value defined above it");
                    if (v.v < 0 || v.v > 0xFF) fail("setdp value out of range 0..255");
                    if (isa_ != Isa::M6809) fail("setdp is for the 6809 only");
                    dp = static_cast<int>(v.v);
                    continue;
                }
                // Reserved space advances the address but puts nothing in line.bytes, so
                // build_chunks() starts a new chunk after it instead of writing filler.
                std::int64_t reserve = 0;
                if (m == "RMB" || m == "DS") {
                    Value v = ctx.eval(line.operand);
                    if (!v.known) fail(m + " needs a count defined above it");
                    if (v.v < 0) fail("negative count");
                    reserve = v.v;
                    line.listed_address = true;
                } else if (m == "ALIGN") {
                    Value v = ctx.eval(line.operand);
                    if (!v.known || v.v < 1) fail("align needs a positive value defined above it");
                    // Distance to the next multiple. With pc = 0x103 and 16, the remainder is 3
                    // and 13 bytes are reserved, reaching 0x110. The outer modulo turns 16 into 0
                    // when pc is already aligned. The value need not be a power of two.
                    reserve = (v.v - pc % v.v) % v.v;
                    line.listed_address = true;
                } else {
                    directive_or_instruction(ctx, line);
                }
                const std::int64_t size = reserve + static_cast<std::int64_t>(line.bytes.size());
                if (number == 1) line.size = size;
                else if (size != line.size) fail("internal: line size changed between passes");
                pc_wide += size;
                if (pc_wide > 0x10000) fail("code runs past address $FFFF");
                pc = static_cast<std::uint16_t>(pc_wide & 0xFFFF);
            } catch (const AsmError& e) {
                // Errors are reported once: a line that fails in pass 1 (bad
                // syntax, or a value pass 1 needs but cannot know) is skipped
                // in pass 2, which keeps the size pass 1 gave it so later
                // addresses stay put.
                error(line, e.message);
                if (number == 1) {
                    line.failed = true;
                    // Counts the bytes produced before the failure: if the third item of an fcb is
                    // bad, the size is 2. A line that fails only in pass 2 keeps the size pass 1
                    // recorded for it.
                    line.size = static_cast<std::int64_t>(line.bytes.size());
                }
                pc_wide = std::min<std::int64_t>(pc_wide + line.size, 0x10000);
                pc = static_cast<std::uint16_t>(pc_wide & 0xFFFF);
            }
        }
    }

    static std::string hex_value(std::int64_t v) {
        char buf[24];
        // Shows at least four digits and only the low 32 bits, so 5 gives $0005 and -1 gives
        // $FFFFFFFF.
        std::snprintf(buf, sizeof buf, "$%04llX", static_cast<unsigned long long>(v & 0xFFFFFFFF));
        return buf;
    }

    // Pass 1 enters the symbol; pass 2 refreshes equ values, which may have needed later labels,
    // and checks that ordinary labels kept their address.
    void define(const Line& line, const std::string& name, Value v, bool is_equ, int pass_number) {
        Symbol& sym = symbols_[name];
        if (pass_number == 1) {
            if (sym.line != 0 && sym.line != line.number) {
                if (!(sym.is_equ && is_equ && line.mnemonic == "SET")) {
                    // Recorded with error() rather than thrown, so the line is still assembled and
                    // takes up its normal space. The first definition stays in force.
                    error(line, "duplicate symbol '" + name + "' (first defined on line " + std::to_string(sym.line) + ")");
                    return;
                }
            }
            // With repeated SET lines this ends up as the last one. Pass 2 therefore lets any SET
            // through its line check, and each is applied again in source order.
            sym.line = line.number;
            sym.is_equ = is_equ;
            sym.value = v.v;
            sym.known = v.known;
            return;
        }
        if (sym.line != line.number && !(is_equ && line.mnemonic == "SET")) return;  // a duplicate
        if (is_equ) {
            sym.value = v.v;
            sym.known = v.known;
        } else if (sym.value != v.v) {
            fail("internal: label '" + name + "' moved between passes");
        }
    }

    // Appends straight to line.bytes, so when an operand throws, the bytes before it remain and
    // pass() can count them. Names not matched as data directives go to the encoder for the chosen
    // CPU.
    void directive_or_instruction(Context& ctx, Line& line) {
        const std::string& m = line.mnemonic;
        std::vector<std::uint8_t>& out = line.bytes;
        if (m == "FCB" || m == "DB" || m == ".BYTE" || m == "BYTE") {
            for (std::string_view item : split_operands(line.operand)) {
                if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
                    // A quoted item gives one byte per character, and `""` gives none. An item
                    // that does not both start and end with a double quote is evaluated as an
                    // expression.
                    for (char c : item.substr(1, item.size() - 2)) out.push_back(static_cast<std::uint8_t>(c));
                } else {
                    out.push_back(byte_value(ctx.eval(item)));
                }
            }
            return;
        }
        if (m == "FDB" || m == "DW" || m == ".WORD" || m == "WORD") {
            for (std::string_view item : split_operands(line.operand)) put16(out, word_value(ctx.eval(item)));
            return;
        }
        if (m == "FCC") {
            std::string_view s = trim(line.operand);
            if (s.size() < 2) fail("fcc needs a delimited string");
            // The first character, whatever it is, serves as the delimiter. In `/AB/,13` the
            // closing one is at index 3, so A and B are emitted and the tail `,13` adds the byte
            // 0x0D.
            char delim = s.front();
            std::size_t close = s.find(delim, 1);
            if (close == std::string_view::npos) fail("unterminated string");
            for (char c : s.substr(1, close - 1)) out.push_back(static_cast<std::uint8_t>(c));
            std::string_view tail = trim(s.substr(close + 1));
            if (!tail.empty()) {
                if (tail.front() != ',') fail("unexpected text after string");
                for (std::string_view item : split_operands(tail.substr(1))) out.push_back(byte_value(ctx.eval(item)));
            }
            return;
        }
        if (m == "FILL" || m == "ZMB") {
            auto parts = split_operands(line.operand);
            Value value{0, true};
            Value count;
            if (m == "ZMB") {
                if (parts.size() != 1) fail("zmb needs a count");
                count = ctx.eval(parts[0]);
            } else {
                if (parts.size() != 2) fail("fill needs value,count");
                value = ctx.eval(parts[0]);
                count = ctx.eval(parts[1]);
            }
            // The count decides the line's size and must be known in pass 1. The fill value has no
            // such check, because it does not affect any address.
            if (!count.known) fail("fill needs a count defined above it");
            // Checked before the vector is sized, which limits one line to the 64 KB address
            // space.
            if (count.v < 0 || count.v > 0x10000) fail("fill count out of range");
            out.assign(static_cast<std::size_t>(count.v), byte_value(value));
            return;
        }
        bool known = isa_ == Isa::M6809 ? encode_6809(ctx, m, line.operand, out)
                                        : encode_6301(ctx, m, line.operand, out);
        if (!known) fail("unknown mnemonic '" + line.mnemonic + "'");
    }

    // Joins lines in source order as long as each starts where the previous chunk ends: three
    // bytes at 0x100 are extended by a line at 0x103. A gap or an org elsewhere opens a new chunk.
    // Chunks are not sorted by address.
    void build_chunks(Assembly& result) const {
        for (const Line& line : lines_) {
            if (line.bytes.empty()) continue;
            if (!result.chunks.empty()) {
                Chunk& last = result.chunks.back();
                if (last.address + last.bytes.size() == line.address) {
                    last.bytes.insert(last.bytes.end(), line.bytes.begin(), line.bytes.end());
                    continue;
                }
            }
            result.chunks.push_back(Chunk{line.address, line.bytes});
        }
    }

    std::string listing() const {
        std::string out;
        char buf[64];
        for (const Line& line : lines_) {
            std::string bytes;
            std::size_t shown = 0;
            // Five bytes at three characters each take 15 columns, which fits the 16-column field
            // padded below. shown is kept for the continuation rows.
            for (; shown < line.bytes.size() && shown < 5; ++shown) {
                std::snprintf(buf, sizeof buf, "%02X ", line.bytes[shown]);
                bytes += buf;
            }
            if (!line.bytes.empty() || line.listed_address) {
                std::snprintf(buf, sizeof buf, "%04X  ", line.address);
                out += buf;
            } else if (!line.note.empty()) {
                bytes = line.note;
                out += "      ";
            } else {
                out += "      ";
            }
            bytes.resize(16, ' ');
            std::snprintf(buf, sizeof buf, "%5d  ", line.number);
            out += bytes;
            out += buf;
            out += line.text;
            out += '\n';
            // remaining bytes of long data lines, 8 per row
            while (shown < line.bytes.size()) {
                // The address of the row's first byte. A 14-byte line shows 5 bytes beside the
                // source, then rows of 8 and 1 at offsets 5 and 13.
                std::snprintf(buf, sizeof buf, "%04X  ", static_cast<unsigned>((line.address + shown) & 0xFFFF));
                out += buf;
                for (std::size_t i = 0; i < 8 && shown < line.bytes.size(); ++i, ++shown) {
                    std::snprintf(buf, sizeof buf, "%02X ", line.bytes[shown]);
                    out += buf;
                }
                out += '\n';
            }
        }
        return out;
    }
};

} // namespace

Assembly assemble(std::string_view source, Isa isa) { return Assembler(source, isa).run(); }

} // namespace mw::asmr
