// HD63701 disassembler: one table laid out like the opcode map, in the 6800
// names the assembler takes (LDAA, STAB, CPX). Direct operands are written
// `<$12`, extended ones `>$1234`, indexed ones `$12,x` (unsigned offset). The
// opcodes the interpreter leaves undefined do nothing for one byte.
#include "cpu/disasm.h"

#include <array>

#include "cpu/disasm_text.h"

namespace mw {
namespace {

using disasm::ByteReader;
using disasm::hex2;
using disasm::hex4;

// How the bytes after the opcode are laid out. The mode alone fixes both the instruction length
// and the operand text: Inh takes one byte in all, Imm8, Dir, Idx and Rel8 two, Imm16, Ext and the
// two bit modes three. A mode added here also needs a case in the switch of disassemble_63701, or
// its operand bytes go unread and the length comes out short.
enum class Mode : std::uint8_t {
    Undef,  // no instruction: one byte, nothing done
    Inh,    // no operand
    Imm8,   // #$12
    Imm16,  // #$1234
    Dir,    // <$12
    Idx,    // $12,x
    Ext,    // >$1234
    Rel8,   // branch target
    // The mask byte comes before the offset byte: 0x61 0x01 0x20 is aim #$01,$20,x.
    BitIdx, // #mask,$12,x
    BitDir, // #mask,$12
};

// One cell of the opcode table. The name must not be null, because the decoder builds a
// string_view from it.
struct Entry {
    const char* name;
    Mode mode;
};

// The empty name is never printed, since the Undef case returns before the name is used.
constexpr Entry U{"", Mode::Undef};
// These helpers tie one mode to each letter, so the table shows the operand kind next to the name.
// The bit operations have no helper and spell their mode out.
constexpr Entry I(const char* n) { return {n, Mode::Inh}; }
constexpr Entry B(const char* n) { return {n, Mode::Rel8}; }
constexpr Entry M8(const char* n) { return {n, Mode::Imm8}; }
constexpr Entry M16(const char* n) { return {n, Mode::Imm16}; }
constexpr Entry D(const char* n) { return {n, Mode::Dir}; }
constexpr Entry X(const char* n) { return {n, Mode::Idx}; }
constexpr Entry E(const char* n) { return {n, Mode::Ext}; }

// Row = high nibble, column = low nibble.
constexpr std::array<Entry, 256> kOps = {
    // 0_: inherent
    U, I("nop"), U, U, I("lsrd"), I("asld"), I("tap"), I("tpa"),
    I("inx"), I("dex"), I("clv"), I("sev"), I("clc"), I("sec"), I("cli"), I("sei"),
    // 1_: inherent
    I("sba"), I("cba"), U, U, U, U, I("tab"), I("tba"),
    I("xgdx"), I("daa"), I("slp"), I("aba"), U, U, U, U,
    // 2_: branches
    B("bra"), B("brn"), B("bhi"), B("bls"), B("bcc"), B("bcs"), B("bne"), B("beq"),
    B("bvc"), B("bvs"), B("bpl"), B("bmi"), B("bge"), B("blt"), B("bgt"), B("ble"),
    // 3_: stack and control
    I("tsx"), I("ins"), I("pula"), I("pulb"), I("des"), I("txs"), I("psha"), I("pshb"),
    I("pulx"), I("rts"), I("abx"), I("rti"), I("pshx"), I("mul"), I("wai"), I("swi"),
    // 4_: accumulator A
    I("nega"), U, U, I("coma"), I("lsra"), U, I("rora"), I("asra"),
    I("asla"), I("rola"), I("deca"), U, I("inca"), I("tsta"), U, I("clra"),
    // 5_: accumulator B
    I("negb"), U, U, I("comb"), I("lsrb"), U, I("rorb"), I("asrb"),
    I("aslb"), I("rolb"), I("decb"), U, I("incb"), I("tstb"), U, I("clrb"),
    // 6_: indexed
    X("neg"), {"aim", Mode::BitIdx}, {"oim", Mode::BitIdx}, X("com"), X("lsr"), {"eim", Mode::BitIdx}, X("ror"), X("asr"),
    X("asl"), X("rol"), X("dec"), {"tim", Mode::BitIdx}, X("inc"), X("tst"), X("jmp"), X("clr"),
    // 7_: extended; the bit operations direct
    E("neg"), {"aim", Mode::BitDir}, {"oim", Mode::BitDir}, E("com"), E("lsr"), {"eim", Mode::BitDir}, E("ror"), E("asr"),
    E("asl"), E("rol"), E("dec"), {"tim", Mode::BitDir}, E("inc"), E("tst"), E("jmp"), E("clr"),
    // 8_: A immediate
    M8("suba"), M8("cmpa"), M8("sbca"), M16("subd"), M8("anda"), M8("bita"), M8("ldaa"), U,
    M8("eora"), M8("adca"), M8("oraa"), M8("adda"), M16("cpx"), B("bsr"), M16("lds"), U,
    // 9_: A direct
    D("suba"), D("cmpa"), D("sbca"), D("subd"), D("anda"), D("bita"), D("ldaa"), D("staa"),
    D("eora"), D("adca"), D("oraa"), D("adda"), D("cpx"), D("jsr"), D("lds"), D("sts"),
    // A_: A indexed
    X("suba"), X("cmpa"), X("sbca"), X("subd"), X("anda"), X("bita"), X("ldaa"), X("staa"),
    X("eora"), X("adca"), X("oraa"), X("adda"), X("cpx"), X("jsr"), X("lds"), X("sts"),
    // B_: A extended
    E("suba"), E("cmpa"), E("sbca"), E("subd"), E("anda"), E("bita"), E("ldaa"), E("staa"),
    E("eora"), E("adca"), E("oraa"), E("adda"), E("cpx"), E("jsr"), E("lds"), E("sts"),
    // C_: B immediate
    M8("subb"), M8("cmpb"), M8("sbcb"), M16("addd"), M8("andb"), M8("bitb"), M8("ldab"), U,
    M8("eorb"), M8("adcb"), M8("orab"), M8("addb"), M16("ldd"), U, M16("ldx"), U,
    // D_: B direct
    D("subb"), D("cmpb"), D("sbcb"), D("addd"), D("andb"), D("bitb"), D("ldab"), D("stab"),
    D("eorb"), D("adcb"), D("orab"), D("addb"), D("ldd"), D("std"), D("ldx"), D("stx"),
    // E_: B indexed
    X("subb"), X("cmpb"), X("sbcb"), X("addd"), X("andb"), X("bitb"), X("ldab"), X("stab"),
    X("eorb"), X("adcb"), X("orab"), X("addb"), X("ldd"), X("std"), X("ldx"), X("stx"),
    // F_: B extended
    E("subb"), E("cmpb"), E("sbcb"), E("addd"), E("andb"), E("bitb"), E("ldab"), E("stab"),
    E("eorb"), E("adcb"), E("orab"), E("addb"), E("ldd"), E("std"), E("ldx"), E("stx"),
};

} // namespace

// Looks the opcode up in the table, reads the operand its mode calls for, then checks once whether
// the bytes sufficed. The address matters only for branch targets.
Disassembled disassemble_63701(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    Disassembled out;
    // Empty input gives length 0 and no text, so a caller that advances by the length would not
    // move.
    if (bytes.empty()) return out;
    ByteReader r{bytes};
    // A byte index cannot leave the 256-entry table, so no bounds check is needed.
    const Entry& e = kOps[r.u8()];
    std::string operand;
    switch (e.mode) {
    case Mode::Undef:
        // Only the opcode is consumed, so the next byte is decoded as an instruction of its own.
        out.length = 1;
        out.text = disasm::fcb(bytes.first(1), "undefined: does nothing");
        return out;
    case Mode::Inh: break;
    case Mode::Imm8: operand = "#" + hex2(r.u8()); break;
    case Mode::Imm16: operand = "#" + hex4(r.u16()); break;
    case Mode::Dir: operand = "<" + hex2(r.u8()); break;
    case Mode::Idx: operand = hex2(r.u8()) + ",x"; break;
    case Mode::Ext: operand = ">" + hex4(r.u16()); break;
    // The displacement is signed and counts from the next instruction: 0x20 0xFE at $1000 branches
    // to $1000 itself.
    case Mode::Rel8: operand = disasm::short_target(r, address); break;
    case Mode::BitIdx: {
        // Read in its own statement because the operands of + have no fixed evaluation order; with
        // both reads in one expression, mask and offset could swap.
        const std::uint8_t mask = r.u8();
        operand = "#" + hex2(mask) + "," + hex2(r.u8()) + ",x";
        break;
    }
    case Mode::BitDir: {
        // Separate read for the same reason as in the indexed form.
        const std::uint8_t mask = r.u8();
        operand = "#" + hex2(mask) + "," + hex2(r.u8());
        break;
    }
    }
    // The reads above are not checked one by one, so this test has to come before the length and
    // text are filled in. A lone 0x86, ldaa without its operand, ends here.
    if (r.past_end) return disasm::incomplete(bytes);
    // The reader's position is the number of bytes consumed: 0xCE 0x12 0x34, ldx #$1234, gives 3.
    out.length = int(r.pos);
    const std::string_view name = e.name;
    // The string_view makes these comparisons go by content; comparing the raw pointers would
    // compare addresses. The test depends on the table's spelling, so renaming one of these
    // entries there would lose its call mark.
    out.call = name == "bsr" || name == "jsr" || name == "swi";
    out.text = disasm::line(e.name, operand);
    return out;
}

} // namespace mw
