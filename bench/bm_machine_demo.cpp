// Whole board frames on the demo set, the realistic workload: the main CPU
// moving 42 sprites and scrolling two maps, the sub CPU cycling colours, the
// sound CPU playing FM, wavetable and noise, the MCU copying inputs, and
// the video composing full frames of tiles and sprites. The set is written
// and prepared the way "--demo" does it, once, outside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/session.h"
#include "demo_set.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"

namespace {

namespace fs = std::filesystem;

mw::PreparedSet demo_prepared_set() {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("mw-bench-demo-" + std::to_string(rd()));
    mw::demo::write_demo_set(dir / "mame");
    mw::prepare_set(mw::scan_rom_folder(dir / "mame"), dir / "rom", false);
    mw::PreparedSet set = mw::load_prepared_set(dir / "rom");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return set;
}

void BM_MachineFrameDemo(benchmark::State& state) {
    static const mw::PreparedSet set = demo_prepared_set();
    mw::RunConfig cfg;
    cfg.headless = true;
    auto m = std::make_unique<mw::Session>(std::move(cfg));
    m->load(set);
    m->reset(false);
    m->set_audio(mw::make_null_audio());
    m->input_backend = mw::make_null_input();
    for (int i = 0; i < 120; ++i) m->run_frame(); // past start-up, the whole band playing
    for (auto _ : state) {
        m->run_frame();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineFrameDemo)->Name("BM_MachineFrame/demo")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
