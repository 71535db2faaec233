// Text helpers shared by the two disassemblers: numbers in the assembler's
// `$` hexadecimal, the mnemonic column and the `fcb` spelling of raw bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cpu/disasm.h"

namespace mw::disasm {

inline constexpr int kMnemonicWidth = 6; // the operand starts in this column

inline void append_hex(std::string& out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '$';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

inline std::string hex2(unsigned v) {
    std::string s;
    append_hex(s, v & 0xFF, 2);
    return s;
}

inline std::string hex4(unsigned v) {
    std::string s;
    append_hex(s, v & 0xFFFF, 4);
    return s;
}

// "name  operand", the operand in the mnemonic column.
inline std::string line(const char* name, const std::string& operand) {
    std::string s(name);
    if (!operand.empty()) {
        s.append(s.size() < kMnemonicWidth ? kMnemonicWidth - s.size() : 1, ' ');
        s += operand;
    }
    return s;
}

// "fcb   $01,$20 ; comment"
inline std::string fcb(std::span<const std::uint8_t> bytes, const std::string& comment) {
    std::string s = "fcb";
    s.append(kMnemonicWidth - 3, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) s += ',';
        append_hex(s, bytes[i], 2);
    }
    if (!comment.empty()) {
        s += " ; ";
        s += comment;
    }
    return s;
}

// Reads instruction bytes in order; past the end it gives 0 and notes it.
struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    bool past_end = false;

    std::uint8_t u8() {
        if (pos >= bytes.size()) {
            past_end = true;
            ++pos;
            return 0;
        }
        return bytes[pos++];
    }
    std::uint16_t u16() {
        const std::uint8_t hi = u8();
        return std::uint16_t(hi << 8 | u8());
    }
};

// The address a short branch goes to: its offset is the next byte, counted
// from the end of the instruction.
inline std::string short_target(ByteReader& r, std::uint16_t address) {
    const auto off = std::int8_t(r.u8());
    return hex4(unsigned(address + r.pos + off));
}

// An instruction that runs past the end of the bytes given.
inline Disassembled incomplete(std::span<const std::uint8_t> bytes) {
    return {fcb(bytes, "incomplete instruction"), int(bytes.size()), false};
}

} // namespace mw::disasm
