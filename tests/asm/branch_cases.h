// Branch conditions shared by the 6809 and 6301 round trips, typed from the
// published definitions (e.g. BHI: C = 0 and Z = 0; BGE: N XOR V = 0). CC
// bits: N 0x08, Z 0x04, V 0x02, C 0x01 on both processors.
#pragma once

#include <cstdint>

namespace mw::asmr {

struct BranchCase {
    const char* mnemonic;
    std::uint8_t cc;
    bool taken;
};

inline constexpr BranchCase kBranchCases[] = {
    {"bra", 0x00, true},  {"brn", 0x00, false}, {"bhi", 0x00, true},  {"bhi", 0x01, false},
    {"bhi", 0x04, false}, {"bls", 0x04, true},  {"bls", 0x01, true},  {"bls", 0x00, false},
    {"bcc", 0x00, true},  {"bcc", 0x01, false}, {"bhs", 0x00, true},  {"bcs", 0x01, true},
    {"bcs", 0x00, false}, {"blo", 0x01, true},  {"bne", 0x00, true},  {"bne", 0x04, false},
    {"beq", 0x04, true},  {"beq", 0x00, false}, {"bvc", 0x00, true},  {"bvc", 0x02, false},
    {"bvs", 0x02, true},  {"bvs", 0x00, false}, {"bpl", 0x00, true},  {"bpl", 0x08, false},
    {"bmi", 0x08, true},  {"bmi", 0x00, false}, {"bge", 0x0A, true},  {"bge", 0x08, false},
    {"blt", 0x08, true},  {"blt", 0x0A, false}, {"bgt", 0x00, true},  {"bgt", 0x04, false},
    {"bgt", 0x02, false}, {"ble", 0x04, true},  {"ble", 0x02, true},  {"ble", 0x00, false},
};

} // namespace mw::asmr
