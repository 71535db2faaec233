// Chains of prefix bytes on pages 2 and 3: long chains that end keep the
// decoding and the cost of a short one; a chain that could never end (a
// memory made of prefixes) is cut off instead of holding the CPU forever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

// A flat 64 KiB bus that gives up (throws) after a read budget, so a CPU that
// never leaves one instruction fails the test instead of hanging it.
struct BudgetRam {
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(0x10000, 0);
    std::uint64_t reads = 0;
    std::uint64_t budget = 8'000'000;

    std::uint8_t read(std::uint16_t addr) {
        if (++reads > budget) throw std::runtime_error("read budget exhausted inside one instruction");
        return mem[addr];
    }
    void write(std::uint16_t addr, std::uint8_t v) { mem[addr] = v; }
};

struct BudgetRig {
    BudgetRam ram;
    Cpu6809 cpu;
    BudgetRig() {
        cpu.set_bus(ReadCallback::bind<&BudgetRam::read>(&ram), WriteCallback::bind<&BudgetRam::write>(&ram));
        cpu.cc = 0x50; // interrupts masked
        cpu.s = 0x8000;
    }
    BudgetRig(const BudgetRig&) = delete;
    BudgetRig& operator=(const BudgetRig&) = delete;

    // One step from `at`; -1 when the bus gave up.
    int step_at(std::uint16_t at) {
        cpu.pc = at;
        ram.reads = 0;
        try {
            return cpu.step();
        } catch (const std::runtime_error&) {
            return -1;
        }
    }
};

// Bytes after the first prefix that a chain may pass over before it is cut:
// one visit of every address on each of the two pages.
constexpr int kLimit = 2 * 0x10000;

TEST(Cpu6809PrefixChain, MemoryOfPrefixesEndsTheInstruction) {
    struct Case {
        const char* name;
        std::uint8_t fill;     // every byte of memory
        std::uint8_t first;    // the first prefix, at 0x1000
    };
    const Case cases[] = {
        {"all 0x11", 0x11, 0x11},
        {"all 0x10", 0x10, 0x10},
        {"0x11 then all 0x10", 0x10, 0x11},
        {"0x10 then all 0x11", 0x11, 0x10},
    };
    for (const Case& c : cases) {
        BudgetRig r;
        std::fill(r.ram.mem.begin(), r.ram.mem.end(), c.fill);
        r.ram.mem[0x1000] = c.first;
        // the prefix, then one cycle per byte passed over
        EXPECT_EQ(r.step_at(0x1000), 1 + kLimit) << c.name;
        EXPECT_EQ(r.cpu.pc, 0x1001) << c.name; // a whole number of laps
        EXPECT_EQ(r.ram.reads, std::uint64_t(1 + kLimit)) << c.name;
    }
}

TEST(Cpu6809PrefixChain, RepeatingZeroElevenElevenEnds) {
    // 00 11 11 over and over: page 3 drops the 00 for a cycle, the two 11s swap
    // to page 2 and back, and page 2 never meets the 00.
    BudgetRig r;
    for (std::size_t i = 0; i < r.ram.mem.size(); ++i) r.ram.mem[i] = (i % 3 == 0) ? 0x00 : 0x11;
    // 0x1001 % 3 == 2: the chain starts on the second 11 of a group, so page 3
    // meets every 00 (the two 00s where the address wraps included).
    EXPECT_EQ(r.step_at(0x1001), 1 + kLimit);
    EXPECT_EQ(r.cpu.pc, 0x1002);
}

TEST(Cpu6809PrefixChain, SliceAndRunEndOnPrefixMemory) {
    BudgetRig r;
    std::fill(r.ram.mem.begin(), r.ram.mem.end(), std::uint8_t{0x11});
    r.cpu.pc = 0x0000;
    int spent = -1;
    try {
        spent = r.cpu.run(16);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(spent, 1 + kLimit);
    EXPECT_EQ(r.cpu.total_cycles, std::uint64_t(1 + kLimit));
}

// Chains that end by themselves, some longer than one lap of the address
// space: decoding and cost exactly as for a short chain.
TEST(Cpu6809PrefixChain, LongFiniteChainsKeepDecodingAndCost) {
    {
        // 0x10 at 0x1000 (page 2); 0x11 at 0x1080 turns to page 3, on which the
        // 0x20 at 0x1100 is dropped for one cycle; one lap later 0x11 turns
        // back to page 2 and the 0x20 is LBRA, offset from the two 0x10 after it.
        BudgetRig r;
        std::fill(r.ram.mem.begin(), r.ram.mem.end(), std::uint8_t{0x10});
        r.ram.mem[0x1080] = 0x11;
        r.ram.mem[0x1100] = 0x20;
        // prefix 1 + dropped byte 1 + LBRA taken 5 + 2
        EXPECT_EQ(r.step_at(0x1000), 9);
        EXPECT_EQ(r.cpu.pc, 0x1103 + 0x1010);
        EXPECT_EQ(r.ram.reads, std::uint64_t(0x10000 + 0x100 + 3)); // lap, chain to 0x1100, offset
    }
    {
        // 0x11 at 0x1000 (page 3), every other byte 0x00: a whole lap of page-3 bytes dropped at one cycle each, the
        // 0x11 read again turns to page 2, where 0x00 is a two-operand byte
        // with no instruction (5 + 2).
        BudgetRig r;
        r.ram.mem[0x1000] = 0x11;
        EXPECT_EQ(r.step_at(0x1000), 1 + 0xFFFF + 7);
        EXPECT_EQ(r.cpu.pc, 0x1002);
        EXPECT_EQ(r.ram.reads, std::uint64_t(1 + 0xFFFF + 2));
    }
    {
        // The longest kind: 0x11 at 0x1000 and 0x10 everywhere but 0x0FFF,
        // which holds 0x00. Page 3 drops it on the first lap; the 0x11 turns to
        // page 2; the second lap ends on it. 2 x 65536 - 2 bytes passed over.
        BudgetRig r;
        std::fill(r.ram.mem.begin(), r.ram.mem.end(), std::uint8_t{0x10});
        r.ram.mem[0x1000] = 0x11;
        r.ram.mem[0x0FFF] = 0x00;
        EXPECT_EQ(r.step_at(0x1000), 1 + 1 + 7);
        EXPECT_EQ(r.cpu.pc, 0x1000);
        EXPECT_EQ(r.ram.reads, std::uint64_t(1 + kLimit - 1));
    }
}

} // namespace
} // namespace mw::test
