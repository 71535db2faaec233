// Command lines for Windows's archive tools.
#include "platform/extract_commands.h"

namespace mw {

std::wstring tar_extract_command(std::wstring_view archive, std::wstring_view destination) {
    std::wstring line = L"tar.exe -xf \"";
    line += archive;
    line += L"\" -C \"";
    line += destination;
    line += L"\"";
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

std::wstring powershell_extract_command(std::wstring_view archive, std::wstring_view destination) {
    std::wstring line = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "
                        L"Add-Type -AssemblyName System.IO.Compression.FileSystem; "
                        L"[IO.Compression.ZipFile]::ExtractToDirectory('";
    line += powershell_quote_body(archive);
    line += L"', '";
    line += powershell_quote_body(destination);
    line += L"')";
    return line;
}

} // namespace mw
