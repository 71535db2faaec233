// Conditions of breakpoints and watchpoints (see debug_condition.h).
#include "debugger/debug_condition.h"

#include <array>
#include <cctype>

#include "debugger/debug_numbers.h"
#include "debugger/debugger.h"
#include "board/memory_map.h"

namespace mw {

namespace {

struct NameRow {
    const char* text;
    DebugName name;
    bool m6809; // a register of the 6809s
    bool mcu;   // a register of the MCU
};

constexpr std::array<NameRow, 11> kRegisters = {{
    {"pc", DebugName::Pc, true, true},  {"a", DebugName::A, true, true},   {"b", DebugName::B, true, true},
    {"d", DebugName::D, true, true},    {"x", DebugName::X, true, true},   {"y", DebugName::Y, true, false},
    {"u", DebugName::U, true, false},   {"s", DebugName::S, true, false},  {"dp", DebugName::Dp, true, false},
    {"cc", DebugName::Cc, true, true},  {"sp", DebugName::Sp, false, true},
}};

constexpr std::array<const char*, 6> kOps = {"==", "!=", "<", "<=", ">", ">="};

} // namespace

std::optional<DebugName> register_name(CpuId cpu, std::string_view name) {
    for (const NameRow& r : kRegisters)
        if (name == r.text && (cpu == CpuId::Mcu ? r.mcu : r.m6809)) return r.name;
    return std::nullopt;
}

const char* debug_name_text(DebugName name) {
    if (name == DebugName::Value) return "value";
    if (name == DebugName::Address) return "address";
    for (const NameRow& r : kRegisters)
        if (r.name == name) return r.text;
    return "?";
}

std::uint32_t debug_name_max(DebugName name, bool physical) {
    switch (name) {
    case DebugName::A:
    case DebugName::B:
    case DebugName::Dp:
    case DebugName::Cc:
    case DebugName::Value: return 0xFF;
    case DebugName::Address: return physical ? MemoryMap::kSize - 1 : 0xFFFF;
    default: return 0xFFFF;
    }
}

bool Condition::compare(std::uint32_t left, Comparison::Op op, std::uint32_t right) {
    switch (op) {
    case Comparison::Op::Eq: return left == right;
    case Comparison::Op::Ne: return left != right;
    case Comparison::Op::Lt: return left < right;
    case Comparison::Op::Le: return left <= right;
    case Comparison::Op::Gt: return left > right;
    case Comparison::Op::Ge: return left >= right;
    }
    return false;
}

std::string Condition::text() const {
    std::string out;
    for (std::size_t g = 0; g < any_of.size(); ++g) {
        if (g > 0) out += " || ";
        for (std::size_t i = 0; i < any_of[g].size(); ++i) {
            const Comparison& c = any_of[g][i];
            if (i > 0) out += " && ";
            out += std::string(debug_name_text(c.name)) + " " + kOps[std::size_t(c.op)] + " " + hex_text(c.value, 2);
        }
    }
    return out;
}

std::string parse_condition(std::string_view text, CpuId cpu, bool access, bool physical, Condition& out) {
    // Words: names and numbers (letters, digits, `$`), operators, && and ||.
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        std::size_t n = 1;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '$') {
            while (i + n < text.size() && (std::isalnum(static_cast<unsigned char>(text[i + n])) || text[i + n] == '$')) ++n;
        } else if (text.substr(i, 2) == "==" || text.substr(i, 2) == "!=" || text.substr(i, 2) == "<=" ||
                   text.substr(i, 2) == ">=" || text.substr(i, 2) == "&&" || text.substr(i, 2) == "||") {
            n = 2;
        } else if (c != '<' && c != '>') {
            return "condition: unexpected '" + std::string(1, c) + "'";
        }
        tokens.push_back(text.substr(i, n));
        i += n;
    }
    if (tokens.empty()) return "condition: nothing after 'if'";
    Condition cond;
    cond.any_of.emplace_back();
    for (std::size_t i = 0;; i += 4) {
        if (i + 3 > tokens.size()) return "condition: a comparison is 'NAME OP HEX'";
        const std::string_view name_word = tokens[i];
        std::optional<DebugName> name = physical ? register_name(CpuId::Main, name_word) : register_name(cpu, name_word);
        if (!name && name_word == "address") name = DebugName::Address;
        if (!name && name_word == "value" && access) name = DebugName::Value;
        if (!name) {
            return "condition: '" + std::string(name_word) + "' is not a register of " +
                   (physical ? "main or sub" : cpu_name(cpu)) + (access ? ", value or address" : " or address");
        }
        std::size_t op = 0;
        while (op < kOps.size() && tokens[i + 1] != kOps[op]) ++op;
        if (op == kOps.size()) return "condition: '" + std::string(tokens[i + 1]) + "' is not == != < <= > >=";
        const std::optional<std::uint32_t> value = parse_hex(tokens[i + 2], 6);
        if (!value) return "condition: bad value '" + std::string(tokens[i + 2]) + "' (hexadecimal)";
        if (*value > debug_name_max(*name, physical))
            return "condition: '" + std::string(tokens[i + 2]) + "' is too large for " + debug_name_text(*name);
        cond.any_of.back().push_back({*name, Comparison::Op(op), *value});
        if (i + 3 == tokens.size()) break;
        if (tokens[i + 3] == "||") cond.any_of.emplace_back();
        else if (tokens[i + 3] != "&&") return "condition: '" + std::string(tokens[i + 3]) + "' is not && or ||";
    }
    out = std::move(cond);
    return {};
}

} // namespace mw
