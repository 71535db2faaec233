// The prepared-set loader on a folder made from the input: a fuzzed
// "set.txt" and seven images of fuzzed sizes and bytes (the main image often
// exactly 4 MiB, so loads get past the size rules), some missing or
// replaced by a folder. A load either succeeds with the stated sizes or
// raises Error.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "romset/prepared_set.h"
#include "scratch_folder.h"
#include "shared/error.h"

namespace fs = std::filesystem;

namespace {

const char* const kImages[] = {"mainrom.bin",  "audiocpu.bin", "mcu.bin",    "voice.bin",
                               "tgentmap.bin", "tgenmask.bin", "sprites.bin"};

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const fs::path& folder = mw::fuzz::fresh_scratch_folder();
    if (in.ConsumeBool()) {
        write(folder / "set.txt", in.ConsumeRandomLengthString(512));
    }
    for (const char* name : kImages) {
        const fs::path p = folder / name;
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: break; // missing
        case 1: fs::create_directory(p); break;
        case 2: {
            // a sparse file of an exact or nearby size
            write(p, in.ConsumeRandomLengthString(64));
            std::error_code ec;
            const std::uintmax_t sizes[] = {0x400000, 0x3FFFFF, 0x400001, 4096, 4095, 8192, 0x1000001};
            fs::resize_file(p, sizes[in.ConsumeIntegralInRange<std::size_t>(0, 6)], ec);
            break;
        }
        default: write(p, in.ConsumeRandomLengthString(6000)); break;
        }
    }
    try {
        const mw::PreparedSet set = mw::load_prepared_set(folder);
        if (set.main_rom.size() != 0x400000 || set.mcu_rom.size() < 4096) {
            std::abort();
        }
    } catch (const mw::Error&) {
    }
    return 0;
}
