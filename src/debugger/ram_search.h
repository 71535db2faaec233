// RAM search: a range of one processor's view taken as 8- or 16-bit values
// (16-bit ones high byte first, as both processor families store them), then
// narrowed step by step by comparing each candidate's value now with its
// value at the last step or with a given value. Each step keeps the values
// it saw as the next step's snapshot and can be undone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "board/board.h"

namespace mw {

class RamSearch {
public:
    struct Candidate {
        std::uint16_t address;
        std::uint32_t value; // raw bits at the last step
    };
    enum class Test { Eq, Ne, Lt, Gt, Changed, Unchanged, Inc, Dec };
    using Reader = std::function<std::uint8_t(std::uint16_t)>;

    bool started() const { return started_; }
    CpuId cpu() const { return cpu_; }
    int bits() const { return bits_; }
    bool is_signed() const { return signed_; }
    const std::vector<Candidate>& candidates() const { return candidates_; }

    // Every value starting in [first, first + length) whose bytes lie in it
    // (the range may wrap past FFFF).
    void start(CpuId cpu, std::uint16_t first, std::uint32_t length, int bits, bool is_signed, const Reader& read);
    // Keeps the candidates for which `test` holds between the value now and
    // `operand` (the raw bits of a value), or the value at the last step
    // when there is none; for Inc and Dec the operand is the difference.
    void narrow(Test test, std::optional<std::uint32_t> operand, const Reader& read);
    // Back to the candidates and values before the last narrowing; false
    // when there is none.
    bool undo();

    // The value's raw bits as a number: sign-extended when signed.
    std::int64_t number(std::uint32_t raw) const;
    std::uint32_t mask() const { return bits_ == 8 ? 0xFFu : 0xFFFFu; }

private:
    bool started_ = false;
    CpuId cpu_ = CpuId::Main;
    int bits_ = 8;
    bool signed_ = false;
    std::vector<Candidate> candidates_;
    std::vector<std::vector<Candidate>> undo_;

    std::uint32_t read_value(std::uint16_t address, const Reader& read) const;
};

} // namespace mw
