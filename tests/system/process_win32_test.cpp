// Windows services run for real (under Wine in CI): run_command's exit-code
// rule and wait, how Windows itself splits the tar command line, the
// archive extractor and extract_archive when neither tool is installed, and
// the icon group resource in the program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include "platform/extract_commands.h"
#include "platform/process.h"
#include "romset/archive.h"
#include "romset/fake_set.h"
#include "romset/rom_source.h"
#include "shared/error.h"
#include "system/stored_zip.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

// A non-zero exit code and a program that cannot be started both come back as false, so the caller
// can't tell them apart. "exit -1" reaches the parent as the unsigned code 0xFFFFFFFF, which makes
// the rule a comparison with zero and not a test of sign.
TEST(RunCommand, TrueExactlyWhenTheProcessExitsWithZero) {
    const struct {
        const wchar_t* line;
        bool ok;
    } cases[] = {
        {L"cmd.exe /c exit 0", true},
        {L"cmd.exe /c exit 1", false},
        {L"cmd.exe /c exit 2", false},
        {L"cmd.exe /c exit 255", false},
        {L"cmd.exe /c exit -1", false},
        {L"mw-no-such-program-4711.exe -xf a.zip", false}, // cannot be started
        {L"\"C:\\no such folder\\tar.exe\" -xf a.zip", false},
    };
    for (const auto& c : cases) {
        // Copying wide characters one by one into a narrow string keeps the text only because
        // these lines are plain ASCII.
        EXPECT_EQ(run_command(c.line), c.ok) << std::string(c.line, c.line + std::wcslen(c.line));
    }
}

TEST(RunCommand, ReturnsOnlyAfterTheProcessHasEnded) {
    test::TempFolder tmp;
    const fs::path marker = tmp / "marker.txt";
    // The child spends a while in a loop before writing the marker.
    const std::wstring line = L"cmd.exe /c for /l %i in (1,1,300) do @ver >nul & echo finished> \"" +
                              marker.wstring() + L"\"";
    ASSERT_TRUE(run_command(line));
    std::ifstream in(marker);
    std::string text;
    std::getline(in, text);
    // Only the first eight characters count, so whatever cmd puts after the word is ignored. If
    // the marker is missing, the text is empty and substr(0, 8) gives "", which fails the
    // comparison and doesn't throw.
    EXPECT_EQ(text.substr(0, 8), "finished");
}

TEST(TarCommand, WindowsSplitsItIntoTheIntendedArguments) {
    const struct {
        const wchar_t* archive;
        const wchar_t* destination;
    } cases[] = {
        {L"C:\\roms\\gloamrot.zip", L"C:\\roms\\rom\\_mame_extract"},
        {L"C:\\My ROMs\\O'Brien's set.zip", L"D:\\Data Folder\\rom\\_mame_extract"},
        {L"\\\\server\\share\\a b\\g.zip", L"C:\\x\\y z"},
    };
    for (const auto& c : cases) {
        int count = 0;
        ExtractPlan plan;
        // The second name holds a space and parentheses, so it stays one argument only if the
        // command quotes it.
        plan.entries = {{"mw1_prg0.bin", 1}, {"Gloam Rot (v1)/mw_obj-7.bin", 1}};
        // The returned pointer array and the strings it points to are one block that belongs to
        // the caller. They are copied into wide strings before LocalFree, because args dangles
        // afterwards.
        LPWSTR* args = CommandLineToArgvW(tar_extract_command(c.archive, c.destination, plan).c_str(), &count);
        ASSERT_NE(args, nullptr);
        std::vector<std::wstring> got(args, args + count);
        LocalFree(args);
        // Seven arguments are expected: five for the program, options and paths, then one for each
        // entry. The quotes are gone after splitting, while the single quote in O'Brien stays
        // because it means nothing to this splitter.
        EXPECT_EQ(got, (std::vector<std::wstring>{L"tar.exe", L"-xf", c.archive, L"-C", c.destination, L"mw1_prg0.bin",
                                                  L"Gloam Rot (v1)/mw_obj-7.bin"}));
    }
}

bool tool_installed(const wchar_t* name) {
    wchar_t found[MAX_PATH];
    // The null path makes Windows use its own search order, which includes this program's folder
    // and the current folder as well as PATH. Copies planted there would count as installed, so
    // ask before planting any. Zero means not found.
    return SearchPathW(nullptr, name, nullptr, MAX_PATH, found, nullptr) != 0;
}

// A real archive holding one of the set's files, and what to take out of it.
std::vector<std::uint8_t> one_file_zip() { return test::stored_zip({{"mw1_prg0.bin", {1, 2, 3}}}); }
// Name and size must match what one_file_zip stores: three bytes under the same name.
ArchiveWanted one_file_wanted() {
    ArchiveWanted wanted;
    wanted.files = {{"mw1_prg0.bin", 3}};
    wanted.total_limit = 6;
    return wanted;
}

// With either tool present the unpacking could succeed, so the test runs only where both are
// absent.
TEST(UnpackZip, FailsWithoutTarAndPowerShellAndWritesNothing) {
    if (tool_installed(L"tar.exe") || tool_installed(L"powershell.exe")) {
        GTEST_SKIP() << "this system has tar.exe or powershell.exe";
    }
    test::TempFolder tmp;
    test::write_bytes(tmp / "gloamrot.zip", one_file_zip());
    // The folder must exist beforehand, since fs::is_empty throws for a missing path.
    fs::create_directories(tmp / "dest");
    EXPECT_FALSE(unpack_zip(tmp / "gloamrot.zip", tmp / "dest", one_file_wanted()));
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
    // Not an archive: refused before any tool would run.
    test::write_bytes(tmp / "bad.zip", {'P', 'K', 5, 6});
    // The four bytes are just the signature that begins a zip's end record, with the rest of the
    // record absent.
    EXPECT_FALSE(unpack_zip(tmp / "bad.zip", tmp / "dest", one_file_wanted()));

    // The same through the ROM-set code: its error names the archive.
    const fs::path archive = tmp / "with space" / "gloamrot.zip";
    fs::create_directories(archive.parent_path());
    test::write_bytes(archive, test::stored_zip({{"mw1_prg0.bin", std::vector<std::uint8_t>(65536, 7)}}));
    try {
        extract_archive(archive, tmp / "rom" / "_mame_extract");
        // Reached only if extract_archive returns normally, so a silent failure is caught here.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Zip extract failed for " + archive.string());
    }
}

// A program named tar.exe or powershell.exe in the current folder or in the
// program's own folder is never started in place of the system's tools.
TEST(UnpackZip, ToolsOfTheSameNameElsewhereAreNeverStarted) {
    if (tool_installed(L"tar.exe") || tool_installed(L"powershell.exe")) {
        GTEST_SKIP() << "this system has tar.exe or powershell.exe";
    }
    test::TempFolder tmp;
    wchar_t own[MAX_PATH];
    // The count leaves out the terminating null, so it is used directly as the string's length.
    // Zero means the call failed.
    const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
    ASSERT_GT(n, 0u);
    const fs::path own_folder = fs::path(std::wstring(own, n)).parent_path();
    std::vector<fs::path> planted;
    for (const fs::path& folder : {tmp.path(), own_folder}) {
        for (const char* name : {"tar.exe", "powershell.exe"}) {
            // Overwriting lets the test start even if an earlier run left its copies in the
            // program's folder.
            fs::copy_file(MW_EXIT_ZERO, folder / name, fs::copy_options::overwrite_existing);
            planted.push_back(folder / name);
        }
    }
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(tmp.path().c_str());
    test::write_bytes(tmp / "gloamrot.zip", one_file_zip());
    fs::create_directories(tmp / "dest");
    // The result is kept and checked last, so the current folder is restored and the planted files
    // are removed even when the expectation fails.
    const bool unpacked = unpack_zip(tmp / "gloamrot.zip", tmp / "dest", one_file_wanted());
    // Windows won't delete a folder that is a process's current one, so this must come before tmp
    // cleans up.
    SetCurrentDirectoryW(previous);
    for (const fs::path& p : planted) {
        // Copies left in the program's own folder would make tool_installed return true and the
        // tests that use it skip.
        fs::remove(p);
    }
    EXPECT_FALSE(unpacked); // a planted program would have "succeeded"
}

// The bytes of resource `id` of `type` in the module, or empty.
std::vector<std::uint8_t> resource(HMODULE module, LPCWSTR type, int id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (info == nullptr) {
        return {};
    }
    HGLOBAL handle = LoadResource(module, info);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(handle));
    // The data belongs to the loaded module. Returning a copy keeps the bytes valid after
    // FreeLibrary.
    return std::vector<std::uint8_t>(data, data + SizeofResource(module, info));
}

TEST(ProgramResources, IconGroup101HoldsSevenPngImagesOfTheWindowSizes) {
    const std::wstring program = fs::path(MW_PROGRAM).wstring();
    // Loaded as data, the program's code doesn't run, yet its resources can still be looked up.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << MW_PROGRAM;
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries: width,
    // height (0 = 256), colours, reserved, planes, bits, size, icon id.
    const std::vector<std::uint8_t> group = resource(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, 101);
    ASSERT_GE(group.size(), 6u);
    auto le16 = [](const std::uint8_t* p) { return unsigned(p[0] | p[1] << 8); };
    EXPECT_EQ(le16(&group[2]), 1u);
    ASSERT_EQ(le16(&group[4]), 7u);
    // The exact size, 6 + 7 * 14 = 104, also keeps the loop in bounds: the last entry starts at
    // byte 90 and ends at 103.
    ASSERT_EQ(group.size(), 6u + 7u * 14u);
    const unsigned sizes[7] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
        const std::uint8_t* e = &group[6 + 14 * std::size_t(i)];
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(e[0], sizes[i] % 256);
        EXPECT_EQ(e[1], sizes[i] % 256);
        EXPECT_EQ(le16(e + 6), 32u);
        // Bytes 12 and 13 of a group entry are the id of a separate icon resource, where an .ico
        // file has a four-byte file offset.
        const std::vector<std::uint8_t> image = resource(module, MAKEINTRESOURCEW(3) /* RT_ICON */, int(le16(e + 12)));
        // 24 bytes cover the 8-byte signature, the length and type of the IHDR chunk, and the
        // width and height.
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8), 0);
        // PNG numbers are big-endian: 00 00 01 00 gives 256. This tells the largest image's real
        // width, which the entry can only show as 0.
        const unsigned width = unsigned(image[16]) << 24 | image[17] << 16 | image[18] << 8 | image[19];
        EXPECT_EQ(width, sizes[i]);
    }
    FreeLibrary(module);
}

TEST(ProgramResources, VersionResourceCarriesTheProjectVersion) {
    const std::wstring program = fs::path(MW_PROGRAM).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << MW_PROGRAM;
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    // VerQueryValueW hands out pointers into info, so nothing is freed and info must outlive them.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    ASSERT_GE(fixed_size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two parts, so 0x00010002 and 0x00030000 read as "1.2.3". The fourth part,
    // the low word of dwFileVersionLS, is left out of the text.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, MW_PROJECT_VERSION);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    // 040904B0 names the string block: language 0409 is US English and 04B0 is code page 1200,
    // Unicode.
    const std::pair<const wchar_t*, std::string> strings[] = {
        {L"\\StringFileInfo\\040904B0\\ProductName", "Mirewick"},
        {L"\\StringFileInfo\\040904B0\\ProductVersion", MW_PROJECT_VERSION},
        {L"\\StringFileInfo\\040904B0\\FileVersion", MW_PROJECT_VERSION},
        {L"\\StringFileInfo\\040904B0\\OriginalFilename", "mirewick.exe"},
    };
    for (const auto& [key, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &length)) << expected;
        // The length can include the terminating null, so an eight-letter value may be reported as
        // 9. One trailing null is dropped, and the length > 0 test avoids reading before the start
        // of an empty value.
        const std::wstring wide(value, length > 0 && value[length - 1] == 0 ? length - 1 : length);
        EXPECT_EQ(std::string(wide.begin(), wide.end()), expected);
    }
}

} // namespace
} // namespace mw
