// Disassemblers for the board's two instruction sets: the 6809 (main, sub
// and sound CPU) and the HD63701 (MCU). Each decodes one instruction the way
// our interpreter decodes it and writes it in the syntax of the project's
// assembler, so a listing assembles back to the same bytes. Byte sequences
// the assembler has no spelling for (the undocumented aliases, undefined
// index forms, chains of prefixes) come out as an `fcb` line whose comment
// names what the interpreter does with them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mw {

struct Disassembled {
    std::string text;  // one source line without a label: "lda   #$12" or "fcb   $01,$20 ; neg <$20 (undocumented)"
    int length = 0;    // bytes the instruction takes, at least 1
    bool call = false; // a subroutine call or software interrupt: it comes back to address + length
};

// `bytes` holds the instruction's bytes from `address` on (it may hold
// more). An instruction that runs past the end of `bytes` comes out as an
// `fcb` of what there is. 24 bytes are enough for every instruction but an
// unusually long chain of 6809 prefixes.
Disassembled disassemble_6809(std::uint16_t address, std::span<const std::uint8_t> bytes);
Disassembled disassemble_63701(std::uint16_t address, std::span<const std::uint8_t> bytes);

} // namespace mw
