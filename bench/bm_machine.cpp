// Whole board frames on the synthetic set that keeps all four processors
// busy (tests/board/busy_set.h).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "session/session.h"
#include "bench_sets.h"

namespace {

void BM_MachineFrame(benchmark::State& state) {
    mw::RunConfig cfg;
    cfg.headless = true;
    auto m = std::make_unique<mw::Session>(std::move(cfg));
    const mw::PreparedSet& set = mw::bench::busy_set();
    m->load(set);
    m->reset(false);
    m->set_audio(mw::make_null_audio());
    m->input_backend = mw::make_null_input();
    for (int i = 0; i < 10; ++i) m->run_frame(); // past the release
    for (auto _ : state) {
        m->run_frame();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
