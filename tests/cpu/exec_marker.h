// What the cores' exec-mark tests share: a marker that notes each step it
// is told of, where it started and the cycles run before it.
#pragma once

#include <cstdint>
#include <vector>

namespace mw::test {

struct ExecHit {
    std::uint16_t pc;
    std::uint64_t cycles;
    bool operator==(const ExecHit&) const = default;
};

template <typename Cpu>
struct ExecMarker {
    std::vector<ExecHit> hits;
    void before_step(Cpu& cpu) { hits.push_back({cpu.pc, cpu.total_cycles}); }
};

} // namespace mw::test
