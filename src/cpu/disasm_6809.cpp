// 6809 disassembler: page 1 from a table laid out like the opcode map, pages
// 2 and 3 decoded by the same rules as the interpreter's prefixed decoder
// (a chain of 0x10/0x11 bytes, unused page-3 bytes skipped, the two-operand
// group routed by column), and the indexed postbyte.
//
// What the assembler writes for every spelling, and so what is printed:
// `<$12` a direct operand, `>$1234` an extended one, `<n,R` / `>n,R` an 8- or
// 16-bit offset, `n,R` a 5-bit one (never 0: `0,R` assembles to `,R`),
// `<$1234,PCR` / `>$1234,PCR` a PC-relative target, `[$1234]` extended
// indirect.
#include "cpu/disasm.h"

#include <array>

#include "cpu/disasm_text.h"

namespace mw {
namespace {

using disasm::ByteReader;
using disasm::hex2;
using disasm::hex4;

enum class Mode : std::uint8_t {
    Inh,     // no operand
    Imm8,    // #$12
    ImmNot,  // #~$12: the byte's bits are cleared (0x38)
    Imm16,   // #$1234
    Dir,     // <$12
    Idx,     // indexed postbyte
    Ext,     // >$1234
    Rel8,    // short branch target
    Rel16,   // long branch target
    Pair,    // TFR/EXG register pair
    StackS,  // PSHS/PULS list (bit 6 is U)
    StackU,  // PSHU/PULU list (bit 6 is S)
    Prefix,  // 0x10 / 0x11
};

// `odd`: nullptr when the assembler spells the instruction this way; else why
// it cannot, printed in the `fcb` line's comment.
struct Entry {
    const char* name;
    Mode mode;
    const char* odd = nullptr;
};

constexpr const char* kUndoc = "undocumented";
constexpr const char* kStoresAtZero = "stores the byte at $0000";
constexpr const char* kStoresNothing = "stores nothing";

constexpr Entry I(const char* n) { return {n, Mode::Inh}; }
constexpr Entry Iu(const char* n) { return {n, Mode::Inh, kUndoc}; }
constexpr Entry D(const char* n, const char* odd = nullptr) { return {n, Mode::Dir, odd}; }
constexpr Entry X(const char* n, const char* odd = nullptr) { return {n, Mode::Idx, odd}; }
constexpr Entry E(const char* n, const char* odd = nullptr) { return {n, Mode::Ext, odd}; }
constexpr Entry B(const char* n) { return {n, Mode::Rel8}; }
constexpr Entry M8(const char* n) { return {n, Mode::Imm8}; }
constexpr Entry M16(const char* n) { return {n, Mode::Imm16}; }

// Page 1 (row = high nibble, column = low nibble).
constexpr std::array<Entry, 256> kPage1 = {
    // 0_: direct memory operand
    D("neg"), D("neg", kUndoc), D("inc", kUndoc), D("com"), D("lsr"), D("lsr", kUndoc), D("ror"), D("asr"),
    D("asl"), D("rol"), D("dec"), D("dec", kUndoc), D("inc"), D("tst"), D("jmp"), D("clr"),
    // 1_: prefixes, inherent, long branches, transfers
    Entry{"", Mode::Prefix}, Entry{"", Mode::Prefix}, I("nop"), I("sync"), Iu("nop"), Iu("nop"),
    Entry{"lbra", Mode::Rel16}, Entry{"lbsr", Mode::Rel16}, Iu("nop"), I("daa"), M8("orcc"), Iu("nop"),
    M8("andcc"), I("sex"), Entry{"exg", Mode::Pair}, Entry{"tfr", Mode::Pair},
    // 2_: short branches
    B("bra"), B("brn"), B("bhi"), B("bls"), B("bcc"), B("bcs"), B("bne"), B("beq"),
    B("bvc"), B("bvs"), B("bpl"), B("bmi"), B("bge"), B("blt"), B("bgt"), B("ble"),
    // 3_: LEA, stacks, returns, software interrupts
    X("leax"), X("leay"), X("leas"), X("leau"), Entry{"pshs", Mode::StackS}, Entry{"puls", Mode::StackS},
    Entry{"pshu", Mode::StackU}, Entry{"pulu", Mode::StackU}, Entry{"andcc", Mode::ImmNot, kUndoc}, I("rts"),
    I("abx"), I("rti"), M8("cwai"), I("mul"), Iu("nop"), I("swi"),
    // 4_: A register
    I("nega"), Iu("nega"), Iu("inca"), I("coma"), I("lsra"), Iu("lsra"), I("rora"), I("asra"),
    I("asla"), I("rola"), I("deca"), Iu("deca"), I("inca"), I("tsta"), Iu("nop"), I("clra"),
    // 5_: B register
    I("negb"), Iu("negb"), Iu("incb"), I("comb"), I("lsrb"), Iu("lsrb"), I("rorb"), I("asrb"),
    I("aslb"), I("rolb"), I("decb"), Iu("decb"), I("incb"), I("tstb"), Iu("nop"), I("clrb"),
    // 6_: indexed memory operand
    X("neg"), X("neg", kUndoc), X("inc", kUndoc), X("com"), X("lsr"), X("lsr", kUndoc), X("ror"), X("asr"),
    X("asl"), X("rol"), X("dec"), X("dec", kUndoc), X("inc"), X("tst"), X("jmp"), X("clr"),
    // 7_: extended memory operand
    E("neg"), E("neg", kUndoc), E("inc", kUndoc), E("com"), E("lsr"), E("lsr", kUndoc), E("ror"), E("asr"),
    E("asl"), E("rol"), E("dec"), E("dec", kUndoc), E("inc"), E("tst"), E("jmp"), E("clr"),
    // 8_: A side, immediate
    M8("suba"), M8("cmpa"), M8("sbca"), M16("subd"), M8("anda"), M8("bita"), M8("lda"),
    Entry{"sta", Mode::Imm8, kStoresAtZero}, M8("eora"), M8("adca"), M8("ora"), M8("adda"), M16("cmpx"),
    B("bsr"), M16("ldx"), Entry{"stx", Mode::Inh, kStoresNothing},
    // 9_: A side, direct
    D("suba"), D("cmpa"), D("sbca"), D("subd"), D("anda"), D("bita"), D("lda"), D("sta"),
    D("eora"), D("adca"), D("ora"), D("adda"), D("cmpx"), D("jsr"), D("ldx"), D("stx"),
    // A_: A side, indexed
    X("suba"), X("cmpa"), X("sbca"), X("subd"), X("anda"), X("bita"), X("lda"), X("sta"),
    X("eora"), X("adca"), X("ora"), X("adda"), X("cmpx"), X("jsr"), X("ldx"), X("stx"),
    // B_: A side, extended
    E("suba"), E("cmpa"), E("sbca"), E("subd"), E("anda"), E("bita"), E("lda"), E("sta"),
    E("eora"), E("adca"), E("ora"), E("adda"), E("cmpx"), E("jsr"), E("ldx"), E("stx"),
    // C_: B side, immediate
    M8("subb"), M8("cmpb"), M8("sbcb"), M16("addd"), M8("andb"), M8("bitb"), M8("ldb"),
    Entry{"stb", Mode::Imm8, kStoresAtZero}, M8("eorb"), M8("adcb"), M8("orb"), M8("addb"), M16("ldd"),
    Entry{"std", Mode::Inh, kStoresNothing}, M16("ldu"), Entry{"stu", Mode::Inh, kStoresNothing},
    // D_: B side, direct
    D("subb"), D("cmpb"), D("sbcb"), D("addd"), D("andb"), D("bitb"), D("ldb"), D("stb"),
    D("eorb"), D("adcb"), D("orb"), D("addb"), D("ldd"), D("std"), D("ldu"), D("stu"),
    // E_: B side, indexed
    X("subb"), X("cmpb"), X("sbcb"), X("addd"), X("andb"), X("bitb"), X("ldb"), X("stb"),
    X("eorb"), X("adcb"), X("orb"), X("addb"), X("ldd"), X("std"), X("ldu"), X("stu"),
    // F_: B side, extended
    E("subb"), E("cmpb"), E("sbcb"), E("addd"), E("andb"), E("bitb"), E("ldb"), E("stb"),
    E("eorb"), E("adcb"), E("orb"), E("addb"), E("ldd"), E("std"), E("ldu"), E("stu"),
};

constexpr std::array<const char*, 16> kLongBranch = {
    "lbra", "lbrn", "lbhi", "lbls", "lbcc", "lbcs", "lbne", "lbeq",
    "lbvc", "lbvs", "lbpl", "lbmi", "lbge", "lblt", "lbgt", "lble",
};

// Pages 2 and 3 after the last prefix, as the interpreter routes them.
Entry prefixed_entry(int page, std::uint8_t op) {
    const bool p2 = page == 2;
    if (p2 && op >= 0x20 && op <= 0x2F) return {kLongBranch[op & 0x0F], Mode::Rel16, op == 0x20 ? kUndoc : nullptr};
    if (op == 0x3F) return {p2 ? "swi2" : "swi3", Mode::Inh};
    if (op == 0x3E) return p2 ? Entry{"swi2", Mode::Inh, kUndoc} : Entry{"swi", Mode::Inh, "through the FIRQ vector"};
    if (op < 0x80) return {"nop", Mode::Inh, kUndoc}; // page 2 only: page 3 skips these bytes
    const int am = (op >> 4) & 3; // 0 immediate, 1 direct, 2 indexed, 3 extended
    const bool b_side = op >= 0xC0;
    const Mode memory = am == 1 ? Mode::Dir : am == 2 ? Mode::Idx : Mode::Ext;
    auto wide = [&](const char* name, const char* odd) { return Entry{name, am == 0 ? Mode::Imm16 : memory, odd}; };
    switch (op & 0x0F) {
    case 0x1: return wide(p2 ? (b_side ? "cmps" : "cmpy") : "cmpu", kUndoc);
    case 0x3: return b_side ? wide("addd", kUndoc) : wide(p2 ? "cmpd" : "cmpu", nullptr);
    case 0xC: return b_side ? wide(p2 ? "lds" : "ldd", kUndoc) : wide(p2 ? "cmpy" : "cmps", nullptr);
    case 0xD:
        if (b_side) return am == 0 ? Entry{p2 ? "sts" : "std", Mode::Inh, kStoresNothing}
                                   : Entry{p2 ? "sts" : "std", memory, kUndoc};
        return am == 0 ? Entry{"bsr", Mode::Rel8, kUndoc} : Entry{"jsr", memory, kUndoc};
    case 0xE: return p2 ? wide(b_side ? "lds" : "ldy", nullptr) : wide("ldu", kUndoc);
    case 0xF: {
        const char* name = p2 ? (b_side ? "sts" : "sty") : "stu";
        if (am == 0) return {name, Mode::Inh, kStoresNothing};
        return {name, memory, p2 ? nullptr : kUndoc};
    }
    default: break;
    }
    // The page-1 eight-bit operation of the same column.
    const Entry base = kPage1[std::size_t((b_side ? 0xC0 : 0x80) | (op & 0x0F))];
    if ((op & 0x0F) == 0x7 && am == 0) return {base.name, Mode::Imm8, kStoresAtZero};
    return {base.name, am == 0 ? Mode::Imm8 : memory, kUndoc};
}

constexpr std::array<const char*, 4> kIndexReg = {"x", "y", "u", "s"};

// The indexed operand; reads the postbyte and its offset. `odd` is set when
// the assembler has no spelling for the postbyte.
std::string indexed(ByteReader& r, std::uint16_t address, const char*& odd) {
    const std::uint8_t pb = r.u8();
    const char* reg = kIndexReg[(pb >> 5) & 3];
    std::string s;
    if (!(pb & 0x80)) {
        const int off = ((pb & 0x1F) ^ 0x10) - 0x10;
        if (off == 0) odd = "5-bit offset 0";
        return std::to_string(off) + "," + reg;
    }
    const bool indirect = pb & 0x10;
    const bool any_reg = (pb & 0x60) == 0; // the PC forms and [addr] ignore bits 6-5; the assembler writes 00
    switch (pb & 0x0F) {
    case 0x0: s = std::string(",") + reg + "+"; break;
    case 0x1: s = std::string(",") + reg + "++"; break;
    case 0x2: s = std::string(",-") + reg; break;
    case 0x3: s = std::string(",--") + reg; break;
    case 0x4: s = std::string(",") + reg; break;
    case 0x5: s = std::string("b,") + reg; break;
    case 0x6: s = std::string("a,") + reg; break;
    case 0x8: {
        const auto off = std::int8_t(r.u8());
        s = off < 0 ? "<-" + hex2(unsigned(-off)) : "<" + hex2(unsigned(off));
        s += std::string(",") + reg;
        break;
    }
    case 0x9: s = ">" + hex4(r.u16()) + "," + reg; break;
    case 0xB: s = std::string("d,") + reg; break;
    case 0xC: {
        const auto off = std::int8_t(r.u8());
        s = "<" + hex4(unsigned(address + r.pos + off)) + ",pcr";
        if (!any_reg) odd = "PC offset with register bits set";
        break;
    }
    case 0xD: {
        const std::uint16_t off = r.u16();
        s = ">" + hex4(unsigned(address + r.pos + off)) + ",pcr";
        if (!any_reg) odd = "PC offset with register bits set";
        break;
    }
    case 0xF:
        s = hex4(r.u16());
        if (!indirect) {
            odd = "extended address through the postbyte";
            return ">" + s;
        }
        if (!any_reg) odd = "extended indirect with register bits set";
        return "[" + s + "]";
    default:
        odd = "undefined index form: address $0000";
        return "?," + std::string(reg);
    }
    return indirect ? "[" + s + "]" : s;
}

std::string pair_register(int code, const char*& odd) {
    static constexpr std::array<const char*, 16> kNames = {"d", "x", "y", "u", "s", "pc", nullptr, nullptr,
                                                           "a", "b", "cc", "dp", nullptr, nullptr, nullptr, nullptr};
    if (const char* n = kNames[std::size_t(code)]) return n;
    odd = "undefined register";
    return "r" + std::to_string(code);
}

std::string register_list(std::uint8_t mask, bool on_s) {
    if (mask == 0) return "#$00";
    static constexpr std::array<const char*, 8> kBits = {"cc", "a", "b", "dp", "x", "y", nullptr, "pc"};
    std::string s;
    for (int bit = 7; bit >= 0; --bit) {
        if (!(mask & (1 << bit))) continue;
        if (!s.empty()) s += ',';
        s += bit == 6 ? (on_s ? "u" : "s") : kBits[std::size_t(bit)];
    }
    return s;
}

bool is_call(const Entry& e) {
    const std::string_view n = e.name;
    return n == "bsr" || n == "lbsr" || n == "jsr" || n.starts_with("swi");
}

} // namespace

Disassembled disassemble_6809(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    Disassembled out;
    if (bytes.empty()) return out;
    ByteReader r{bytes};
    std::uint8_t op = r.u8();
    Entry e = kPage1[op];
    const char* chain_odd = nullptr;
    if (e.mode == Mode::Prefix) {
        // Further prefixes are free: 0x10 keeps the page, 0x11 swaps 2 and 3;
        // page 3 skips the bytes below 0x80 it has no use for.
        int page = op == 0x10 ? 2 : 3;
        for (;;) {
            op = r.u8();
            if (r.past_end) break;
            if (op == 0x10 || op == 0x11) {
                if (op == 0x11) page = page == 2 ? 3 : 2;
                chain_odd = "prefixes chained";
                continue;
            }
            if (page == 3 && op < 0x80 && op != 0x3E && op != 0x3F) {
                chain_odd = "page-3 bytes skipped";
                continue;
            }
            break;
        }
        e = prefixed_entry(page, op);
    }
    const char* odd = e.odd != nullptr ? e.odd : chain_odd;
    std::string operand;
    switch (e.mode) {
    case Mode::Inh:
    case Mode::Prefix: break;
    case Mode::Imm8: operand = "#" + hex2(r.u8()); break;
    case Mode::ImmNot: operand = "#~" + hex2(r.u8()); break;
    case Mode::Imm16: operand = "#" + hex4(r.u16()); break;
    case Mode::Dir: operand = "<" + hex2(r.u8()); break;
    case Mode::Ext: operand = ">" + hex4(r.u16()); break;
    case Mode::Idx: {
        const char* idx_odd = nullptr;
        operand = indexed(r, address, idx_odd);
        if (odd == nullptr) odd = idx_odd;
        break;
    }
    case Mode::Rel8: operand = disasm::short_target(r, address); break;
    case Mode::Rel16: {
        const std::uint16_t off = r.u16();
        operand = hex4(unsigned(address + r.pos + off));
        break;
    }
    case Mode::Pair: {
        const std::uint8_t pb = r.u8();
        const char* pair_odd = nullptr;
        operand = pair_register(pb >> 4, pair_odd) + "," + pair_register(pb & 0x0F, pair_odd);
        if (odd == nullptr) odd = pair_odd;
        break;
    }
    case Mode::StackS: operand = register_list(r.u8(), true); break;
    case Mode::StackU: operand = register_list(r.u8(), false); break;
    }
    if (r.past_end) return disasm::incomplete(bytes);
    out.length = int(r.pos);
    out.call = is_call(e);
    if (odd == nullptr) {
        out.text = disasm::line(e.name, operand);
    } else {
        out.text = disasm::fcb(bytes.first(r.pos), disasm::line(e.name, operand) + " (" + odd + ")");
    }
    return out;
}

} // namespace mw
