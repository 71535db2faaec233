// The command lines that unpack the ROM archive with Windows's own tools:
// tar.exe (bsdtar, shipped with Windows 10 and later) and, where it is
// missing or fails, a PowerShell script over .NET's ZipArchive. Both are
// told exactly which entries to take out (an ExtractPlan); the script also
// keeps each entry within its size and all within the total while writing.
// Plain text functions so the quoting can be checked anywhere;
// unzip_win32.cpp runs them.
#pragma once

#include <string>
#include <string_view>

#include "platform/zip_plan.h"

namespace mw {

// tar.exe -xf "ARCHIVE" -C "DESTINATION" "ENTRY" ... — the paths inside
// double quotes exactly as given (a Windows path cannot hold a double
// quote), then the plan's entry names, each quoted (plain names: no quote,
// pattern character or leading '-').
std::wstring tar_extract_command(std::wstring_view archive, std::wstring_view destination, const ExtractPlan& plan);

// The text between the quotes of a PowerShell single-quoted string: every
// single quote doubled (the typographic ones too, which PowerShell also
// reads as quotes), nothing else changed.
std::wstring powershell_quote_body(std::wstring_view text);

// The PowerShell script that takes the plan's entries out of ARCHIVE into
// DESTINATION: only those names, each refused when it declares more than
// its size, and the copy stopped (exit code 1) as soon as an entry or the
// whole passes its limit.
std::wstring powershell_extract_script(std::wstring_view archive, std::wstring_view destination,
                                       const ExtractPlan& plan);

// powershell.exe ... -EncodedCommand BASE64: the script as UTF-16LE in
// Base64, which no quoting rule of the command line can touch.
std::wstring powershell_command(std::wstring_view script);

} // namespace mw
