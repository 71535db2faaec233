// Motorola 6809 interpreter: reset, the step loop with interrupt entry, the
// page-1 decoder, the prefixed pages 2 and 3, and the operation bodies shared
// by every addressing mode.
#include "cpu/cpu6809.h"

#include "cpu/branch_condition.h"

#include <array>
#include <bit>
#include <utility>

#include "cpu/cpu6809_tables.h"

namespace mw {

using cpu6809::kIndexedExtra;
using cpu6809::kPage1Cycles;
using cpu6809::kPrefixedBase;
using cpu6809::kPrefixedExtra;

namespace {

constexpr int kInterruptCycles = 9;
constexpr int kSwi23Cycles = 20; // SWI2, SWI3 and page-3 0x3E, before the prefix
constexpr int kCwaiCycles = 24;

// Bits set in a byte, by table: without a popcount instruction in the
// baseline instruction set, std::popcount is a library call.
constexpr auto kBitCount = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = std::uint8_t(std::popcount(unsigned(i)));
    return t;
}();

} // namespace

template <typename Io, typename Self>
void cpu6809_state(Io& io, Self& c) {
    io.field(c.pc);
    io.field(c.a);
    io.field(c.b);
    io.field(c.x);
    io.field(c.y);
    io.field(c.u);
    io.field(c.s);
    io.field(c.dp);
    io.field(c.cc);
    io.field(c.total_cycles);
    io.field(c.irq_line);
    io.field(c.firq_line);
    io.field(c.nmi_pending);
    io.field(c.halted);
    io.field(c.reset_held);
    io.field(c.index_extra);
    io.field(c.step_hook_armed);
}

void Cpu6809::write_state(StateWriter& out) const { cpu6809_state(out, *this); }
void Cpu6809::read_state(StateReader& in) { cpu6809_state(in, *this); }

void Cpu6809::set_bus(ReadCallback rd_cb, WriteCallback wr_cb) {
    read = std::move(rd_cb);
    write = std::move(wr_cb);
}

void Cpu6809::reset() {
    if (reset_held) return;
    a = 0;
    b = 0;
    x = y = u = s = 0xFFFF;
    dp = 0;
    cc = kFlagI | kFlagF;
    irq_line = false;
    firq_line = false;
    nmi_pending = false;
    pc = read ? read_vector(kVectorReset) : 0;
}

// Inlined into run: the step loop is the hottest path of the board.
[[gnu::always_inline]] inline int Cpu6809::step_one() {
    if (step_hook_armed && step_hook) step_hook(*this);
    const bool pending = pending_interrupt() != Interrupt::None;
    const int n = pending && accept_interrupt() ? kInterruptCycles : execute();
    total_cycles += std::uint64_t(n);
    return n;
}

int Cpu6809::step() {
    if (reset_held || halted || !read) return 0;
    return step_one();
}

template <bool kMarked>
[[gnu::always_inline]] inline int Cpu6809::run_steps(int budget) {
    int spent = 0;
    if (fast_wait_loops && read && !step_hook_armed) {
        spent = run_wait_loop(budget);
        if (spent >= budget) return spent;
    }
    // Both flags are re-checked each step: a bus write may set them mid-slice.
    while (!reset_held && !halted && read) {
        if constexpr (kMarked) {
            if (exec_marks->has(pc) && exec_hook) exec_hook(*this);
        }
        const int n = step_one();
        if (n < 1) break; // a zero-cycle opcode ends the slice
        spent += n;
        if (spent >= budget) break;
    }
    return spent;
}

int Cpu6809::run(int budget) {
    if (reset_held || halted || budget < 1) return 0;
    if (exec_marks != nullptr) [[unlikely]] return run_marked(budget);
    return run_steps<false>(budget);
}

// Kept out of run: the marks' test costs the common slice nothing.
[[gnu::noinline]] int Cpu6809::run_marked(int budget) { return run_steps<true>(budget); }

// A program waiting for an interrupt or for time to pass spins in a loop of
// two instructions: one that reads plain memory (LDA, LDB or TST, direct or
// extended) or counts a register down (DECA, DECB, LEAX -1,X, LEAY -1,Y),
// then a BNE or BEQ back to it. Such a loop writes nothing and reaches no
// bus callback, so no interrupt can become pending in it and the value it
// reads stays the same. Finds such a loop around PC, its code and operand
// in direct pages, and notes it in `wait_`; false when there is none.
bool Cpu6809::find_wait_loop() {
    bool plain = true;
    const auto peek = [this, &plain](std::uint16_t addr) -> std::uint8_t {
        const std::uint8_t* page = pages.read[addr >> DirectPages::kShift];
        if (page == nullptr) {
            plain = false;
            return 0;
        }
        return page[addr & DirectPages::kMask];
    };
    // The first instruction's length, or 0 when it is none of the kinds.
    const auto length = [](std::uint8_t op, std::uint8_t postbyte) -> int {
        switch (op) {
        case 0x4A: case 0x5A: return 1;                                 // DECA, DECB
        case 0x96: case 0xD6: case 0x0D: return 2;                      // LDA, LDB, TST direct
        case 0xB6: case 0xF6: case 0x7D: return 3;                      // ... extended
        case 0x30: return postbyte == 0x1F ? 2 : 0;                     // LEAX -1,X
        case 0x31: return postbyte == 0x3F ? 2 : 0;                     // LEAY -1,Y
        default: return 0;
        }
    };
    std::uint16_t head = 0;
    int len = 0;
    if (!WaitLoopCache::locate(pc, peek, length, head, len)) return false;
    WaitLoopCache w;
    w.head = head;
    w.branch_at = std::uint16_t(head + len);
    w.op = peek(head);
    w.branch_op = peek(w.branch_at);
    w.dp = dp;
    w.reads = len >= 2 && w.op != 0x30 && w.op != 0x31;
    if (w.reads) {
        w.ea = len == 2 ? std::uint16_t(dp << 8 | peek(std::uint16_t(head + 1)))
                        : std::uint16_t(peek(std::uint16_t(head + 1)) << 8 | peek(std::uint16_t(head + 2)));
    }
    w.extra = (w.op == 0x30 || w.op == 0x31) ? kIndexedExtra[peek(std::uint16_t(head + 1))] : 0;
    w.first_cycles = std::uint8_t(kPage1Cycles[w.op] + w.extra);
    if (!plain) return false;
    w.code = WaitLoopCache::place(pages, head);
    w.bytes = w.code != nullptr ? WaitLoopCache::load(w.code) : 0;
    wait_ = w;
    return true;
}

// When PC is on a waiting loop, steps it here with the same operations,
// cycles and flags as `execute`, until the budget is spent or the branch
// falls through (that branch is stepped too); returns the cycles spent, 0
// when PC is on no such loop.
int Cpu6809::run_wait_loop(int budget) {
    if (pending_interrupt() != Interrupt::None) return 0;
    if (!(wait_.holds(pages, pc) && wait_.dp == dp)) {
        // Most slices start on no such loop: one look at the opcode first.
        static constexpr auto kMayWait = [] {
            std::array<bool, 256> t{};
            for (const int op : {0x4A, 0x5A, 0x96, 0xD6, 0x0D, 0xB6, 0xF6, 0x7D, 0x30, 0x31, 0x26, 0x27}) t[std::size_t(op)] = true;
            return t;
        }();
        if (wait_.resting()) return 0;
        const std::uint8_t* page = pages.read[pc >> DirectPages::kShift];
        if (page == nullptr || !kMayWait[page[pc & DirectPages::kMask]] || !find_wait_loop()) {
            wait_.quiet = WaitLoopCache::kQuietSlices;
            return 0;
        }
    }
    const WaitLoopCache& w = wait_;
    // A marked loop is stepped, each pass told to the marker.
    if (exec_marks != nullptr && (exec_marks->has(w.head) || exec_marks->has(w.branch_at))) return 0;
    std::uint8_t value = 0;
    if (w.reads) {
        const std::uint8_t* page = pages.read[w.ea >> DirectPages::kShift];
        if (page == nullptr) return 0;
        value = page[w.ea & DirectPages::kMask];
    }
    int spent = 0;
    int steps = 0;
    bool at_head = pc == w.head;
    const auto branch = [&]() {
        index_extra = 0;
        const bool taken = cond(w.branch_op & 0x0F);
        spent += kPage1Cycles[w.branch_op] + (taken ? 1 : 0);
        ++steps;
        return taken;
    };
    const auto finish = [&](std::uint16_t at) {
        pc = at;
        total_cycles += std::uint64_t(spent);
        wait_loop_steps += std::uint64_t(steps);
        return spent;
    };
    if (w.reads) {
        // The same value every pass: after one load the flags stay, and so
        // does the branch. Whole passes are counted, not stepped.
        if (!at_head) {
            if (!branch()) return finish(std::uint16_t(w.branch_at + 2));
            if (spent >= budget) return finish(w.head);
        }
        switch (w.op) {
        case 0x96: case 0xB6: a = ld8(value); break;
        case 0xD6: case 0xF6: b = ld8(value); break;
        default: tst(value); break; // TST
        }
        index_extra = 0;
        spent += w.first_cycles;
        ++steps;
        if (spent >= budget) return finish(w.branch_at);
        if (!branch()) return finish(std::uint16_t(w.branch_at + 2));
        if (spent >= budget) return finish(w.head);
        const int pass = w.first_cycles + kPage1Cycles[w.branch_op] + 1; // the branch is taken
        // Passes that leave the budget unspent, then the load, then the branch if it fits.
        const int passes = (budget - spent - 1) / pass;
        spent += passes * pass;
        steps += 2 * passes;
        spent += w.first_cycles;
        ++steps;
        if (spent >= budget) return finish(w.branch_at);
        branch();
        return finish(w.head);
    }
    // Counting down: the register changes every pass.
    while (spent < budget) {
        if (at_head) {
            switch (w.op) {
            case 0x4A: a = dec(a); break;
            case 0x5A: b = dec(b); break;
            case 0x30: x = std::uint16_t(x - 1); set_flag(kFlagZ, x == 0); break;
            default: y = std::uint16_t(y - 1); set_flag(kFlagZ, y == 0); break; // LEAY -1,Y
            }
            index_extra = w.extra;
            spent += w.first_cycles;
            ++steps;
            at_head = false;
        } else {
            if (!branch()) return finish(std::uint16_t(w.branch_at + 2));
            at_head = true;
        }
    }
    return finish(at_head ? w.head : w.branch_at);
}

bool Cpu6809::accept_interrupt() {
    switch (pending_interrupt()) {
    case Interrupt::Nmi:
        nmi_pending = false;
        cc |= kFlagE;
        push_entire();
        cc |= kFlagI | kFlagF;
        pc = read_vector(kVectorNmi);
        return true;
    case Interrupt::Firq:
        cc &= std::uint8_t(~kFlagE);
        push16(s, pc);
        push8(s, cc);
        cc |= kFlagI | kFlagF;
        pc = read_vector(kVectorFirq);
        return true;
    case Interrupt::Irq:
        cc |= kFlagE;
        push_entire();
        cc |= kFlagI;
        pc = read_vector(kVectorIrq);
        return true;
    case Interrupt::None: break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Page 1

// Inlined into the step loop (and into `step`): a call and its register saves
// for every instruction cost more than the decoding of most instructions.
[[gnu::always_inline]] inline int Cpu6809::execute() {
    index_extra = 0;
    const std::uint8_t op = fetch8();
    int cycles = kPage1Cycles[op];
    switch (op) {
    // 00-0F: direct memory operand. 01, 02, 05 and 0B are undocumented
    // aliases of NEG, INC, LSR and DEC that take no time at all.
    case 0x00: modify<&Cpu6809::neg>(ea_dir()); break;
    case 0x01: modify<&Cpu6809::neg>(ea_dir()); break;
    case 0x02: modify<&Cpu6809::inc>(ea_dir()); break;
    case 0x03: modify<&Cpu6809::com>(ea_dir()); break;
    case 0x04: modify<&Cpu6809::lsr>(ea_dir()); break;
    case 0x05: modify<&Cpu6809::lsr>(ea_dir()); break;
    case 0x06: modify<&Cpu6809::ror>(ea_dir()); break;
    case 0x07: modify<&Cpu6809::asr>(ea_dir()); break;
    case 0x08: modify<&Cpu6809::asl>(ea_dir()); break;
    case 0x09: modify<&Cpu6809::rol>(ea_dir()); break;
    case 0x0A: modify<&Cpu6809::dec>(ea_dir()); break;
    case 0x0B: modify<&Cpu6809::dec>(ea_dir()); break;
    case 0x0C: modify<&Cpu6809::inc>(ea_dir()); break;
    case 0x0D: tst_mem(ea_dir()); break;
    case 0x0E: pc = ea_dir(); break;
    case 0x0F: clr_mem(ea_dir()); break;
    // 10-1F: prefixes and inherent operations
    case 0x10: return execute_prefixed(2);
    case 0x11: return execute_prefixed(3);
    case 0x12: break; // NOP
    case 0x13: accept_interrupt(); break; // SYNC: one look at the lines, no wait
    case 0x14: break;
    case 0x15: break;
    case 0x16: lbranch(true); break; // LBRA
    case 0x17: { const std::uint16_t off = fetch16(); push16(s, pc); pc = std::uint16_t(pc + off); } break; // LBSR
    case 0x18: break;
    case 0x19: daa(); break;
    case 0x1A: cc |= imm8(); break; // ORCC
    case 0x1B: break;
    case 0x1C: cc &= imm8(); break; // ANDCC
    case 0x1D: sex(); break;
    case 0x1E: exg(); break;
    case 0x1F: tfr(); break;
    // 20-2F: short branches; the offset is fetched whether or not taken
    case 0x20: cycles += branch8(cond(0x0)); break;
    case 0x21: cycles += branch8(cond(0x1)); break;
    case 0x22: cycles += branch8(cond(0x2)); break;
    case 0x23: cycles += branch8(cond(0x3)); break;
    case 0x24: cycles += branch8(cond(0x4)); break;
    case 0x25: cycles += branch8(cond(0x5)); break;
    case 0x26: cycles += branch8(cond(0x6)); break;
    case 0x27: cycles += branch8(cond(0x7)); break;
    case 0x28: cycles += branch8(cond(0x8)); break;
    case 0x29: cycles += branch8(cond(0x9)); break;
    case 0x2A: cycles += branch8(cond(0xA)); break;
    case 0x2B: cycles += branch8(cond(0xB)); break;
    case 0x2C: cycles += branch8(cond(0xC)); break;
    case 0x2D: cycles += branch8(cond(0xD)); break;
    case 0x2E: cycles += branch8(cond(0xE)); break;
    case 0x2F: cycles += branch8(cond(0xF)); break;
    // 30-3F: LEA, stacks, returns and software interrupts
    case 0x30: lea_z(x); break;
    case 0x31: lea_z(y); break;
    case 0x32: s = ea_idx(); break; // LEAS, LEAU: no flags
    case 0x33: u = ea_idx(); break;
    case 0x34: push_regs(s, u, imm8()); break; // PSHS
    case 0x35: { const std::uint8_t m = imm8(); pull_regs(s, u, m); cycles += 2 * kBitCount[m]; } break;
    case 0x36: push_regs(u, s, imm8()); break; // PSHU
    case 0x37: { const std::uint8_t m = imm8(); pull_regs(u, s, m); cycles += 2 * kBitCount[m]; } break;
    case 0x38: cc &= std::uint8_t(~imm8()); break; // undocumented: clears the bits given
    case 0x39: pc = pull16(s); break; // RTS
    case 0x3A: x = std::uint16_t(x + b); break; // ABX
    case 0x3B: rti(); break;
    case 0x3C: cwai(); cycles = kCwaiCycles; break;
    case 0x3D: mul(); break;
    case 0x3E: break;
    case 0x3F: swi(kVectorSwi, true); break;
    // 40-4F: A register
    case 0x40: a = neg(a); break;
    case 0x41: a = neg(a); break;
    case 0x42: a = inc(a); break;
    case 0x43: a = com(a); break;
    case 0x44: a = lsr(a); break;
    case 0x45: a = lsr(a); break;
    case 0x46: a = ror(a); break;
    case 0x47: a = asr(a); break;
    case 0x48: a = asl(a); break;
    case 0x49: a = rol(a); break;
    case 0x4A: a = dec(a); break;
    case 0x4B: a = dec(a); break;
    case 0x4C: a = inc(a); break;
    case 0x4D: tst(a); break;
    case 0x4E: break; // JMP on a register does nothing
    case 0x4F: a = clr(); break;
    // 50-5F: B register
    case 0x50: b = neg(b); break;
    case 0x51: b = neg(b); break;
    case 0x52: b = inc(b); break;
    case 0x53: b = com(b); break;
    case 0x54: b = lsr(b); break;
    case 0x55: b = lsr(b); break;
    case 0x56: b = ror(b); break;
    case 0x57: b = asr(b); break;
    case 0x58: b = asl(b); break;
    case 0x59: b = rol(b); break;
    case 0x5A: b = dec(b); break;
    case 0x5B: b = dec(b); break;
    case 0x5C: b = inc(b); break;
    case 0x5D: tst(b); break;
    case 0x5E: break; // JMP on a register does nothing
    case 0x5F: b = clr(); break;
    // 60-6F: indexed memory operand
    case 0x60: modify<&Cpu6809::neg>(ea_idx()); break;
    case 0x61: modify<&Cpu6809::neg>(ea_idx()); break;
    case 0x62: modify<&Cpu6809::inc>(ea_idx()); break;
    case 0x63: modify<&Cpu6809::com>(ea_idx()); break;
    case 0x64: modify<&Cpu6809::lsr>(ea_idx()); break;
    case 0x65: modify<&Cpu6809::lsr>(ea_idx()); break;
    case 0x66: modify<&Cpu6809::ror>(ea_idx()); break;
    case 0x67: modify<&Cpu6809::asr>(ea_idx()); break;
    case 0x68: modify<&Cpu6809::asl>(ea_idx()); break;
    case 0x69: modify<&Cpu6809::rol>(ea_idx()); break;
    case 0x6A: modify<&Cpu6809::dec>(ea_idx()); break;
    case 0x6B: modify<&Cpu6809::dec>(ea_idx()); break;
    case 0x6C: modify<&Cpu6809::inc>(ea_idx()); break;
    case 0x6D: tst_mem(ea_idx()); break;
    case 0x6E: pc = ea_idx(); break;
    case 0x6F: clr_mem(ea_idx()); break;
    // 70-7F: extended memory operand
    case 0x70: modify<&Cpu6809::neg>(ea_ext()); break;
    case 0x71: modify<&Cpu6809::neg>(ea_ext()); break;
    case 0x72: modify<&Cpu6809::inc>(ea_ext()); break;
    case 0x73: modify<&Cpu6809::com>(ea_ext()); break;
    case 0x74: modify<&Cpu6809::lsr>(ea_ext()); break;
    case 0x75: modify<&Cpu6809::lsr>(ea_ext()); break;
    case 0x76: modify<&Cpu6809::ror>(ea_ext()); break;
    case 0x77: modify<&Cpu6809::asr>(ea_ext()); break;
    case 0x78: modify<&Cpu6809::asl>(ea_ext()); break;
    case 0x79: modify<&Cpu6809::rol>(ea_ext()); break;
    case 0x7A: modify<&Cpu6809::dec>(ea_ext()); break;
    case 0x7B: modify<&Cpu6809::dec>(ea_ext()); break;
    case 0x7C: modify<&Cpu6809::inc>(ea_ext()); break;
    case 0x7D: tst_mem(ea_ext()); break;
    case 0x7E: pc = ea_ext(); break;
    case 0x7F: clr_mem(ea_ext()); break;
    // 80-8F: A side, immediate
    case 0x80: a = sub8(a, imm8()); break;
    case 0x81: cmp8(a, imm8()); break;
    case 0x82: a = sbc8(a, imm8()); break;
    case 0x83: set_d(sub16(d(), imm16())); break;
    case 0x84: a = and8(a, imm8()); break;
    case 0x85: bit8(a, imm8()); break;
    case 0x86: a = ld8(imm8()); break;
    case 0x87: st8(0x0000, imm8()); break; // the immediate byte goes to address 0
    case 0x88: a = eor8(a, imm8()); break;
    case 0x89: a = adc8(a, imm8()); break;
    case 0x8A: a = or8(a, imm8()); break;
    case 0x8B: a = add8(a, imm8()); break;
    case 0x8C: cmp16(x, imm16()); break;
    case 0x8D: bsr(); cycles = 5; break; // fixed count
    case 0x8E: x = ld16(imm16()); break;
    case 0x8F: break; // ST16 immediate: nothing stored, no operand
    // 90-9F: A side, direct
    case 0x90: a = sub8(a, rd(ea_dir())); break;
    case 0x91: cmp8(a, rd(ea_dir())); break;
    case 0x92: a = sbc8(a, rd(ea_dir())); break;
    case 0x93: set_d(sub16(d(), rd16(ea_dir()))); break;
    case 0x94: a = and8(a, rd(ea_dir())); break;
    case 0x95: bit8(a, rd(ea_dir())); break;
    case 0x96: a = ld8(rd(ea_dir())); break;
    case 0x97: st8(ea_dir(), a); break;
    case 0x98: a = eor8(a, rd(ea_dir())); break;
    case 0x99: a = adc8(a, rd(ea_dir())); break;
    case 0x9A: a = or8(a, rd(ea_dir())); break;
    case 0x9B: a = add8(a, rd(ea_dir())); break;
    case 0x9C: cmp16(x, rd16(ea_dir())); break;
    case 0x9D: jsr(ea_dir()); break;
    case 0x9E: x = ld16(rd16(ea_dir())); break;
    case 0x9F: st16(ea_dir(), x); break;
    // A0-AF: A side, indexed
    case 0xA0: a = sub8(a, rd(ea_idx())); break;
    case 0xA1: cmp8(a, rd(ea_idx())); break;
    case 0xA2: a = sbc8(a, rd(ea_idx())); break;
    case 0xA3: set_d(sub16(d(), rd16(ea_idx()))); break;
    case 0xA4: a = and8(a, rd(ea_idx())); break;
    case 0xA5: bit8(a, rd(ea_idx())); break;
    case 0xA6: a = ld8(rd(ea_idx())); break;
    case 0xA7: st8(ea_idx(), a); break;
    case 0xA8: a = eor8(a, rd(ea_idx())); break;
    case 0xA9: a = adc8(a, rd(ea_idx())); break;
    case 0xAA: a = or8(a, rd(ea_idx())); break;
    case 0xAB: a = add8(a, rd(ea_idx())); break;
    case 0xAC: cmp16(x, rd16(ea_idx())); break;
    case 0xAD: jsr(ea_idx()); break;
    case 0xAE: x = ld16(rd16(ea_idx())); break;
    case 0xAF: st16(ea_idx(), x); break;
    // B0-BF: A side, extended
    case 0xB0: a = sub8(a, rd(ea_ext())); break;
    case 0xB1: cmp8(a, rd(ea_ext())); break;
    case 0xB2: a = sbc8(a, rd(ea_ext())); break;
    case 0xB3: set_d(sub16(d(), rd16(ea_ext()))); break;
    case 0xB4: a = and8(a, rd(ea_ext())); break;
    case 0xB5: bit8(a, rd(ea_ext())); break;
    case 0xB6: a = ld8(rd(ea_ext())); break;
    case 0xB7: st8(ea_ext(), a); break;
    case 0xB8: a = eor8(a, rd(ea_ext())); break;
    case 0xB9: a = adc8(a, rd(ea_ext())); break;
    case 0xBA: a = or8(a, rd(ea_ext())); break;
    case 0xBB: a = add8(a, rd(ea_ext())); break;
    case 0xBC: cmp16(x, rd16(ea_ext())); break;
    case 0xBD: jsr(ea_ext()); break;
    case 0xBE: x = ld16(rd16(ea_ext())); break;
    case 0xBF: st16(ea_ext(), x); break;
    // C0-CF: B side, immediate
    case 0xC0: b = sub8(b, imm8()); break;
    case 0xC1: cmp8(b, imm8()); break;
    case 0xC2: b = sbc8(b, imm8()); break;
    case 0xC3: set_d(add16(d(), imm16())); break;
    case 0xC4: b = and8(b, imm8()); break;
    case 0xC5: bit8(b, imm8()); break;
    case 0xC6: b = ld8(imm8()); break;
    case 0xC7: st8(0x0000, imm8()); break; // the immediate byte goes to address 0
    case 0xC8: b = eor8(b, imm8()); break;
    case 0xC9: b = adc8(b, imm8()); break;
    case 0xCA: b = or8(b, imm8()); break;
    case 0xCB: b = add8(b, imm8()); break;
    case 0xCC: set_d(ld16(imm16())); break;
    case 0xCD: break; // ST16 immediate: nothing stored, no operand
    case 0xCE: u = ld16(imm16()); break;
    case 0xCF: break; // ST16 immediate: nothing stored, no operand
    // D0-DF: B side, direct
    case 0xD0: b = sub8(b, rd(ea_dir())); break;
    case 0xD1: cmp8(b, rd(ea_dir())); break;
    case 0xD2: b = sbc8(b, rd(ea_dir())); break;
    case 0xD3: set_d(add16(d(), rd16(ea_dir()))); break;
    case 0xD4: b = and8(b, rd(ea_dir())); break;
    case 0xD5: bit8(b, rd(ea_dir())); break;
    case 0xD6: b = ld8(rd(ea_dir())); break;
    case 0xD7: st8(ea_dir(), b); break;
    case 0xD8: b = eor8(b, rd(ea_dir())); break;
    case 0xD9: b = adc8(b, rd(ea_dir())); break;
    case 0xDA: b = or8(b, rd(ea_dir())); break;
    case 0xDB: b = add8(b, rd(ea_dir())); break;
    case 0xDC: set_d(ld16(rd16(ea_dir()))); break;
    case 0xDD: st16(ea_dir(), d()); break;
    case 0xDE: u = ld16(rd16(ea_dir())); break;
    case 0xDF: st16(ea_dir(), u); break;
    // E0-EF: B side, indexed
    case 0xE0: b = sub8(b, rd(ea_idx())); break;
    case 0xE1: cmp8(b, rd(ea_idx())); break;
    case 0xE2: b = sbc8(b, rd(ea_idx())); break;
    case 0xE3: set_d(add16(d(), rd16(ea_idx()))); break;
    case 0xE4: b = and8(b, rd(ea_idx())); break;
    case 0xE5: bit8(b, rd(ea_idx())); break;
    case 0xE6: b = ld8(rd(ea_idx())); break;
    case 0xE7: st8(ea_idx(), b); break;
    case 0xE8: b = eor8(b, rd(ea_idx())); break;
    case 0xE9: b = adc8(b, rd(ea_idx())); break;
    case 0xEA: b = or8(b, rd(ea_idx())); break;
    case 0xEB: b = add8(b, rd(ea_idx())); break;
    case 0xEC: set_d(ld16(rd16(ea_idx()))); break;
    case 0xED: st16(ea_idx(), d()); break;
    case 0xEE: u = ld16(rd16(ea_idx())); break;
    case 0xEF: st16(ea_idx(), u); break;
    // F0-FF: B side, extended
    case 0xF0: b = sub8(b, rd(ea_ext())); break;
    case 0xF1: cmp8(b, rd(ea_ext())); break;
    case 0xF2: b = sbc8(b, rd(ea_ext())); break;
    case 0xF3: set_d(add16(d(), rd16(ea_ext()))); break;
    case 0xF4: b = and8(b, rd(ea_ext())); break;
    case 0xF5: bit8(b, rd(ea_ext())); break;
    case 0xF6: b = ld8(rd(ea_ext())); break;
    case 0xF7: st8(ea_ext(), b); break;
    case 0xF8: b = eor8(b, rd(ea_ext())); break;
    case 0xF9: b = adc8(b, rd(ea_ext())); break;
    case 0xFA: b = or8(b, rd(ea_ext())); break;
    case 0xFB: b = add8(b, rd(ea_ext())); break;
    case 0xFC: set_d(ld16(rd16(ea_ext()))); break;
    case 0xFD: st16(ea_ext(), d()); break;
    case 0xFE: u = ld16(rd16(ea_ext())); break;
    case 0xFF: st16(ea_ext(), u); break;
    }
    return cycles + index_extra;
}

// ---------------------------------------------------------------------------
// Pages 2 and 3 (after 0x10 and 0x11)

int Cpu6809::execute_prefixed(int page) {
    int cycles = 1; // the first prefix byte
    // The bytes a chain may pass over before it must end: on a bus that does
    // not change under it, a chain is fixed by its address and its page, so
    // one that has passed over this many bytes has met some (address, page)
    // twice and would never end. It is then cut off, one cycle per byte read,
    // so a program made of prefixes still lets the slice and the frame end.
    // Every chain that ends by itself is shorter and keeps its decoding and
    // its cost.
    constexpr int kChainLimit = 2 * 0x10000;
    for (int passed = 0;; ++passed) {
        if (passed == kChainLimit) {
            return 1 + kChainLimit;
        }
        const std::uint8_t op = fetch8();
        // Further prefixes are free: 0x10 keeps the page, 0x11 swaps 2 and 3.
        if (op == 0x10) continue;
        if (op == 0x11) {
            page = page == 2 ? 3 : 2;
            continue;
        }
        if (page == 2) {
            if (op >= 0x20 && op <= 0x2F) {
                const bool taken = cond(op & 0x0F);
                lbranch(taken);
                return cycles + kPrefixedBase[op] + (taken ? kPrefixedExtra[op] : 0);
            }
            if (op == 0x3E || op == 0x3F) {
                swi(kVectorSwi2, false);
                return cycles + kSwi23Cycles;
            }
        } else {
            if (op == 0x3F) {
                swi(kVectorSwi3, false);
                return cycles + kSwi23Cycles;
            }
            if (op == 0x3E) {
                // Enters through the FIRQ vector but stacks everything, E set.
                swi(kVectorFirq, true);
                return cycles + kSwi23Cycles;
            }
            if (op < 0x80) {
                ++cycles; // an unused page-3 byte is skipped for one cycle
                continue;
            }
        }
        two_operand_prefixed(page, op);
        return cycles + kPrefixedBase[op] + kPrefixedExtra[op] + index_extra;
    }
}

// The two-operand group on pages 2 and 3. Columns 1, 3, C-F pick a 16-bit
// register by page; every other column is the page-1 8-bit operation.
void Cpu6809::two_operand_prefixed(int page, std::uint8_t op) {
    const int mode = op >> 4;
    if (mode < 0x8) return; // page-2 bytes with no instruction do nothing
    const int col = op & 0x0F;
    const bool b_side = mode >= 0xC;
    const int am = mode & 3; // 0 immediate, 1 direct, 2 indexed, 3 extended
    const bool p2 = page == 2;
    auto ea = [this, am]() -> std::uint16_t {
        if (am == 1) return ea_dir();
        if (am == 2) return ea_idx();
        return ea_ext();
    };

    enum class Kind { Op8, Cmp16, Add16, Ld16, St16, Call };
    Kind kind = Kind::Op8;
    std::uint16_t* reg = nullptr; // nullptr selects D
    switch (col) {
    case 0x1: kind = Kind::Cmp16; reg = p2 ? (b_side ? &s : &y) : &u; break;
    case 0x3:
        if (b_side) {
            kind = Kind::Add16;
        } else {
            kind = Kind::Cmp16;
            reg = p2 ? nullptr : &u;
        }
        break;
    case 0xC:
        if (b_side) {
            kind = Kind::Ld16;
            reg = p2 ? &s : nullptr;
        } else {
            kind = Kind::Cmp16;
            reg = p2 ? &y : &s;
        }
        break;
    case 0xD:
        if (b_side) {
            kind = Kind::St16;
            reg = p2 ? &s : nullptr;
        } else {
            kind = Kind::Call;
        }
        break;
    case 0xE: kind = Kind::Ld16; reg = p2 ? (b_side ? &s : &y) : &u; break;
    case 0xF: kind = Kind::St16; reg = p2 ? (b_side ? &s : &y) : &u; break;
    default: break;
    }

    switch (kind) {
    case Kind::Call:
        if (am == 0) bsr();
        else jsr(ea());
        return;
    case Kind::St16:
        if (am == 0) return; // nothing stored, no operand
        {
            const std::uint16_t e = ea();
            st16(e, reg ? *reg : d());
        }
        return;
    case Kind::Cmp16:
    case Kind::Add16:
    case Kind::Ld16: {
        const std::uint16_t m = am == 0 ? imm16() : rd16(ea());
        if (kind == Kind::Cmp16) cmp16(reg ? *reg : d(), m);
        else if (kind == Kind::Add16) set_d(add16(d(), m));
        else if (reg) *reg = ld16(m);
        else set_d(ld16(m));
        return;
    }
    case Kind::Op8: break;
    }

    std::uint8_t& r = b_side ? b : a;
    if (col == 0x7) {
        if (am == 0) st8(0x0000, imm8());
        else st8(ea(), r);
        return;
    }
    const std::uint8_t m = am == 0 ? imm8() : rd(ea());
    switch (col) {
    case 0x0: r = sub8(r, m); break;
    case 0x2: r = sbc8(r, m); break;
    case 0x4: r = and8(r, m); break;
    case 0x5: bit8(r, m); break;
    case 0x6: r = ld8(m); break;
    case 0x8: r = eor8(r, m); break;
    case 0x9: r = adc8(r, m); break;
    case 0xA: r = or8(r, m); break;
    case 0xB: r = add8(r, m); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Bus and addressing

[[gnu::always_inline]] inline std::uint16_t Cpu6809::rd16(std::uint16_t addr) {
    // The low byte (address + 1) is read before the high byte.
    const std::uint8_t lo = rd(std::uint16_t(addr + 1));
    const std::uint8_t hi = rd(addr);
    return std::uint16_t(hi << 8 | lo);
}

[[gnu::always_inline]] inline void Cpu6809::wr16(std::uint16_t addr, std::uint16_t v) {
    wr(addr, std::uint8_t(v >> 8));
    wr(std::uint16_t(addr + 1), std::uint8_t(v));
}

[[gnu::always_inline]] inline std::uint16_t Cpu6809::fetch16() {
    const std::uint8_t hi = fetch8();
    return std::uint16_t(hi << 8 | fetch8());
}

std::uint16_t Cpu6809::read_vector(std::uint16_t addr) {
    const std::uint8_t hi = rd(addr);
    return std::uint16_t(hi << 8 | rd(std::uint16_t(addr + 1)));
}

[[gnu::always_inline]] inline std::uint16_t Cpu6809::imm16() {
    const std::uint16_t at = pc;
    pc = std::uint16_t(pc + 2);
    return rd16(at);
}

std::uint16_t& Cpu6809::index_reg(std::uint8_t postbyte) {
    switch ((postbyte >> 5) & 3) {
    case 0: return x;
    case 1: return y;
    case 2: return u;
    default: return s;
    }
}

// Postbyte: bit 7 clear = 5-bit signed offset in bits 4-0; bit 7 set = form
// in bits 3-0 with bit 4 meaning indirect. Bits 6-5 pick X, Y, U or S.
std::uint16_t Cpu6809::ea_idx() {
    const std::uint8_t pb = fetch8();
    index_extra = kIndexedExtra[pb];
    std::uint16_t& r = index_reg(pb);
    if (!(pb & 0x80)) return std::uint16_t(r + (((pb & 0x1F) ^ 0x10) - 0x10));
    std::uint16_t ea = 0;
    switch (pb & 0x0F) {
    case 0x0: ea = r; r = std::uint16_t(r + 1); break;
    case 0x1: ea = r; r = std::uint16_t(r + 2); break;
    case 0x2: r = std::uint16_t(r - 1); ea = r; break;
    case 0x3: r = std::uint16_t(r - 2); ea = r; break;
    case 0x4: ea = r; break;
    case 0x5: ea = std::uint16_t(r + std::int8_t(b)); break;
    case 0x6: ea = std::uint16_t(r + std::int8_t(a)); break;
    case 0x8: ea = std::uint16_t(r + std::int8_t(fetch8())); break;
    case 0x9: ea = std::uint16_t(r + fetch16()); break;
    case 0xB: ea = std::uint16_t(r + d()); break;
    case 0xC: { const std::int8_t off = std::int8_t(fetch8()); ea = std::uint16_t(pc + off); } break;
    case 0xD: { const std::uint16_t off = fetch16(); ea = std::uint16_t(pc + off); } break;
    case 0xF: ea = fetch16(); break;
    default: ea = 0; break; // forms 7, A and E
    }
    if (pb & 0x10) ea = rd16(ea);
    return ea;
}

// ---------------------------------------------------------------------------
// Stacks

void Cpu6809::push_entire() {
    push16(s, pc);
    push16(s, u);
    push16(s, y);
    push16(s, x);
    push8(s, dp);
    push8(s, b);
    push8(s, a);
    push8(s, cc);
}

// Postbyte bits from 7 down: PC, the other stack pointer, Y, X, DP, B, A, CC.
void Cpu6809::push_regs(std::uint16_t& sp, std::uint16_t other, std::uint8_t mask) {
    if (mask & 0x80) push16(sp, pc);
    if (mask & 0x40) push16(sp, other);
    if (mask & 0x20) push16(sp, y);
    if (mask & 0x10) push16(sp, x);
    if (mask & 0x08) push8(sp, dp);
    if (mask & 0x04) push8(sp, b);
    if (mask & 0x02) push8(sp, a);
    if (mask & 0x01) push8(sp, cc);
}

void Cpu6809::pull_regs(std::uint16_t& sp, std::uint16_t& other, std::uint8_t mask) {
    if (mask & 0x01) cc = pull8(sp);
    if (mask & 0x02) a = pull8(sp);
    if (mask & 0x04) b = pull8(sp);
    if (mask & 0x08) dp = pull8(sp);
    if (mask & 0x10) x = pull16(sp);
    if (mask & 0x20) y = pull16(sp);
    if (mask & 0x40) other = pull16(sp);
    if (mask & 0x80) pc = pull16(sp);
}

void Cpu6809::rti() {
    cc = pull8(s);
    if (cc & kFlagE) {
        a = pull8(s);
        b = pull8(s);
        dp = pull8(s);
        x = pull16(s);
        y = pull16(s);
        u = pull16(s);
    }
    pc = pull16(s);
}

// ---------------------------------------------------------------------------
// Flags and operation bodies

[[gnu::always_inline]] inline void Cpu6809::set_nz8(std::uint8_t r) {
    cc = std::uint8_t((cc & ~(kFlagN | kFlagZ)) | (r & 0x80 ? kFlagN : 0) | (r == 0 ? kFlagZ : 0));
}

[[gnu::always_inline]] inline void Cpu6809::set_nz16(std::uint16_t r) {
    cc = std::uint8_t((cc & ~(kFlagN | kFlagZ)) | (r & 0x8000 ? kFlagN : 0) | (r == 0 ? kFlagZ : 0));
}

[[gnu::always_inline]] inline std::uint8_t Cpu6809::add_with(std::uint8_t r, std::uint8_t m, int carry) {
    const unsigned sum = unsigned(r) + m + unsigned(carry);
    const std::uint8_t res = std::uint8_t(sum);
    std::uint8_t f = cc & std::uint8_t(~(kFlagH | kFlagN | kFlagZ | kFlagV | kFlagC));
    if ((r ^ m ^ res) & 0x10) f |= kFlagH;
    if (res & 0x80) f |= kFlagN;
    if (res == 0) f |= kFlagZ;
    if (~(r ^ m) & (r ^ res) & 0x80) f |= kFlagV;
    if (sum > 0xFF) f |= kFlagC;
    cc = f;
    return res;
}

// H is left alone by every subtraction.
[[gnu::always_inline]] inline std::uint8_t Cpu6809::sub_with(std::uint8_t r, std::uint8_t m, int borrow) {
    const unsigned diff = unsigned(r) - m - unsigned(borrow);
    const std::uint8_t res = std::uint8_t(diff);
    std::uint8_t f = cc & std::uint8_t(~(kFlagN | kFlagZ | kFlagV | kFlagC));
    if (res & 0x80) f |= kFlagN;
    if (res == 0) f |= kFlagZ;
    if ((r ^ m) & (r ^ res) & 0x80) f |= kFlagV;
    if (diff > 0xFF) f |= kFlagC; // wrapped below zero
    cc = f;
    return res;
}

[[gnu::always_inline]] inline std::uint8_t Cpu6809::and8(std::uint8_t r, std::uint8_t m) { return ld8(std::uint8_t(r & m)); }
[[gnu::always_inline]] inline std::uint8_t Cpu6809::or8(std::uint8_t r, std::uint8_t m) { return ld8(std::uint8_t(r | m)); }
[[gnu::always_inline]] inline std::uint8_t Cpu6809::eor8(std::uint8_t r, std::uint8_t m) { return ld8(std::uint8_t(r ^ m)); }

[[gnu::always_inline]] inline std::uint8_t Cpu6809::ld8(std::uint8_t m) {
    set_nz8(m);
    cc &= std::uint8_t(~kFlagV);
    return m;
}

[[gnu::always_inline]] inline void Cpu6809::st8(std::uint16_t ea, std::uint8_t r) {
    ld8(r);
    wr(ea, r);
}

void Cpu6809::tst(std::uint8_t m) { ld8(m); }

std::uint8_t Cpu6809::clr() {
    cc = std::uint8_t((cc & ~(kFlagN | kFlagV | kFlagC)) | kFlagZ);
    return 0;
}

std::uint8_t Cpu6809::neg(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(0 - m);
    set_nz8(r);
    set_flag(kFlagV, m == 0x80);
    set_flag(kFlagC, m != 0);
    return r;
}

std::uint8_t Cpu6809::com(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(~m);
    set_nz8(r);
    cc = std::uint8_t((cc & ~kFlagV) | kFlagC);
    return r;
}

std::uint8_t Cpu6809::inc(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m + 1);
    set_nz8(r);
    set_flag(kFlagV, m == 0x7F);
    return r;
}

std::uint8_t Cpu6809::dec(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m - 1);
    set_nz8(r);
    set_flag(kFlagV, m == 0x80);
    return r;
}

std::uint8_t Cpu6809::lsr(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m >> 1);
    set_nz8(r);
    set_flag(kFlagC, m & 1);
    return r;
}

std::uint8_t Cpu6809::ror(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t((m >> 1) | ((cc & kFlagC) << 7));
    set_nz8(r);
    set_flag(kFlagC, m & 1);
    return r;
}

std::uint8_t Cpu6809::asr(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t((m >> 1) | (m & 0x80));
    set_nz8(r);
    set_flag(kFlagC, m & 1);
    return r;
}

std::uint8_t Cpu6809::asl(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m << 1);
    set_nz8(r);
    set_flag(kFlagC, m & 0x80);
    set_flag(kFlagV, ((m >> 7) ^ (m >> 6)) & 1);
    return r;
}

std::uint8_t Cpu6809::rol(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t((m << 1) | (cc & kFlagC));
    set_nz8(r);
    set_flag(kFlagC, m & 0x80);
    set_flag(kFlagV, ((m >> 7) ^ (m >> 6)) & 1);
    return r;
}

[[gnu::always_inline]] inline std::uint16_t Cpu6809::add16(std::uint16_t r, std::uint16_t m) {
    const std::uint32_t sum = std::uint32_t(r) + m;
    const std::uint16_t res = std::uint16_t(sum);
    set_nz16(res);
    set_flag(kFlagV, ~(r ^ m) & (r ^ res) & 0x8000);
    set_flag(kFlagC, sum > 0xFFFF);
    return res;
}

[[gnu::always_inline]] inline std::uint16_t Cpu6809::sub16(std::uint16_t r, std::uint16_t m) {
    const std::uint16_t res = std::uint16_t(r - m);
    set_nz16(res);
    set_flag(kFlagV, (r ^ m) & (r ^ res) & 0x8000);
    set_flag(kFlagC, r < m);
    return res;
}

[[gnu::always_inline]] inline std::uint16_t Cpu6809::ld16(std::uint16_t m) {
    set_nz16(m);
    cc &= std::uint8_t(~kFlagV);
    return m;
}

[[gnu::always_inline]] inline void Cpu6809::st16(std::uint16_t ea, const std::uint16_t& r) {
    const std::uint16_t v = ld16(r);
    wr16(ea, v);
}

// ---------------------------------------------------------------------------
// Control flow and inherent operations

[[gnu::always_inline]] inline bool Cpu6809::cond(int code) const { return branch_condition(code, cc); }

[[gnu::always_inline]] inline int Cpu6809::branch8(bool taken) {
    const std::int8_t off = std::int8_t(fetch8());
    if (!taken) return 0;
    pc = std::uint16_t(pc + off);
    return 1;
}

void Cpu6809::lbranch(bool taken) {
    const std::uint16_t off = fetch16();
    if (taken) pc = std::uint16_t(pc + off);
}

void Cpu6809::bsr() {
    const std::int8_t off = std::int8_t(fetch8());
    push16(s, pc);
    pc = std::uint16_t(pc + off);
}

void Cpu6809::jsr(std::uint16_t ea) {
    push16(s, pc);
    pc = ea;
}

void Cpu6809::lea_z(std::uint16_t& r) {
    r = ea_idx();
    set_flag(kFlagZ, r == 0);
}

void Cpu6809::daa() {
    int corr = 0;
    if ((a & 0x0F) > 9 || (cc & kFlagH)) corr |= 0x06;
    if ((cc & kFlagC) || a >= 0x9A) corr |= 0x60;
    const unsigned sum = unsigned(a) + unsigned(corr);
    a = std::uint8_t(sum);
    if (sum > 0xFF) cc |= kFlagC; // never cleared here
    set_nz8(a);
    cc &= std::uint8_t(~kFlagV);
}

void Cpu6809::mul() {
    set_d(std::uint16_t(unsigned(a) * unsigned(b)));
    set_flag(kFlagZ, a == 0 && b == 0);
    set_flag(kFlagC, b & 0x80);
}

void Cpu6809::sex() {
    a = (b & 0x80) ? 0xFF : 0x00;
    set_flag(kFlagN, a & 0x80);
    set_flag(kFlagZ, d() == 0);
    cc &= std::uint8_t(~kFlagV);
}

// Register codes: 0 D, 1 X, 2 Y, 3 U, 4 S, 5 PC, 8 A, 9 B, 10 CC, 11 DP.
// 8-bit registers read with 0xFF above (A, B) or doubled (CC, DP); unused
// codes read 0xFFFF and ignore writes.
std::uint16_t Cpu6809::reg_value(int code) const {
    switch (code) {
    case 0x0: return d();
    case 0x1: return x;
    case 0x2: return y;
    case 0x3: return u;
    case 0x4: return s;
    case 0x5: return pc;
    case 0x8: return std::uint16_t(0xFF00 | a);
    case 0x9: return std::uint16_t(0xFF00 | b);
    case 0xA: return std::uint16_t(cc * 0x101);
    case 0xB: return std::uint16_t(dp * 0x101);
    default: return 0xFFFF;
    }
}

void Cpu6809::set_reg(int code, std::uint16_t v) {
    switch (code) {
    case 0x0: set_d(v); break;
    case 0x1: x = v; break;
    case 0x2: y = v; break;
    case 0x3: u = v; break;
    case 0x4: s = v; break;
    case 0x5: pc = v; break;
    case 0x8: a = std::uint8_t(v); break;
    case 0x9: b = std::uint8_t(v); break;
    case 0xA: cc = std::uint8_t(v); break;
    case 0xB: dp = std::uint8_t(v); break;
    default: break;
    }
}

void Cpu6809::tfr() {
    const std::uint8_t pb = imm8();
    set_reg(pb & 0x0F, reg_value(pb >> 4));
}

// EXG only swaps registers of one size class (codes 0-7 or 8-15).
void Cpu6809::exg() {
    const std::uint8_t pb = imm8();
    const int src = pb >> 4, dst = pb & 0x0F;
    if ((src < 8) != (dst < 8)) return;
    const std::uint16_t vs = reg_value(src), vd = reg_value(dst);
    set_reg(src, vd);
    set_reg(dst, vs);
}

void Cpu6809::swi(std::uint16_t vector, bool mask) {
    cc |= kFlagE;
    push_entire();
    if (mask) cc |= kFlagI | kFlagF;
    pc = read_vector(vector);
}

// CWAI does not wait: after the mask it looks at the lines once, and an
// interrupt taken here costs nothing beyond the instruction itself.
void Cpu6809::cwai() {
    cc &= imm8();
    accept_interrupt();
}

} // namespace mw
