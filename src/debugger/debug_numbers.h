// Numbers as the debugger's language writes them: addresses, bytes and
// condition values in hexadecimal, counts in decimal. The command lines, the
// conditions of breakpoints and the panels all read and write them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

// A hexadecimal number of 1 to `most_digits` digits, `$` or `0x` before it
// allowed, or nullopt.
std::optional<std::uint32_t> parse_hex(std::string_view word, std::size_t most_digits = 8);
// A decimal number of 1 to `most_digits` digits, nothing else, or nullopt.
std::optional<std::uint64_t> parse_decimal(std::string_view word, std::size_t most_digits = 12);
// `value` in upper-case hexadecimal, at least `digits` digits.
std::string hex_text(std::uint32_t value, int digits);

} // namespace mw
