// The C++ header form of an assembly (mwasm --cpp): fixtures assembled into
// headers when the tests were built, against the assembler run here on the
// same texts and against values worked out by hand; and the names and
// assemblies the writer refuses.
#include "shared/assembled.h"
#include "mwasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "header_code.h"
#include "header_empty.h"
#include "header_equates.h"

namespace mw::asmr {
namespace {

// Fixture sources are read from the MW_TEST_DATA directory, assembled again at run time and
// compared with the AssembledProgram constants that the included headers define. A second test
// holds the same constants to literal bytes and values, so an error shared by the build-time and
// run-time paths would still show. The last test calls cpp_header() directly to see which names
// and assemblies it rejects. Files are opened in binary mode, so the assembler gets the text with
// its line endings unchanged.
std::string read_fixture(const char* name) {
    std::ifstream in(std::string(MW_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::int32_t> symbol_map(const AssembledProgram& p) {
    std::map<std::string, std::int32_t> out;
    for (const AssembledSymbol& s : p.symbols) {
        // emplace keeps the first entry for a repeated name, so duplicates disappear here, as does
        // the original order. Callers that care check the symbol count and the sorting separately.
        out.emplace(std::string(s.name), s.value);
    }
    return out;
}

TEST(CppHeader, BuildTimeProgramsEqualTheAssemblersOutput) {
    struct Case {
        const char* file;
        const AssembledProgram& built;
        Isa isa;
    };
    // The programs lie under test, under test::fixtures and at global scope, which covers names
    // with different numbers of qualifiers.
    const Case cases[] = {
        {"header_code.asm", test::k_header_code, Isa::M6809},
        {"header_equates.asm", test::fixtures::k_header_equates, Isa::HD6301},
        {"header_empty.asm", ::k_header_empty, Isa::M6809},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = read_fixture(c.file);
        // A file that cannot be opened yields an empty string, which could otherwise pass for the
        // fixture without chunks or symbols.
        ASSERT_FALSE(text.empty());
        const Assembly as = assemble(text, c.isa);
        ASSERT_TRUE(as.ok);
        // This has to be fatal, since the loop indexes both lists with the same i.
        ASSERT_EQ(c.built.chunks.size(), as.chunks.size());
        for (std::size_t i = 0; i < as.chunks.size(); ++i) {
            EXPECT_EQ(c.built.chunks[i].address, as.chunks[i].address) << "chunk " << i;
            // std::ranges::equal accepts two different container types and also fails when the
            // lengths differ.
            EXPECT_TRUE(std::ranges::equal(c.built.chunks[i].bytes, as.chunks[i].bytes)) << "chunk " << i;
        }
        EXPECT_EQ(symbol_map(c.built), as.symbols);
        EXPECT_EQ(c.built.symbols.size(), as.symbols.size()); // none twice
    }
}

TEST(CppHeader, CodeFixtureHoldsTheBytesAndValuesWorkedOutByHand) {
    const AssembledProgram& p = test::k_header_code;
    ASSERT_EQ(p.chunks.size(), 2u);
    EXPECT_EQ(p.chunks[0].address, 0x1000);
    // lda #-5; deca; bne back to deca (-3 from the next instruction); rts
    EXPECT_EQ(std::vector<std::uint8_t>(p.chunks[0].bytes.begin(), p.chunks[0].bytes.end()),
              (std::vector<std::uint8_t>{0x86, 0xFB, 0x4A, 0x26, 0xFD, 0x39}));
    EXPECT_EQ(p.chunks[1].address, 0xFFF0);
    // The last two words equal the addresses of start ($1000) and table ($FFF0), high byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(p.chunks[1].bytes.begin(), p.chunks[1].bytes.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0x10, 0x00, 0xFF, 0xF0}));
    // The smallest 32-bit value is a special case for generated C++: -2147483648 is a minus sign
    // applied to a number that does not fit in a 32-bit int.
    const std::map<std::string, std::int32_t> expected = {
        {"LEAST", std::numeric_limits<std::int32_t>::min()},
        {"MOST", 0x7FFFFFFF},
        {"NEG", -5},
        {"WIDE", 0x12345},
        {"ZERO", 0},
        {"start", 0x1000},
        {"start.loop", 0x1002},
        {"table", 0xFFF0},
    };
    EXPECT_EQ(symbol_map(p), expected);
    // sorted by name, as a reader of the header expects
    EXPECT_TRUE(std::ranges::is_sorted(p.symbols, {}, &AssembledSymbol::name));

    EXPECT_TRUE(test::fixtures::k_header_equates.chunks.empty());
    EXPECT_EQ(symbol_map(test::fixtures::k_header_equates),
              (std::map<std::string, std::int32_t>{{"MASK", ~0x0F}, {"PORT", 0x17}}));
    EXPECT_TRUE(k_header_empty.chunks.empty());
    EXPECT_TRUE(k_header_empty.symbols.empty());
}

TEST(CppHeader, RefusesNamesThatAreNotCppNamesAndFailedAssemblies) {
    // With a good assembly, an exception in the loops below can come from the name alone.
    const Assembly ok = assemble(" org $10\n fcb 1\n", Isa::M6809);
    ASSERT_TRUE(ok.ok);
    // Each part between double colons must be an identifier, so empty parts, leading digits and
    // runs of one, three or four colons are refused.
    for (const char* name : {"", "9lives", "a b", "a-b", "ns::", "::a", "ns::9x", "a:::b", "a::::b", "ns:x"}) {
        EXPECT_THROW(cpp_header(ok, name, "x.asm"), std::invalid_argument) << '"' << name << '"';
    }
    for (const char* name : {"a", "_a9", "ns::a", "one::two::three"}) {
        EXPECT_NO_THROW(cpp_header(ok, name, "x.asm")) << name;
    }
    const Assembly bad = assemble(" lda ,Q\n", Isa::M6809);
    ASSERT_FALSE(bad.ok);
    // The name is acceptable here, which leaves the failed assembly as the reason for the
    // exception.
    EXPECT_THROW(cpp_header(bad, "a", "x.asm"), std::invalid_argument);
}

} // namespace
} // namespace mw::asmr
