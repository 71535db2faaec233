// A program assembled at build time: what `mwasm --cpp` writes into a C++
// header, so that a program can carry assembled code without the assembler.
// Needs nothing of the assembler library, and names nothing of it: the types
// live outside its namespace, so a program using them shows no trace of it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mw {

struct AssembledChunk {
    std::uint16_t address = 0;             // where the first byte goes
    std::span<const std::uint8_t> bytes;   // assembled bytes, in address order
};

struct AssembledSymbol {
    std::string_view name;  // label or equ name as written (locals as "global.local")
    std::int32_t value = 0;
};

struct AssembledProgram {
    std::span<const AssembledChunk> chunks;   // as Assembly::chunks: one per contiguous run, in source order
    std::span<const AssembledSymbol> symbols; // as Assembly::symbols: every symbol, sorted by name
};

} // namespace mw
