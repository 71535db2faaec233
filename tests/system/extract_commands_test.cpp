// The command lines that unpack the ROM archive on Windows, written out by
// hand for paths with spaces, single quotes and other characters.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/extract_commands.h"

namespace mw {
namespace {

struct PathPair {
    const wchar_t* archive;
    const wchar_t* destination;
};

const PathPair kPaths[] = {
    {L"C:\\roms\\gloamrot.zip", L"C:\\roms\\rom\\_mame_extract"},
    {L"C:\\My ROMs\\gloam rot.zip", L"D:\\Data Folder\\rom\\_mame_extract"},
    {L"C:\\Users\\O'Brien\\gloamrot.zip", L"C:\\Users\\O'Brien\\rom\\_mame_extract"},
    {L"\\\\server\\share\\it''s\\g.zip", L"C:\\a'b'c\\x"},
    {L"C:\\Caf\u00e9\\\u4e2d\u6587\\gloamrot.zip", L"C:\\Caf\u00e9\\rom\\_mame_extract"},
};

ExtractPlan two_entries() {
    ExtractPlan plan;
    plan.entries = {{"mw1_prg0.bin", 16}, {"Gloam Rot (v1)/mw_obj-7.bin", 8}};
    plan.total_limit = 48;
    return plan;
}

TEST(ExtractCommands, TarLineQuotesBothPathsAsTheyAreAndNamesTheEntries) {
    EXPECT_EQ(tar_extract_command(L"C:\\roms\\gloamrot.zip", L"C:\\roms\\rom\\_mame_extract", two_entries()),
              L"tar.exe -xf \"C:\\roms\\gloamrot.zip\" -C \"C:\\roms\\rom\\_mame_extract\" \"mw1_prg0.bin\" "
              L"\"Gloam Rot (v1)/mw_obj-7.bin\"");
    EXPECT_EQ(tar_extract_command(L"C:\\My ROMs\\it's.zip", L"D:\\x y", ExtractPlan{}),
              L"tar.exe -xf \"C:\\My ROMs\\it's.zip\" -C \"D:\\x y\"");
    for (const PathPair& p : kPaths) {
        EXPECT_EQ(tar_extract_command(p.archive, p.destination, ExtractPlan{}),
                  std::wstring(L"tar.exe -xf \"") + p.archive + L"\" -C \"" + p.destination + L"\"");
    }
}

TEST(ExtractCommands, PowerShellQuoteBodyDoublesEverySingleQuote) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L"C:\\plain path\\g.zip", L"C:\\plain path\\g.zip"},
        {L"'", L"''"},
        {L"O'Brien", L"O''Brien"},
        {L"it''s", L"it''''s"},
        {L"'lead and trail'", L"''lead and trail''"},
        {L"a\"b$c`d;e", L"a\"b$c`d;e"},                    // only quotes change: the string is single-quoted
        {L"Bob\u2019s \u2018Games\u2019", L"Bob\u2019\u2019s \u2018\u2018Games\u2019\u2019"}, // typographic quotes end it too
        {L"\u201a\u201b", L"\u201a\u201a\u201b\u201b"},
        {L"\u201c\u201d", L"\u201c\u201d"},                // double quotes are not single quotes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(powershell_quote_body(c.in), c.out);
    }
}

// The single-quoted PowerShell string that starts right after `marker` in
// the script, read back the way PowerShell does: a quote ends the string
// unless the next character is a quote too, in which case that one is kept.
std::wstring powershell_string_after(const std::wstring& script, const std::wstring& marker) {
    auto quote = [](wchar_t c) { return c == L'\'' || (c >= 0x2018 && c <= 0x201B); };
    std::size_t i = script.find(marker);
    if (i == std::wstring::npos || !quote(script[i + marker.size()])) {
        return L"(not found)";
    }
    std::wstring s;
    for (i += marker.size() + 1; i < script.size(); ++i) {
        if (quote(script[i])) {
            if (i + 1 < script.size() && quote(script[i + 1])) {
                s += script[++i];
                continue;
            }
            return s;
        }
        s += script[i];
    }
    return L"(unterminated)";
}

TEST(ExtractCommands, EveryPathReadsBackAsOneWholePowerShellString) {
    std::vector<PathPair> paths(std::begin(kPaths), std::end(kPaths));
    paths.push_back({L"C:\\Bob\u2019s\\g.zip", L"C:\\\u2018x\u201b"});
    for (const PathPair& p : paths) {
        const std::wstring script = powershell_extract_script(p.archive, p.destination, two_entries());
        EXPECT_EQ(powershell_string_after(script, L"OpenRead("), p.archive);
        EXPECT_EQ(powershell_string_after(script, L"$destination = "), p.destination);
    }
}

TEST(ExtractCommands, PowerShellScriptTakesOnlyThePlannedEntriesWithinTheirSizes) {
    const std::wstring script = powershell_extract_script(L"C:\\a.zip", L"C:\\d", two_entries());
    EXPECT_EQ(powershell_string_after(script, L"$want["), L"mw1_prg0.bin");
    EXPECT_NE(script.find(L"$want['mw1_prg0.bin'] = 16\n"), std::wstring::npos);
    EXPECT_NE(script.find(L"$want['Gloam Rot (v1)/mw_obj-7.bin'] = 8\n"), std::wstring::npos);
    EXPECT_NE(script.find(L"$budget = [long]48\n"), std::wstring::npos);
    // Declared sizes are checked before an entry is opened, written ones
    // while it is copied; nothing but the wanted names is taken.
    const std::size_t skip = script.find(L"if (-not $want.ContainsKey($entry.FullName)) { continue }");
    const std::size_t declared = script.find(L"if ($entry.Length -gt $cap -or $entry.Length -gt $budget) { exit 1 }");
    const std::size_t open = script.find(L"$entry.Open()");
    const std::size_t written = script.find(L"if ($written -gt $cap -or $n -gt $budget) { exit 1 }");
    const std::size_t write = script.find(L"$out.Write(");
    ASSERT_NE(skip, std::wstring::npos);
    ASSERT_NE(declared, std::wstring::npos);
    ASSERT_NE(written, std::wstring::npos);
    EXPECT_LT(skip, declared);
    EXPECT_LT(declared, open);
    EXPECT_LT(written, write);
    EXPECT_EQ(script.find(L"ExtractToDirectory"), std::wstring::npos);
}

TEST(ExtractCommands, PowerShellLineCarriesTheScriptAsUtf16InBase64) {
    const std::wstring prefix = L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ";
    // Worked out by hand: "dir" is 64 00 69 00 72 00; "é" E9 00; U+1F600
    // the surrogates 3D D8 00 DE.
    const struct {
        const wchar_t* script;
        const wchar_t* base64;
    } cases[] = {
        {L"", L""},
        {L"d", L"ZAA="},
        {L"di", L"ZABpAA=="},
        {L"dir", L"ZABpAHIA"},
        {L"\u00e9", L"6QA="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(powershell_command(c.script), prefix + c.base64) << c.base64;
    }
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(powershell_command(std::wstring(1, wchar_t(0x1F600))), prefix + L"PdgA3g==");
    } else {
        EXPECT_EQ(powershell_command(L"\xD83D\xDE00"), prefix + L"PdgA3g==");
    }
}

} // namespace
} // namespace mw
