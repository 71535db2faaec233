// One retro_run of the libretro core on the demo set, with everything the
// core does per frame beside the board's frame: the options' check, the
// pad read into the input bytes, the picture handed over and the sound
// converted to int16. Set beside BM_MachineFrame/demo, the same frame in
// the program's session; the core runs the board on the front end's thread
// alone, as BM_MachineFrame/demo_one_thread does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "libretro/core.h"

namespace {

struct BenchHost {
    static inline std::string system;
    static bool environment(unsigned cmd, void* data) {
        if (cmd == RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY) {
            *static_cast<const char**>(data) = system.c_str();
            return true;
        }
        return false;
    }
    static void video(const void* data, unsigned, unsigned, std::size_t) { benchmark::DoNotOptimize(data); }
    static std::size_t audio(const std::int16_t* data, std::size_t frames) {
        benchmark::DoNotOptimize(data);
        return frames;
    }
    static void poll() {}
    static std::int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }
};

void BM_RetroRun(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("mw-bench-core-" + std::to_string(rd()));
    BenchHost::system = dir.string();
    mw::libretro::Host host;
    host.environment = &BenchHost::environment;
    host.video = &BenchHost::video;
    host.audio_batch = &BenchHost::audio;
    host.input_poll = &BenchHost::poll;
    host.input_state = &BenchHost::input;
    {
        mw::libretro::Core core(host);
        if (!core.load({})) {
            state.SkipWithError("the demo set did not load");
            return;
        }
        for (int i = 0; i < 120; ++i) core.run(); // past start-up, as BM_MachineFrame/demo
        for (auto _ : state) {
            core.run();
        }
        state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RetroRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
