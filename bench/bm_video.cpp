// Frame composition under full load: all six tile maps drawn from random
// masked tiles in the flipped screen mode with scrolled maps, and 127 visible
// 32x32 sprites with mixed priorities over them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_sets.h"
#include "board/board.h"
#include "shared/types.h"
#include "video/video.h"

namespace {

// A linear congruential generator with a fixed seed, so a build draws the same scene every run.
// The low bits of such a state repeat quickly (bit 0 just alternates), which is why next() drops
// the lowest eight.
struct Lcg {
    std::uint32_t s;
    std::uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

void full_load(mw::Video& v) {
    Lcg rng{12345};
    v.reset();
    constexpr int kTiles = 2048;
    constexpr int kCodes = 512;
    std::vector<std::uint8_t> tiles(kTiles * 64);
    std::vector<std::uint8_t> mask(kTiles * 8);
    std::vector<std::uint8_t> sprites(kCodes * 512);
    for (auto& b : tiles) {
        b = std::uint8_t(rng.next());
    }
    for (auto& b : mask) {
        // A quarter of the mask bytes are all zeros, a quarter all ones and the rest random, so
        // uniform and mixed groups of eight pixels both occur.
        const std::uint32_t k = rng.next() % 4;
        b = k == 0 ? 0x00 : k == 1 ? 0xFF : std::uint8_t(rng.next());
    }
    for (auto& b : sprites) {
        b = std::uint8_t(rng.next());
    }
    v.set_graphics(tiles, mask, sprites);
    for (std::size_t i = 0; i < v.vram.size(); i += 2) {
        // Codes stay below 2048 and are stored high byte first: 0x5A3 becomes 05 A3.
        const std::uint32_t code = rng.next() % kTiles;
        v.vram[i] = std::uint8_t(code >> 8);
        v.vram[i + 1] = std::uint8_t(code);
    }
    for (std::size_t i = 0; i < v.palette_r.size(); ++i) {
        v.palette_r[i] = std::uint8_t(rng.next());
        v.palette_g[i] = std::uint8_t(rng.next());
        v.palette_b[i] = std::uint8_t(rng.next());
    }
    for (int p = 0; p < 4; ++p) {
        v.control_write(4 * p + 0, std::uint8_t(rng.next()));
        // The `| 1` keeps the second byte of each pair odd, so no pair is zero or a multiple of 8.
        v.control_write(4 * p + 1, std::uint8_t(rng.next() | 1));
        v.control_write(4 * p + 2, std::uint8_t(rng.next()));
        v.control_write(4 * p + 3, std::uint8_t(rng.next() | 1));
    }
    const std::uint8_t levels[6] = {0, 1, 2, 3, 4, 2};
    for (int m = 0; m < 6; ++m) {
        v.control_write(0x10 + m, levels[m]);
        v.control_write(0x18 + m, std::uint8_t(m));
    }
    v.sprite_ram[0x7F6] = 1; // flipped screen mode, offsets 0
    // Entry 126 ends at 126 * 16 + 15 = 0x7EF, so the loop stops short of the screen mode byte at
    // 0x7F6. A 128th entry would share its 16 bytes.
    for (int e = 0; e < 127; ++e) {
        std::uint8_t* b = v.sprite_ram.data() + e * 16 + 10;
        const int code = int(rng.next() % kCodes);
        // The ranges leave room for 32 pixels, so each sprite lies wholly on the 288 x 224 screen.
        const int sx = int(rng.next() % (288 - 32));
        const int sy = int(rng.next() % (224 - 32));
        const int x = (sx + 150) & 0x1FF;
        const int colour = int(rng.next() % 128); // shadows included
        b[0] = std::uint8_t(2 << 6 | (rng.next() & 0x20) | (code >> 8));
        b[1] = std::uint8_t(code);
        // x needs nine bits, and its top one shares this byte with the colour: sx = 200 gives x =
        // 350 = 0x15E, so bit 0 is 1 here and b[3] is 0x5E.
        b[2] = std::uint8_t(colour << 1 | (x >> 8));
        b[3] = std::uint8_t(x);
        b[4] = std::uint8_t((rng.next() % 8) << 5 | 2 << 1 | (rng.next() & 1));
        // The vertical position runs upwards: sy = 0 stores 207 and sy = 191 stores 16, so the
        // mask never wraps a value.
        b[5] = std::uint8_t((239 - 32 - sy) & 0xFF);
    }
}

void BM_VideoRenderFrame(benchmark::State& state) {
    mw::Video video;
    full_load(video);
    mw::FrameBuffer frame{};
    for (auto _ : state) {
        video.render_frame(frame);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoRenderFrame)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// One composition of the demo's picture as it stands at frame 300: two
// scrolled maps, the fixed text maps and 42 sprites, as a frame composes it.
void BM_VideoRenderDemoFrame(benchmark::State& state) {
    mw::Board board;
    board.load(mw::bench::demo_set());
    board.reset(false);
    // The emulated program draws the picture, so these frames must run before there is anything to
    // compose. They stay outside the timing.
    for (int i = 0; i < 300; ++i) board.run_frame(mw::InputState{});
    for (auto _ : state) {
        board.video.render_frame(board.frame);
        benchmark::DoNotOptimize(board.frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoRenderDemoFrame)->Unit(benchmark::kMicrosecond);

} // namespace
