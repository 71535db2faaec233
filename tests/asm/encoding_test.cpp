// Encodings worked out by hand from the published 6809 and HD6301 opcode maps
// and the 6809 indexed postbyte layout. Each line is assembled alone at
// address 0 (so `*` is 0 and PC-relative offsets count from there).
#include "mwasm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace mw::asmr {
namespace {

// Table rows pair one instruction with its expected bytes, and check_table() assembles them one at
// a time, so a wrong length in one row cannot shift the bytes of the next. Both sides are compared
// as text: the expected string is parsed into bytes here and printed again by to_hex(), which
// evens out spacing and letter case and makes a mismatch readable in hex. The setdp test stands
// apart from the tables because it needs several lines in one assembly, where the first affects
// how the others are encoded.
std::vector<std::uint8_t> parse_hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        // Four characters hold a blank, two digits and the terminating zero. The blank is left out
        // before the first byte.
        std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
        s += buf;
    }
    return s;
}

// The source is written without a leading blank, which check_table() adds; the bytes are hex pairs
// separated by blanks.
struct Case {
    const char* source;
    const char* bytes;
};

void check_table(Isa isa, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The blank keeps the mnemonic out of column 0, where a word is read as a label.
        Assembly a = assemble(std::string(" ") + c.source + "\n", isa);
        // A fatal check returns from this helper, so a row that does not assemble ends its table,
        // while a mere byte mismatch below lets the remaining rows run.
        ASSERT_TRUE(a.ok) << c.source << ": " << (a.errors.empty() ? "" : a.errors[0]);
        ASSERT_EQ(a.chunks.size(), 1u) << c.source;
        EXPECT_EQ(a.chunks[0].address, 0) << c.source;
        EXPECT_EQ(to_hex(a.chunks[0].bytes), to_hex(parse_hex(c.bytes))) << c.source;
    }
}

// Constant offsets take the shortest form that holds them. -16 to 15 fit in the postbyte: lda
// -16,y is $30, the Y bits $20 plus the five-bit pattern 10000. 16 needs one more byte ($88 $10),
// and 128 needs two ($89 $00 $80), because the byte is signed. An offset of 0 is encoded like no
// offset, $84. A < or > overrides the choice, so <5,x is $88 $05. Indirect operands have no
// five-bit form, hence [5,x] becomes $98 $05.
TEST(Encoding6809, HandWorkedTable) {
    // Relative offsets count from the end of the instruction, so its length enters the result. lda
    // *,pcr is three bytes long and gets -3 ($FD); with $1000 as target it grows to four bytes and
    // gets $1000 - 4 = $0FFC. lbra has a one-byte opcode and yields -3, lbeq has a prefix byte as
    // well and yields -4. blo 129 and ble -126 are the outermost targets of a two-byte branch at
    // 0: 129 - 2 = 127 and -126 - 2 = -128. In tfr and exg the first register goes in the high
    // half of the postbyte.
    check_table(Isa::M6809, {
        // inherent
        {"nop", "12"}, {"sync", "13"}, {"daa", "19"}, {"sex", "1D"}, {"rts", "39"}, {"abx", "3A"},
        {"rti", "3B"}, {"mul", "3D"}, {"swi", "3F"}, {"swi2", "10 3F"}, {"swi3", "11 3F"},
        {"nega", "40"}, {"lsla", "48"}, {"clrb", "5F"}, {"incb", "5C"}, {"asrb", "57"}, {"TSTA", "4D"},
        // immediate
        {"lda #$12", "86 12"}, {"ldb #-1", "C6 FF"}, {"orb #1", "CA 01"}, {"eora #%101", "88 05"},
        {"ldd #$1234", "CC 12 34"}, {"ldx #4660", "8E 12 34"}, {"ldy #$1234", "10 8E 12 34"},
        {"lds #$1234", "10 CE 12 34"}, {"ldu #1", "CE 00 01"}, {"cmpx #$1234", "8C 12 34"},
        {"cmpd #$10", "10 83 00 10"}, {"cmpy #$10", "10 8C 00 10"}, {"cmpu #$10", "11 83 00 10"},
        {"cmps #$10", "11 8C 00 10"}, {"subd #2", "83 00 02"}, {"addd #-1", "C3 FF FF"},
        {"orcc #$50", "1A 50"}, {"andcc #$AF", "1C AF"}, {"cwai #$EF", "3C EF"},
        // direct and extended (DP assumed 0)
        {"lda $20", "96 20"}, {"lda $1234", "B6 12 34"}, {"lda >$20", "B6 00 20"}, {"lda <$20", "96 20"},
        {"sta $1234", "B7 12 34"}, {"clr $10", "0F 10"}, {"clr $1000", "7F 10 00"}, {"com $10", "03 10"},
        {"tst $1234", "7D 12 34"}, {"jmp $10", "0E 10"}, {"jsr $1234", "BD 12 34"}, {"addd $10", "D3 10"},
        {"stx $1234", "BF 12 34"}, {"stu $20", "DF 20"}, {"sty $20", "10 9F 20"}, {"cmpy $1234", "10 BC 12 34"},
        {"sbcb $10", "D2 10"},
        // indexed: register and constant offsets
        {"lda ,x", "A6 84"}, {"lda 0,x", "A6 84"}, {"lda 5,x", "A6 05"}, {"lda -16,y", "A6 30"},
        {"lda 15,u", "A6 4F"}, {"lda -1,s", "A6 7F"}, {"lda 16,x", "A6 88 10"}, {"lda -128,x", "A6 88 80"},
        {"lda 128,x", "A6 89 00 80"}, {"lda -129,y", "A6 A9 FF 7F"}, {"lda <5,x", "A6 88 05"},
        {"lda >5,x", "A6 89 00 05"},
        // accumulator offsets, auto increment and decrement
        {"lda b,y", "A6 A5"}, {"lda a,u", "A6 C6"}, {"lda d,s", "A6 EB"}, {"lda ,x+", "A6 80"},
        {"lda ,x++", "A6 81"}, {"lda ,-x", "A6 82"}, {"lda ,--x", "A6 83"}, {"ldb ,U+", "E6 C0"},
        // indirect
        {"lda [,x]", "A6 94"}, {"lda [0,x]", "A6 94"}, {"lda [5,x]", "A6 98 05"},
        {"lda [300,y]", "A6 B9 01 2C"}, {"lda [,x++]", "A6 91"}, {"lda [,--s]", "A6 F3"},
        {"lda [d,u]", "A6 DB"}, {"lda [$1234]", "A6 9F 12 34"}, {"jmp [$FFFE]", "6E 9F FF FE"},
        {"ldy [,x]", "10 AE 94"},
        // PC offsets: `,pc` takes the offset, `,pcr` the target address
        {"lda 5,pc", "A6 8C 05"}, {"lda 300,pc", "A6 8D 01 2C"}, {"lda *,pcr", "A6 8C FD"},
        {"lda $1000,pcr", "A6 8D 0F FC"}, {"lda [*,pcr]", "A6 9C FD"},
        // other indexed instructions
        {"leax 1,x", "30 01"}, {"leas -2,s", "32 7E"}, {"leau ,y", "33 A4"}, {"leay d,x", "31 8B"},
        {"jsr ,x", "AD 84"}, {"std ,y", "ED A4"}, {"subd ,x", "A3 84"}, {"sts ,x", "10 EF 84"},
        {"cmpu ,x", "11 A3 84"}, {"neg ,x", "60 84"},
        // register lists and pairs
        {"pshs a,b,x,y,u,pc,cc,dp", "34 FF"}, {"pshs d", "34 06"}, {"puls pc", "35 80"},
        {"pshu s", "36 40"}, {"pulu a,x", "37 12"}, {"tfr a,b", "1F 89"}, {"tfr x,y", "1F 12"},
        {"exg d,u", "1E 03"}, {"tfr s,pc", "1F 45"}, {"tfr cc,dp", "1F AB"},
        // branches at address 0
        {"bra *", "20 FE"}, {"bne *+4", "26 02"}, {"brn *+2", "21 00"}, {"bsr *", "8D FE"},
        {"bhs 0", "24 FE"}, {"blo 129", "25 7F"}, {"ble -126", "2F 80"},
        {"lbra *", "16 FF FD"}, {"lbsr *", "17 FF FD"}, {"lbeq *", "10 27 FF FC"},
        {"lbne $1000", "10 26 0F FC"},
    });
}

// Indexed offsets are a single unsigned byte on this processor: 255,x is $FF, and a missing offset
// is stored as $00 and not left out. clr $20 becomes $7F $00 $20 although the address is on page
// 0, because that group has no direct form. 16-bit registers take a two-byte immediate even for
// small values, so lds #$ff ends in $00 $FF.
TEST(Encoding6301, HandWorkedTable) {
    // In the bit operations the comma after the mask separates it from an ordinary operand, so
    // #$0F,,x means mask $0F with an empty offset, giving $61 $0F $00. A plain address selects the
    // direct opcode ($71 for aim) and ,x the indexed one ($61).
    check_table(Isa::HD6301, {
        // inherent
        {"nop", "01"}, {"lsrd", "04"}, {"asld", "05"}, {"tap", "06"}, {"tpa", "07"}, {"inx", "08"},
        {"dex", "09"}, {"clv", "0A"}, {"sev", "0B"}, {"clc", "0C"}, {"sec", "0D"}, {"cli", "0E"},
        {"sei", "0F"}, {"sba", "10"}, {"cba", "11"}, {"tab", "16"}, {"tba", "17"}, {"xgdx", "18"},
        {"daa", "19"}, {"slp", "1A"}, {"aba", "1B"}, {"tsx", "30"}, {"ins", "31"}, {"pula", "32"},
        {"pulb", "33"}, {"des", "34"}, {"txs", "35"}, {"psha", "36"}, {"pshb", "37"}, {"pulx", "38"},
        {"rts", "39"}, {"abx", "3A"}, {"rti", "3B"}, {"pshx", "3C"}, {"mul", "3D"}, {"wai", "3E"},
        {"swi", "3F"}, {"nega", "40"}, {"clrb", "5F"}, {"rola", "49"}, {"tstb", "5D"},
        // two-operand group
        {"ldaa #$12", "86 12"}, {"lda #1", "86 01"}, {"ldaa $20", "96 20"}, {"ldaa $1234", "B6 12 34"},
        {"ldaa 5,x", "A6 05"}, {"ldaa ,x", "A6 00"}, {"ldaa 255,x", "A6 FF"}, {"ldaa >$20", "B6 00 20"},
        {"staa $20", "97 20"}, {"stab 3,x", "E7 03"}, {"ldab #2", "C6 02"}, {"oraa #1", "8A 01"},
        {"ldd #$1234", "CC 12 34"}, {"std $40", "DD 40"}, {"ldx #$1000", "CE 10 00"},
        {"stx $1000", "FF 10 00"}, {"lds #$ff", "8E 00 FF"}, {"sts $40", "9F 40"}, {"cpx #1", "8C 00 01"},
        {"addd ,x", "E3 00"}, {"subd $10", "93 10"}, {"jsr $20", "9D 20"}, {"jsr $F000", "BD F0 00"},
        {"jsr 2,x", "AD 02"},
        // single-operand memory: indexed and extended only
        {"jmp $F000", "7E F0 00"}, {"jmp ,x", "6E 00"}, {"clr $20", "7F 00 20"}, {"inc 1,x", "6C 01"},
        {"tst $1234", "7D 12 34"}, {"neg 0,x", "60 00"},
        // bit operations: mask first, then the address or offset
        {"aim #$FE,$20", "71 FE 20"}, {"oim #$01,$20", "72 01 20"}, {"eim #$FF,3,x", "65 FF 03"},
        {"tim #$80,$20", "7B 80 20"}, {"aim #$0F,,x", "61 0F 00"}, {"oim #1,0,x", "62 01 00"},
        // branches at address 0
        {"bra *", "20 FE"}, {"bsr *", "8D FE"}, {"beq *+2", "27 00"}, {"bcs 129", "25 7F"},
    });
}

TEST(Encoding6809, SetdpChoosesDirectForTheAssumedPage) {
    Assembly a = assemble(" setdp $20\n lda $2010\n lda $10\n lda <$2011\n", Isa::M6809);
    ASSERT_TRUE(a.ok) << a.errors[0];
    ASSERT_EQ(a.chunks.size(), 1u);
    // setdp emits no bytes; it tells the assembler which page to assume, and loading DP is left to
    // the program. $2010 is on page $20 and shortens to 96 10. $10 is on page 0, which is no
    // longer the assumed page, so it needs the extended form B6 00 10. The forced <$2011 is
    // allowed because its high byte matches.
    EXPECT_EQ(to_hex(a.chunks[0].bytes), "96 10 B6 00 10 96 11");
}

} // namespace
} // namespace mw::asmr
