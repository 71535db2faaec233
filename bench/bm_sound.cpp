// Sound block cost per video frame under a heavy load, and the ymfm engine's
// share of it.
//
// BM_SoundFrame: one frame of 792 output frames at 48000 Hz with all eight FM
// channels keyed on a four-operator patch with feedback and LFO, all eight
// wavetable voices playing (one of them noise), both DACs changing every 32
// output frames, and the marker moved every 16 CPU cycles as the board does,
// with FM and wavetable writes spread over the frame; the FM samples held
// to the output rate.
// BM_SoundFrameBandLimited: the same with the FM samples band-limited.
// BM_Ym2151Alone: the ymfm engine generating the same number of FM samples
// (792 x 55930 / 48000, about 923) with the same patch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/audio_backend.h"
#include "shared/types.h"
#include "sound/sound.h"
#include "ymfm_opm.h"

namespace {

constexpr int kCyclesPerFrame = 25344;
constexpr int kSlice = 16;

template <typename Write>
void busy_fm_patch(Write&& reg) {
    reg(0x18, 0xC0);  // LFO frequency
    reg(0x19, 0x40);  // AM depth
    reg(0x19, 0xC0);  // PM depth
    reg(0x1B, 0x02);  // LFO triangle
    for (int ch = 0; ch < 8; ++ch) {
        reg(0x20 + ch, 0xF8);               // both outputs, feedback 7, connection 0 (serial)
        reg(0x28 + ch, 0x2A + 8 * (ch % 6)); // spread over the octaves
        reg(0x30 + ch, 0x40);
        reg(0x38 + ch, 0x63);               // PM and AM sensitivity
        for (int op = 0; op < 4; ++op) {
            const int slot = ch + 8 * op;
            reg(0x40 + slot, 0x10 * (op + 1) + op + 1); // detune, multiplier
            reg(0x60 + slot, op == 3 ? 0x08 : 0x20);
            reg(0x80 + slot, 0x1F);
            reg(0xA0 + slot, 0x80);                     // AM on, no decay
            reg(0xC0 + slot, 0x40);
            reg(0xE0 + slot, 0x0F);
        }
        reg(0x08, 0x78 | ch);
    }
}

void sound_frame(benchmark::State& state, bool band_limited) {
    mw::Sound sound;
    auto audio = mw::make_null_audio();
    sound.set_band_limited(band_limited);
    sound.reset();
    busy_fm_patch([&](int a, int v) {
        sound.fm_write(0, std::uint8_t(a));
        sound.fm_write(1, std::uint8_t(v));
    });
    for (std::uint32_t a = 0; a < 256; ++a) {
        sound.wave_write(a, std::uint8_t(a * 73 + 11));
    }
    for (std::uint32_t v = 0; v < 8; ++v) {
        const std::uint32_t freq = 0x2000 + 0x1100 * v;
        sound.wave_write(0x100 + 8 * v, 0x0F);
        sound.wave_write(0x101 + 8 * v, std::uint8_t(v << 4 | freq >> 16));
        sound.wave_write(0x102 + 8 * v, std::uint8_t(freq >> 8));
        sound.wave_write(0x103 + 8 * v, v == 6 ? 0xC0 : std::uint8_t(freq));
        sound.wave_write(0x104 + 8 * v, v == 5 ? 0x8F : 0x0F); // voice 6 plays noise
    }

    std::vector<float> block(mw::kFloatsPerBlock);
    std::uint32_t n = 0;
    for (auto _ : state) {
        sound.begin_frame(block);
        for (int elapsed = 0; elapsed < kCyclesPerFrame; elapsed += kSlice) {
            const int slice = elapsed / kSlice;
            sound.advance_to(std::uint64_t(mw::kFramesPerBlock) * std::uint64_t(elapsed) / kCyclesPerFrame);
            if (slice % 64 == 0) { // every 1024 cycles: 32 output frames
                sound.dac_write(0, std::uint8_t(n * 7 + std::uint32_t(slice)));
                sound.dac_write(1, std::uint8_t(n * 5 - std::uint32_t(slice)));
            }
            if (slice % 99 == 50) { // the sound CPU's music driver: pitch and level
                const int ch = (slice / 99) % 8;
                sound.fm_write(0, std::uint8_t(0x28 + ch));
                sound.fm_write(1, std::uint8_t(0x2A + ((n + std::uint32_t(slice)) % 0x50)));
                sound.fm_write(0, std::uint8_t(0x60 + ch));
                sound.fm_write(1, std::uint8_t(0x20 + (n & 7)));
            }
            if (slice % 198 == 100) { // wavetable frequency updates
                const std::uint32_t v = std::uint32_t(slice / 198) % 8;
                sound.wave_write(0x102 + 8 * v, std::uint8_t(0x20 + n + v));
                sound.wave_write(0x103 + 8 * v, std::uint8_t(n * 3));
            }
            if (slice == 400) {
                sound.dac_gain_write(std::uint8_t(n));
            }
        }
        sound.end_frame();
        audio->submit(block);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        ++n;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SoundFrame(benchmark::State& state) { sound_frame(state, false); }
BENCHMARK(BM_SoundFrame);

void BM_SoundFrameBandLimited(benchmark::State& state) { sound_frame(state, true); }
BENCHMARK(BM_SoundFrameBandLimited);

class BenchOpmInterface final : public ymfm::ymfm_interface {};

void BM_Ym2151Alone(benchmark::State& state) {
    BenchOpmInterface intf;
    ymfm::ym2151 chip(intf);
    chip.reset();
    busy_fm_patch([&](int a, int v) {
        chip.write(0, std::uint8_t(a));
        chip.write(1, std::uint8_t(v));
    });
    const std::uint64_t engine_rate = chip.sample_rate(3579545);
    std::uint64_t phase = 0;
    std::int64_t sum = 0;
    ymfm::ym2151::output_data out;
    for (auto _ : state) {
        // the same engine samples per video frame as the mixer runs (922 or 923)
        phase += std::uint64_t(mw::kFramesPerBlock) * engine_rate;
        const std::uint64_t samples = phase / mw::kSampleRate;
        phase %= mw::kSampleRate;
        for (std::uint64_t i = 0; i < samples; ++i) {
            chip.generate(&out);
            sum += out.data[0] + out.data[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ym2151Alone);

} // namespace
