// Command lines for Windows's archive tools.
#include "platform/extract_commands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mw {

namespace {

// An ASCII entry name as a wide string (plain names are ASCII).
std::wstring widened(const std::string& s) { return std::wstring(s.begin(), s.end()); }

} // namespace

// With archive C:\a.zip, destination C:\out and one entry x.bin, the result is: tar.exe -xf
// "C:\a.zip" -C "C:\out" "x.bin". Nothing is escaped, so the text relies on none of the parts
// holding a double quote.
std::wstring tar_extract_command(std::wstring_view archive, std::wstring_view destination, const ExtractPlan& plan) {
    std::wstring line = L"tar.exe -xf \"";
    line += archive;
    line += L"\" -C \"";
    line += destination;
    line += L"\"";
    for (const PlannedEntry& e : plan.entries) {
        line += L" \"";
        line += widened(e.name);
        line += L"\"";
    }
    return line;
}

namespace {

// PowerShell ends a single-quoted string at any of five quote characters:
// the ASCII one and the typographic U+2018, U+2019, U+201A and U+201B. A
// doubled one stands for itself.
bool is_powershell_single_quote(wchar_t c) {
    return c == L'\'' || c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201B;
}

} // namespace

// The quote is doubled with the same character it was, so it's becomes it''s, and a typographic
// quote is followed by its own twin.
std::wstring powershell_quote_body(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    for (wchar_t c : text) {
        out += c;
        if (is_powershell_single_quote(c)) {
            out += c;
        }
    }
    return out;
}

std::wstring powershell_extract_script(std::wstring_view archive, std::wstring_view destination,
                                       const ExtractPlan& plan) {
    std::wstring s;
    // Errors that PowerShell would otherwise report and pass over now end the script, so it can't
    // reach exit 0 after a failed step.
    s += L"$ErrorActionPreference = 'Stop'\n";
    s += L"Add-Type -AssemblyName System.IO.Compression\n";
    s += L"Add-Type -AssemblyName System.IO.Compression.FileSystem\n";
    // The dictionary maps each wanted entry name to its size limit and compares names exactly,
    // including case.
    s += L"$want = New-Object 'System.Collections.Generic.Dictionary[string,long]'\n";
    for (const PlannedEntry& e : plan.entries) {
        // Names go in without powershell_quote_body, which holds only because the plan's names
        // contain no quote.
        s += L"$want['" + widened(e.name) + L"'] = " + std::to_wstring(e.max_size) + L"\n";
    }
    // One budget is shared by all entries and shrinks with each block copied.
    s += L"$budget = [long]" + std::to_wstring(plan.total_limit) + L"\n";
    s += L"$destination = '" + powershell_quote_body(destination) + L"'\n";
    s += L"$zip = [IO.Compression.ZipFile]::OpenRead('" + powershell_quote_body(archive) + L"')\n";
    s += L"$buffer = New-Object byte[] 65536\n";
    s += L"try {\n";
    s += L"  foreach ($entry in $zip.Entries) {\n";
    s += L"    if (-not $want.ContainsKey($entry.FullName)) { continue }\n";
    s += L"    $cap = $want[$entry.FullName]\n";
    // The declared length is tested before any file is created for the entry.
    s += L"    if ($entry.Length -gt $cap -or $entry.Length -gt $budget) { exit 1 }\n";
    s += L"    $target = [IO.Path]::Combine($destination, $entry.FullName.Replace('/', '\\'))\n";
    s += L"    [void][IO.Directory]::CreateDirectory([IO.Path]::GetDirectoryName($target))\n";
    s += L"    $in = $entry.Open()\n";
    s += L"    $out = [IO.File]::Create($target)\n";
    s += L"    try {\n";
    s += L"      $written = [long]0\n";
    s += L"      while (($n = $in.Read($buffer, 0, $buffer.Length)) -gt 0) {\n";
    s += L"        $written += $n\n";
    // The bytes really read are counted too, and tested before the write. With a cap of 100000 and
    // two full reads of 65536, the second brings the count to 131072 and the script exits with
    // only the first block written.
    s += L"        if ($written -gt $cap -or $n -gt $budget) { exit 1 }\n";
    s += L"        $budget -= $n\n";
    s += L"        $out.Write($buffer, 0, $n)\n";
    s += L"      }\n";
    s += L"    } finally {\n";
    s += L"      $out.Dispose()\n";
    s += L"      $in.Dispose()\n";
    s += L"    }\n";
    s += L"  }\n";
    s += L"} finally {\n";
    s += L"  $zip.Dispose()\n";
    s += L"}\n";
    s += L"exit 0\n";
    return s;
}

std::wstring powershell_command(std::wstring_view script) {
    // UTF-16LE bytes; a wide character beyond 16 bits (where wchar_t holds
    // 32) becomes its surrogate pair.
    std::vector<std::uint8_t> bytes;
    auto unit = [&bytes](std::uint32_t u) {
        // Low byte first, as UTF-16LE requires: the letter A becomes 41 00 in hexadecimal.
        bytes.push_back(std::uint8_t(u & 0xFF));
        bytes.push_back(std::uint8_t(u >> 8));
    };
    for (const wchar_t c : script) {
        const std::uint32_t code = std::uint32_t(c);
        if (code > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            // Where wchar_t has 16 bits, surrogate pairs already in the script pass through here
            // unit by unit.
            unit(code);
        }
    }
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring line = L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ";
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold one or two bytes; missing ones count as zero and their digits
        // become equals signs. The script "A" is the bytes 41 00, so n is 2 and the output is
        // QQA=.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | (n > 1 ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                (n > 2 ? std::uint32_t(bytes[i + 2]) : 0);
        line += wchar_t(kDigits[(v >> 18) & 63]);
        line += wchar_t(kDigits[(v >> 12) & 63]);
        line += n > 1 ? wchar_t(kDigits[(v >> 6) & 63]) : L'=';
        line += n > 2 ? wchar_t(kDigits[v & 63]) : L'=';
    }
    return line;
}

} // namespace mw
