// Motorola 6809 interpreter. The board owns three of them (main, sub and sound
// CPU) and runs each in slices of a few cycles per video frame. Every memory
// access goes through the two bus callbacks the board installs; the interrupt
// inputs are plain fields the board raises and lowers. Instruction counts come
// from the fixed tables in cpu6809_tables.h.
#pragma once

#include <cstdint>

#include "cpu/bus.h"
#include "cpu/exec_marks.h"
#include "cpu/wait_loop.h"
#include "shared/state_io.h"

namespace mw {

class Cpu6809 {
public:
    // Condition-code bits.
    static constexpr std::uint8_t kFlagE = 0x80; // entire state stacked
    static constexpr std::uint8_t kFlagF = 0x40; // FIRQ masked
    static constexpr std::uint8_t kFlagH = 0x20; // half carry (out of bit 3)
    static constexpr std::uint8_t kFlagI = 0x10; // IRQ masked
    static constexpr std::uint8_t kFlagN = 0x08; // negative
    static constexpr std::uint8_t kFlagZ = 0x04; // zero
    static constexpr std::uint8_t kFlagV = 0x02; // signed overflow
    static constexpr std::uint8_t kFlagC = 0x01; // carry / borrow

    // Vector addresses, each a big-endian word.
    static constexpr std::uint16_t kVectorSwi3 = 0xFFF2;
    static constexpr std::uint16_t kVectorSwi2 = 0xFFF4;
    static constexpr std::uint16_t kVectorFirq = 0xFFF6;
    static constexpr std::uint16_t kVectorIrq = 0xFFF8;
    static constexpr std::uint16_t kVectorSwi = 0xFFFA;
    static constexpr std::uint16_t kVectorNmi = 0xFFFC;
    static constexpr std::uint16_t kVectorReset = 0xFFFE;

    // The hardware interrupts, by the vector each takes.
    enum class Interrupt : std::uint8_t { None, Nmi, Firq, Irq };

    // An interrupt frame on the S stack, from S up: with E set in the
    // stacked CC the entire state (CC A B DP X Y U PC, NMI, IRQ, SWI), with
    // E clear CC and PC alone (FIRQ). PC is the last word either way.
    static constexpr int kEntireFrameBytes = 12;
    static constexpr int kFastFrameBytes = 3;

    std::uint16_t pc = 0;            // program counter
    std::uint8_t a = 0;              // accumulator A, high byte of D
    std::uint8_t b = 0;              // accumulator B, low byte of D
    std::uint16_t x = 0;             // index register X
    std::uint16_t y = 0;             // index register Y
    std::uint16_t u = 0;             // user stack pointer
    std::uint16_t s = 0;             // hardware stack pointer
    std::uint8_t dp = 0;             // direct page: high byte of direct addresses
    std::uint8_t cc = 0;             // condition codes, E F H I N Z V C from bit 7
    std::uint64_t total_cycles = 0;  // cycles of every step since construction
    ReadCallback read;               // bus read: address -> byte
    WriteCallback write;             // bus write: address, byte
    DirectPages pages;               // RAM and ROM pages reached without the bus (none by default)
    bool irq_line = false;           // IRQ input, level-sensitive
    bool firq_line = false;          // FIRQ input, level-sensitive
    bool nmi_pending = false;        // NMI latch, cleared when taken
    bool halted = false;             // no execution while set
    bool reset_held = false;         // reset input held: no execution, reset ignored
    int index_extra = 0;             // extra cycles of the current indexed postbyte
    // Called with the CPU before every step while armed; it may change the
    // registers (the board moves PC past a call with it). Costs one test of
    // the flag per step while disarmed.
    using StepHook = BusCallback<void(Cpu6809&)>;
    StepHook step_hook;
    bool step_hook_armed = false;
    // The marker's addresses (exec_marks.h) and what `run` calls with the
    // CPU before a step on one; null: none. Not state.
    const ExecMarks* exec_marks = nullptr;
    StepHook exec_hook;
    // `run` steps a waiting loop (see run_wait_loop) without decoding its
    // instructions again; off, every instruction is decoded. Either way the
    // same cycles, registers and memory result.
    bool fast_wait_loops = true;
    std::uint64_t wait_loop_steps = 0; // instructions stepped so (a count for tests; not state)
    WaitLoopCache wait_;               // the last waiting loop found (checked before every use)

    // Installs the bus; the callbacks are owned from now on.
    void set_bus(ReadCallback rd, WriteCallback wr);
    // Registers to their power-on values and PC from the vector at 0xFFFE.
    void reset();
    // Runs whole steps until at least `budget` cycles are spent; returns the
    // cycles spent (the last step may overshoot the budget).
    int run(int budget);
    // Runs one step (an interrupt entry or one instruction); returns its cycles.
    int step();
    void set_irq(bool level) { irq_line = level; }
    void set_reset_hold(bool held) { reset_held = held; }
    // The interrupt the next step enters (CWAI and SYNC look the same way):
    // the NMI latch first, then FIRQ unless F masks it, then IRQ unless I
    // does. The lines are levels: one held while masked is taken once its
    // mask clears.
    Interrupt pending_interrupt() const {
        if (nmi_pending) return Interrupt::Nmi;
        if (firq_line && !(cc & kFlagF)) return Interrupt::Firq;
        if (irq_line && !(cc & kFlagI)) return Interrupt::Irq;
        return Interrupt::None;
    }

    // Every register, line and flag above (not the bus or the hook).
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    std::uint16_t d() const { return std::uint16_t(a << 8 | b); }
    void set_d(std::uint16_t v) { a = std::uint8_t(v >> 8); b = std::uint8_t(v); }

private:
    int step_one();
    template <bool kMarked>
    int run_steps(int budget);
    int run_marked(int budget);
    bool find_wait_loop();
    int run_wait_loop(int budget);
    int execute();
    int execute_prefixed(int page);
    void two_operand_prefixed(int page, std::uint8_t op);
    bool accept_interrupt();

    // Bus access: a direct page, else one callback per byte.
    [[gnu::always_inline]] std::uint8_t rd(std::uint16_t addr) {
        if (const std::uint8_t* page = pages.read[addr >> DirectPages::kShift]) return page[addr & DirectPages::kMask];
        return read(addr);
    }
    [[gnu::always_inline]] void wr(std::uint16_t addr, std::uint8_t v) {
        if (std::uint8_t* page = pages.write[addr >> DirectPages::kShift]) {
            page[addr & DirectPages::kMask] = v;
            return;
        }
        if (write) write(addr, v);
    }
    std::uint16_t rd16(std::uint16_t addr); // byte at addr + 1 first
    void wr16(std::uint16_t addr, std::uint16_t v);
    [[gnu::always_inline]] std::uint8_t fetch8() { return rd(pc++); }
    std::uint16_t fetch16();                // high byte first
    std::uint16_t read_vector(std::uint16_t addr);

    // Operands and effective addresses.
    [[gnu::always_inline]] std::uint8_t imm8() { return fetch8(); }
    std::uint16_t imm16();
    [[gnu::always_inline]] std::uint16_t ea_dir() { return std::uint16_t(dp << 8 | fetch8()); }
    std::uint16_t ea_ext() { return fetch16(); }
    std::uint16_t ea_idx();
    std::uint16_t& index_reg(std::uint8_t postbyte);

    // Stacks.
    [[gnu::always_inline]] void push8(std::uint16_t& sp, std::uint8_t v) {
        --sp;
        wr(sp, v);
    }
    void push16(std::uint16_t& sp, std::uint16_t v) {
        push8(sp, std::uint8_t(v));
        push8(sp, std::uint8_t(v >> 8));
    }
    [[gnu::always_inline]] std::uint8_t pull8(std::uint16_t& sp) { return rd(sp++); }
    std::uint16_t pull16(std::uint16_t& sp) {
        std::uint16_t hi = pull8(sp);
        return std::uint16_t(hi << 8 | pull8(sp));
    }
    void push_entire();
    void push_regs(std::uint16_t& sp, std::uint16_t other, std::uint8_t mask);
    void pull_regs(std::uint16_t& sp, std::uint16_t& other, std::uint8_t mask);
    void rti();

    // Flags.
    void set_nz8(std::uint8_t r);
    void set_nz16(std::uint16_t r);
    void set_flag(std::uint8_t flag, bool on) { cc = on ? std::uint8_t(cc | flag) : std::uint8_t(cc & ~flag); }

    // Eight-bit operations: register or memory operand in, result out.
    std::uint8_t add_with(std::uint8_t r, std::uint8_t m, int carry);
    std::uint8_t sub_with(std::uint8_t r, std::uint8_t m, int borrow);
    std::uint8_t add8(std::uint8_t r, std::uint8_t m) { return add_with(r, m, 0); }
    std::uint8_t adc8(std::uint8_t r, std::uint8_t m) { return add_with(r, m, cc & kFlagC); }
    std::uint8_t sub8(std::uint8_t r, std::uint8_t m) { return sub_with(r, m, 0); }
    std::uint8_t sbc8(std::uint8_t r, std::uint8_t m) { return sub_with(r, m, cc & kFlagC); }
    void cmp8(std::uint8_t r, std::uint8_t m) { sub_with(r, m, 0); }
    std::uint8_t and8(std::uint8_t r, std::uint8_t m);
    std::uint8_t or8(std::uint8_t r, std::uint8_t m);
    std::uint8_t eor8(std::uint8_t r, std::uint8_t m);
    void bit8(std::uint8_t r, std::uint8_t m) { and8(r, m); }
    std::uint8_t ld8(std::uint8_t m);
    void st8(std::uint16_t ea, std::uint8_t r);
    std::uint8_t neg(std::uint8_t m);
    std::uint8_t com(std::uint8_t m);
    std::uint8_t inc(std::uint8_t m);
    std::uint8_t dec(std::uint8_t m);
    std::uint8_t lsr(std::uint8_t m);
    std::uint8_t ror(std::uint8_t m);
    std::uint8_t asr(std::uint8_t m);
    std::uint8_t asl(std::uint8_t m);
    std::uint8_t rol(std::uint8_t m);
    std::uint8_t clr();
    void tst(std::uint8_t m);
    template <std::uint8_t (Cpu6809::*Op)(std::uint8_t)>
    void modify(std::uint16_t ea) {
        wr(ea, (this->*Op)(rd(ea)));
    }
    void tst_mem(std::uint16_t ea) { tst(rd(ea)); }
    void clr_mem(std::uint16_t ea) { wr(ea, clr()); }

    // Sixteen-bit operations.
    std::uint16_t add16(std::uint16_t r, std::uint16_t m);
    std::uint16_t sub16(std::uint16_t r, std::uint16_t m);
    // The register is taken by reference so that it is read after the
    // operand: CMPX ,X++ and STX ,X++ see X already stepped.
    void cmp16(const std::uint16_t& r, std::uint16_t m) { sub16(r, m); }
    std::uint16_t ld16(std::uint16_t m);
    void st16(std::uint16_t ea, const std::uint16_t& r);

    // Control flow and the inherent instructions.
    bool cond(int code) const; // branch condition by the low nibble of Bcc
    int branch8(bool taken);   // returns the cycle added when taken
    void lbranch(bool taken);
    void bsr();
    void jsr(std::uint16_t ea);
    void lea_z(std::uint16_t& r);
    void daa();
    void mul();
    void sex();
    void tfr();
    void exg();
    std::uint16_t reg_value(int code) const;
    void set_reg(int code, std::uint16_t v);
    void swi(std::uint16_t vector, bool mask);
    void cwai();
};

} // namespace mw
