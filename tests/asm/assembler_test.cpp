// Assembler behaviour that does not need a CPU: expressions, symbols,
// directives, chunks, the listing and error reporting.
#include "mwasm.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace mw::asmr {
namespace {

// Short source strings go through assemble(), and the tests inspect the Assembly that comes back;
// no state passes from one test to the next. Tests of good source check ok before they index
// chunks or look up symbols, because a failed assembly has neither to rely on. Tests of bad source
// take the opposite path: they read the errors and expect no chunks. The helper answers "(none)"
// for an empty error list, so a failure message can be built even when ok is false and nothing was
// reported.
std::string first_error(const Assembly& a) { return a.errors.empty() ? std::string("(none)") : a.errors[0]; }

TEST(Expressions, ValuesWorkedOutByHand) {
    struct Case {
        const char* expr;
        std::int32_t value;
    };
    // The rows pin precedence and grouping as well as number formats. 1+2<<3 is 24, so + binds
    // tighter than << (the other reading gives 17); 7&3|8 is 11, so & comes before | (otherwise
    // 3); 10-2-3 is 5, so - groups from the left. -5/2 is -2: division truncates toward zero.
    const Case cases[] = {
        {"1+2*3", 7},        {"(1+2)*3", 9},       {"10-2-3", 5},          {"100/7", 14},
        {"-5/2", -2},        {"$10|%0011", 0x13},  {"0x20^0xFF", 0xDF},    {"~0&$FF", 0xFF},
        {"7&3|8", 11},       {"1<<4", 16},         {"$80>>3", 16},         {"1+2<<3", 24},
        {"'A'+1", 66},       {"'a'", 97},          {"0FFh", 255},          {"%1010", 10},
        {"-(3)", -3},        {"~$5555&$FFFF", 0xAAAA}, {"0b101", 5},       {"+4", 4},
    };
    for (const Case& c : cases) {
        // Going through equ reads the result back as a signed symbol value, so -3 is compared as
        // -3 and not as emitted bytes.
        Assembly a = assemble(std::string("v equ ") + c.expr + "\n", Isa::M6809);
        ASSERT_TRUE(a.ok) << c.expr << ": " << first_error(a);
        EXPECT_EQ(a.symbol("v"), c.value) << c.expr;
    }
}

TEST(Expressions, StarIsTheAddressOfTheLine) {
    Assembly a = assemble(" org $1234\nhere fdb *\n fdb *+2\n", Isa::M6809);
    ASSERT_TRUE(a.ok) << first_error(a);
    ASSERT_EQ(a.chunks.size(), 1u);
    // The second fdb starts at $1236, two bytes after the first, so *+2 gives $1238. Words are
    // stored high byte first.
    EXPECT_EQ(a.chunks[0].bytes, (std::vector<std::uint8_t>{0x12, 0x34, 0x12, 0x38}));
    EXPECT_EQ(a.symbol("here"), 0x1234);
}

TEST(Symbols, LabelFormsAndScopes) {
    Assembly a = assemble(R"(
        org $100
first   nop
second: nop
   third: nop
Main    nop
.loop   nop
        bra .loop
Other   nop
.loop   nop
fwd     equ later+1
later   = $40
        NOP                  ; mnemonic in upper case
org_like nop
tight:lda #1
)",
                          Isa::M6809);
    ASSERT_TRUE(a.ok) << first_error(a);
    EXPECT_EQ(a.symbol("first"), 0x100);
    EXPECT_EQ(a.symbol("second"), 0x101);
    EXPECT_EQ(a.symbol("third"), 0x102);
    EXPECT_EQ(a.symbol("Main"), 0x103);
    EXPECT_EQ(a.symbol("Main.loop"), 0x104);
    // A label with a leading dot belongs to the nearest preceding label without one, which is why
    // .loop can be defined twice. Other sits at $107 because the bra before it takes $105 and
    // $106.
    EXPECT_EQ(a.symbol("Other.loop"), 0x108);
    // The equ refers to a symbol defined on the next line, so its value cannot be settled when the
    // line is first read.
    EXPECT_EQ(a.symbol("fwd"), 0x41);
    EXPECT_EQ(a.symbol("later"), 0x40);
    // A name that merely begins with a directive's name must still be read as a label.
    EXPECT_EQ(a.symbol("org_like"), 0x10A);
    EXPECT_EQ(a.symbol("tight"), 0x10B);
    // Nine one-byte nops plus two bytes each for bra and lda make 13; the equates emit nothing.
    EXPECT_EQ(a.chunks[0].bytes.size(), 0x0Du);
    EXPECT_THROW(a.symbol("nothing"), std::out_of_range);
    // bra .loop at $105 goes back to $104: offset -3
    EXPECT_EQ(a.chunks[0].bytes[5], 0x20);
    EXPECT_EQ(a.chunks[0].bytes[6], 0xFD);
}

TEST(Directives, DataReserveAndChunks) {
    Assembly a = assemble(R"(
* comment line in column 0
  ; indented comment
        org $2000
        fcb 1,-1,'x',"ab"
        fdb $1234,-2
        fcc "Hi;there"      ; the quoted semicolon stays
        fcc /ok/
        rmb 3
        db 9
        dw 10
        fill $EE,3
        ds 2
        org $3000
        zmb 2
        end
        fcb 99               ; after end: ignored
)",
                          Isa::M6809);
    ASSERT_TRUE(a.ok) << first_error(a);
    // A chunk is a run of emitted bytes. rmb and ds move the address without emitting, so rmb
    // closes the first chunk, while db, dw and fill follow one another and share the second.
    ASSERT_EQ(a.chunks.size(), 3u);
    EXPECT_EQ(a.chunks[0].address, 0x2000);
    EXPECT_EQ(a.chunks[0].bytes, (std::vector<std::uint8_t>{1, 0xFF, 'x', 'a', 'b', 0x12, 0x34, 0xFF, 0xFE, 'H', 'i',
                                                            ';', 't', 'h', 'e', 'r', 'e', 'o', 'k'}));
    // 19 emitted bytes and 3 reserved ones put the second chunk at $2016.
    EXPECT_EQ(a.chunks[1].address, 0x2000 + 19 + 3);
    EXPECT_EQ(a.chunks[1].bytes, (std::vector<std::uint8_t>{9, 0, 10, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(a.chunks[2].address, 0x3000);
    EXPECT_EQ(a.chunks[2].bytes, (std::vector<std::uint8_t>{0, 0}));

    std::array<std::uint8_t, 0x2010> mem{};
    // A non-zero background tells an untouched cell from one that was written with 0.
    mem.fill(0x55);
    a.copy_to(mem);  // the chunk at $3000 lies beyond the span and is dropped
    EXPECT_EQ(mem[0x2000], 1);
    // The span ends at $200F, in the middle of the first chunk. Offset 15 of that chunk is the r
    // of "there", so the part that fits is copied even though the rest does not.
    EXPECT_EQ(mem[0x200F], 'r');
    EXPECT_EQ(mem[0x1FFF], 0x55);
}

TEST(Directives, ListingShowsAddressBytesAndSource) {
    Assembly a = assemble(" org $1000\nstart lda #$12 ; load\nk equ $BEEF\n", Isa::M6809);
    ASSERT_TRUE(a.ok);
    EXPECT_NE(a.listing.find("1000  86 12"), std::string::npos) << a.listing;
    EXPECT_NE(a.listing.find("start lda #$12 ; load"), std::string::npos) << a.listing;
    EXPECT_NE(a.listing.find("$BEEF"), std::string::npos) << a.listing;
}

struct ErrorCase {
    Isa isa;
    const char* source;
    int line;
    const char* message;  // expected part of the message
};

TEST(Errors, ReportedWithTheirLine) {
    // Branch distances count from the end of the branch: in the third row back is at 0 and beq
    // ends at 203, giving -203, below the limit of -128. In the org row the address of later would
    // depend on the very org that uses it.
    const ErrorCase cases[] = {
        {Isa::M6809, " nop\n lda missing\n", 2, "undefined symbol 'missing'"},
        {Isa::M6809, " bra far\n fill 0,200\nfar nop\n", 1, "branch out of range"},
        {Isa::M6809, "back nop\n fill 0,200\n beq back\n", 3, "branch out of range"},
        {Isa::M6809, " lda ,q\n", 1, "bad index register"},
        {Isa::M6809, " lda 5,x+\n", 1, "auto increment"},
        {Isa::M6809, " frob #1\n", 1, "unknown mnemonic 'FROB'"},
        {Isa::M6809, " sta #1\n", 1, "no immediate form"},
        {Isa::M6809, " lda #300\n", 1, "does not fit in a byte"},
        {Isa::M6809, " ldx #$10000\n", 1, "does not fit in 16 bits"},
        {Isa::M6809, "x1 nop\nx1 nop\n", 2, "duplicate symbol 'x1'"},
        {Isa::M6809, " fcb 256\n", 1, "does not fit in a byte"},
        {Isa::M6809, " lda #(1+2\n", 1, "missing ')'"},
        {Isa::M6809, " lda #1/0\n", 1, "division by zero"},
        {Isa::M6809, " leax $1234\n", 1, "needs an indexed operand"},
        {Isa::M6809, " pshs a,q\n", 1, "bad register"},
        {Isa::M6809, " tfr a\n", 1, "needs two registers"},
        {Isa::M6809, " nop 1\n", 1, "takes no operand"},
        {Isa::M6809, " org later\nlater nop\n", 1, "org needs a value"},
        {Isa::M6809, " lda <$1234\n", 1, "direct page"},
        {Isa::M6809, " lda [5,pc\n", 1, "missing ']'"},
        {Isa::HD6301, " ldaa 256,x\n", 1, "out of range 0..255"},
        {Isa::HD6301, " aim $01,$20\n", 1, "needs #mask,address"},
        {Isa::HD6301, " aim #1,$120\n", 1, "direct address out of range"},
        {Isa::HD6301, " ldaa 1,y\n", 1, "bad indexed operand"},
        {Isa::HD6301, " stx #1\n", 1, "no immediate form"},
        {Isa::HD6301, " bne nowhere\n", 1, "undefined symbol 'nowhere'"},
        {Isa::HD6301, " leax 1,x\n", 1, "unknown mnemonic"},
    };
    for (const ErrorCase& c : cases) {
        Assembly a = assemble(c.source, c.isa);
        EXPECT_FALSE(a.ok) << c.source;
        ASSERT_FALSE(a.errors.empty()) << c.source;
        const std::string want = "line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(a.errors[0].rfind(want, 0), 0u) << c.source << " -> " << a.errors[0];
        EXPECT_NE(a.errors[0].find(c.message), std::string::npos) << c.source << " -> " << a.errors[0];
        // One bad line withholds the output of the good lines too.
        EXPECT_TRUE(a.chunks.empty()) << c.source;
    }
}

TEST(Errors, EveryBadLineIsReportedOnce) {
    Assembly a = assemble(" lda nowhere\n nop\n bogus\n lda #1\n", Isa::M6809);
    // The faults are of different kinds, an undefined symbol and an unknown mnemonic. Both must
    // appear, once each and in source order, so assembly has to carry on past a bad line.
    ASSERT_EQ(a.errors.size(), 2u);
    EXPECT_EQ(a.errors[0].rfind("line 1: ", 0), 0u);
    EXPECT_EQ(a.errors[1].rfind("line 3: ", 0), 0u);
}

TEST(Errors, BranchAtTheEdgeOfTheRangeIsAccepted) {
    // 127 bytes forward and 128 back are the limits of an 8-bit offset.
    Assembly fwd = assemble(" bra far\n fill 0,127\nfar nop\n", Isa::M6809);
    ASSERT_TRUE(fwd.ok) << first_error(fwd);
    // The bra ends at 2 and far is at 2 + 127 = 129.
    EXPECT_EQ(fwd.chunks[0].bytes[1], 0x7F);
    Assembly back = assemble("back fill 0,126\n bra back\n", Isa::HD6301);
    ASSERT_TRUE(back.ok) << first_error(back);
    // The bra occupies bytes 126 and 127, so the offset back to 0 is 0 - 128, stored as $80.
    EXPECT_EQ(back.chunks[0].bytes[127], 0x80);
    // Branch arithmetic is 16-bit, so a branch near the top of memory
    // reaches the bottom: $FFF2 + $1E = $0010.
    Assembly wrap = assemble(" org $FFF0\n bra $0010\n", Isa::M6809);
    ASSERT_TRUE(wrap.ok) << first_error(wrap);
    EXPECT_EQ(wrap.chunks[0].bytes, (std::vector<std::uint8_t>{0x20, 0x1E}));
}

} // namespace
} // namespace mw::asmr
