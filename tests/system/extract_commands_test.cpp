// The command lines that unpack the ROM archive on Windows, written out by
// hand for paths with spaces, single quotes and other characters.
#include <gtest/gtest.h>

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

TEST(ExtractCommands, TarLineQuotesBothPathsAsTheyAre) {
    EXPECT_EQ(tar_extract_command(L"C:\\roms\\gloamrot.zip", L"C:\\roms\\rom\\_mame_extract"),
              L"tar.exe -xf \"C:\\roms\\gloamrot.zip\" -C \"C:\\roms\\rom\\_mame_extract\"");
    EXPECT_EQ(tar_extract_command(L"C:\\My ROMs\\it's.zip", L"D:\\x y"),
              L"tar.exe -xf \"C:\\My ROMs\\it's.zip\" -C \"D:\\x y\"");
    for (const PathPair& p : kPaths) {
        EXPECT_EQ(tar_extract_command(p.archive, p.destination),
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

TEST(ExtractCommands, PowerShellLineWrapsBothPathsInSingleQuotes) {
    const std::wstring prefix =
        L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command Add-Type -AssemblyName "
        L"System.IO.Compression.FileSystem; [IO.Compression.ZipFile]::ExtractToDirectory('";
    EXPECT_EQ(powershell_extract_command(L"C:\\roms\\gloamrot.zip", L"C:\\roms\\rom\\_mame_extract"),
              prefix + L"C:\\roms\\gloamrot.zip', 'C:\\roms\\rom\\_mame_extract')");
    EXPECT_EQ(powershell_extract_command(L"C:\\Users\\O'Brien\\My ROMs\\g.zip", L"C:\\it's\\x"),
              prefix + L"C:\\Users\\O''Brien\\My ROMs\\g.zip', 'C:\\it''s\\x')");
}

// Reads the two single-quoted PowerShell strings of the extraction line back
// the way PowerShell does: a quote ends the string unless the next character
// is a quote too, in which case that one is kept.
std::vector<std::wstring> powershell_strings(const std::wstring& line) {
    auto quote = [](wchar_t c) { return c == L'\'' || (c >= 0x2018 && c <= 0x201B); };
    std::vector<std::wstring> out;
    std::size_t i = line.find(L"ExtractToDirectory(");
    for (; i < line.size(); ++i) {
        if (!quote(line[i])) {
            continue;
        }
        std::wstring s;
        for (++i; i < line.size(); ++i) {
            if (quote(line[i])) {
                if (i + 1 < line.size() && quote(line[i + 1])) {
                    s += line[++i];
                    continue;
                }
                break;
            }
            s += line[i];
        }
        out.push_back(s);
    }
    return out;
}

TEST(ExtractCommands, EveryPathReadsBackAsOneWholePowerShellString) {
    for (const PathPair& p : kPaths) {
        const std::vector<std::wstring> strings = powershell_strings(powershell_extract_command(p.archive, p.destination));
        ASSERT_EQ(strings.size(), 2u);
        EXPECT_EQ(strings[0], p.archive);
        EXPECT_EQ(strings[1], p.destination);
    }
    const std::vector<std::wstring> typographic =
        powershell_strings(powershell_extract_command(L"C:\\Bob\u2019s\\g.zip", L"C:\\\u2018x\u201b"));
    ASSERT_EQ(typographic.size(), 2u);
    EXPECT_EQ(typographic[0], L"C:\\Bob\u2019s\\g.zip");
    EXPECT_EQ(typographic[1], L"C:\\\u2018x\u201b");
}

} // namespace
} // namespace mw
