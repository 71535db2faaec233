// Speed of the HD63701 core on a mixed loop (loads, stores, arithmetic,
// indexed and extended operands, branches, a subroutine call) over 64 KiB of
// RAM reached through the same bound-callback bus the board installs, run in
// the board's 16-cycle slices. `emulated_mhz` is emulated cycles per
// microsecond of wall time; the board needs about 1.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu63701.h"
#include "mwasm.h"

namespace mw {
namespace {

struct BenchRam {
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(0x10000, 0);
    std::uint8_t read(std::uint16_t addr) { return mem[addr]; }
    void write(std::uint16_t addr, std::uint8_t v) { mem[addr] = v; }
};

constexpr const char* kLoop = R"(
        org $1000
start   lds #$01FF
outer   ldx #$2000
        ldab #32
loop    ldaa 0,x
        adda #3
        staa 0,x
        ldaa $4000
        eora 1,x
        staa $4001
        jsr bump
        inx
        decb
        bne loop
        ldaa $80
        inca
        staa $80
        bra outer

bump    ldd $4002
        addd #1
        std $4002
        rts
)";

void BM_Cpu63701(benchmark::State& state) {
    BenchRam ram;
    const asmr::Assembly program = asmr::assemble(kLoop, asmr::Isa::HD6301);
    if (!program.ok) {
        state.SkipWithError("benchmark program did not assemble");
        return;
    }
    program.copy_to(ram.mem);
    Cpu63701 cpu;
    cpu.set_bus(ReadCallback::bind<&BenchRam::read>(&ram), WriteCallback::bind<&BenchRam::write>(&ram));
    cpu.pc = 0x1000;
    std::int64_t cycles = 0;
    for (auto _ : state) {
        for (int slice = 0; slice < 1584; ++slice) cycles += cpu.run(16); // one video frame
        benchmark::DoNotOptimize(cpu.a);
    }
    state.counters["emulated_mhz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cpu63701)->UseRealTime();

} // namespace
} // namespace mw
