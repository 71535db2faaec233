// Two-pass assembler for the 6809 and the HD6301/63701 instruction sets, used
// by the tests, the demo set and the command-line tool `mwasm`.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::asmr {

enum class Isa { M6809, HD6301 };

struct Chunk {
    std::uint16_t address = 0;        // where the first byte goes
    std::vector<std::uint8_t> bytes;  // assembled bytes, in address order
};

struct Assembly {
    bool ok = false;                          // no errors
    std::vector<Chunk> chunks;                // one per contiguous run, in source order
    std::map<std::string, std::int32_t> symbols; // labels and equ values
    std::vector<std::string> errors;          // "line N: message"
    std::string listing;                      // address, bytes, source line

    // Writes every chunk into memory (index = address; bytes beyond the span are dropped).
    void copy_to(std::span<std::uint8_t> memory) const;
    // Value of a symbol; throws std::out_of_range when it is not defined.
    std::int32_t symbol(const std::string& name) const;
};

Assembly assemble(std::string_view source, Isa isa);

} // namespace mw::asmr
