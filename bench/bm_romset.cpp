// Preparation and loading of a generated set: building the seven images from
// the 30 chips and reading a prepared folder.
#include <benchmark/benchmark.h>

#include "../tests/romset/fake_set.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace {

using mw::test::TempFolder;

// The fake set is written and scanned once before the loop, so only build_images is timed. Every
// pass builds into the same folder, so later passes run over the files the first one left.
void BM_BuildImages(benchmark::State& state) {
    TempFolder tmp;
    mw::test::write_fake_set(tmp / "mame");
    const mw::RomFileMap files = mw::scan_rom_folder(tmp / "mame");
    std::filesystem::create_directory(tmp / "rom");
    for (auto _ : state) {
        mw::build_images(files, mw::gloamrot_set(), tmp / "rom");
    }
}
BENCHMARK(BM_BuildImages)->Unit(benchmark::kMillisecond);

void BM_LoadPreparedSet(benchmark::State& state) {
    TempFolder tmp;
    mw::test::write_fake_set(tmp / "mame");
    std::filesystem::create_directory(tmp / "rom");
    // The load below reads these images, so they have to be built first, outside the timing.
    mw::build_images(mw::scan_rom_folder(tmp / "mame"), mw::gloamrot_set(), tmp / "rom");
    for (auto _ : state) {
        // The set is destroyed at the end of each pass, so freeing it is timed too.
        mw::PreparedSet set = mw::load_prepared_set(tmp / "rom");
        benchmark::DoNotOptimize(set.main_rom.data());
    }
}
BENCHMARK(BM_LoadPreparedSet)->Unit(benchmark::kMillisecond);

} // namespace
