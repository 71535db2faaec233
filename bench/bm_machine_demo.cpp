// Whole board frames on the demo set, the realistic workload: the main CPU
// moving 42 sprites and scrolling two maps, the sub CPU cycling colours, the
// sound CPU playing FM, wavetable and noise, the MCU copying inputs, and
// the video composing full frames of tiles and sprites. The set is written
// and prepared the way "--demo" does it, once, outside the timing.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/session.h"
#include "bench_sets.h"

namespace {

void BM_MachineFrameDemo(benchmark::State& state) {
    const mw::PreparedSet& set = mw::bench::demo_set();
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
