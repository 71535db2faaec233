// Numbers of the debugger's language (see debug_numbers.h).
#include "debugger/debug_numbers.h"

#include <cstdio>

namespace mw {

std::optional<std::uint32_t> parse_hex(std::string_view word, std::size_t most_digits) {
    if (word.starts_with('$')) word.remove_prefix(1);
    else if (word.starts_with("0x") || word.starts_with("0X")) word.remove_prefix(2);
    if (word.empty() || word.size() > most_digits) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : word) {
        const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | std::uint32_t(d);
    }
    return v;
}

std::optional<std::uint64_t> parse_decimal(std::string_view word, std::size_t most_digits) {
    if (word.empty() || word.size() > most_digits) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

std::string hex_text(std::uint32_t value, int digits) {
    char s[16];
    std::snprintf(s, sizeof s, "%0*X", digits, unsigned(value));
    return s;
}

} // namespace mw
