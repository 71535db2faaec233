// Hitachi HD6301/HD63701 encoder: the 6801 instruction set with the 6301
// additions (XGDX, SLP, AIM, OIM, EIM, TIM). Both the 6800 mnemonics (LDAA,
// STAB, ORAA) and the short 6809-style ones (LDA, STB, ORA) are accepted.
//
// Operand forms: `#n` immediate, `n` direct (n <= 0xFF) or extended, `n,X`
// indexed with an unsigned 8-bit offset (`,X` is offset 0); the bit
// operations take `#mask,addr` (direct) or `#mask,n,X` (indexed).
#include "asm_internal.h"

#include <array>

namespace mw::asmr::detail {
namespace {

// Selects both the operand syntax and the way the other opcodes are derived from Op::op. A new
// value needs its own case in encode_6301, or the mnemonic would be accepted without emitting a
// byte.
enum class Kind : std::uint8_t {
    Inherent,  // opcode only
    Rel8,      // branch
    Memory,    // NEG..CLR: indexed op, extended op + 0x10 (no direct form)
    Gen8,      // two-operand group, 8-bit immediate at op; +0x10 direct, +0x20 indexed, +0x30 extended
    Gen16,     // same with a 16-bit immediate
    NoImm,     // stores and JSR: the group without the immediate form
    BitOp,     // AIM/OIM/EIM/TIM: indexed op, direct op + 0x10
};

// The meaning of op depends on kind: the immediate opcode for Gen8 and Gen16, the indexed one for
// Memory and BitOp. For NoImm it is just a base that is never emitted itself: JSR starts from
// 0x8D, which is BSR's opcode, and its direct form is 0x9D.
struct Op {
    const char* name;
    Kind kind;
    std::uint8_t op;
};

// Names are upper case and unique, so the order of entries doesn't affect lookup. Aliases are
// separate rows with the same opcode, such as LDAA and LDA at 0x86.
constexpr std::array kOps = {
    // inherent, rows 0_ to 5_
    Op{"NOP", Kind::Inherent, 0x01},  Op{"LSRD", Kind::Inherent, 0x04}, Op{"ASLD", Kind::Inherent, 0x05},
    Op{"LSLD", Kind::Inherent, 0x05}, Op{"TAP", Kind::Inherent, 0x06},  Op{"TPA", Kind::Inherent, 0x07},
    Op{"INX", Kind::Inherent, 0x08},  Op{"DEX", Kind::Inherent, 0x09},  Op{"CLV", Kind::Inherent, 0x0A},
    Op{"SEV", Kind::Inherent, 0x0B},  Op{"CLC", Kind::Inherent, 0x0C},  Op{"SEC", Kind::Inherent, 0x0D},
    Op{"CLI", Kind::Inherent, 0x0E},  Op{"SEI", Kind::Inherent, 0x0F},  Op{"SBA", Kind::Inherent, 0x10},
    Op{"CBA", Kind::Inherent, 0x11},  Op{"TAB", Kind::Inherent, 0x16},  Op{"TBA", Kind::Inherent, 0x17},
    Op{"XGDX", Kind::Inherent, 0x18}, Op{"DAA", Kind::Inherent, 0x19},  Op{"SLP", Kind::Inherent, 0x1A},
    Op{"ABA", Kind::Inherent, 0x1B},  Op{"TSX", Kind::Inherent, 0x30},  Op{"INS", Kind::Inherent, 0x31},
    Op{"PULA", Kind::Inherent, 0x32}, Op{"PULB", Kind::Inherent, 0x33}, Op{"DES", Kind::Inherent, 0x34},
    Op{"TXS", Kind::Inherent, 0x35},  Op{"PSHA", Kind::Inherent, 0x36}, Op{"PSHB", Kind::Inherent, 0x37},
    Op{"PULX", Kind::Inherent, 0x38}, Op{"RTS", Kind::Inherent, 0x39},  Op{"ABX", Kind::Inherent, 0x3A},
    Op{"RTI", Kind::Inherent, 0x3B},  Op{"PSHX", Kind::Inherent, 0x3C}, Op{"MUL", Kind::Inherent, 0x3D},
    Op{"WAI", Kind::Inherent, 0x3E},  Op{"SWI", Kind::Inherent, 0x3F},
    Op{"NEGA", Kind::Inherent, 0x40}, Op{"COMA", Kind::Inherent, 0x43}, Op{"LSRA", Kind::Inherent, 0x44},
    Op{"RORA", Kind::Inherent, 0x46}, Op{"ASRA", Kind::Inherent, 0x47}, Op{"ASLA", Kind::Inherent, 0x48},
    Op{"LSLA", Kind::Inherent, 0x48}, Op{"ROLA", Kind::Inherent, 0x49}, Op{"DECA", Kind::Inherent, 0x4A},
    Op{"INCA", Kind::Inherent, 0x4C}, Op{"TSTA", Kind::Inherent, 0x4D}, Op{"CLRA", Kind::Inherent, 0x4F},
    Op{"NEGB", Kind::Inherent, 0x50}, Op{"COMB", Kind::Inherent, 0x53}, Op{"LSRB", Kind::Inherent, 0x54},
    Op{"RORB", Kind::Inherent, 0x56}, Op{"ASRB", Kind::Inherent, 0x57}, Op{"ASLB", Kind::Inherent, 0x58},
    Op{"LSLB", Kind::Inherent, 0x58}, Op{"ROLB", Kind::Inherent, 0x59}, Op{"DECB", Kind::Inherent, 0x5A},
    Op{"INCB", Kind::Inherent, 0x5C}, Op{"TSTB", Kind::Inherent, 0x5D}, Op{"CLRB", Kind::Inherent, 0x5F},
    // branches
    Op{"BRA", Kind::Rel8, 0x20}, Op{"BRN", Kind::Rel8, 0x21}, Op{"BHI", Kind::Rel8, 0x22},
    Op{"BLS", Kind::Rel8, 0x23}, Op{"BCC", Kind::Rel8, 0x24}, Op{"BHS", Kind::Rel8, 0x24},
    Op{"BCS", Kind::Rel8, 0x25}, Op{"BLO", Kind::Rel8, 0x25}, Op{"BNE", Kind::Rel8, 0x26},
    Op{"BEQ", Kind::Rel8, 0x27}, Op{"BVC", Kind::Rel8, 0x28}, Op{"BVS", Kind::Rel8, 0x29},
    Op{"BPL", Kind::Rel8, 0x2A}, Op{"BMI", Kind::Rel8, 0x2B}, Op{"BGE", Kind::Rel8, 0x2C},
    Op{"BLT", Kind::Rel8, 0x2D}, Op{"BGT", Kind::Rel8, 0x2E}, Op{"BLE", Kind::Rel8, 0x2F},
    Op{"BSR", Kind::Rel8, 0x8D},
    // single-operand memory, rows 6_ and 7_
    Op{"NEG", Kind::Memory, 0x60}, Op{"COM", Kind::Memory, 0x63}, Op{"LSR", Kind::Memory, 0x64},
    Op{"ROR", Kind::Memory, 0x66}, Op{"ASR", Kind::Memory, 0x67}, Op{"ASL", Kind::Memory, 0x68},
    Op{"LSL", Kind::Memory, 0x68}, Op{"ROL", Kind::Memory, 0x69}, Op{"DEC", Kind::Memory, 0x6A},
    Op{"INC", Kind::Memory, 0x6C}, Op{"TST", Kind::Memory, 0x6D}, Op{"JMP", Kind::Memory, 0x6E},
    Op{"CLR", Kind::Memory, 0x6F},
    Op{"AIM", Kind::BitOp, 0x61}, Op{"OIM", Kind::BitOp, 0x62}, Op{"EIM", Kind::BitOp, 0x65},
    Op{"TIM", Kind::BitOp, 0x6B},
    // two-operand group, A side (rows 8_ to B_)
    Op{"SUBA", Kind::Gen8, 0x80}, Op{"CMPA", Kind::Gen8, 0x81}, Op{"SBCA", Kind::Gen8, 0x82},
    Op{"SUBD", Kind::Gen16, 0x83}, Op{"ANDA", Kind::Gen8, 0x84}, Op{"BITA", Kind::Gen8, 0x85},
    Op{"LDAA", Kind::Gen8, 0x86}, Op{"LDA", Kind::Gen8, 0x86}, Op{"STAA", Kind::NoImm, 0x87},
    Op{"STA", Kind::NoImm, 0x87}, Op{"EORA", Kind::Gen8, 0x88}, Op{"ADCA", Kind::Gen8, 0x89},
    Op{"ORAA", Kind::Gen8, 0x8A}, Op{"ORA", Kind::Gen8, 0x8A}, Op{"ADDA", Kind::Gen8, 0x8B},
    Op{"CPX", Kind::Gen16, 0x8C}, Op{"CMPX", Kind::Gen16, 0x8C}, Op{"JSR", Kind::NoImm, 0x8D},
    Op{"LDS", Kind::Gen16, 0x8E}, Op{"STS", Kind::NoImm, 0x8F},
    // two-operand group, B side (rows C_ to F_)
    Op{"SUBB", Kind::Gen8, 0xC0}, Op{"CMPB", Kind::Gen8, 0xC1}, Op{"SBCB", Kind::Gen8, 0xC2},
    Op{"ADDD", Kind::Gen16, 0xC3}, Op{"ANDB", Kind::Gen8, 0xC4}, Op{"BITB", Kind::Gen8, 0xC5},
    Op{"LDAB", Kind::Gen8, 0xC6}, Op{"LDB", Kind::Gen8, 0xC6}, Op{"STAB", Kind::NoImm, 0xC7},
    Op{"STB", Kind::NoImm, 0xC7}, Op{"EORB", Kind::Gen8, 0xC8}, Op{"ADCB", Kind::Gen8, 0xC9},
    Op{"ORAB", Kind::Gen8, 0xCA}, Op{"ORB", Kind::Gen8, 0xCA}, Op{"ADDB", Kind::Gen8, 0xCB},
    Op{"LDD", Kind::Gen16, 0xCC}, Op{"STD", Kind::NoImm, 0xCD}, Op{"LDX", Kind::Gen16, 0xCE},
    Op{"STX", Kind::NoImm, 0xCF},
};

// Case-sensitive linear search, so the mnemonic must arrive in upper case. The returned pointer
// refers to the static table and stays valid; null means the name is unknown.
const Op* find_op(std::string_view name) {
    for (const Op& op : kOps)
        if (name == op.name) return &op;
    return nullptr;
}

// Values stored through Context::form. A negative number there means that no form has been chosen
// yet.
constexpr int kDirect = 0, kExtended = 1;

// Index offset of `n,X` / `,X`; nullopt when the operand is not indexed.
std::optional<std::uint8_t> index_offset(Context& ctx, std::string_view operand) {
    // The splitter ignores commas inside quotes and brackets, so "','" is still a plain address
    // expression and not an indexed operand.
    auto parts = split_operands(operand);
    if (parts.size() == 1) return std::nullopt;
    // Once there is a top-level comma the operand must be a valid indexed one. Anything else is an
    // error here and doesn't fall back to an address.
    if (parts.size() != 2 || upper(parts[1]) != "X") fail("bad indexed operand (use n,X)");
    if (parts[0].empty()) return std::uint8_t{0};
    Force force = Force::None;
    // Indexing has a single offset size, so a '<' or '>' is parsed but has no effect on the
    // encoding.
    Value v = ctx.eval_forced(parts[0], force);
    // The offset byte is unsigned, unlike the general byte range of byte_value: "255,X" is
    // accepted and "-1,X" is rejected.
    if (v.known && (v.v < 0 || v.v > 255)) fail("index offset " + std::to_string(v.v) + " out of range 0..255");
    return static_cast<std::uint8_t>(v.v & 0xFF);
}

// Direct (when `has_direct` and the address is on page 0) or extended.
void direct_or_extended(Context& ctx, std::string_view operand, bool has_direct, std::uint8_t direct_op,
                        std::uint8_t extended_op, std::vector<std::uint8_t>& out) {
    Force force = Force::None;
    Value v = ctx.eval_forced(operand, force);
    // A reference, so a choice made below is written back through the context. A later call that
    // sees it reuses it, which keeps the instruction at the same length and the labels after it in
    // place.
    int& form = *ctx.form;
    if (form < 0) {
        // An unresolved address takes the extended form because that can hold any 16-bit address.
        // If it later turns out to be $40, the stored choice still gives the three-byte form.
        // Writing '<' is the way to get direct addressing for a forward reference.
        if (!has_direct || force == Force::Long || (!v.known && force != Force::Short)) {
            form = kExtended;
        } else if (force == Force::Short) {
            form = kDirect;
        } else {
            // $FF gives the two-byte direct form and $100 the extended one. Negative values also
            // go to extended, where -1 becomes 0xFFFF.
            form = (v.v >= 0 && v.v <= 0xFF) ? kDirect : kExtended;
        }
    }
    if (form == kDirect) {
        if (!has_direct) fail("no direct form for this instruction");
        // Needed when the form was fixed before the value was known, or forced: "<$1234" selects
        // direct and is stopped here instead of being cut to $34.
        if (v.known && (v.v < 0 || v.v > 0xFF)) fail("direct address out of range 0..255");
        out.push_back(direct_op);
        out.push_back(static_cast<std::uint8_t>(v.v & 0xFF));
    } else {
        out.push_back(extended_op);
        put16(out, address_value(v));
    }
}

} // namespace

bool is_mnemonic_6301(std::string_view mnemonic) { return find_op(mnemonic) != nullptr; }

// Returns false only for an unknown mnemonic, so a caller can tell that from a bad operand, which
// throws. Bytes are appended to out, and some cases append the opcode before evaluating the
// operand, so out may hold part of an instruction after an exception.
bool encode_6301(Context& ctx, std::string_view mnemonic, std::string_view operand,
                 std::vector<std::uint8_t>& out) {
    const Op* op = find_op(mnemonic);
    if (!op) return false;
    operand = trim(operand);
    switch (op->kind) {
    case Kind::Inherent:
        if (!operand.empty()) fail(std::string(op->name) + " takes no operand");
        out.push_back(op->op);
        break;
    case Kind::Rel8: {
        out.push_back(op->op);
        Value v = ctx.eval(operand);
        // Called for the 16-bit range check on the target; the returned address isn't needed.
        address_value(v);
        // The processor counts a branch from the following instruction, and these branches are two
        // bytes long, hence pc + 2. "BRA *" therefore has offset -2, stored as 0xFE.
        std::int64_t off = relative_offset(v.v, ctx.pc + 2);
        // The distance is enforced in pass 2 only. Before that the low byte is emitted as it is,
        // and the instruction is two bytes either way, so the layout doesn't depend on it.
        if (v.known && ctx.pass == 2 && (off < -128 || off > 127))
            fail("branch out of range (offset " + std::to_string(off) + ")");
        out.push_back(static_cast<std::uint8_t>(off & 0xFF));
        break;
    }
    case Kind::Memory:
        if (operand.empty()) fail("missing operand");
        // Indexing is tried first because the expression parser would reject the comma in "n,X".
        // An empty optional means that the operand is a plain address.
        if (auto off = index_offset(ctx, operand)) {
            out.push_back(op->op);
            out.push_back(*off);
        } else {
            // has_direct is false, so the 0 passed as direct opcode is never emitted. "NEG $10"
            // becomes 0x70 with a 16-bit address even though $10 lies on page 0.
            direct_or_extended(ctx, operand, false, 0, static_cast<std::uint8_t>(op->op + 0x10), out);
        }
        break;
    case Kind::BitOp: {
        if (operand.empty() || operand.front() != '#') fail(std::string(op->name) + " needs #mask,address");
        // Dropping the '#' first leaves the mask as part 0. Two parts then mean a direct address
        // and three an indexed one, since the comma in "n,X" splits as well.
        auto parts = split_operands(operand.substr(1));
        if (parts.size() < 2) fail(std::string(op->name) + " needs #mask,address");
        if (parts.size() > 3) fail(std::string(op->name) + " needs #mask,address");
        std::uint8_t mask = byte_value(ctx.eval(parts[0]));
        if (parts.size() == 3) {
            // Puts the split operand back together so that index_offset can apply its usual rules:
            // "#1,5,X" was cut into "1", "5" and "X", and "5,X" is rebuilt here.
            std::string indexed = std::string(parts[1]) + "," + std::string(parts[2]);
            std::uint8_t off = *index_offset(ctx, indexed);
            out.push_back(op->op);
            out.push_back(mask);
            out.push_back(off);
        } else {
            Force force = Force::None;
            // Direct is the only non-indexed form of these instructions, so '>' can't select a
            // longer one, and an address above $FF is an error.
            Value v = ctx.eval_forced(parts[1], force);
            if (v.known && (v.v < 0 || v.v > 0xFF)) fail("direct address out of range 0..255");
            out.push_back(static_cast<std::uint8_t>(op->op + 0x10));
            // The mask comes before the address in the encoding: "AIM #$0F,$20" gives 0x71 0x0F
            // 0x20.
            out.push_back(mask);
            out.push_back(static_cast<std::uint8_t>(v.v & 0xFF));
        }
        break;
    }
    case Kind::Gen8:
    case Kind::Gen16:
    case Kind::NoImm:
        if (operand.empty()) fail("missing operand");
        if (operand.front() == '#') {
            if (op->kind == Kind::NoImm) fail(std::string(op->name) + " has no immediate form");
            out.push_back(op->op);
            Value v = ctx.eval(operand.substr(1));
            // Gen8 and Gen16 differ only in this immediate size. Their memory forms are encoded
            // alike below.
            if (op->kind == Kind::Gen8) out.push_back(byte_value(v));
            else put16(out, word_value(v));
        } else if (auto off = index_offset(ctx, operand)) {
            // For example, "STAA 5,X" is 0x87 + 0x20 = 0xA7 followed by 0x05.
            out.push_back(static_cast<std::uint8_t>(op->op + 0x20));
            out.push_back(*off);
        } else {
            // "LDAA $20" uses 0x86 + 0x10 = 0x96 and one address byte; "LDAA $1234" uses 0x86 +
            // 0x30 = 0xB6 and two.
            direct_or_extended(ctx, operand, true, static_cast<std::uint8_t>(op->op + 0x10),
                               static_cast<std::uint8_t>(op->op + 0x30), out);
        }
        break;
    }
    return true;
}

} // namespace mw::asmr::detail
