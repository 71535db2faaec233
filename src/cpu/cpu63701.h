// Hitachi HD63701-family microcontroller: the 6801 instruction set with the
// HD6301 additions (XGDX, SLP, AIM, OIM, EIM, TIM) and the on-chip hardware
// the board uses — 4 KiB internal program ROM at 0xF000, the 256-byte register
// and RAM page at 0x0000, ports 1 and 2 with their data direction registers,
// and the 16-bit free-running timer with output compare and overflow
// interrupts. The board runs it in slices of a few cycles per frame, raises
// its IRQ line at vertical blank, and wires its external bus (inputs, DIP
// switches, voice ROM, shared RAM, DACs) and ports through the callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cpu/bus.h"
#include "cpu/exec_marks.h"
#include "cpu/wait_loop.h"
#include "shared/state_io.h"

namespace mw {

class Cpu63701 {
public:
    // Condition-code bits; bits 6 and 7 are not stored and read (and are
    // stacked) as 1.
    static constexpr std::uint8_t kCcHighBits = 0xC0;
    static constexpr std::uint8_t kFlagH = 0x20; // half carry (out of bit 3)
    static constexpr std::uint8_t kFlagI = 0x10; // interrupts masked
    static constexpr std::uint8_t kFlagN = 0x08; // negative
    static constexpr std::uint8_t kFlagZ = 0x04; // zero
    static constexpr std::uint8_t kFlagV = 0x02; // signed overflow
    static constexpr std::uint8_t kFlagC = 0x01; // carry / borrow

    // TCSR (register 0x08):
    //   7    6    5    4    3     2     1    0
    //   -   OCF  TOF   -  EOCI  ETOI   -    -
    // OCF/TOF are set by the timer and cleared by the read-then-access
    // sequence; bits 0-4 are writable.
    static constexpr std::uint8_t kTcsrOcf = 0x40;  // output compare matched
    static constexpr std::uint8_t kTcsrTof = 0x20;  // counter overflowed
    static constexpr std::uint8_t kTcsrEoci = 0x08; // OCF interrupt enable
    static constexpr std::uint8_t kTcsrEtoi = 0x04; // TOF interrupt enable

    // Vector addresses (big-endian words).
    static constexpr std::uint16_t kVectorReset = 0xFFFE;
    static constexpr std::uint16_t kVectorSwi = 0xFFFA;
    static constexpr std::uint16_t kVectorIrq = 0xFFF8;
    static constexpr std::uint16_t kVectorOcf = 0xFFF4;
    static constexpr std::uint16_t kVectorTof = 0xFFF2;

    static constexpr std::uint16_t kPageEnd = 0x0100; // registers and on-chip RAM below it
    static constexpr std::uint16_t kRomBase = 0xF000; // internal ROM window start

    // An interrupt or SWI frame, above SP: CC B A X PC from SP + 1 up, the
    // stacked CC with bits 6 and 7 set.
    static constexpr int kInterruptFrameBytes = 7;

    // The interrupts, by the vector each takes.
    enum class Interrupt : std::uint8_t { None, Irq, Ocf, Tof };
    static constexpr std::uint16_t vector_of(Interrupt kind) {
        return kind == Interrupt::Ocf ? kVectorOcf : kind == Interrupt::Tof ? kVectorTof : kVectorIrq;
    }

    std::uint16_t pc = 0;             // program counter
    std::uint8_t a = 0;               // accumulator A, high byte of D
    std::uint8_t b = 0;               // accumulator B, low byte of D
    std::uint16_t x = 0;              // index register
    std::uint16_t sp = 0;             // stack pointer, points at the next free byte
    std::uint8_t cc = kFlagI;         // condition codes H I N Z V C in bits 5-0
    std::uint64_t total_cycles = 0;   // cycles executed since the last reset
    ReadCallback read;                // external bus read (0xFF when unset)
    WriteCallback write;              // external bus write (dropped when unset)
    DirectPages pages;                // external RAM and ROM pages reached without the bus (none by default)
    std::span<const std::uint8_t> internal_rom; // on-chip ROM from 0xF000, not owned
    PortReadCallback port1_in;        // port 1 pins (0xFF when unset)
    PortReadCallback port2_in;        // port 2 pins (0xFF when unset)
    PortWriteCallback port1_out;      // port 1 driven value (data AND DDR)
    PortWriteCallback port2_out;      // port 2 driven value (data AND DDR)
    std::array<std::uint8_t, 256> on_chip_ram{}; // 0x00-0xFF outside the registers
    std::uint8_t port1_ddr = 0;       // port 1 direction, 1 = output (bits 0-2 used on reads)
    std::uint8_t port2_ddr = 0;       // port 2 direction, 1 = output
    std::uint8_t port1_data = 0;      // port 1 output latch
    std::uint8_t port2_data = 0;      // port 2 output latch
    std::uint16_t counter = 0;        // free-running counter, +1 per cycle
    std::uint16_t output_compare = 0; // output compare register
    std::uint8_t tcsr = 0;            // timer control and status, layout above
    bool ocf_armed = false;           // TCSR read while OCF was set
    bool tof_armed = false;           // TCSR read while TOF was set
    int cycle_balance = 0;            // overshoot of earlier run calls, in cycles
    bool irq_line = false;            // external IRQ input, level-sensitive
    // `run` steps a waiting loop (see run_wait_loop) without decoding its
    // instructions again; off, every instruction is decoded. Either way the
    // same cycles, registers, timer and memory result.
    bool fast_wait_loops = true;
    std::uint64_t wait_loop_steps = 0; // instructions stepped so (a count for tests; not state)
    WaitLoopCache wait_;               // the last waiting loop found (checked before every use)
    // The marker's addresses (exec_marks.h) and what `run` calls with the
    // MCU before a step on one; null: none. Not state.
    using ExecHook = BusCallback<void(Cpu63701&)>;
    const ExecMarks* exec_marks = nullptr;
    ExecHook exec_hook;

    void set_bus(ReadCallback rd, WriteCallback wr);
    void set_internal_rom(std::span<const std::uint8_t> rom) { internal_rom = rom; }
    void set_port_inputs(PortReadCallback p1, PortReadCallback p2);
    void set_port_outputs(PortWriteCallback p1, PortWriteCallback p2);
    void set_irq(bool level) { irq_line = level; }
    // The interrupt the next step enters: none while I is set, else the IRQ
    // line, then OCF, then TOF, each timer flag only with its enable bit.
    Interrupt pending_interrupt() const {
        // OCF (bit 6) and TOF (bit 5) sit three bits above their enables.
        if ((cc & kFlagI) || !(irq_line || ((tcsr >> 3) & tcsr & (kTcsrEoci | kTcsrEtoi)))) return Interrupt::None;
        if (irq_line) return Interrupt::Irq;
        return (tcsr & kTcsrOcf) && (tcsr & kTcsrEoci) ? Interrupt::Ocf : Interrupt::Tof;
    }

    // Registers and timer to their reset values, PC from the vector at
    // 0xFFFE; ports, direction registers and on-chip RAM keep their contents.
    void reset();
    // Runs whole steps while the balance plus the cycles spent in this call
    // stay below `budget`; returns the cycles spent in this call. The
    // overshoot (or undershoot) is kept in `cycle_balance` for the next call.
    int run(int budget);
    // One step: an interrupt entry or one instruction, then the timer.
    // Returns its cycles.
    int step();

    // The memory map as instructions see it, register side effects included
    // (a TCSR read arms the flag clearing, a counter write zeroes it...).
    std::uint8_t read_byte(std::uint16_t addr);
    void write_byte(std::uint16_t addr, std::uint8_t v);
    // What read_byte gives, without its effects: TCSR, the counter and the
    // compare register read as they stand and the flag clearing does not
    // move. The ports and the external bus are read through their callbacks,
    // which must have no effects of their own (the board's have none).
    std::uint8_t peek(std::uint16_t addr) const;
    // True where a read stays inside the chip: the register page and as
    // much of the ROM window as the internal ROM fills.
    bool reads_on_chip(std::uint16_t addr) const {
        return addr < kPageEnd || (addr >= kRomBase && std::size_t(addr - kRomBase) < internal_rom.size());
    }

    // Registers, on-chip RAM, ports, timer and lines (not the buses or the ROM).
    // A cycle balance beyond any instruction's length is refused.
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    std::uint16_t d() const { return std::uint16_t(a << 8 | b); }
    void set_d(std::uint16_t v) {
        a = std::uint8_t(v >> 8);
        b = std::uint8_t(v);
    }

private:
    int step_inline(); // body of step, inlined into run's loop
    template <bool kMarked>
    int run_steps(int budget);
    int run_marked(int budget);
    bool find_wait_loop();
    int run_wait_loop(int budget);
    bool steady_byte(std::uint16_t addr, std::uint8_t& value) const;
    std::uint8_t register_value(std::uint8_t addr) const;
    std::uint8_t read_register(std::uint8_t addr);
    void write_register(std::uint8_t addr, std::uint8_t v);
    void advance_timer(int n);
    int execute(std::uint8_t op);
    void enter_interrupt(std::uint16_t vector);
    std::uint16_t read_vector(std::uint16_t addr);

    // Bus access, one callback per byte. The external bus is the common case
    // and is decided here; the register page and the ROM go to read_byte.
    // A direct page comes first (page 0, with the registers, never is one).
    [[gnu::always_inline]] std::uint8_t rd(std::uint16_t addr) {
        if (const std::uint8_t* page = pages.read[addr >> DirectPages::kShift]) return page[addr & DirectPages::kMask];
        if (addr >= 0x100 && addr < kRomBase) return read ? read(addr) : std::uint8_t(0xFF);
        return read_byte(addr);
    }
    [[gnu::always_inline]] void wr(std::uint16_t addr, std::uint8_t v) {
        if (std::uint8_t* page = pages.write[addr >> DirectPages::kShift]) {
            page[addr & DirectPages::kMask] = v;
            return;
        }
        if (addr >= 0x100) {
            if (write) write(addr, v);
        } else {
            write_register(std::uint8_t(addr), v);
        }
    }
    std::uint16_t rd16(std::uint16_t addr);           // byte at addr + 1 first
    void wr16(std::uint16_t addr, std::uint16_t v);   // byte at addr first
    [[gnu::always_inline]] std::uint8_t fetch8() { return rd(pc++); }
    std::uint16_t fetch16();                          // high byte first

    // Operands and effective addresses.
    [[gnu::always_inline]] std::uint8_t imm8() { return fetch8(); }
    [[gnu::always_inline]] std::uint16_t imm16() { return fetch16(); }
    [[gnu::always_inline]] std::uint16_t dir() { return fetch8(); }
    [[gnu::always_inline]] std::uint16_t idx() { return std::uint16_t(x + fetch8()); }
    [[gnu::always_inline]] std::uint16_t ext() { return fetch16(); }

    // Stack: a push writes at SP and then decrements it.
    void push8(std::uint8_t v) { wr(sp--, v); }
    void push16(std::uint16_t v); // low byte first
    std::uint8_t pull8() { return rd(++sp); }
    std::uint16_t pull16();       // high byte first

    // Flags.
    void set_flag(std::uint8_t flag, bool on) {
        cc = on ? std::uint8_t(cc | flag) : std::uint8_t(cc & ~flag);
    }
    void set_nz8(std::uint8_t r);
    void set_nz16(std::uint16_t r);
    std::uint8_t logic8(std::uint8_t r);   // N Z from r, V cleared
    std::uint16_t logic16(std::uint16_t r);
    std::uint8_t shift_flags(std::uint8_t r, bool carry); // N Z C, V = N ^ C

    // Eight-bit operations: register and operand in, result out.
    std::uint8_t add8(std::uint8_t r, std::uint8_t m, int carry);
    std::uint8_t sub8(std::uint8_t r, std::uint8_t m, int borrow);
    void st8(std::uint16_t ea, std::uint8_t r) { wr(ea, logic8(r)); }
    std::uint8_t neg(std::uint8_t m);
    std::uint8_t com(std::uint8_t m);
    std::uint8_t inc(std::uint8_t m);
    std::uint8_t dec(std::uint8_t m);
    std::uint8_t lsr(std::uint8_t m);
    std::uint8_t ror(std::uint8_t m);
    std::uint8_t asr(std::uint8_t m);
    std::uint8_t asl(std::uint8_t m);
    std::uint8_t rol(std::uint8_t m);
    std::uint8_t clr(std::uint8_t m);
    std::uint8_t tst(std::uint8_t m); // flags only; returns m
    template <std::uint8_t (Cpu63701::*Op)(std::uint8_t)>
    void modify(std::uint16_t ea) {
        wr(ea, (this->*Op)(rd(ea)));
    }

    // HD6301 bit operations on memory: mask first, then the address.
    void aim(std::uint16_t ea, std::uint8_t mask) { wr(ea, logic8(std::uint8_t(rd(ea) & mask))); }
    void oim(std::uint16_t ea, std::uint8_t mask) { wr(ea, logic8(std::uint8_t(rd(ea) | mask))); }
    void eim(std::uint16_t ea, std::uint8_t mask) { wr(ea, logic8(std::uint8_t(rd(ea) ^ mask))); }
    void tim(std::uint16_t ea, std::uint8_t mask) { logic8(std::uint8_t(rd(ea) & mask)); }

    // Sixteen-bit operations.
    std::uint16_t add16(std::uint16_t r, std::uint16_t m);
    std::uint16_t sub16(std::uint16_t r, std::uint16_t m);
    void st16(std::uint16_t ea, std::uint16_t r) { wr16(ea, logic16(r)); }

    // Control flow and inherent instructions.
    bool cond(std::uint8_t op) const; // condition of Bcc by its low nibble
    int branch(bool taken);           // returns the extra cycle of a taken branch
    void jsr(std::uint16_t ea);
    void rti();
    void wai();
    void daa();
    void mul();
    void lsrd();
    void asld();
};

} // namespace mw
