// Throughput of the 6809 core: a mixed loop (loads, stores, arithmetic,
// branches, indexed modes, a subroutine call) on a flat 64 KiB RAM, run the
// way the board runs it: bus callbacks bound to a memory object and `run`
// calls of 16 cycles.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "cpu/cpu6809.h"
#include "mwasm.h"

namespace {

struct Ram {
    std::array<std::uint8_t, 0x10000> mem{};
    std::uint8_t read(std::uint16_t addr) { return mem[addr]; }
    void write(std::uint16_t addr, std::uint8_t v) { mem[addr] = v; }
};

constexpr const char* kProgram = R"(
        org $1000
start   lds #$8000
        ldu #$4000
outer   ldx #$2000
        ldy #$3000
inner   lda ,x+             ; indexed, post-increment
        adda #3
        sta ,y+
        ldd 2,u             ; 16-bit load with offset
        addd #1
        std 2,u
        cmpa #$80
        bhi skip
        bsr sub
skip    ldb ,u              ; loop counter kept in memory
        decb
        stb ,u
        bne inner
        ldb #64
        stb ,u
        inc <$10            ; direct page
        bra outer
sub     pshs a
        lda <$20
        eora #$5A
        sta <$20
        puls a,pc
        org $FFFE
        fdb start
)";

void BM_Cpu6809(benchmark::State& state) {
    Ram ram;
    const auto as = mw::asmr::assemble(kProgram, mw::asmr::Isa::M6809);
    if (!as.ok) {
        state.SkipWithError("the benchmark program does not assemble");
        return;
    }
    as.copy_to(ram.mem);
    ram.mem[0x4000] = 64;
    mw::Cpu6809 cpu;
    cpu.set_bus(mw::ReadCallback::bind<&Ram::read>(&ram), mw::WriteCallback::bind<&Ram::write>(&ram));
    cpu.reset();
    std::int64_t cycles = 0;
    for (auto _ : state) {
        cycles += cpu.run(16);
    }
    benchmark::DoNotOptimize(ram.mem[0x20]);
    // Emulated cycles per microsecond of wall time (real time), i.e. emulated MHz.
    state.counters["emulated_mhz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cpu6809)->UseRealTime();

} // namespace
