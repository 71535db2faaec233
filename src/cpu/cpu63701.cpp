// HD63701 interpreter: register page and timer, interrupt entry, and the
// decoder. Every memory access of an instruction is one call of read_byte or
// write_byte, so the board's bus sees exactly the bytes the program touches.
#include "cpu/cpu63701.h"

#include "cpu/branch_condition.h"

#include <array>
#include <utility>

#include "cpu/cpu63701_tables.h"

namespace mw {

namespace {
constexpr std::uint8_t kH = Cpu63701::kFlagH;
constexpr std::uint8_t kI = Cpu63701::kFlagI;
constexpr std::uint8_t kN = Cpu63701::kFlagN;
constexpr std::uint8_t kZ = Cpu63701::kFlagZ;
constexpr std::uint8_t kV = Cpu63701::kFlagV;
constexpr std::uint8_t kC = Cpu63701::kFlagC;
// Port 1 pins that the direction register can turn into outputs on reads.
constexpr std::uint8_t kPort1OutputMask = 0x07;
} // namespace

template <typename Io, typename Self>
void cpu63701_state(Io& io, Self& c) {
    io.field(c.pc);
    io.field(c.a);
    io.field(c.b);
    io.field(c.x);
    io.field(c.sp);
    io.field(c.cc);
    io.field(c.total_cycles);
    io.field(c.on_chip_ram);
    io.field(c.port1_ddr);
    io.field(c.port2_ddr);
    io.field(c.port1_data);
    io.field(c.port2_data);
    io.field(c.counter);
    io.field(c.output_compare);
    io.field(c.tcsr);
    io.field(c.ocf_armed);
    io.field(c.tof_armed);
    io.field(c.cycle_balance);
    io.require(io.last >= -256 && io.last <= 256, "the MCU's cycle balance is out of range");
    io.field(c.irq_line);
}

void Cpu63701::write_state(StateWriter& out) const { cpu63701_state(out, *this); }

void Cpu63701::read_state(StateReader& in) { cpu63701_state(in, *this); }

void Cpu63701::set_bus(ReadCallback rd_cb, WriteCallback wr_cb) {
    read = std::move(rd_cb);
    write = std::move(wr_cb);
}

void Cpu63701::set_port_inputs(PortReadCallback p1, PortReadCallback p2) {
    port1_in = std::move(p1);
    port2_in = std::move(p2);
}

void Cpu63701::set_port_outputs(PortWriteCallback p1, PortWriteCallback p2) {
    port1_out = std::move(p1);
    port2_out = std::move(p2);
}

void Cpu63701::reset() {
    a = 0;
    b = 0;
    x = 0xFFFF;
    sp = 0x00FF;
    cc = kI;
    total_cycles = 0;
    irq_line = false;
    counter = 0;
    output_compare = 0xFFFF;
    tcsr = 0;
    ocf_armed = false;
    tof_armed = false;
    cycle_balance = 0;
    pc = read_vector(kVectorReset);
}

inline int Cpu63701::step_inline() {
    int n;
    if (const Interrupt due = pending_interrupt(); due != Interrupt::None) {
        enter_interrupt(vector_of(due));
        n = cpu63701::kInterruptCycles;
    } else {
        n = execute(fetch8());
    }
    total_cycles += std::uint64_t(n);
    advance_timer(n);
    return n;
}

template <bool kMarked>
[[gnu::always_inline]] inline int Cpu63701::run_steps(int budget) {
    int executed = fast_wait_loops ? run_wait_loop(budget) : 0;
    while (cycle_balance + executed < budget) {
        if constexpr (kMarked) {
            if (exec_marks->has(pc) && exec_hook) exec_hook(*this);
        }
        const int n = step_inline();
        executed += n;
        if (n < 1) break;
    }
    cycle_balance += executed - budget;
    return executed;
}

int Cpu63701::run(int budget) {
    if (exec_marks != nullptr) [[unlikely]] return run_marked(budget);
    return run_steps<false>(budget);
}

// Kept out of run: the marks' test costs the common slice nothing.
[[gnu::noinline]] int Cpu63701::run_marked(int budget) { return run_steps<true>(budget); }

int Cpu63701::step() { return step_inline(); }

// A byte as an instruction would read it, where that read has no effect and
// nothing but a write could change it: direct pages, on-chip RAM (not the
// ports, the timer and its flags) and the internal ROM.
bool Cpu63701::steady_byte(std::uint16_t addr, std::uint8_t& value) const {
    if (const std::uint8_t* page = pages.read[addr >> DirectPages::kShift]) {
        value = page[addr & DirectPages::kMask];
        return true;
    }
    if (addr < 0x100) {
        value = on_chip_ram[addr];
        return addr >= 0x0D;
    }
    if (addr >= kRomBase && std::size_t(addr - kRomBase) < internal_rom.size()) {
        value = internal_rom[addr - kRomBase];
        return true;
    }
    return false;
}

// A program waiting for an interrupt or for time to pass spins in a loop of
// two instructions: one that reads memory without effect (LDAA, LDAB direct
// or extended, TST extended) or counts a register down (DECA, DECB, DEX),
// then a BNE or BEQ back to it. Such a loop writes nothing and its reads do
// not change. Finds such a loop around PC and notes it in `wait_`; false
// when there is none.
bool Cpu63701::find_wait_loop() {
    bool plain = true;
    const auto byte_at = [this, &plain](std::uint16_t addr) {
        std::uint8_t v = 0;
        plain = steady_byte(addr, v) && plain;
        return v;
    };
    // The first instruction's length, or 0 when it is none of the kinds.
    const auto length = [](std::uint8_t op, std::uint8_t /*next*/) -> int {
        switch (op) {
        case 0x4A: case 0x5A: case 0x09: return 1; // DECA, DECB, DEX
        case 0x96: case 0xD6: return 2;             // LDAA, LDAB direct
        case 0xB6: case 0xF6: case 0x7D: return 3;  // LDAA, LDAB, TST extended
        default: return 0;
        }
    };
    std::uint16_t head = 0;
    int len = 0;
    if (!WaitLoopCache::locate(pc, byte_at, length, head, len)) return false;
    WaitLoopCache w;
    w.head = head;
    w.branch_at = std::uint16_t(head + len);
    w.op = byte_at(head);
    w.branch_op = byte_at(w.branch_at);
    w.reads = len >= 2;
    if (len == 2) {
        w.ea = byte_at(std::uint16_t(head + 1));
    } else if (len == 3) {
        w.ea = std::uint16_t(byte_at(std::uint16_t(head + 1)) << 8 | byte_at(std::uint16_t(head + 2)));
    }
    w.first_cycles = cpu63701::kCycles[w.op];
    if (!plain) return false;
    w.code = WaitLoopCache::place(pages, head);
    w.bytes = w.code != nullptr ? WaitLoopCache::load(w.code) : 0;
    wait_ = w;
    return true;
}

// When PC is on a waiting loop, steps it here with the same operations,
// cycles, flags and timer steps as `step`, while `run` would go on stepping
// and no interrupt is due, or until the branch falls through (that branch is
// stepped too); returns the cycles spent, 0 when PC is on no such loop.
int Cpu63701::run_wait_loop(int budget) {
    if (!wait_.holds(pages, pc)) {
        // Most slices start on no such loop: one look at the opcode first.
        static constexpr auto kMayWait = [] {
            std::array<bool, 256> t{};
            for (const int op : {0x4A, 0x5A, 0x09, 0x96, 0xD6, 0xB6, 0xF6, 0x7D, 0x26, 0x27}) t[std::size_t(op)] = true;
            return t;
        }();
        if (wait_.resting()) return 0;
        std::uint8_t op = 0;
        if (!steady_byte(pc, op) || !kMayWait[op] || !find_wait_loop()) {
            wait_.quiet = WaitLoopCache::kQuietSlices;
            return 0;
        }
    }
    const WaitLoopCache& w = wait_;
    // A marked loop is stepped, each pass told to the marker.
    if (exec_marks != nullptr && (exec_marks->has(w.head) || exec_marks->has(w.branch_at))) return 0;
    std::uint8_t value = 0;
    if (w.reads && !steady_byte(w.ea, value)) return 0;
    int executed = 0;
    bool at_head = pc == w.head;
    while (cycle_balance + executed < budget) {
        if (pending_interrupt() != Interrupt::None) break;
        int n;
        bool leave = false;
        if (at_head) {
            switch (w.op) {
            case 0x4A: a = dec(a); break;
            case 0x5A: b = dec(b); break;
            case 0x09: --x; set_flag(kZ, x == 0); break;
            case 0x96: case 0xB6: a = logic8(value); break;
            case 0xD6: case 0xF6: b = logic8(value); break;
            default: tst(value); break; // TST
            }
            n = w.first_cycles;
        } else if (cond(w.branch_op)) {
            n = cpu63701::kCycles[w.branch_op] + 1;
        } else {
            n = cpu63701::kCycles[w.branch_op];
            leave = true;
        }
        at_head = !at_head;
        executed += n;
        total_cycles += std::uint64_t(n);
        advance_timer(n);
        ++wait_loop_steps;
        if (leave) {
            pc = std::uint16_t(w.branch_at + 2);
            return executed;
        }
    }
    pc = at_head ? w.head : w.branch_at;
    return executed;
}

// The counter runs one count per cycle. OCF is set when the compare value is
// among the n values the counter passes through after its current one (so a
// compare equal to the current value is not a match for this step).
void Cpu63701::advance_timer(int n) {
    const std::uint32_t c = counter;
    const std::uint32_t distance = std::uint16_t(output_compare - c);
    if (distance != 0 && distance <= std::uint32_t(n)) tcsr |= kTcsrOcf;
    if (c + std::uint32_t(n) > 0xFFFF) tcsr |= kTcsrTof;
    counter = std::uint16_t(c + std::uint32_t(n));
}

// ---------------------------------------------------------------------------
// Memory map

std::uint8_t Cpu63701::read_byte(std::uint16_t addr) {
    // Beyond the register page a read has no effect inside the chip.
    return addr < kPageEnd ? read_register(std::uint8_t(addr)) : peek(addr);
}

std::uint8_t Cpu63701::peek(std::uint16_t addr) const {
    if (addr < kPageEnd) return register_value(std::uint8_t(addr));
    if (addr >= kRomBase) {
        const std::size_t offset = addr - kRomBase;
        if (offset < internal_rom.size()) return internal_rom[offset];
    }
    return read ? read(addr) : std::uint8_t(0xFF);
}

void Cpu63701::write_byte(std::uint16_t addr, std::uint8_t v) {
    if (addr < 0x100) {
        write_register(std::uint8_t(addr), v);
        return;
    }
    // ROM addresses included: the write reaches the external bus.
    if (write) write(addr, v);
}

std::uint8_t Cpu63701::register_value(std::uint8_t addr) const {
    switch (addr) {
    case 0x00: return port1_ddr;
    case 0x01: {
        const std::uint8_t pins = port1_in ? port1_in() : std::uint8_t(0xFF);
        const std::uint8_t out = port1_ddr & kPort1OutputMask;
        return std::uint8_t((pins & ~out) | (port1_data & out));
    }
    case 0x02: return port2_ddr;
    case 0x03: {
        const std::uint8_t pins = port2_in ? port2_in() : std::uint8_t(0xFF);
        return std::uint8_t((pins & ~port2_ddr) | (port2_data & port2_ddr));
    }
    case 0x08: return tcsr;
    case 0x09: return std::uint8_t(counter >> 8);
    case 0x0A: return std::uint8_t(counter);
    case 0x0B: return std::uint8_t(output_compare >> 8);
    case 0x0C: return std::uint8_t(output_compare);
    default: return on_chip_ram[addr];
    }
}

// The flag clearing steps on these reads change no byte they return.
std::uint8_t Cpu63701::read_register(std::uint8_t addr) {
    const std::uint8_t value = register_value(addr);
    switch (addr) {
    case 0x08:
        // First half of the flag-clearing sequence.
        ocf_armed = (tcsr & kTcsrOcf) != 0;
        tof_armed = (tcsr & kTcsrTof) != 0;
        break;
    case 0x0A:
        if (tof_armed) tcsr &= std::uint8_t(~kTcsrTof);
        tof_armed = false;
        break;
    case 0x0C:
        if (ocf_armed) tcsr &= std::uint8_t(~kTcsrOcf);
        ocf_armed = false;
        break;
    default: break;
    }
    return value;
}

void Cpu63701::write_register(std::uint8_t addr, std::uint8_t v) {
    switch (addr) {
    case 0x00: port1_ddr = v; break;
    case 0x01:
        port1_data = v;
        if (port1_out) port1_out(std::uint8_t(v & port1_ddr));
        break;
    case 0x02: port2_ddr = v; break;
    case 0x03:
        port2_data = v;
        if (port2_out) port2_out(std::uint8_t(v & port2_ddr));
        break;
    case 0x08: tcsr = std::uint8_t((tcsr & 0xE0) | (v & 0x1F)); break;
    case 0x09: counter = 0; break; // any value written clears the counter
    case 0x0A: break;              // the low byte is read-only
    case 0x0B:
    case 0x0C:
        if (addr == 0x0B)
            output_compare = std::uint16_t((output_compare & 0x00FF) | (v << 8));
        else
            output_compare = std::uint16_t((output_compare & 0xFF00) | v);
        if (ocf_armed) tcsr &= std::uint8_t(~kTcsrOcf);
        ocf_armed = false;
        break;
    default: on_chip_ram[addr] = v; break;
    }
}

[[gnu::always_inline]] inline std::uint16_t Cpu63701::rd16(std::uint16_t addr) {
    const std::uint8_t lo = rd(std::uint16_t(addr + 1));
    const std::uint8_t hi = rd(addr);
    return std::uint16_t(hi << 8 | lo);
}

[[gnu::always_inline]] inline void Cpu63701::wr16(std::uint16_t addr, std::uint16_t v) {
    wr(addr, std::uint8_t(v >> 8));
    wr(std::uint16_t(addr + 1), std::uint8_t(v));
}

[[gnu::always_inline]] inline std::uint16_t Cpu63701::fetch16() {
    const std::uint8_t hi = fetch8();
    const std::uint8_t lo = fetch8();
    return std::uint16_t(hi << 8 | lo);
}

std::uint16_t Cpu63701::read_vector(std::uint16_t addr) {
    const std::uint8_t hi = rd(addr);
    const std::uint8_t lo = rd(std::uint16_t(addr + 1));
    return std::uint16_t(hi << 8 | lo);
}

void Cpu63701::push16(std::uint16_t v) {
    push8(std::uint8_t(v));
    push8(std::uint8_t(v >> 8));
}

std::uint16_t Cpu63701::pull16() {
    const std::uint8_t hi = pull8();
    const std::uint8_t lo = pull8();
    return std::uint16_t(hi << 8 | lo);
}

// Interrupt entry and SWI: PC, X, A, B, CC on the stack, I set.
void Cpu63701::enter_interrupt(std::uint16_t vector) {
    push16(pc);
    push16(x);
    push8(a);
    push8(b);
    push8(std::uint8_t(cc | kCcHighBits));
    cc |= kI;
    pc = read_vector(vector);
}

// ---------------------------------------------------------------------------
// Flags and operations

void Cpu63701::set_nz8(std::uint8_t r) {
    cc = std::uint8_t((cc & ~(kN | kZ)) | ((r >> 4) & kN) | (r == 0 ? kZ : 0));
}

void Cpu63701::set_nz16(std::uint16_t r) {
    cc = std::uint8_t((cc & ~(kN | kZ)) | ((r >> 12) & kN) | (r == 0 ? kZ : 0));
}

std::uint8_t Cpu63701::logic8(std::uint8_t r) {
    cc &= std::uint8_t(~kV);
    set_nz8(r);
    return r;
}

std::uint16_t Cpu63701::logic16(std::uint16_t r) {
    cc &= std::uint8_t(~kV);
    set_nz16(r);
    return r;
}

std::uint8_t Cpu63701::shift_flags(std::uint8_t r, bool carry) {
    const bool negative = (r & 0x80) != 0;
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | (negative ? kN : 0) | (r == 0 ? kZ : 0) |
                      (negative != carry ? kV : 0) | (carry ? kC : 0));
    return r;
}

std::uint8_t Cpu63701::add8(std::uint8_t r, std::uint8_t m, int carry) {
    const unsigned t = unsigned(r) + m + unsigned(carry);
    const std::uint8_t res = std::uint8_t(t);
    cc = std::uint8_t((cc & ~(kH | kN | kZ | kV | kC)) | (((r ^ m ^ t) & 0x10) << 1) | ((res >> 4) & kN) |
                      (res == 0 ? kZ : 0) | (((r ^ t) & (m ^ t) & 0x80) >> 6) | ((t >> 8) & kC));
    return res;
}

// Subtractions leave H alone.
std::uint8_t Cpu63701::sub8(std::uint8_t r, std::uint8_t m, int borrow) {
    const unsigned t = unsigned(r) - m - unsigned(borrow);
    const std::uint8_t res = std::uint8_t(t);
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | ((res >> 4) & kN) | (res == 0 ? kZ : 0) |
                      (((r ^ m) & (r ^ res) & 0x80) >> 6) | ((t >> 8) & kC));
    return res;
}

[[gnu::always_inline]] inline std::uint16_t Cpu63701::add16(std::uint16_t r, std::uint16_t m) {
    const std::uint32_t t = std::uint32_t(r) + m;
    const std::uint16_t res = std::uint16_t(t);
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | ((res >> 12) & kN) | (res == 0 ? kZ : 0) |
                      (((r ^ t) & (m ^ t) & 0x8000) >> 14) | ((t >> 16) & kC));
    return res;
}

[[gnu::always_inline]] inline std::uint16_t Cpu63701::sub16(std::uint16_t r, std::uint16_t m) {
    const std::uint32_t t = std::uint32_t(r) - m;
    const std::uint16_t res = std::uint16_t(t);
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | ((res >> 12) & kN) | (res == 0 ? kZ : 0) |
                      (((r ^ m) & (r ^ res) & 0x8000) >> 14) | ((t >> 16) & kC));
    return res;
}

std::uint8_t Cpu63701::neg(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(0 - m);
    set_nz8(r);
    set_flag(kV, r == 0x80);
    set_flag(kC, r != 0);
    return r;
}

std::uint8_t Cpu63701::com(std::uint8_t m) {
    const std::uint8_t r = logic8(std::uint8_t(~m));
    cc |= kC;
    return r;
}

std::uint8_t Cpu63701::inc(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m + 1);
    set_nz8(r);
    set_flag(kV, m == 0x7F);
    return r;
}

std::uint8_t Cpu63701::dec(std::uint8_t m) {
    const std::uint8_t r = std::uint8_t(m - 1);
    set_nz8(r);
    set_flag(kV, m == 0x80);
    return r;
}

std::uint8_t Cpu63701::lsr(std::uint8_t m) { return shift_flags(std::uint8_t(m >> 1), m & 1); }
std::uint8_t Cpu63701::ror(std::uint8_t m) {
    return shift_flags(std::uint8_t((cc & kC) << 7 | m >> 1), m & 1);
}
std::uint8_t Cpu63701::asr(std::uint8_t m) { return shift_flags(std::uint8_t((m & 0x80) | m >> 1), m & 1); }
std::uint8_t Cpu63701::asl(std::uint8_t m) { return shift_flags(std::uint8_t(m << 1), m & 0x80); }
std::uint8_t Cpu63701::rol(std::uint8_t m) {
    return shift_flags(std::uint8_t(m << 1 | (cc & kC)), m & 0x80);
}

std::uint8_t Cpu63701::clr(std::uint8_t) {
    cc = std::uint8_t((cc & ~(kN | kV | kC)) | kZ);
    return 0;
}

std::uint8_t Cpu63701::tst(std::uint8_t m) {
    logic8(m);
    cc &= std::uint8_t(~kC);
    return m;
}

void Cpu63701::lsrd() {
    const std::uint16_t v = d();
    const bool carry = v & 1;
    const std::uint16_t r = std::uint16_t(v >> 1);
    set_d(r);
    // N is always 0, so V = N ^ C = C.
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | (r == 0 ? kZ : 0) | (carry ? kV | kC : 0));
}

void Cpu63701::asld() {
    const std::uint16_t v = d();
    const bool carry = v & 0x8000;
    const std::uint16_t r = std::uint16_t(v << 1);
    const bool negative = r & 0x8000;
    set_d(r);
    cc = std::uint8_t((cc & ~(kN | kZ | kV | kC)) | (negative ? kN : 0) | (r == 0 ? kZ : 0) |
                      (negative != carry ? kV : 0) | (carry ? kC : 0));
}

// Decimal adjust after ADD/ADC/ABA of two BCD bytes: 6 is added to a digit
// above 9 or one that carried (H for the low digit, C for the high one). C is
// set when the high digit is corrected and never cleared; V is cleared.
void Cpu63701::daa() {
    const std::uint8_t lo = a & 0x0F;
    const std::uint8_t hi = a >> 4;
    std::uint8_t fix = 0;
    if ((cc & kH) || lo > 9) fix |= 0x06;
    if ((cc & kC) || hi > 9 || (hi > 8 && lo > 9)) fix |= 0x60;
    a = logic8(std::uint8_t(a + fix));
    if (fix & 0x60) cc |= kC;
}

void Cpu63701::mul() {
    set_d(std::uint16_t(a * b));
    set_flag(kC, b & 0x80);
}

[[gnu::always_inline]] inline bool Cpu63701::cond(std::uint8_t op) const { return branch_condition(op, cc); }

[[gnu::always_inline]] inline int Cpu63701::branch(bool taken) {
    const std::int8_t offset = std::int8_t(fetch8());
    if (!taken) return 0;
    pc = std::uint16_t(pc + offset);
    return 1;
}

// The operand is fetched first, so the pushed PC is the next instruction's.
void Cpu63701::jsr(std::uint16_t ea) {
    push16(pc);
    pc = ea;
}

void Cpu63701::rti() {
    cc = pull8() & std::uint8_t(~kCcHighBits);
    b = pull8();
    a = pull8();
    x = pull16();
    pc = pull16();
}

// WAI stacks nothing here: while it cannot complete it steps PC back onto
// itself and runs again (9 cycles a pass); interrupts taken between passes
// return to it. It completes once I is clear and the IRQ line is high, and the
// IRQ entry follows as the next step.
void Cpu63701::wai() {
    if ((cc & kI) || !irq_line) --pc;
}

// ---------------------------------------------------------------------------
// Decoder

int Cpu63701::execute(std::uint8_t op) {
    int cycles = cpu63701::kCycles[op];
    switch (op) {
    // 0_ inherent
    case 0x01: break; // NOP
    case 0x04: lsrd(); break;
    case 0x05: asld(); break;
    case 0x06: cc = a & std::uint8_t(~kCcHighBits); break;  // TAP
    case 0x07: a = std::uint8_t(cc | kCcHighBits); break;   // TPA
    case 0x08: ++x; set_flag(kZ, x == 0); break;    // INX
    case 0x09: --x; set_flag(kZ, x == 0); break;    // DEX
    case 0x0A: cc &= std::uint8_t(~kV); break;      // CLV
    case 0x0B: cc |= kV; break;                     // SEV
    case 0x0C: cc &= std::uint8_t(~kC); break;      // CLC
    case 0x0D: cc |= kC; break;                     // SEC
    case 0x0E: cc &= std::uint8_t(~kI); break;      // CLI
    case 0x0F: cc |= kI; break;                     // SEI
    // 1_ inherent
    case 0x10: a = sub8(a, b, 0); break;            // SBA
    case 0x11: sub8(a, b, 0); break;                // CBA
    case 0x16: b = logic8(a); break;                // TAB
    case 0x17: a = logic8(b); break;                // TBA
    case 0x18: { const std::uint16_t t = x; x = d(); set_d(t); break; } // XGDX
    case 0x19: daa(); break;
    case 0x1A: break;                               // SLP: no sleep state here
    case 0x1B: a = add8(a, b, 0); break;            // ABA
    // 2_ branches
    case 0x20: branch(true); break;                 // BRA
    case 0x21: branch(false); break;                // BRN
    case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D:
    case 0x2E: case 0x2F: cycles += branch(cond(op)); break;
    // 3_ stack and control
    case 0x30: x = std::uint16_t(sp + 1); break;    // TSX
    case 0x31: ++sp; break;                         // INS
    case 0x32: a = pull8(); break;                  // PULA
    case 0x33: b = pull8(); break;                  // PULB
    case 0x34: --sp; break;                         // DES
    case 0x35: sp = std::uint16_t(x - 1); break;    // TXS
    case 0x36: push8(a); break;                     // PSHA
    case 0x37: push8(b); break;                     // PSHB
    case 0x38: x = pull16(); break;                 // PULX
    case 0x39: pc = pull16(); break;                // RTS
    case 0x3A: x = std::uint16_t(x + b); break;     // ABX
    case 0x3B: rti(); break;
    case 0x3C: push16(x); break;                    // PSHX
    case 0x3D: mul(); break;
    case 0x3E: wai(); break;
    case 0x3F: enter_interrupt(kVectorSwi); break;  // SWI
    // 4_ accumulator A
    case 0x40: a = neg(a); break;
    case 0x43: a = com(a); break;
    case 0x44: a = lsr(a); break;
    case 0x46: a = ror(a); break;
    case 0x47: a = asr(a); break;
    case 0x48: a = asl(a); break;
    case 0x49: a = rol(a); break;
    case 0x4A: a = dec(a); break;
    case 0x4C: a = inc(a); break;
    case 0x4D: tst(a); break;
    case 0x4F: a = clr(a); break;
    // 5_ accumulator B
    case 0x50: b = neg(b); break;
    case 0x53: b = com(b); break;
    case 0x54: b = lsr(b); break;
    case 0x56: b = ror(b); break;
    case 0x57: b = asr(b); break;
    case 0x58: b = asl(b); break;
    case 0x59: b = rol(b); break;
    case 0x5A: b = dec(b); break;
    case 0x5C: b = inc(b); break;
    case 0x5D: tst(b); break;
    case 0x5F: b = clr(b); break;
    // 6_ indexed; AIM/OIM/EIM/TIM take the mask before the offset
    case 0x60: modify<&Cpu63701::neg>(idx()); break;
    case 0x61: { const std::uint8_t m = imm8(); aim(idx(), m); break; }
    case 0x62: { const std::uint8_t m = imm8(); oim(idx(), m); break; }
    case 0x63: modify<&Cpu63701::com>(idx()); break;
    case 0x64: modify<&Cpu63701::lsr>(idx()); break;
    case 0x65: { const std::uint8_t m = imm8(); eim(idx(), m); break; }
    case 0x66: modify<&Cpu63701::ror>(idx()); break;
    case 0x67: modify<&Cpu63701::asr>(idx()); break;
    case 0x68: modify<&Cpu63701::asl>(idx()); break;
    case 0x69: modify<&Cpu63701::rol>(idx()); break;
    case 0x6A: modify<&Cpu63701::dec>(idx()); break;
    case 0x6B: { const std::uint8_t m = imm8(); tim(idx(), m); break; }
    case 0x6C: modify<&Cpu63701::inc>(idx()); break;
    case 0x6D: tst(rd(idx())); break;
    case 0x6E: pc = idx(); break;                   // JMP
    case 0x6F: wr(idx(), clr(0)); break;
    // 7_ extended; AIM/OIM/EIM/TIM direct
    case 0x70: modify<&Cpu63701::neg>(ext()); break;
    case 0x71: { const std::uint8_t m = imm8(); aim(dir(), m); break; }
    case 0x72: { const std::uint8_t m = imm8(); oim(dir(), m); break; }
    case 0x73: modify<&Cpu63701::com>(ext()); break;
    case 0x74: modify<&Cpu63701::lsr>(ext()); break;
    case 0x75: { const std::uint8_t m = imm8(); eim(dir(), m); break; }
    case 0x76: modify<&Cpu63701::ror>(ext()); break;
    case 0x77: modify<&Cpu63701::asr>(ext()); break;
    case 0x78: modify<&Cpu63701::asl>(ext()); break;
    case 0x79: modify<&Cpu63701::rol>(ext()); break;
    case 0x7A: modify<&Cpu63701::dec>(ext()); break;
    case 0x7B: { const std::uint8_t m = imm8(); tim(dir(), m); break; }
    case 0x7C: modify<&Cpu63701::inc>(ext()); break;
    case 0x7D: tst(rd(ext())); break;
    case 0x7E: pc = ext(); break;                   // JMP
    case 0x7F: wr(ext(), clr(0)); break;
    // 8_ A immediate
    case 0x80: a = sub8(a, imm8(), 0); break;                 // SUBA
    case 0x81: sub8(a, imm8(), 0); break;                     // CMPA
    case 0x82: a = sub8(a, imm8(), cc & kC); break;           // SBCA
    case 0x83: set_d(sub16(d(), imm16())); break;             // SUBD
    case 0x84: a = logic8(a & imm8()); break;                 // ANDA
    case 0x85: logic8(a & imm8()); break;                     // BITA
    case 0x86: a = logic8(imm8()); break;                     // LDAA
    case 0x88: a = logic8(a ^ imm8()); break;                 // EORA
    case 0x89: a = add8(a, imm8(), cc & kC); break;           // ADCA
    case 0x8A: a = logic8(a | imm8()); break;                 // ORAA
    case 0x8B: a = add8(a, imm8(), 0); break;                 // ADDA
    case 0x8C: sub16(x, imm16()); break;                      // CPX
    case 0x8D: { const std::int8_t o = std::int8_t(fetch8()); push16(pc); pc = std::uint16_t(pc + o); break; } // BSR
    case 0x8E: sp = logic16(imm16()); break;                  // LDS
    // 9_ A direct
    case 0x90: a = sub8(a, rd(dir()), 0); break;
    case 0x91: sub8(a, rd(dir()), 0); break;
    case 0x92: a = sub8(a, rd(dir()), cc & kC); break;
    case 0x93: set_d(sub16(d(), rd16(dir()))); break;
    case 0x94: a = logic8(a & rd(dir())); break;
    case 0x95: logic8(a & rd(dir())); break;
    case 0x96: a = logic8(rd(dir())); break;
    case 0x97: st8(dir(), a); break;
    case 0x98: a = logic8(a ^ rd(dir())); break;
    case 0x99: a = add8(a, rd(dir()), cc & kC); break;
    case 0x9A: a = logic8(a | rd(dir())); break;
    case 0x9B: a = add8(a, rd(dir()), 0); break;
    case 0x9C: sub16(x, rd16(dir())); break;
    case 0x9D: jsr(dir()); break;
    case 0x9E: sp = logic16(rd16(dir())); break;
    case 0x9F: st16(dir(), sp); break;
    // A_ A indexed
    case 0xA0: a = sub8(a, rd(idx()), 0); break;
    case 0xA1: sub8(a, rd(idx()), 0); break;
    case 0xA2: a = sub8(a, rd(idx()), cc & kC); break;
    case 0xA3: set_d(sub16(d(), rd16(idx()))); break;
    case 0xA4: a = logic8(a & rd(idx())); break;
    case 0xA5: logic8(a & rd(idx())); break;
    case 0xA6: a = logic8(rd(idx())); break;
    case 0xA7: st8(idx(), a); break;
    case 0xA8: a = logic8(a ^ rd(idx())); break;
    case 0xA9: a = add8(a, rd(idx()), cc & kC); break;
    case 0xAA: a = logic8(a | rd(idx())); break;
    case 0xAB: a = add8(a, rd(idx()), 0); break;
    case 0xAC: sub16(x, rd16(idx())); break;
    case 0xAD: jsr(idx()); break;
    case 0xAE: sp = logic16(rd16(idx())); break;
    case 0xAF: st16(idx(), sp); break;
    // B_ A extended
    case 0xB0: a = sub8(a, rd(ext()), 0); break;
    case 0xB1: sub8(a, rd(ext()), 0); break;
    case 0xB2: a = sub8(a, rd(ext()), cc & kC); break;
    case 0xB3: set_d(sub16(d(), rd16(ext()))); break;
    case 0xB4: a = logic8(a & rd(ext())); break;
    case 0xB5: logic8(a & rd(ext())); break;
    case 0xB6: a = logic8(rd(ext())); break;
    case 0xB7: st8(ext(), a); break;
    case 0xB8: a = logic8(a ^ rd(ext())); break;
    case 0xB9: a = add8(a, rd(ext()), cc & kC); break;
    case 0xBA: a = logic8(a | rd(ext())); break;
    case 0xBB: a = add8(a, rd(ext()), 0); break;
    case 0xBC: sub16(x, rd16(ext())); break;
    case 0xBD: jsr(ext()); break;
    case 0xBE: sp = logic16(rd16(ext())); break;
    case 0xBF: st16(ext(), sp); break;
    // C_ B immediate
    case 0xC0: b = sub8(b, imm8(), 0); break;                 // SUBB
    case 0xC1: sub8(b, imm8(), 0); break;                     // CMPB
    case 0xC2: b = sub8(b, imm8(), cc & kC); break;           // SBCB
    case 0xC3: set_d(add16(d(), imm16())); break;             // ADDD
    case 0xC4: b = logic8(b & imm8()); break;                 // ANDB
    case 0xC5: logic8(b & imm8()); break;                     // BITB
    case 0xC6: b = logic8(imm8()); break;                     // LDAB
    case 0xC8: b = logic8(b ^ imm8()); break;                 // EORB
    case 0xC9: b = add8(b, imm8(), cc & kC); break;           // ADCB
    case 0xCA: b = logic8(b | imm8()); break;                 // ORAB
    case 0xCB: b = add8(b, imm8(), 0); break;                 // ADDB
    case 0xCC: set_d(logic16(imm16())); break;                // LDD
    case 0xCE: x = logic16(imm16()); break;                   // LDX
    // D_ B direct
    case 0xD0: b = sub8(b, rd(dir()), 0); break;
    case 0xD1: sub8(b, rd(dir()), 0); break;
    case 0xD2: b = sub8(b, rd(dir()), cc & kC); break;
    case 0xD3: set_d(add16(d(), rd16(dir()))); break;
    case 0xD4: b = logic8(b & rd(dir())); break;
    case 0xD5: logic8(b & rd(dir())); break;
    case 0xD6: b = logic8(rd(dir())); break;
    case 0xD7: st8(dir(), b); break;
    case 0xD8: b = logic8(b ^ rd(dir())); break;
    case 0xD9: b = add8(b, rd(dir()), cc & kC); break;
    case 0xDA: b = logic8(b | rd(dir())); break;
    case 0xDB: b = add8(b, rd(dir()), 0); break;
    case 0xDC: set_d(logic16(rd16(dir()))); break;
    case 0xDD: st16(dir(), d()); break;
    case 0xDE: x = logic16(rd16(dir())); break;
    case 0xDF: st16(dir(), x); break;
    // E_ B indexed
    case 0xE0: b = sub8(b, rd(idx()), 0); break;
    case 0xE1: sub8(b, rd(idx()), 0); break;
    case 0xE2: b = sub8(b, rd(idx()), cc & kC); break;
    case 0xE3: set_d(add16(d(), rd16(idx()))); break;
    case 0xE4: b = logic8(b & rd(idx())); break;
    case 0xE5: logic8(b & rd(idx())); break;
    case 0xE6: b = logic8(rd(idx())); break;
    case 0xE7: st8(idx(), b); break;
    case 0xE8: b = logic8(b ^ rd(idx())); break;
    case 0xE9: b = add8(b, rd(idx()), cc & kC); break;
    case 0xEA: b = logic8(b | rd(idx())); break;
    case 0xEB: b = add8(b, rd(idx()), 0); break;
    case 0xEC: set_d(logic16(rd16(idx()))); break;
    case 0xED: st16(idx(), d()); break;
    case 0xEE: x = logic16(rd16(idx())); break;
    case 0xEF: st16(idx(), x); break;
    // F_ B extended
    case 0xF0: b = sub8(b, rd(ext()), 0); break;
    case 0xF1: sub8(b, rd(ext()), 0); break;
    case 0xF2: b = sub8(b, rd(ext()), cc & kC); break;
    case 0xF3: set_d(add16(d(), rd16(ext()))); break;
    case 0xF4: b = logic8(b & rd(ext())); break;
    case 0xF5: logic8(b & rd(ext())); break;
    case 0xF6: b = logic8(rd(ext())); break;
    case 0xF7: st8(ext(), b); break;
    case 0xF8: b = logic8(b ^ rd(ext())); break;
    case 0xF9: b = add8(b, rd(ext()), cc & kC); break;
    case 0xFA: b = logic8(b | rd(ext())); break;
    case 0xFB: b = add8(b, rd(ext()), 0); break;
    case 0xFC: set_d(logic16(rd16(ext()))); break;
    case 0xFD: st16(ext(), d()); break;
    case 0xFE: x = logic16(rd16(ext())); break;
    case 0xFF: st16(ext(), x); break;
    // Undefined opcodes (0x00, 0x02, 0x03, 0x12-0x15, 0x1C-0x1F, the gaps of
    // rows 4_ and 5_, 0x87, 0x8F, 0xC7, 0xCD, 0xCF) consume no operand and
    // do nothing for 2 cycles.
    default: break;
    }
    return cycles;
}

} // namespace mw
