// The CPU stages of the image filters on a 288 x 224 frame: "HD" (two
// smoothed Scale2x passes into 1152 x 896) and "Sharpen". Counter
// frames_per_s: frames transformed per second of CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/filters.h"
#include "shared/types.h"

namespace {

// A game-like frame: flat fields, blocks with hard edges, staircases and a
// little dithering, so both the flat fast path and the corner rules run.
std::vector<std::uint32_t> bench_frame() {
    std::vector<std::uint32_t> f(mw::kFramePixels);
    for (int y = 0; y < mw::kScreenHeight; ++y) {
        for (int x = 0; x < mw::kScreenWidth; ++x) {
            std::uint32_t c = 0xFF203060u;
            if ((x / 16 + y / 16) % 3 == 0) {
                c = 0xFF80A040u;
            }
            if ((x + y) % 29 < 3) {
                c = 0xFFF0D030u;
            }
            if (y > 180 && ((x ^ y) & 1) != 0) {
                c = 0xFF402010u;
            }
            f[std::size_t(y) * mw::kScreenWidth + std::size_t(x)] = c;
        }
    }
    return f;
}

void BM_FilterHD(benchmark::State& state) {
    const std::vector<std::uint32_t> frame = bench_frame();
    std::vector<std::uint32_t> twice, four;
    for (auto _ : state) {
        mw::smooth_scale2x(frame, mw::kScreenWidth, mw::kScreenHeight, twice);
        mw::smooth_scale2x(twice, 2 * mw::kScreenWidth, 2 * mw::kScreenHeight, four);
        benchmark::DoNotOptimize(four.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterHD);

void BM_FilterSharpen(benchmark::State& state) {
    const std::vector<std::uint32_t> frame = bench_frame();
    std::vector<std::uint32_t> out;
    for (auto _ : state) {
        mw::apply_sharpen(frame, mw::kScreenWidth, mw::kScreenHeight, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterSharpen);

} // namespace
