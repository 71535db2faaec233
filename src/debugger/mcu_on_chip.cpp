// The HD63701's on-chip accesses of one step (see mcu_on_chip.h).
#include "debugger/mcu_on_chip.h"

#include <array>

#include "cpu/disasm.h"

namespace mw {

namespace {

enum class Mode : std::uint8_t { None, Dir, Idx, Ext, BitDir, BitIdx };
enum class Data : std::uint8_t { None, R8, R16, W8, W16, Rmw8, Jsr };

// Memory operand of rows 6_ (indexed) and 7_ (extended), by low nibble:
// NEG AIM OIM COM LSR EIM ROR ASR ASL ROL DEC TIM INC TST JMP CLR.
// CLR writes without reading; TIM and TST only read.
constexpr std::array<Data, 16> kModifyRow = {
    Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::Rmw8,
    Data::Rmw8, Data::Rmw8, Data::Rmw8, Data::R8,   Data::Rmw8, Data::R8,   Data::None, Data::W8,
};
// Rows 9_ A_ B_ (A side): SUBA CMPA SBCA SUBD ANDA BITA LDAA STAA EORA ADCA ORAA ADDA CPX JSR LDS STS.
constexpr std::array<Data, 16> kARow = {
    Data::R8, Data::R8, Data::R8, Data::R16, Data::R8, Data::R8, Data::R8,  Data::W8,
    Data::R8, Data::R8, Data::R8, Data::R8,  Data::R16, Data::Jsr, Data::R16, Data::W16,
};
// Rows D_ E_ F_ (B side): SUBB CMPB SBCB ADDD ANDB BITB LDAB STAB EORB ADCB ORAB ADDB LDD STD LDX STX.
constexpr std::array<Data, 16> kBRow = {
    Data::R8, Data::R8, Data::R8, Data::R16, Data::R8, Data::R8, Data::R8,  Data::W8,
    Data::R8, Data::R8, Data::R8, Data::R8,  Data::R16, Data::W16, Data::R16, Data::W16,
};

} // namespace

bool mcu_reads_on_chip(const Cpu63701& m, std::uint16_t address) {
    return m.reads_on_chip(address);
}

std::vector<OnChipAccess> mcu_on_chip_accesses(const Cpu63701& m, std::optional<std::uint16_t> vector,
                                               const std::function<std::uint8_t(std::uint16_t)>& peek) {
    std::vector<OnChipAccess> all = mcu_step_accesses(m, vector, peek);
    std::erase_if(all, [&m](const OnChipAccess& a) { return a.write ? a.address >= Cpu63701::kPageEnd : !mcu_reads_on_chip(m, a.address); });
    return all;
}

std::vector<OnChipAccess> mcu_step_accesses(const Cpu63701& m, std::optional<std::uint16_t> vector,
                                            const std::function<std::uint8_t(std::uint16_t)>& peek) {
    std::vector<OnChipAccess> all;
    const auto read = [&](std::uint16_t a, bool fetch) { all.push_back({a, false, fetch, peek(a)}); };
    const auto write = [&](std::uint16_t a) { all.push_back({a, true, false, 0}); };
    // A push writes at SP, then SP goes down; a pull goes up, then reads.
    const auto push = [&](int n) {
        for (int i = 0; i < n; ++i) write(std::uint16_t(m.sp - i));
    };
    const auto pull = [&](int n) {
        for (int i = 1; i <= n; ++i) read(std::uint16_t(m.sp + i), false);
    };
    const auto vector_read = [&](std::uint16_t v) {
        read(v, false);
        read(std::uint16_t(v + 1), false);
    };
    if (vector) {
        push(Cpu63701::kInterruptFrameBytes); // PC, X, A, B, CC
        vector_read(*vector);
        return all;
    }

    const std::uint16_t pc = m.pc;
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = peek(std::uint16_t(pc + k));
    const int length = disassemble_63701(pc, bytes).length;
    for (int k = 0; k < length; ++k) read(std::uint16_t(pc + k), true);

    const std::uint8_t op = bytes[0];
    const int row = op >> 4;
    Mode mode = Mode::None;
    Data data = Data::None;
    switch (row) {
    case 0x6: mode = Mode::Idx; data = kModifyRow[op & 15]; break;
    case 0x7: mode = Mode::Ext; data = kModifyRow[op & 15]; break;
    case 0x9: mode = Mode::Dir; data = kARow[op & 15]; break;
    case 0xA: mode = Mode::Idx; data = kARow[op & 15]; break;
    case 0xB: mode = Mode::Ext; data = kARow[op & 15]; break;
    case 0xD: mode = Mode::Dir; data = kBRow[op & 15]; break;
    case 0xE: mode = Mode::Idx; data = kBRow[op & 15]; break;
    case 0xF: mode = Mode::Ext; data = kBRow[op & 15]; break;
    default: break;
    }
    // AIM OIM EIM TIM: the mask comes first, then the address.
    const int low = op & 15;
    if ((row == 0x6 || row == 0x7) && (low == 1 || low == 2 || low == 5 || low == 0xB))
        mode = row == 0x6 ? Mode::BitIdx : Mode::BitDir;
    std::uint16_t ea = 0;
    switch (mode) {
    case Mode::Dir: ea = bytes[1]; break;
    case Mode::Idx: ea = std::uint16_t(m.x + bytes[1]); break;
    case Mode::Ext: ea = std::uint16_t(bytes[1] << 8 | bytes[2]); break;
    case Mode::BitDir: ea = bytes[2]; break;
    case Mode::BitIdx: ea = std::uint16_t(m.x + bytes[2]); break;
    case Mode::None: break;
    }
    switch (data) {
    case Data::R8: read(ea, false); break;
    case Data::R16: read(ea, false); read(std::uint16_t(ea + 1), false); break;
    case Data::W8: write(ea); break;
    case Data::W16: write(ea); write(std::uint16_t(ea + 1)); break;
    case Data::Rmw8: read(ea, false); write(ea); break;
    case Data::Jsr: push(2); break;
    case Data::None: break;
    }
    switch (op) {
    case 0x32: case 0x33: case 0x38: case 0x39: pull(op == 0x38 || op == 0x39 ? 2 : 1); break; // PULA PULB PULX RTS
    case 0x36: case 0x37: push(1); break;                                                     // PSHA PSHB
    case 0x3C: case 0x8D: push(2); break;                                                     // PSHX BSR
    case 0x3B: pull(Cpu63701::kInterruptFrameBytes); break;                                   // RTI
    case 0x3F: push(Cpu63701::kInterruptFrameBytes); vector_read(Cpu63701::kVectorSwi); break; // SWI
    default: break;
    }
    return all;
}

} // namespace mw
