// The command lines that unpack the ROM archive with Windows's own tools:
// tar.exe (bsdtar, shipped with Windows 10 and later) and, where it is
// missing or fails, PowerShell's ZipFile class. Plain text functions so the
// quoting can be checked anywhere; process_win32.cpp runs them.
#pragma once

#include <string>
#include <string_view>

namespace mw {

// tar.exe -xf "ARCHIVE" -C "DESTINATION" — the paths inside double quotes,
// exactly as given (a Windows path cannot hold a double quote).
std::wstring tar_extract_command(std::wstring_view archive, std::wstring_view destination);

// The text between the quotes of a PowerShell single-quoted string: every
// single quote doubled (the typographic ones too, which PowerShell also
// reads as quotes), nothing else changed.
std::wstring powershell_quote_body(std::wstring_view text);

// powershell.exe ... [IO.Compression.ZipFile]::ExtractToDirectory('ARCHIVE',
// 'DESTINATION') with both paths as single-quoted strings.
std::wstring powershell_extract_command(std::wstring_view archive, std::wstring_view destination);

} // namespace mw
