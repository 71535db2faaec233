// The 6809 core executing fuzzed memory: the input fills the 64 KiB address
// space (repeated), sets the registers and the interrupt lines, and the core
// runs a bounded number of cycles in slices as the board runs it. Every
// slice must end, whatever the bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <cstdlib>

#include "cpu/cpu6809.h"

namespace {

// Cycles per input, run in 16-cycle slices: a sixth of a frame, enough for
// loops, interrupts and the timer to come round. An instruction that runs
// over a slice counts in full, so a long one ends the input early.
constexpr std::uint64_t kCycles = 4096;

struct Memory {
    std::array<std::uint8_t, 0x10000> bytes{};
    std::uint8_t read(std::uint16_t a) { return bytes[a]; }
    void write(std::uint16_t a, std::uint8_t v) { bytes[a] = v; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    static Memory mem;
    if (size == 16) {
        mem.bytes.fill(0);
    } else {
        // the program repeated over the whole address space
        const std::size_t n = std::min<std::size_t>(size - 16, mem.bytes.size());
        for (std::size_t at = 0; at < mem.bytes.size(); at += n) {
            std::memcpy(mem.bytes.data() + at, data + 16, std::min(n, mem.bytes.size() - at));
        }
    }
    mw::Cpu6809 cpu;
    cpu.set_bus(mw::ReadCallback::bind<&Memory::read>(&mem), mw::WriteCallback::bind<&Memory::write>(&mem));
    cpu.reset();
    cpu.pc = std::uint16_t(data[0] << 8 | data[1]);
    cpu.a = data[2];
    cpu.b = data[3];
    cpu.x = std::uint16_t(data[4] << 8 | data[5]);
    cpu.y = std::uint16_t(data[6] << 8 | data[7]);
    cpu.u = std::uint16_t(data[8] << 8 | data[9]);
    cpu.s = std::uint16_t(data[10] << 8 | data[11]);
    cpu.dp = data[12];
    cpu.cc = data[13];
    const std::uint8_t lines = data[14];
    // The interrupt lines change as the input says.
    std::uint64_t spent = 0;
    for (int slice = 0; spent < kCycles && slice < 2 * int(kCycles); ++slice) {
        cpu.set_irq((lines >> (slice % 8)) & 1);
        cpu.firq_line = ((data[15] >> (slice % 8)) & 1) != 0;
        if (slice == 100 && (lines & 0x80)) cpu.nmi_pending = true;
        const int n = cpu.run(16);
        if (n < 0) std::abort();
        spent += std::uint64_t(n);
        if (n == 0) {
            cpu.pc = std::uint16_t(cpu.pc + 1); // a zero-cycle opcode ended the slice
        }
    }
    if (cpu.total_cycles != spent) std::abort();
    return 0;
}
