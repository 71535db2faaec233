// Recognising and checking a ROM set: a folder of files with fuzzed names
// (the set's own names, other cases, or anything) and fuzzed (sparse) sizes,
// scanned, identified and checked; the report names each problem file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

// Aborts on two broken promises: a map key that is not the lower-cased file name, and a common
// file absent from the map but not named in the report. Real names from both lists are mixed in
// because random text would hardly ever form a recognisable set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const fs::path& folder = mw::fuzz::fresh_scratch_folder();
    const auto& common = mw::common_rom_files();
    const auto& specific = mw::gloamrot_set().specific_files;
    const int count = in.ConsumeIntegralInRange<int>(0, 40);
    // Once the input is used up the provider returns the lowest value of each range, so further
    // rounds would only make the first common file again with size 0.
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        std::string name;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: name = common[in.ConsumeIntegralInRange<std::size_t>(0, common.size() - 1)].name; break;
        case 1: name = specific[in.ConsumeIntegralInRange<std::size_t>(0, specific.size() - 1)].name; break;
        case 2:
            name = common[in.ConsumeIntegralInRange<std::size_t>(0, common.size() - 1)].name;
            for (char& c : name) {
                // The bool is drawn before the letter test, so each character uses one, letter or
                // not.
                if (in.ConsumeBool() && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            }
            break;
        default: name = in.ConsumeRandomLengthString(24); break;
        }
        // The name must stay a single entry inside the scratch folder: a slash would lead
        // elsewhere, the dot names are folders themselves, and a NUL would end the name early in
        // the system call.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name == "." || name == "..") {
            continue;
        }
        std::error_code ec;
        const fs::path p = folder / name;
        { std::ofstream touch(p, std::ios::binary); }
        // Resizing needs an existing file, hence the empty one made and closed just before. A
        // failure only sets ec, and the loop goes on.
        fs::resize_file(p, in.ConsumeIntegralInRange<std::uintmax_t>(0, 300000), ec);
    }
    const mw::RomFileMap files = mw::scan_rom_folder(folder);
    for (const auto& [key, path] : files) {
        if (key != mw::ascii_lower(path.filename().string())) std::abort();
    }
    if (const mw::SetDescriptor* set = mw::identify_set(files)) {
        const std::string report = mw::validation_report(files, *set);
        // Checked one way only: a present file may be listed or not.
        for (const mw::RomFile& f : common) {
            const bool listed = report.find(f.name) != std::string::npos;
            const bool present = files.count(f.name) != 0;
            if (!present && !listed) std::abort(); // a missing file must be named
        }
    }
    return 0;
}
