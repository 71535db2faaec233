// Pieces shared by the assembler driver and the two instruction-set encoders:
// the per-line context (current address, pass, the line's size decision),
// the expression evaluator and small text helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::asmr::detail {

// A line-level failure; the driver turns it into "line N: message".
struct AsmError {
    std::string message;
};

[[noreturn]] void fail(std::string message);

// Result of an expression. `known` is false in pass 1 when the expression
// uses a symbol defined further down (pass 2 reports such a symbol instead).
struct Value {
    std::int64_t v = 0;
    bool known = true;
};

// Operand size forcing written before an expression: `<` direct / 8-bit,
// `>` extended / 16-bit.
enum class Force { None, Short, Long };

struct Context {
    int pass = 1;             // 1: sizing, 2: emitting
    std::uint16_t pc = 0;     // address of the line's first byte
    int dp = 0;               // direct page the 6809 code assumes (setdp)
    int* form = nullptr;      // the line's size decision: -1 until pass 1 sets it
    // Looks a symbol up; nullopt when it is unknown (not defined, or defined
    // by an `equ` whose value is not known yet).
    std::function<std::optional<std::int64_t>(std::string_view)> lookup;
    // Name of the last global label, for `.local` labels.
    std::string scope;

    // Evaluates an expression; throws AsmError on bad syntax, and in pass 2
    // on an undefined symbol.
    Value eval(std::string_view text) const;
    // Evaluates an expression that may start with `<` or `>`.
    Value eval_forced(std::string_view text, Force& force) const;
};

// Text helpers.
std::string_view trim(std::string_view s);
std::string upper(std::string_view s);
// Splits at commas outside quotes, parentheses and brackets.
std::vector<std::string_view> split_operands(std::string_view s);
// Full symbol name of a label as written (`.x` becomes `scope.x`).
std::string qualify(std::string_view name, const std::string& scope);
bool is_symbol_start(char c);
bool is_symbol_char(char c);

// Range checks that throw AsmError with a readable message.
std::uint8_t byte_value(const Value& v);      // -128..255
std::uint16_t word_value(const Value& v);     // -32768..65535
std::uint16_t address_value(const Value& v);  // -32768..65535, as a 16-bit address

// Offset from `from` (the address after the instruction) to `target`, as the
// CPU computes it: 16-bit address arithmetic, so a branch may wrap around
// 0xFFFF. The result is signed, -32768..32767.
inline std::int64_t relative_offset(std::int64_t target, std::int64_t from) {
    std::int64_t d = (target - from) & 0xFFFF;
    return d >= 0x8000 ? d - 0x10000 : d;
}

inline void put16(std::vector<std::uint8_t>& out, std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
}

// Instruction-set encoders. `mnemonic` is in upper case. Each returns false
// when it does not know the mnemonic, and throws AsmError for a bad operand.
bool encode_6809(Context& ctx, std::string_view mnemonic, std::string_view operand,
                 std::vector<std::uint8_t>& out);
bool encode_6301(Context& ctx, std::string_view mnemonic, std::string_view operand,
                 std::vector<std::uint8_t>& out);
bool is_mnemonic_6809(std::string_view mnemonic);
bool is_mnemonic_6301(std::string_view mnemonic);

} // namespace mw::asmr::detail
