// The sixteen branch conditions shared by the 6809 and the 6301: both keep
// N, Z, V and C in the same bits of CC (0x08, 0x04, 0x02, 0x01), and both
// number the conditions by the low nibble of the branch opcode.
#pragma once

#include <cstdint>

namespace mw {

constexpr bool branch_condition(int code, std::uint8_t cc) {
    const bool n = cc & 0x08, z = cc & 0x04, v = cc & 0x02, c = cc & 0x01;
    switch (code & 0x0F) {
    case 0x0: return true;          // BRA
    case 0x1: return false;         // BRN
    case 0x2: return !(c || z);     // BHI
    case 0x3: return c || z;        // BLS
    case 0x4: return !c;            // BCC
    case 0x5: return c;             // BCS
    case 0x6: return !z;            // BNE
    case 0x7: return z;             // BEQ
    case 0x8: return !v;            // BVC
    case 0x9: return v;             // BVS
    case 0xA: return !n;            // BPL
    case 0xB: return n;             // BMI
    case 0xC: return n == v;        // BGE
    case 0xD: return n != v;        // BLT
    case 0xE: return !z && n == v;  // BGT
    default: return z || n != v;    // BLE
    }
}

} // namespace mw
