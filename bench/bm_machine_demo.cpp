// Whole board frames on the demo set, the realistic workload: the main CPU
// moving 42 sprites and scrolling two maps, the sub CPU cycling colours, the
// sound CPU playing FM, wavetable and noise, the MCU copying inputs, and
// the video composing full frames of tiles and sprites. The set is written
// and prepared the way "--demo" does it, once, outside the timing. Beside
// it, the same frame with run-ahead and rewind recording on: with an input
// that never changes, and with a player's, which changes every few frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "session/session.h"
#include "bench_sets.h"

namespace {

// With the session's helper thread beside the board, as the program runs; or
// all in place on one thread.
void machine_frame_demo(benchmark::State& state, bool threaded) {
    const mw::PreparedSet& set = mw::bench::demo_set();
    mw::RunConfig cfg;
    cfg.headless = true;
    auto m = std::make_unique<mw::Session>(std::move(cfg));
    m->board.set_side_work(threaded ? &m->helper : nullptr);
    m->options.rewind = false; // the plain frame: no rewind recording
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
void BM_MachineFrameDemo(benchmark::State& state) { machine_frame_demo(state, true); }
BENCHMARK(BM_MachineFrameDemo)->Name("BM_MachineFrame/demo")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MachineFrameDemoOneThread(benchmark::State& state) { machine_frame_demo(state, false); }
BENCHMARK(BM_MachineFrameDemoOneThread)
    ->Name("BM_MachineFrame/demo_one_thread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A player's hands: another direction, jump or attack one frame in eight
// on average, in the same pseudo-random pattern every run.
class PlayerHands final : public mw::IInputBackend {
public:
    void poll(mw::InputState& in) override {
        if (next() % 8 == 0) {
            held_ = std::uint8_t(~(next() & 0x3F));
        }
        in.bytes[mw::InputState::kPlayer] = held_;
    }

private:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 16;
    }
    std::uint32_t state_ = 12345;
    std::uint8_t held_ = 0xFF;
};

// The frame a player with every aid on costs: the real frame, its state
// recorded for rewind, two frames run ahead, and the state put back.
void player_frame_demo(benchmark::State& state, bool playing) {
    const mw::PreparedSet& set = mw::bench::demo_set();
    mw::RunConfig cfg;
    cfg.headless = false; // a player's session (history is kept only for one), no window opened
    auto m = std::make_unique<mw::Session>(std::move(cfg));
    m->options.rewind = true;
    m->options.run_ahead = 2;
    m->load(set);
    m->reset(false);
    m->set_audio(mw::make_null_audio());
    if (playing) {
        m->input_backend = std::make_unique<PlayerHands>();
    } else {
        m->input_backend = mw::make_null_input();
    }
    for (int i = 0; i < 120; ++i) m->run_frame();
    const std::uint64_t reruns_before = m->run_ahead_reruns();
    const std::size_t stored_before = m->history.buffer.stored_bytes();
    const std::size_t frames_before = m->history.buffer.frames_back();
    for (auto _ : state) {
        m->run_frame();
    }
    // The history's growth per second of play at 60 frames per second.
    const double frames = double(m->history.buffer.frames_back() - frames_before);
    const double bytes = double(m->history.buffer.stored_bytes()) - double(stored_before);
    if (frames > 0 && m->history.buffer.frames_back() < mw::RewindBuffer::kMaxFrames) {
        state.counters["rewind_bytes_per_s"] = bytes / frames * 60.0;
    }
    state.counters["state_bytes"] = double(m->history.buffer.newest().size());
    // Frames ahead run again, per frame.
    state.counters["reruns_per_frame"] =
        double(m->run_ahead_reruns() - reruns_before) / double(std::max<std::int64_t>(state.iterations(), 1));
}
void BM_PlayerFrameDemo(benchmark::State& state) { player_frame_demo(state, false); }
BENCHMARK(BM_PlayerFrameDemo)
    ->Name("BM_MachineFrame/demo_runahead2_rewind")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with a player's input: the frames ahead are run again when it changes.
void BM_PlayerFrameDemoPlaying(benchmark::State& state) { player_frame_demo(state, true); }
BENCHMARK(BM_PlayerFrameDemoPlaying)
    ->Name("BM_MachineFrame/demo_runahead2_play")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
