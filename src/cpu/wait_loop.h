// The last waiting loop a core recognised at a slice start, kept so that the
// next slice need not read and decode its bytes again: where they live, what
// they were, and what was made of them. It is a cache of memory contents,
// not state: it is checked against the memory before every use.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/bus.h"

namespace mw {

struct WaitLoopCache {
    static constexpr int kBytes = 8; // compared from the loop's first byte (a loop has at most 5)

    const std::uint8_t* code = nullptr; // the loop's first byte where it is read from; null: none known
    std::uint64_t bytes = 0;            // the kBytes bytes from there, as they were
    std::uint16_t head = 0;             // address of the first instruction
    std::uint16_t branch_at = 0;        // address of the branch back
    std::uint16_t ea = 0;               // operand address of a reading loop
    std::uint8_t dp = 0;                // 6809: the direct page `ea` was made with
    std::uint8_t op = 0;                // the first instruction's opcode
    std::uint8_t branch_op = 0;         // BNE or BEQ
    std::uint8_t first_cycles = 0;      // the first instruction's cycles
    std::uint8_t extra = 0;             // 6809: its indexed extra cycles
    bool reads = false;                 // the first instruction reads `ea`
    // After a slice start on no waiting loop the next few starts are not
    // looked at: a busy program pays for the look only now and then, and a
    // loop entered is found a few slices late. Either way the same result.
    static constexpr std::uint8_t kQuietSlices = 3;
    std::uint8_t quiet = 0;             // slice starts still to pass without a look

    // True while a look is not due; counts the slice start.
    bool resting() {
        if (quiet == 0) return false;
        --quiet;
        return true;
    }

    // The first byte's place when the loop's bytes can be compared there
    // (all in one direct page), or null.
    static const std::uint8_t* place(const DirectPages& pages, std::uint16_t head) {
        const std::uint8_t* page = pages.read[head >> DirectPages::kShift];
        if (page == nullptr || (head & DirectPages::kMask) > DirectPages::kSize - kBytes) return nullptr;
        return page + (head & DirectPages::kMask);
    }
    static std::uint64_t load(const std::uint8_t* at) {
        std::uint64_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    // Finds the loop of two instructions around `pc`: a first one of
    // `length(opcode, next byte)` bytes (0: not a kind that may wait), then a
    // BNE or BEQ back to it; PC on either. Gives its first address and
    // length, or false. Both cores share the opcodes of the two branches.
    template <typename Peek, typename Length>
    static bool locate(std::uint16_t pc, Peek&& peek, Length&& length, std::uint16_t& head, int& len) {
        const auto is_branch = [](std::uint8_t op) { return op == 0x26 || op == 0x27; };
        head = pc;
        len = length(peek(pc), peek(std::uint16_t(pc + 1)));
        if (len != 0 && is_branch(peek(std::uint16_t(pc + len))) &&
            std::int8_t(peek(std::uint16_t(pc + len + 1))) == -(len + 2)) {
            return true;
        }
        // PC on the branch?
        if (!is_branch(peek(pc))) return false;
        head = std::uint16_t(pc + 2 + std::int8_t(peek(std::uint16_t(pc + 1))));
        len = length(peek(head), peek(std::uint16_t(head + 1)));
        return len != 0 && std::uint16_t(head + len) == pc;
    }

    // PC is on the known loop and its bytes are still the same ones.
    bool holds(const DirectPages& pages, std::uint16_t pc) const {
        if (code == nullptr || (pc != head && pc != branch_at)) return false;
        const std::uint8_t* at = place(pages, head);
        return at == code && load(at) == bytes;
    }
};

} // namespace mw
