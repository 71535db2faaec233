// The MCU core executing fuzzed memory: the input fills the external bus,
// the on-chip ROM window and the port pins, sets the registers and the IRQ
// line, and the core runs a bounded number of cycles in 16-cycle slices as
// the board runs it. Every slice must end, whatever the bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cpu/cpu63701.h"

namespace {

// Cycles per input, run in 16-cycle slices: a sixth of a frame, enough for
// loops, interrupts and the timer to come round. An instruction that runs
// over a slice counts in full, so a long one ends the input early.
constexpr std::uint64_t kCycles = 4096;

struct Bus {
    std::array<std::uint8_t, 0x10000> bytes{};
    std::uint8_t pins1 = 0xFF;
    std::uint8_t pins2 = 0xFF;
    std::uint8_t read(std::uint16_t a) { return bytes[a]; }
    void write(std::uint16_t a, std::uint8_t v) { bytes[a] = v; }
    std::uint8_t port1() { return pins1; }
    std::uint8_t port2() { return pins2; }
    void out(std::uint8_t v) { pins1 ^= v; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) {
        return 0;
    }
    static Bus bus;
    static std::vector<std::uint8_t> rom(0x1000);
    const std::size_t body = size - 12;
    if (body == 0) {
        bus.bytes.fill(0);
    } else {
        // the program repeated over the whole address space
        const std::size_t n = std::min<std::size_t>(body, bus.bytes.size());
        for (std::size_t at = 0; at < bus.bytes.size(); at += n) {
            std::memcpy(bus.bytes.data() + at, data + 12, std::min(n, bus.bytes.size() - at));
        }
    }
    for (std::size_t i = 0; i < rom.size(); ++i) {
        rom[i] = body > 0 ? data[12 + (i * 7 + 3) % body] : 0;
    }
    bus.pins1 = data[8];
    bus.pins2 = data[9];
    mw::Cpu63701 cpu;
    cpu.set_bus(mw::ReadCallback::bind<&Bus::read>(&bus), mw::WriteCallback::bind<&Bus::write>(&bus));
    if (data[10] & 1) {
        cpu.set_internal_rom(rom);
    }
    cpu.set_port_inputs(mw::PortReadCallback::bind<&Bus::port1>(&bus), mw::PortReadCallback::bind<&Bus::port2>(&bus));
    cpu.set_port_outputs(mw::PortWriteCallback::bind<&Bus::out>(&bus), mw::PortWriteCallback::bind<&Bus::out>(&bus));
    cpu.reset();
    cpu.pc = std::uint16_t(data[0] << 8 | data[1]);
    cpu.a = data[2];
    cpu.b = data[3];
    cpu.x = std::uint16_t(data[4] << 8 | data[5]);
    cpu.sp = std::uint16_t(data[6] << 8 | data[7]);
    cpu.cc = data[10];
    std::uint64_t spent = 0;
    for (int slice = 0; spent < kCycles && slice < 2 * int(kCycles); ++slice) {
        cpu.set_irq((data[11] >> (slice % 8)) & 1);
        const int n = cpu.run(16);
        if (n < 0) std::abort();
        spent += std::uint64_t(n);
    }
    if (cpu.total_cycles != spent) std::abort();
    return 0;
}
