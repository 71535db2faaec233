// Saving and loading the whole board's state in memory, on the demo set
// after two seconds of play: the sections alone (what rewind and run-ahead
// do every frame) and the compressed file image.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_sets.h"
#include "board/board.h"
#include "record/state_file.h"
#include "session/rewind.h"

namespace {

std::unique_ptr<mw::Board> playing_board() {
    auto b = std::make_unique<mw::Board>();
    b->load(mw::bench::demo_set());
    b->reset(false);
    for (int i = 0; i < 120; ++i) b->run_frame(mw::InputState{});
    return b;
}

void BM_SaveState(benchmark::State& state) {
    const auto b = playing_board();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        b->write_state(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadState(benchmark::State& state) {
    const auto b = playing_board();
    std::vector<std::uint8_t> saved;
    b->write_state(saved);
    for (auto _ : state) {
        const std::string refused = b->read_state(saved);
        benchmark::DoNotOptimize(refused.data());
    }
}
BENCHMARK(BM_LoadState)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SaveState_Compressed(benchmark::State& state) {
    const auto b = playing_board();
    std::vector<std::uint8_t> file;
    for (auto _ : state) {
        file = mw::encode_state_file(*b, "bench");
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_SaveState_Compressed)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadState_Compressed(benchmark::State& state) {
    const auto b = playing_board();
    const std::vector<std::uint8_t> file = mw::encode_state_file(*b, "bench");
    for (auto _ : state) {
        const std::string refused = mw::decode_state_file(file, *b);
        benchmark::DoNotOptimize(refused.data());
    }
}
BENCHMARK(BM_LoadState_Compressed)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Recording one frame into the rewind history (zstd level as the argument):
// the difference to the state before and its compression, on two seconds of
// play (the copy of the next state is timed too).
void BM_RewindPush(benchmark::State& state) {
    const auto b = playing_board();
    std::vector<std::vector<std::uint8_t>> states(120);
    for (auto& s : states) {
        // As the session records a drawn frame: a zero byte (no picture), the
        // state without its picture.
        b->run_frame(mw::InputState{});
        s.push_back(0);
        b->write_state(s, false);
    }
    mw::RewindBuffer history(mw::RewindBuffer::kArenaBytes, mw::RewindBuffer::kMaxFrames, int(state.range(0)));
    std::vector<std::uint8_t> next;
    std::size_t i = 0;
    for (auto _ : state) {
        next = states[i++ % states.size()];
        history.push(next);
    }
    state.counters["bytes_per_frame"] = double(history.stored_bytes()) / double(history.frames_back());
}
BENCHMARK(BM_RewindPush)->Arg(mw::RewindBuffer::kLevel)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
