// Two-pass assembler for the 6809 and the HD6301/63701 instruction sets, used
// by the tests and the command-line tool `mwasm` (which assembles the demo
// set's programs at build time).
//
// Source syntax, one statement per line:
//   [label[:]] [mnemonic [operand]] [; comment]     `*` or `;` first: comment line
// A label starts in column 0 (colon optional) or ends with a colon; labels
// starting with `.` are local to the last global label (`main.loop`).
// Mnemonics, directives and register names ignore case; symbols do not.
// Directives: org, equ / = / set, fcb / db, fdb / dw, fcc "text" (any
// delimiter), rmb / ds, fill value,count, zmb count, align n, setdp n (6809:
// the direct page assumed when choosing direct addressing), end.
// Expressions: + - * / & | ^ << >> ~ and parentheses with C precedence;
// decimal, $hex, 0xhex, 0FFh, %binary, 'c', `*` for the line's address.
// Operands: #imm, addr (direct when the value is known above and lies in the
// direct page, else extended; `<` forces direct / 8-bit offset, `>` extended /
// 16-bit offset). 6809 indexed: ,R  n,R  A,R  B,R  D,R  ,R+  ,R++  ,-R  ,--R
// n,PC (offset)  label,PCR (target)  [any of these]  [addr]. 6301: n,X and
// `aim #mask,addr` / `aim #mask,n,X` (also OIM, EIM, TIM); 6800 names such as
// LDAA/STAB and the short LDA/STB are both accepted.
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

// The text of a C++ header that defines `name` (an identifier, optionally
// qualified: "ns::sub::name") as an AssembledProgram (shared/assembled.h) holding the
// assembly's chunks and symbols, with the arrays it uses named `name`_bytes,
// `name`_chunks and `name`_symbols; `source_name` goes into its first
// comment. Throws std::invalid_argument when `name` is not a C++ name or the
// assembly has errors.
std::string cpp_header(const Assembly& as, std::string_view name, std::string_view source_name);

} // namespace mw::asmr
