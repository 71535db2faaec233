// The cost of a Lua script beside the demo: a script that reads 64 bytes
// and sets the input every frame, and one with an exec event on the main
// CPU's interrupt handler (entered once a frame), which the main CPU's core
// calls out at. Compare with BM_MachineFrame/demo in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "session/session.h"
#include "bench_sets.h"

namespace {

namespace fs = std::filesystem;

void lua_frame_demo(benchmark::State& state, const char* script) {
    const fs::path folder = fs::temp_directory_path() / ("mw-bench-lua-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    std::ofstream(folder / "bench.lua") << script;
    const mw::PreparedSet& set = mw::bench::demo_set();
    mw::RunConfig cfg;
    cfg.headless = true;
    cfg.data_folder = folder;
    cfg.lua_path = folder / "bench.lua";
    auto m = std::make_unique<mw::Session>(std::move(cfg));
    m->board.set_side_work(&m->helper);
    m->options.rewind = false;
    m->load(set);
    m->reset(false);
    m->set_audio(mw::make_null_audio());
    m->input_backend = mw::make_null_input();
    for (int i = 0; i < 120; ++i) m->run_frame(); // past start-up, as BM_MachineFrame/demo
    if (!m->start_script()) {
        state.SkipWithError(m->script.error().c_str());
        return;
    }
    for (auto _ : state) {
        m->run_frame();
    }
    if (m->script.failed()) {
        state.SkipWithError(m->script.error().c_str());
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    m.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void BM_LuaFrame(benchmark::State& state) {
    lua_frame_demo(state, R"(
local sum = 0
while true do
  local bytes = memory.readrange("main", 0x0400, 64)
  sum = sum + bytes:byte(1)
  joypad.set({right = emu.frame() % 2 == 0, jump = bytes:byte(3) % 2 == 1})
  emu.frameadvance()
end
)");
}
BENCHMARK(BM_LuaFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuaOnExec(benchmark::State& state) {
    lua_frame_demo(state, R"(
local hits = 0
event.onexec("main", memory.read16("main", 0xFFF8), function() hits = hits + 1 end)
while true do
  emu.frameadvance()
  if emu.frame() > 300 and hits == 0 then error("the handler was never entered") end
end
)");
}
BENCHMARK(BM_LuaOnExec)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
