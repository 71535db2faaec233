// Expression evaluator and text helpers of the assembler.
//
// Grammar, lowest precedence first (C-like):
//   or: xor {'|' xor}   xor: and {'^' and}   and: shift {'&' shift}
//   shift: add {('<<'|'>>') add}   add: mul {('+'|'-') mul}
//   mul: unary {('*'|'/') unary}   unary: ('-'|'+'|'~') unary | primary
//   primary: '(' or ')' | number | 'c' | '*' (current address) | symbol
// Numbers: decimal, $hex, 0xhex, hex with an h suffix, %binary, 0bbinary.
// Values are computed in 64 bits so no intermediate result overflows.
#include "asm_internal.h"

#include <cctype>

namespace mw::asmr::detail {

// Throws on every call and so never returns normally. Code after a call runs only when the check
// passed, and parse_primary ends in such a call with no value to return.
void fail(std::string message) { throw AsmError{std::move(message)}; }

// The result is a view into the caller's text, not a copy, so that text must outlive it. Blank
// input gives an empty view. The unsigned char cast is needed because isspace is undefined for
// negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Returns a new string and leaves the source alone. The encoders use it for register names, so "x"
// matches "X"; symbols keep their case.
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool is_symbol_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@';
}

bool is_symbol_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@';
}

// A leading dot marks a local name that belongs to a scope: ".loop" in scope "main" becomes
// "main.loop". With an empty scope, or without the dot, the name is returned unchanged.
std::string qualify(std::string_view name, const std::string& scope) {
    if (!name.empty() && name.front() == '.' && !scope.empty()) return scope + std::string(name);
    return std::string(name);
}

// Splits at top-level commas only and returns at least one part, even for empty input. Empty parts
// are kept: ",X" gives "" and "X", which the indexed modes read as a missing offset. The parts are
// views into s.
std::vector<std::string_view> split_operands(std::string_view s) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            std::size_t j = s.find('"', i + 1);
            // An unclosed quote swallows the rest of the text: i moves to the last character and
            // the loop's own increment ends the scan.
            i = (j == std::string_view::npos) ? s.size() - 1 : j;
        } else if (c == '\'') {
            // 'c' or 'c (closing quote optional)
            if (i + 1 < s.size()) ++i;
            // i now stands on the quoted character. In "',',X" it moves from the quoted comma to
            // the closing quote, so the split happens at the second comma.
            if (i + 1 < s.size() && s[i + 1] == '\'') ++i;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trim(s.substr(start)));
    return parts;
}

namespace {

// Recursive descent with one method per precedence level, each calling the next tighter one for
// its operands. All levels share pos_, and the known flag travels with the value, so one
// unresolved symbol marks the whole result. An instance parses its text once, as pos_ is never
// reset.
class Parser {
public:
    Parser(const Context& ctx, std::string_view text) : ctx_(ctx), s_(text) {}

    Value parse_all() {
        skip();
        if (pos_ >= s_.size()) fail("missing expression");
        Value v = parse_or();
        skip();
        // parse_or stops at the first character it can't use, so leftovers have to be rejected
        // here. Otherwise "1 2" would quietly evaluate to 1.
        if (pos_ < s_.size()) fail("unexpected '" + std::string(s_.substr(pos_)) + "' in expression");
        return v;
    }

private:
    const Context& ctx_;
    std::string_view s_;
    std::size_t pos_ = 0;

    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // Yields '\0' past the end, which lets the operator loops test for a character without a
    // bounds check of their own.
    char peek(std::size_t ahead = 0) {
        return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
    }
    static Value combine(Value a, Value b, std::int64_t r) { return {r, a.known && b.known}; }

    // Parentheses re-enter at this level. The loop skips blanks before it looks for each operator,
    // and looping rather than recursing makes operators of equal rank group from the left, here
    // and in the levels below.
    Value parse_or() {
        Value v = parse_xor();
        for (skip(); peek() == '|'; skip()) {
            ++pos_;
            Value r = parse_xor();
            v = combine(v, r, v.v | r.v);
        }
        return v;
    }
    Value parse_xor() {
        Value v = parse_and();
        for (skip(); peek() == '^'; skip()) {
            ++pos_;
            Value r = parse_and();
            v = combine(v, r, v.v ^ r.v);
        }
        return v;
    }
    // Shifts bind tighter than '&': in "6&3<<1" the right side is 6 first, so the result is 6 and
    // not 4.
    Value parse_and() {
        Value v = parse_shift();
        for (skip(); peek() == '&'; skip()) {
            ++pos_;
            Value r = parse_shift();
            v = combine(v, r, v.v & r.v);
        }
        return v;
    }
    Value parse_shift() {
        Value v = parse_add();
        for (skip(); (peek() == '<' && peek(1) == '<') || (peek() == '>' && peek(1) == '>'); skip()) {
            bool left = peek() == '<';
            pos_ += 2;
            Value r = parse_add();
            std::int64_t n = r.v;
            std::int64_t res = 0;
            // C++ leaves shifts by a negative count or by 64 and more undefined, so counts outside
            // 0..62 get a fixed result: -1 for a negative value shifted right, otherwise 0.
            if (n < 0 || n > 62) {
                res = (!left && v.v < 0) ? -1 : 0;
            } else if (left) {
                res = static_cast<std::int64_t>(static_cast<std::uint64_t>(v.v) << n);
            } else {
                res = v.v >> n;
            }
            v = combine(v, r, res);
        }
        return v;
    }
    Value parse_add() {
        Value v = parse_mul();
        for (skip(); peek() == '+' || peek() == '-'; skip()) {
            char op = s_[pos_++];
            Value r = parse_mul();
            v = combine(v, r, op == '+' ? v.v + r.v : v.v - r.v);
        }
        return v;
    }
    // A '*' seen here follows an operand and multiplies; one in operand position is the current
    // address, so "2**" is twice that address.
    Value parse_mul() {
        Value v = parse_unary();
        for (skip(); peek() == '*' || peek() == '/'; skip()) {
            char op = s_[pos_++];
            Value r = parse_unary();
            std::int64_t res = 0;
            if (op == '*') {
                res = v.v * r.v;
            } else if (r.v != 0) {
                res = v.v / r.v;
            } else if (r.known) {
                // An unresolved divisor may hold the placeholder 0, so only a known zero is an
                // error. For an unknown one the result stays 0 and combine marks it unknown.
                fail("division by zero");
            }
            v = combine(v, r, res);
        }
        return v;
    }
    Value parse_unary() {
        skip();
        char c = peek();
        if (c == '-' || c == '+' || c == '~') {
            ++pos_;
            Value v = parse_unary();
            if (c == '-') v.v = -v.v;
            // The known flag is kept while the value changes, so an unresolved symbol under '~'
            // carries -1, not 0. Users of a Value must test known before they trust the number.
            if (c == '~') v.v = ~v.v;
            return v;
        }
        return parse_primary();
    }
    Value parse_primary() {
        skip();
        char c = peek();
        if (c == '(') {
            ++pos_;
            Value v = parse_or();
            skip();
            if (peek() != ')') fail("missing ')' in expression");
            ++pos_;
            return v;
        }
        if (c == '*') {
            ++pos_;
            return {ctx_.pc, true};
        }
        if (c == '\'') {
            if (pos_ + 1 >= s_.size()) fail("bad character constant");
            // Going through unsigned char keeps bytes above 127 positive: 0xE9 gives 233. The
            // closing quote is optional, so "'A+1" reads 65 and leaves "+1" for parse_add.
            std::int64_t v = static_cast<unsigned char>(s_[pos_ + 1]);
            pos_ += 2;
            if (peek() == '\'') ++pos_;
            return {v, true};
        }
        if (c == '$') {
            ++pos_;
            return {digits(16, "hex"), true};
        }
        if (c == '%') {
            ++pos_;
            return {digits(2, "binary"), true};
        }
        // Hex with an h suffix must begin with a digit to get here: "0FFh" is a number, while
        // "FFh" is taken as a symbol.
        if (std::isdigit(static_cast<unsigned char>(c))) return {number(), true};
        if (is_symbol_start(c)) {
            std::size_t start = pos_;
            while (pos_ < s_.size() && is_symbol_char(s_[pos_])) ++pos_;
            std::string name = qualify(s_.substr(start, pos_ - start), ctx_.scope);
            if (auto v = ctx_.lookup(name)) return {*v, true};
            if (ctx_.pass == 2) fail("undefined symbol '" + name + "'");
            // Before pass 2 a missing symbol may be a forward reference, so it counts as 0 with
            // known false. In pass 2 the same miss is an error.
            return {0, false};
        }
        if (c == '\0') fail("missing operand in expression");
        fail(std::string("unexpected '") + c + "' in expression");
    }

    static int digit_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // Larger than any base in use, so the callers' comparison with the base rejects the
        // character.
        return 99;
    }
    std::int64_t digits(int base, const char* what) {
        std::size_t start = pos_;
        std::int64_t v = 0;
        while (pos_ < s_.size() && digit_value(s_[pos_]) < base) {
            v = v * base + digit_value(s_[pos_]);
            // Checking after each digit caps the value at 32 bits and keeps the 64-bit accumulator
            // from overflowing on long input.
            if (v > 0xFFFFFFFFLL) fail("number too large");
            ++pos_;
        }
        if (pos_ == start) fail(std::string("bad ") + what + " number");
        return v;
    }
    std::int64_t number() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        // The whole alphanumeric run is taken before the base is chosen, because a suffix can
        // decide it. The h test comes before the 0b test, so "0B1h" is hex 0xB1 (177), while
        // "0b101" is binary 5.
        std::string_view tok = s_.substr(start, pos_ - start);
        int base = 10;
        if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X')) {
            base = 16;
            tok.remove_prefix(2);
        } else if (tok.size() > 1 && (tok.back() == 'h' || tok.back() == 'H')) {
            base = 16;
            tok.remove_suffix(1);
        } else if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'b' || tok[1] == 'B')) {
            base = 2;
            tok.remove_prefix(2);
        }
        std::int64_t v = 0;
        for (char d : tok) {
            int dv = digit_value(d);
            if (dv >= base) fail("bad number '" + std::string(s_.substr(start, pos_ - start)) + "'");
            v = v * base + dv;
            if (v > 0xFFFFFFFFLL) fail("number too large");
        }
        return v;
    }
};

} // namespace

Value Context::eval(std::string_view text) const { return Parser(*this, text).parse_all(); }

// A single leading '<' or '>' asks for the short or long operand form and is removed before
// evaluation, so "<$12" gives 18 with Force::Short. The caller decides what to do with the
// request.
Value Context::eval_forced(std::string_view text, Force& force) const {
    text = trim(text);
    force = Force::None;
    if (!text.empty() && text.front() == '<') {
        force = Force::Short;
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == '>') {
        force = Force::Long;
        text.remove_prefix(1);
    }
    return eval(text);
}

// Accepts signed and unsigned readings of a byte: -1 and 255 both give 0xFF, 256 fails. Unknown
// values skip the check, as their number is a placeholder. word_value and address_value do the
// same for 16 bits.
std::uint8_t byte_value(const Value& v) {
    if (v.known && (v.v < -128 || v.v > 255)) fail("value " + std::to_string(v.v) + " does not fit in a byte");
    return static_cast<std::uint8_t>(v.v & 0xFF);
}

std::uint16_t word_value(const Value& v) {
    if (v.known && (v.v < -32768 || v.v > 65535))
        fail("value " + std::to_string(v.v) + " does not fit in 16 bits");
    return static_cast<std::uint16_t>(v.v & 0xFFFF);
}

// Branch encoders also call this just for its range check and drop the result.
std::uint16_t address_value(const Value& v) {
    if (v.known && (v.v < -32768 || v.v > 65535))
        fail("address " + std::to_string(v.v) + " out of range");
    return static_cast<std::uint16_t>(v.v & 0xFFFF);
}

} // namespace mw::asmr::detail
