// The 6809 disassembler against the assembler (every listing assembles back
// to its bytes) and against the interpreter (the length of every instruction
// is the number of bytes the CPU fetches for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/disasm.h"
#include "cpu6809_fixture.h"
#include "mwasm.h"

namespace mw::test {
namespace {

// Instruction starts covering every opcode of every page with every byte
// after it (for the indexed forms: every postbyte), each followed by `tail`.
std::vector<std::vector<std::uint8_t>> every_instruction(const std::vector<std::uint8_t>& tail) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::vector<std::vector<std::uint8_t>> heads = {
        {}, {0x10}, {0x11},
        // chains: repeated and swapping prefixes, skipped page-3 bytes
        {0x10, 0x10}, {0x10, 0x11}, {0x11, 0x10}, {0x11, 0x11}, {0x11, 0x00, 0x12},
    };
    for (const auto& head : heads) {
        for (int op = 0; op < 256; ++op) {
            for (int next = 0; next < 256; ++next) {
                if (head.size() > 1 && next > 0) break; // chains: every opcode once
                std::vector<std::uint8_t> bytes = head;
                bytes.push_back(std::uint8_t(op));
                bytes.push_back(std::uint8_t(next));
                bytes.insert(bytes.end(), tail.begin(), tail.end());
                out.push_back(std::move(bytes));
            }
        }
    }
    return out;
}

// Disassembles every instruction of `starts` into one listing at
// consecutive addresses from `org`, in blocks that fit the address space,
// and checks that each block assembles to the bytes it was made from.
void round_trip(const std::vector<std::vector<std::uint8_t>>& starts, std::uint16_t org) {
    std::size_t i = 0;
    while (i < starts.size()) {
        std::string source = "        org $" + hex(org, 4) + "\n";
        std::vector<std::uint8_t> expected;
        std::vector<std::string> lines;
        unsigned address = org;
        while (i < starts.size() && address < 0xFFF0u) {
            const Disassembled d = disassemble_6809(std::uint16_t(address), starts[i]);
            ASSERT_GE(d.length, 1);
            expected.insert(expected.end(), starts[i].begin(), starts[i].begin() + d.length);
            source += "        " + d.text + "\n";
            lines.push_back(d.text);
            address += unsigned(d.length);
            ++i;
        }
        const asmr::Assembly as = asmr::assemble(source, asmr::Isa::M6809);
        ASSERT_TRUE(as.ok) << (as.errors.empty() ? "" : as.errors.front());
        std::vector<std::uint8_t> got;
        for (const asmr::Chunk& c : as.chunks) got.insert(got.end(), c.bytes.begin(), c.bytes.end());
        ASSERT_EQ(got.size(), expected.size());
        if (got != expected) {
            // Name the first line that differs.
            std::size_t at = 0, line = 0, offset = 0;
            while (got[at] == expected[at]) ++at;
            unsigned a = org;
            for (; line < lines.size(); ++line) {
                const int len = disassemble_6809(std::uint16_t(a), std::span(expected).subspan(offset)).length;
                if (offset + std::size_t(len) > at) break;
                offset += std::size_t(len);
                a += unsigned(len);
            }
            FAIL() << "line '" << lines[line] << "' at $" << hex(a, 4) << " assembles differently";
        }
    }
}

TEST(Disasm6809, EveryOpcodeAndPostbyteAssemblesBack) {
    // Offsets and addresses positive, negative, zero and at the ends.
    round_trip(every_instruction({0x12, 0x34, 0x56, 0x78, 0x9A}), 0x0000);
    round_trip(every_instruction({0xFE, 0x80, 0x00, 0x7F, 0xFF}), 0x0100);
    round_trip(every_instruction({0x00, 0x00, 0x00, 0x00, 0x00}), 0x8003);
    round_trip(every_instruction({0x80, 0x00, 0xFF, 0xFF, 0x01}), 0xC000);
}

// Bytes the interpreter fetches for the instruction at 0x1000: the highest
// address read in the instruction's area. Data reads are kept away from it:
// the index and stack registers point at 0x8000, the direct page is 0x40,
// every operand byte is 0x40 (addresses 0x4040, PC offsets of 0x40 and
// more), and a page-3 chain that skips bytes meets a 0x8E before long.
int fetched_length(const std::vector<std::uint8_t>& bytes) {
    Rig rig;
    constexpr std::uint16_t at = 0x1000;
    rig.load(at, bytes);
    rig.cpu.pc = at;
    rig.cpu.x = rig.cpu.y = rig.cpu.u = rig.cpu.s = 0x8000;
    rig.cpu.dp = 0x40;
    rig.cpu.cc = 0x50; // interrupts masked
    rig.ram.logging = true;
    rig.cpu.step();
    int end = 0;
    for (const BusAccess& a : rig.ram.log)
        if (a.kind == 'r' && a.address >= at && a.address < at + 32) end = std::max(end, a.address - at + 1);
    return end;
}

TEST(Disasm6809, LengthIsWhatTheInterpreterFetches) {
    const std::vector<std::uint8_t> tail = {0x40, 0x40, 0x40, 0x40, 0x8E, 0x40, 0x40};
    for (const auto& bytes : every_instruction(tail)) {
        const int length = disassemble_6809(0x1000, bytes).length;
        ASSERT_EQ(length, fetched_length(bytes)) << "bytes " << hex(bytes[0]) << " " << hex(bytes[1]) << " "
                                                 << hex(bytes[2]) << ": " << disassemble_6809(0x1000, bytes).text;
    }
}

TEST(Disasm6809, TextOfTypicalLines) {
    struct Case {
        std::uint16_t address;
        std::vector<std::uint8_t> bytes;
        const char* text;
        bool call;
    };
    const Case cases[] = {
        {0x1000, {0x86, 0x12}, "lda   #$12", false},
        {0x1000, {0x10, 0x8E, 0x12, 0x34}, "ldy   #$1234", false},
        {0x1000, {0xA6, 0x1F}, "lda   -1,x", false},
        {0x1000, {0xA6, 0x84}, "lda   ,x", false},
        {0x1000, {0xE7, 0xE3}, "stb   ,--s", false},
        {0x1000, {0xA6, 0xB8, 0xF0}, "lda   [<-$10,y]", false},
        {0x1000, {0xAD, 0x9F, 0xFF, 0xFE}, "jsr   [$FFFE]", true},
        {0x2000, {0xA6, 0x8C, 0x10}, "lda   <$2013,pcr", false},
        {0x1000, {0x20, 0xFE}, "bra   $1000", false},
        {0x1000, {0x10, 0x27, 0xFF, 0xFC}, "lbeq  $1000", false},
        {0x1000, {0x34, 0x86}, "pshs  pc,b,a", false},
        {0x1000, {0x36, 0x40}, "pshu  s", false},
        {0x1000, {0x1F, 0x89}, "tfr   a,b", false},
        {0x1000, {0x96, 0x20}, "lda   <$20", false},
        {0x1000, {0xB7, 0x20, 0x00}, "sta   >$2000", false},
        {0x1000, {0x01, 0x20}, "fcb   $01,$20 ; neg   <$20 (undocumented)", false},
        {0x1000, {0x11, 0x3E}, "fcb   $11,$3E ; swi (through the FIRQ vector)", true},
        {0x1000, {0x10, 0x10, 0x86, 0x05}, "fcb   $10,$10,$86,$05 ; lda   #$05 (undocumented)", false},
        {0x1000, {0x11, 0x00, 0x8C, 0x12, 0x34}, "fcb   $11,$00,$8C,$12,$34 ; cmps  #$1234 (page-3 bytes skipped)", false},
        {0x1000, {0x38, 0x0F}, "fcb   $38,$0F ; andcc #~$0F (undocumented)", false},
        {0x1000, {0xA6, 0x87}, "fcb   $A6,$87 ; lda   ?,x (undefined index form: address $0000)", false},
        {0x1000, {0x1F, 0x6B}, "fcb   $1F,$6B ; tfr   r6,dp (undefined register)", false},
        {0x1000, {0xBD}, "fcb   $BD ; incomplete instruction", false},
    };
    for (const Case& c : cases) {
        const Disassembled d = disassemble_6809(c.address, c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.call, c.call) << c.text;
        EXPECT_EQ(d.length, int(c.bytes.size())) << c.text;
    }
}

} // namespace
} // namespace mw::test
