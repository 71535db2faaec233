// RAM search over one processor's view (see ram_search.h).
#include "debugger/ram_search.h"

namespace mw {

std::uint32_t RamSearch::read_value(std::uint16_t address, const Reader& read) const {
    if (bits_ == 8) return read(address);
    return std::uint32_t(read(address)) << 8 | read(std::uint16_t(address + 1));
}

std::int64_t RamSearch::number(std::uint32_t raw) const {
    raw &= mask();
    if (signed_ && (raw & ((mask() >> 1) + 1)) != 0) return std::int64_t(raw) - std::int64_t(mask()) - 1;
    return raw;
}

void RamSearch::start(CpuId cpu, std::uint16_t first, std::uint32_t length, int bits, bool is_signed,
                      const Reader& read) {
    started_ = true;
    cpu_ = cpu;
    bits_ = bits;
    signed_ = is_signed;
    candidates_.clear();
    undo_.clear();
    const std::uint32_t width = std::uint32_t(bits / 8);
    for (std::uint32_t i = 0; i + width <= length; ++i) {
        const auto address = std::uint16_t(first + i);
        candidates_.push_back({address, read_value(address, read)});
    }
}

void RamSearch::narrow(Test test, std::optional<std::uint32_t> operand, const Reader& read) {
    undo_.push_back(candidates_);
    std::vector<Candidate> kept;
    for (const Candidate& c : candidates_) {
        const std::uint32_t now = read_value(c.address, read);
        const std::uint32_t other = operand && test != Test::Inc && test != Test::Dec ? *operand & mask() : c.value;
        bool keep = false;
        switch (test) {
        case Test::Eq: keep = now == other; break;
        case Test::Ne: keep = now != other; break;
        case Test::Lt: keep = number(now) < number(other); break;
        case Test::Gt: keep = number(now) > number(other); break;
        case Test::Changed: keep = now != c.value; break;
        case Test::Unchanged: keep = now == c.value; break;
        case Test::Inc: keep = operand ? ((now - c.value) & mask()) == (*operand & mask()) : number(now) > number(c.value); break;
        case Test::Dec: keep = operand ? ((c.value - now) & mask()) == (*operand & mask()) : number(now) < number(c.value); break;
        }
        if (keep) kept.push_back({c.address, now});
    }
    candidates_ = std::move(kept);
}

bool RamSearch::undo() {
    if (undo_.empty()) return false;
    candidates_ = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

} // namespace mw
