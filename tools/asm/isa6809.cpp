// Motorola 6809 encoder: mnemonic table, addressing-mode parsing and the
// indexed postbyte.
//
// Indexed postbyte (rr: 00 X, 01 Y, 10 U, 11 S):
//   0rrnnnnn  5-bit signed offset,R        1rri0000  ,R+      (i = indirect)
//   1rri0001  ,R++                         1rri0010  ,-R
//   1rri0011  ,--R                         1rri0100  ,R
//   1rri0101  B,R                          1rri0110  A,R
//   1rri1000  8-bit offset,R               1rri1001  16-bit offset,R
//   1rri1011  D,R                          1xxi1100  8-bit offset,PC
//   1xxi1101  16-bit offset,PC             10011111  [16-bit address]
#include "asm_internal.h"

#include <array>

namespace mw::asmr::detail {
namespace {

// Decides how encode_6809 reads the operand and derives opcodes from Op::op. Memory differs from
// the 6301 table: its base is the direct opcode, and the steps to the other forms are larger.
// PushS and PushU are separate because one bit of their register mask names a different register
// in each.
enum class Kind : std::uint8_t {
    Inherent,   // opcode only
    Imm8Only,   // ORCC, ANDCC, CWAI: opcode + byte
    Rel8,       // short branch
    Rel16,      // long branch
    Memory,     // NEG..CLR: direct op, indexed op + 0x60, extended op + 0x70
    Gen8,       // two-operand group, 8-bit immediate at op; +0x10 direct, +0x20 indexed, +0x30 extended
    Gen16,      // same with a 16-bit immediate
    NoImm,      // stores and JSR: the group without the immediate form
    Lea,        // indexed only
    PushS,      // PSHS/PULS register list
    PushU,      // PSHU/PULU register list
    Transfer,   // TFR/EXG register pair
};

// One row per mnemonic, aliases included. op is the base opcode that Kind's offsets are added to;
// the prefix is the same for all forms of an instruction.
struct Op {
    const char* name;
    Kind kind;
    // Zero means that no prefix byte is emitted, so a nonzero value makes the instruction one byte
    // longer and moves every address counted from its end.
    std::uint8_t prefix;  // 0, 0x10 or 0x11
    std::uint8_t op;
};

// Rows may be in any order as the names are unique. Some instructions differ by prefix alone: 0xCE
// is LDU, and 0x10 0xCE is LDS. LBRA and LBSR have no prefix, unlike the other long branches, so
// they are three bytes instead of four.
constexpr std::array kOps = {
    // inherent
    Op{"NOP", Kind::Inherent, 0, 0x12},  Op{"SYNC", Kind::Inherent, 0, 0x13},
    Op{"DAA", Kind::Inherent, 0, 0x19},  Op{"SEX", Kind::Inherent, 0, 0x1D},
    Op{"RTS", Kind::Inherent, 0, 0x39},  Op{"ABX", Kind::Inherent, 0, 0x3A},
    Op{"RTI", Kind::Inherent, 0, 0x3B},  Op{"MUL", Kind::Inherent, 0, 0x3D},
    Op{"SWI", Kind::Inherent, 0, 0x3F},  Op{"SWI2", Kind::Inherent, 0x10, 0x3F},
    Op{"SWI3", Kind::Inherent, 0x11, 0x3F},
    Op{"NEGA", Kind::Inherent, 0, 0x40}, Op{"COMA", Kind::Inherent, 0, 0x43},
    Op{"LSRA", Kind::Inherent, 0, 0x44}, Op{"RORA", Kind::Inherent, 0, 0x46},
    Op{"ASRA", Kind::Inherent, 0, 0x47}, Op{"ASLA", Kind::Inherent, 0, 0x48},
    Op{"LSLA", Kind::Inherent, 0, 0x48}, Op{"ROLA", Kind::Inherent, 0, 0x49},
    Op{"DECA", Kind::Inherent, 0, 0x4A}, Op{"INCA", Kind::Inherent, 0, 0x4C},
    Op{"TSTA", Kind::Inherent, 0, 0x4D}, Op{"CLRA", Kind::Inherent, 0, 0x4F},
    Op{"NEGB", Kind::Inherent, 0, 0x50}, Op{"COMB", Kind::Inherent, 0, 0x53},
    Op{"LSRB", Kind::Inherent, 0, 0x54}, Op{"RORB", Kind::Inherent, 0, 0x56},
    Op{"ASRB", Kind::Inherent, 0, 0x57}, Op{"ASLB", Kind::Inherent, 0, 0x58},
    Op{"LSLB", Kind::Inherent, 0, 0x58}, Op{"ROLB", Kind::Inherent, 0, 0x59},
    Op{"DECB", Kind::Inherent, 0, 0x5A}, Op{"INCB", Kind::Inherent, 0, 0x5C},
    Op{"TSTB", Kind::Inherent, 0, 0x5D}, Op{"CLRB", Kind::Inherent, 0, 0x5F},
    // immediate only
    Op{"ORCC", Kind::Imm8Only, 0, 0x1A}, Op{"ANDCC", Kind::Imm8Only, 0, 0x1C},
    Op{"CWAI", Kind::Imm8Only, 0, 0x3C},
    // branches
    Op{"BRA", Kind::Rel8, 0, 0x20}, Op{"BRN", Kind::Rel8, 0, 0x21}, Op{"BHI", Kind::Rel8, 0, 0x22},
    Op{"BLS", Kind::Rel8, 0, 0x23}, Op{"BCC", Kind::Rel8, 0, 0x24}, Op{"BHS", Kind::Rel8, 0, 0x24},
    Op{"BCS", Kind::Rel8, 0, 0x25}, Op{"BLO", Kind::Rel8, 0, 0x25}, Op{"BNE", Kind::Rel8, 0, 0x26},
    Op{"BEQ", Kind::Rel8, 0, 0x27}, Op{"BVC", Kind::Rel8, 0, 0x28}, Op{"BVS", Kind::Rel8, 0, 0x29},
    Op{"BPL", Kind::Rel8, 0, 0x2A}, Op{"BMI", Kind::Rel8, 0, 0x2B}, Op{"BGE", Kind::Rel8, 0, 0x2C},
    Op{"BLT", Kind::Rel8, 0, 0x2D}, Op{"BGT", Kind::Rel8, 0, 0x2E}, Op{"BLE", Kind::Rel8, 0, 0x2F},
    Op{"BSR", Kind::Rel8, 0, 0x8D},
    Op{"LBRA", Kind::Rel16, 0, 0x16}, Op{"LBSR", Kind::Rel16, 0, 0x17},
    Op{"LBRN", Kind::Rel16, 0x10, 0x21}, Op{"LBHI", Kind::Rel16, 0x10, 0x22},
    Op{"LBLS", Kind::Rel16, 0x10, 0x23}, Op{"LBCC", Kind::Rel16, 0x10, 0x24},
    Op{"LBHS", Kind::Rel16, 0x10, 0x24}, Op{"LBCS", Kind::Rel16, 0x10, 0x25},
    Op{"LBLO", Kind::Rel16, 0x10, 0x25}, Op{"LBNE", Kind::Rel16, 0x10, 0x26},
    Op{"LBEQ", Kind::Rel16, 0x10, 0x27}, Op{"LBVC", Kind::Rel16, 0x10, 0x28},
    Op{"LBVS", Kind::Rel16, 0x10, 0x29}, Op{"LBPL", Kind::Rel16, 0x10, 0x2A},
    Op{"LBMI", Kind::Rel16, 0x10, 0x2B}, Op{"LBGE", Kind::Rel16, 0x10, 0x2C},
    Op{"LBLT", Kind::Rel16, 0x10, 0x2D}, Op{"LBGT", Kind::Rel16, 0x10, 0x2E},
    Op{"LBLE", Kind::Rel16, 0x10, 0x2F},
    // single-operand memory
    Op{"NEG", Kind::Memory, 0, 0x00}, Op{"COM", Kind::Memory, 0, 0x03}, Op{"LSR", Kind::Memory, 0, 0x04},
    Op{"ROR", Kind::Memory, 0, 0x06}, Op{"ASR", Kind::Memory, 0, 0x07}, Op{"ASL", Kind::Memory, 0, 0x08},
    Op{"LSL", Kind::Memory, 0, 0x08}, Op{"ROL", Kind::Memory, 0, 0x09}, Op{"DEC", Kind::Memory, 0, 0x0A},
    Op{"INC", Kind::Memory, 0, 0x0C}, Op{"TST", Kind::Memory, 0, 0x0D}, Op{"JMP", Kind::Memory, 0, 0x0E},
    Op{"CLR", Kind::Memory, 0, 0x0F},
    // two-operand group, A side
    Op{"SUBA", Kind::Gen8, 0, 0x80}, Op{"CMPA", Kind::Gen8, 0, 0x81}, Op{"SBCA", Kind::Gen8, 0, 0x82},
    Op{"SUBD", Kind::Gen16, 0, 0x83}, Op{"ANDA", Kind::Gen8, 0, 0x84}, Op{"BITA", Kind::Gen8, 0, 0x85},
    Op{"LDA", Kind::Gen8, 0, 0x86}, Op{"STA", Kind::NoImm, 0, 0x87}, Op{"EORA", Kind::Gen8, 0, 0x88},
    Op{"ADCA", Kind::Gen8, 0, 0x89}, Op{"ORA", Kind::Gen8, 0, 0x8A}, Op{"ADDA", Kind::Gen8, 0, 0x8B},
    Op{"CMPX", Kind::Gen16, 0, 0x8C}, Op{"JSR", Kind::NoImm, 0, 0x8D}, Op{"LDX", Kind::Gen16, 0, 0x8E},
    Op{"STX", Kind::NoImm, 0, 0x8F},
    // two-operand group, B side
    Op{"SUBB", Kind::Gen8, 0, 0xC0}, Op{"CMPB", Kind::Gen8, 0, 0xC1}, Op{"SBCB", Kind::Gen8, 0, 0xC2},
    Op{"ADDD", Kind::Gen16, 0, 0xC3}, Op{"ANDB", Kind::Gen8, 0, 0xC4}, Op{"BITB", Kind::Gen8, 0, 0xC5},
    Op{"LDB", Kind::Gen8, 0, 0xC6}, Op{"STB", Kind::NoImm, 0, 0xC7}, Op{"EORB", Kind::Gen8, 0, 0xC8},
    Op{"ADCB", Kind::Gen8, 0, 0xC9}, Op{"ORB", Kind::Gen8, 0, 0xCA}, Op{"ADDB", Kind::Gen8, 0, 0xCB},
    Op{"LDD", Kind::Gen16, 0, 0xCC}, Op{"STD", Kind::NoImm, 0, 0xCD}, Op{"LDU", Kind::Gen16, 0, 0xCE},
    Op{"STU", Kind::NoImm, 0, 0xCF},
    // pages 2 and 3
    Op{"CMPD", Kind::Gen16, 0x10, 0x83}, Op{"CMPY", Kind::Gen16, 0x10, 0x8C},
    Op{"LDY", Kind::Gen16, 0x10, 0x8E},  Op{"STY", Kind::NoImm, 0x10, 0x8F},
    Op{"LDS", Kind::Gen16, 0x10, 0xCE},  Op{"STS", Kind::NoImm, 0x10, 0xCF},
    Op{"CMPU", Kind::Gen16, 0x11, 0x83}, Op{"CMPS", Kind::Gen16, 0x11, 0x8C},
    // load effective address, stacks, register transfers
    Op{"LEAX", Kind::Lea, 0, 0x30}, Op{"LEAY", Kind::Lea, 0, 0x31},
    Op{"LEAS", Kind::Lea, 0, 0x32}, Op{"LEAU", Kind::Lea, 0, 0x33},
    Op{"PSHS", Kind::PushS, 0, 0x34}, Op{"PULS", Kind::PushS, 0, 0x35},
    Op{"PSHU", Kind::PushU, 0, 0x36}, Op{"PULU", Kind::PushU, 0, 0x37},
    Op{"EXG", Kind::Transfer, 0, 0x1E}, Op{"TFR", Kind::Transfer, 0, 0x1F},
};

// Exact, case-sensitive match against upper-case names; null when there is none. The pointer stays
// valid because the table is static.
const Op* find_op(std::string_view name) {
    for (const Op& op : kOps)
        if (name == op.name) return &op;
    return nullptr;
}

// Index register field of the postbyte, or -1.
int index_register(const std::string& r) {
    // The codes are already shifted to bits 5 and 6, so callers can OR them straight into a
    // postbyte. The name must be upper case.
    if (r == "X") return 0x00;
    if (r == "Y") return 0x20;
    if (r == "U") return 0x40;
    if (r == "S") return 0x60;
    return -1;
}

bool fits8(std::int64_t v) { return v >= -128 && v <= 127; }
// Range of a signed 5-bit field, which is stored in the postbyte itself and so costs no extra
// byte.
bool fits5(std::int64_t v) { return v >= -16 && v <= 15; }

// Form decisions remembered between the passes (Context::form).
constexpr int kDirect = 0, kExtended = 1;
// kZero and kDirect are both 0, but they can't be confused: the operand's text decides whether the
// indexed or the address path reads the stored form.
constexpr int kZero = 0, kOff5 = 5, kOff8 = 8, kOff16 = 16;

// Encodes an indexed operand (without the opcode). `inner` is the operand
// without brackets; `after_opcode` is the address of the postbyte.
void indexed(Context& ctx, std::string_view inner, bool indirect, std::uint16_t postbyte_addr,
             std::vector<std::uint8_t>& out) {
    // Bit 4 marks indirection in the postbytes that have bit 7 set. In the 5-bit offset form the
    // same bit is the sign of the offset, which is why that form can't be indirect.
    const std::uint8_t ind = indirect ? 0x10 : 0x00;
    auto parts = split_operands(inner);
    // Without a top-level comma there is no register. That is valid only inside brackets:
    // "[$1234]" gives 0x9F and the 16-bit address. A '<' or '>' makes no difference, as this mode
    // has one size.
    if (parts.size() == 1) {
        // [address]: extended indirect
        if (!indirect) fail("bad indexed operand");
        Force force = Force::None;
        Value v = ctx.eval_forced(parts[0], force);
        out.push_back(0x9F);
        put16(out, address_value(v));
        return;
    }
    if (parts.size() != 2) fail("bad indexed operand");
    // The upper-case copy is for comparison with register names. Offsets are evaluated from
    // parts[0] instead, so symbols keep the case they were written in.
    std::string left = upper(parts[0]);
    std::string right = upper(parts[1]);

    // auto increment / decrement
    int mode = -1;
    std::string reg = right;
    // Double signs are tested before single ones; otherwise "X++" would match the "+" test and
    // leave "X+" as the register name. The length checks make sure that something remains besides
    // the signs.
    if (right.size() >= 3 && right.ends_with("++")) {
        mode = 0x81;
        reg = right.substr(0, right.size() - 2);
    } else if (right.size() >= 2 && right.ends_with("+")) {
        mode = 0x80;
        reg = right.substr(0, right.size() - 1);
    } else if (right.size() >= 3 && right.starts_with("--")) {
        mode = 0x83;
        reg = right.substr(2);
    } else if (right.size() >= 2 && right.starts_with("-")) {
        mode = 0x82;
        reg = right.substr(1);
    }
    // Removes blanks left between the register and its signs, so "X ++" is read like "X++".
    reg = std::string(trim(reg));
    if (mode >= 0) {
        int r = index_register(reg);
        if (r < 0) fail("bad index register '" + std::string(parts[1]) + "'");
        if (!left.empty()) fail("auto increment and decrement take no offset");
        // The three fields occupy different bits, so OR combines them: ",X++" gives 0x81, and
        // "[,Y++]" gives 0x81 | 0x20 | 0x10 = 0xB1.
        out.push_back(static_cast<std::uint8_t>(mode | r | ind));
        return;
    }

    // Handled before index_register, which doesn't know the program counter. PC takes the
    // expression as the offset itself, while PCR takes it as a target and computes the distance.
    if (reg == "PC" || reg == "PCR") {
        Force force = Force::None;
        Value v = ctx.eval_forced(parts[0].empty() ? std::string_view("0") : parts[0], force);
        const bool relative = reg == "PCR";  // operand is a target address, not an offset
        int& form = *ctx.form;
        if (form < 0) {
            if (force == Force::Short) {
                form = kOff8;
            } else if (force == Force::Long || !v.known) {
                form = kOff16;
            } else {
                // The distance is measured as if the short form had been chosen, because that
                // form's length is what has to hold true if it is picked.
                std::int64_t off = relative ? relative_offset(v.v, postbyte_addr + 2) : v.v;
                form = fits8(off) ? kOff8 : kOff16;
            }
        }
        if (form == kOff8) {
            // Offsets count from the end of the instruction: the postbyte and one offset byte make
            // +2 here, and the 16-bit form needs +3. With the postbyte at $1001 the bases are
            // $1003 and $1004.
            std::int64_t off = relative ? relative_offset(v.v, postbyte_addr + 2) : v.v;
            if (v.known && !fits8(off)) fail("PC-relative offset " + std::to_string(off) + " out of 8-bit range");
            out.push_back(static_cast<std::uint8_t>(0x8C | ind));
            out.push_back(static_cast<std::uint8_t>(off & 0xFF));
        } else {
            std::int64_t off = relative ? relative_offset(v.v, postbyte_addr + 3) : v.v;
            // Both calls only check the operand's range. They differ in the error text, since the
            // operand is an address for PCR and an offset for PC; the bytes emitted come from off.
            if (relative) address_value(v);
            else word_value(v);
            out.push_back(static_cast<std::uint8_t>(0x8D | ind));
            put16(out, static_cast<std::uint16_t>(off & 0xFFFF));
        }
        return;
    }

    int r = index_register(reg);
    if (r < 0) fail("bad index register '" + std::string(parts[1]) + "'");
    // Tested before any evaluation, so A, B and D always mean the accumulator here and a symbol
    // with one of these names isn't looked up. "[D,Y]" gives 0x8B | 0x20 | 0x10 = 0xBB.
    if (left == "A" || left == "B" || left == "D") {
        std::uint8_t m = left == "A" ? 0x86 : left == "B" ? 0x85 : 0x8B;
        out.push_back(static_cast<std::uint8_t>(m | r | ind));
        return;
    }
    if (left.empty()) {
        out.push_back(static_cast<std::uint8_t>(0x84 | r | ind));
        return;
    }
    Force force = Force::None;
    Value v = ctx.eval_forced(parts[0], force);
    int& form = *ctx.form;
    // Picks the shortest form that fits and stores it for later calls. With X, offset 0 needs no
    // offset field, -5 fits in the postbyte, 100 takes one extra byte and 200 takes two. Inside
    // brackets 5 takes the 8-bit form. A '<' skips the shorter forms too, so "<0,X" has an offset
    // byte.
    if (form < 0) {
        if (force == Force::Short) {
            form = kOff8;
        } else if (force == Force::Long || !v.known) {
            form = kOff16;
        } else if (v.v == 0) {
            form = kZero;
        } else if (fits5(v.v) && !indirect) {
            form = kOff5;
        } else if (fits8(v.v)) {
            form = kOff8;
        } else {
            form = kOff16;
        }
    }
    switch (form) {
    case kZero:
        // This form was chosen because the value was 0. A different value in a later call would
        // need more bytes and move the following code, so it is an error rather than a new choice.
        if (v.v != 0) fail("internal: offset changed between passes");
        out.push_back(static_cast<std::uint8_t>(0x84 | r | ind));
        break;
    case kOff5:
        if (!fits5(v.v)) fail("offset out of 5-bit range");
        // Masking keeps the low five bits of the two's complement value: "-5,Y" gives 0x20 | 0x1B
        // = 0x3B. The indirect bit is left out because it overlaps this field.
        out.push_back(static_cast<std::uint8_t>(r | (v.v & 0x1F)));
        break;
    case kOff8:
        // Catches a '<' on an offset that is too large, which for a forward reference can be seen
        // only once the symbol is known.
        if (v.known && !fits8(v.v)) fail("offset " + std::to_string(v.v) + " out of 8-bit range");
        out.push_back(static_cast<std::uint8_t>(0x88 | r | ind));
        out.push_back(static_cast<std::uint8_t>(v.v & 0xFF));
        break;
    // Covers kOff16. word_value accepts -32768 to 65535, so "$FFFF,X" and "-1,X" written with '>'
    // produce the same two bytes.
    default:
        out.push_back(static_cast<std::uint8_t>(0x89 | r | ind));
        put16(out, word_value(v));
        break;
    }
}

// Looks at the text alone, without evaluating it, so the answer is the same in every pass. A
// bracket counts even without a comma, which covers "[$1234]".
bool is_indexed(std::string_view operand) {
    operand = trim(operand);
    if (!operand.empty() && operand.front() == '[') return true;
    return split_operands(operand).size() > 1;
}

// Direct, extended or indexed operand after an opcode. `direct_op` is the
// opcode of the direct form; indexed adds 0x10 and extended 0x20 to it
// (0x60/0x70 for the memory row, where direct is 0x00).
void memory_operand(Context& ctx, std::string_view operand, std::uint8_t prefix, std::uint8_t direct_op,
                    std::uint8_t indexed_op, std::uint8_t extended_op, std::vector<std::uint8_t>& out) {
    operand = trim(operand);
    if (operand.empty()) fail("missing operand");
    // Remembers where this instruction starts in out, so the postbyte address below is right even
    // if out already held bytes.
    std::size_t head = out.size();
    if (prefix) out.push_back(prefix);
    if (is_indexed(operand)) {
        out.push_back(indexed_op);
        // Taken after the prefix and opcode were appended, because PC-relative offsets depend on
        // it. "LDY n,PCR" has two bytes before its postbyte, so the address is pc + 2; for "LDX
        // n,PCR" it is pc + 1.
        std::uint16_t postbyte_addr = static_cast<std::uint16_t>(ctx.pc + (out.size() - head));
        if (operand.front() == '[') {
            // A lone "[" fails here too, as its last character isn't "]". The substr below can
            // therefore count on two bracket characters.
            if (operand.back() != ']') fail("missing ']'");
            indexed(ctx, operand.substr(1, operand.size() - 2), true, postbyte_addr, out);
        } else {
            indexed(ctx, operand, false, postbyte_addr, out);
        }
        return;
    }
    Force force = Force::None;
    Value v = ctx.eval_forced(operand, force);
    int& form = *ctx.form;
    if (form < 0) {
        if (force == Force::Short) {
            form = kDirect;
        } else if (force == Force::Long || !v.known) {
            form = kExtended;
        } else {
            // Direct addressing supplies only the low byte, so the high byte must equal the
            // assumed direct page: with dp at $20, $2040 is encoded as $40, while $0040 needs the
            // extended form.
            form = (v.v >= 0 && v.v <= 0xFFFF && (v.v >> 8) == ctx.dp) ? kDirect : kExtended;
        }
    }
    std::uint16_t addr = address_value(v);
    if (form == kDirect) {
        // Reached with a forced or earlier direct choice. Addresses up to $FF are accepted
        // whatever dp is and are used as the offset within the page; with dp at $20, "<$40" passes
        // and "<$2140" fails.
        if (v.known && (addr >> 8) != ctx.dp && addr > 0xFF)
            fail("address outside the direct page");
        out.push_back(direct_op);
        out.push_back(static_cast<std::uint8_t>(addr & 0xFF));
    } else {
        out.push_back(extended_op);
        put16(out, addr);
    }
}

// Returns a four-bit code that fits one half of the TFR/EXG operand byte, or -1 for an unknown
// name. The name must be upper case.
int transfer_register(const std::string& r) {
    static constexpr std::pair<const char*, int> regs[] = {
        {"D", 0}, {"X", 1}, {"Y", 2}, {"U", 3}, {"S", 4}, {"PC", 5},
        {"A", 8}, {"B", 9}, {"CC", 10}, {"CCR", 10}, {"DP", 11},
    };
    for (auto [name, code] : regs)
        if (r == name) return code;
    return -1;
}

// Builds the mask byte for the push and pull instructions. The order of names doesn't matter and
// repeats change nothing, since bits are ORed: "A,B,X" gives 0x02 | 0x04 | 0x10 = 0x16, and "D,X"
// gives the same.
std::uint8_t register_list(Context& ctx, std::string_view operand, bool on_s) {
    operand = trim(operand);
    if (operand.empty()) fail("missing register list");
    // An immediate is taken as a ready-made mask, with byte_value's range check but no check of
    // which registers it names.
    if (operand.front() == '#') return byte_value(ctx.eval(operand.substr(1)));
    int mask = 0;
    for (std::string_view part : split_operands(operand)) {
        std::string r = upper(part);
        int bit = 0;
        // Bit 0x40 stands for the other stack pointer: U in a list for the S stack, S in one for
        // the U stack. Naming the stack's own pointer falls through to the error.
        if (r == "PC") bit = 0x80;
        else if (r == "U" && on_s) bit = 0x40;
        else if (r == "S" && !on_s) bit = 0x40;
        else if (r == "Y") bit = 0x20;
        else if (r == "X") bit = 0x10;
        else if (r == "DP") bit = 0x08;
        else if (r == "B") bit = 0x04;
        else if (r == "A") bit = 0x02;
        else if (r == "D") bit = 0x06;
        else if (r == "CC" || r == "CCR") bit = 0x01;
        else fail("bad register '" + std::string(part) + "' in list");
        mask |= bit;
    }
    return static_cast<std::uint8_t>(mask);
}

} // namespace

bool is_mnemonic_6809(std::string_view mnemonic) { return find_op(mnemonic) != nullptr; }

// Returns false only for an unknown mnemonic; operand errors throw. The branch cases take
// out.size() as the number of bytes in this instruction so far, so out must be empty on entry.
bool encode_6809(Context& ctx, std::string_view mnemonic, std::string_view operand,
                 std::vector<std::uint8_t>& out) {
    const Op* op = find_op(mnemonic);
    if (!op) return false;
    operand = trim(operand);
    // Emits the optional prefix and the opcode for the forms that use op unchanged. Memory
    // operands get their prefix from memory_operand instead, so the two must not be combined.
    auto opcode = [&] {
        if (op->prefix) out.push_back(op->prefix);
        out.push_back(op->op);
    };
    switch (op->kind) {
    case Kind::Inherent:
        if (!operand.empty()) fail(std::string(op->name) + " takes no operand");
        opcode();
        break;
    case Kind::Imm8Only:
        if (operand.empty() || operand.front() != '#') fail(std::string(op->name) + " needs an immediate operand");
        opcode();
        out.push_back(byte_value(ctx.eval(operand.substr(1))));
        break;
    case Kind::Rel8: {
        opcode();
        Value v = ctx.eval(operand);
        address_value(v);
        // out already holds the opcode, and the added 1 is the offset byte, so the distance counts
        // from the next instruction.
        std::int64_t off = relative_offset(v.v, ctx.pc + static_cast<std::int64_t>(out.size()) + 1);
        // Too great a distance is reported in pass 2 only. The offset takes one byte in any case,
        // so earlier passes still get the right length.
        if (v.known && ctx.pass == 2 && !fits8(off))
            fail("branch out of range (offset " + std::to_string(off) + ")");
        out.push_back(static_cast<std::uint8_t>(off & 0xFF));
        break;
    }
    case Kind::Rel16: {
        opcode();
        Value v = ctx.eval(operand);
        address_value(v);
        // Using out.size() handles both lengths: LBRA ends at pc + 3, and LBEQ, with its prefix,
        // at pc + 4. No distance check is needed, since 16 bits span the whole address space.
        std::int64_t off = relative_offset(v.v, ctx.pc + static_cast<std::int64_t>(out.size()) + 2);
        put16(out, static_cast<std::uint16_t>(off & 0xFFFF));
        break;
    }
    case Kind::Memory:
        // No Memory row has a prefix, hence the 0. For NEG the three opcodes are 0x00 direct, 0x60
        // indexed and 0x70 extended.
        memory_operand(ctx, operand, 0, op->op, static_cast<std::uint8_t>(op->op + 0x60),
                       static_cast<std::uint8_t>(op->op + 0x70), out);
        break;
    case Kind::Gen8:
    case Kind::Gen16:
    case Kind::NoImm:
        // An empty operand also takes the else branch, where memory_operand reports it as missing.
        if (!operand.empty() && operand.front() == '#') {
            if (op->kind == Kind::NoImm) fail(std::string(op->name) + " has no immediate form");
            opcode();
            Value v = ctx.eval(operand.substr(1));
            if (op->kind == Kind::Gen8) out.push_back(byte_value(v));
            else put16(out, word_value(v));
        } else {
            // For LDY the forms are 0x10 0x9E direct, 0x10 0xAE indexed and 0x10 0xBE extended:
            // the offsets apply to the opcode, never to the prefix.
            memory_operand(ctx, operand, op->prefix, static_cast<std::uint8_t>(op->op + 0x10),
                           static_cast<std::uint8_t>(op->op + 0x20), static_cast<std::uint8_t>(op->op + 0x30),
                           out);
        }
        break;
    case Kind::Lea: {
        // This check has to come first, because the call below passes 0 for the direct and
        // extended opcodes, and a plain address would be encoded with one of them.
        if (!is_indexed(operand)) fail(std::string(op->name) + " needs an indexed operand");
        memory_operand(ctx, operand, 0, 0, op->op, 0, out);
        break;
    }
    case Kind::PushS:
    case Kind::PushU: {
        // The list is read before the opcode is emitted, so a bad register leaves out untouched.
        std::uint8_t mask = register_list(ctx, operand, op->kind == Kind::PushS);
        opcode();
        out.push_back(mask);
        break;
    }
    case Kind::Transfer: {
        auto parts = split_operands(operand);
        if (parts.size() != 2) fail(std::string(op->name) + " needs two registers");
        int src = transfer_register(upper(parts[0]));
        int dst = transfer_register(upper(parts[1]));
        if (src < 0) fail("bad register '" + std::string(parts[0]) + "'");
        if (dst < 0) fail("bad register '" + std::string(parts[1]) + "'");
        opcode();
        // The source goes in the high half and the destination in the low half: "TFR X,D" gives
        // 0x10 and "TFR A,B" gives 0x89.
        out.push_back(static_cast<std::uint8_t>(src << 4 | dst));
        break;
    }
    }
    return true;
}

} // namespace mw::asmr::detail
