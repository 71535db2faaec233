// Conditions on the debugger's breakpoints and watchpoints: comparisons of a
// processor's registers, or of the address and byte of an access, with
// hexadecimal constants, joined by && (binding first) and ||.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

namespace mw {

// What a comparison reads: a register of the processor, or the access.
enum class DebugName : std::uint8_t { Pc, A, B, D, X, Y, U, S, Dp, Cc, Sp, Value, Address };

// The register named `name` on `cpu` ("pc", "a", ... as `regs` prints
// them; the 6809s have y u s dp, the MCU sp), or nullopt.
std::optional<DebugName> register_name(CpuId cpu, std::string_view name);
const char* debug_name_text(DebugName name);
// Largest value the name holds: FF for the 8-bit registers and the byte of
// an access, FFFF for the others, 7FFFFF for a physical address.
std::uint32_t debug_name_max(DebugName name, bool physical);

struct Comparison {
    enum class Op : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
    DebugName name;
    Op op;
    std::uint32_t value;
    bool operator==(const Comparison&) const = default;
};

struct Condition {
    // Any group holds when all its comparisons do; no groups: always true.
    std::vector<std::vector<Comparison>> any_of;

    bool empty() const { return any_of.empty(); }
    bool operator==(const Condition&) const = default;
    // `lookup` gives each name's value now.
    template <class Lookup> bool holds(Lookup&& lookup) const {
        if (any_of.empty()) return true;
        for (const auto& group : any_of) {
            bool all = true;
            for (const Comparison& c : group)
                if (!compare(lookup(c.name), c.op, c.value)) {
                    all = false;
                    break;
                }
            if (all) return true;
        }
        return false;
    }
    // "a == 05 && x >= 1234 || value != 00": spaces around the operators,
    // values hexadecimal, upper case, at least two digits.
    std::string text() const;

    static bool compare(std::uint32_t left, Comparison::Op op, std::uint32_t right);
};

// Parses a condition for a point on `cpu` (the 6809 registers when
// `physical`): `access` allows `value` (watchpoints), `address` is always
// allowed. Returns an empty text, or why not.
std::string parse_condition(std::string_view text, CpuId cpu, bool access, bool physical, Condition& out);

} // namespace mw
