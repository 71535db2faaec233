// 6809 core behaviour: reset, the run/step contract, addressing and bus
// order, register transfers, the prefixed pages' register choice, the
// undocumented opcodes and the untouchable hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu6809_fixture.h"

namespace mw::test {
namespace {

// A core that was only constructed differs from one that was reset: here S and CC are 0, while
// reset() sets S to 0xFFFF and CC to 0x50.
TEST(Cpu6809Core, NewCoreIsAllZeroWithoutCallbacks) {
    Cpu6809 cpu;
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.d(), 0);
    // ORing the four registers gives 0 only when all of them are 0.
    EXPECT_EQ(cpu.x | cpu.y | cpu.u | cpu.s, 0);
    EXPECT_EQ(cpu.dp, 0);
    EXPECT_EQ(cpu.cc, 0);
    EXPECT_EQ(cpu.total_cycles, 0u);
    EXPECT_FALSE(cpu.read);
    EXPECT_FALSE(cpu.write);
    EXPECT_FALSE(cpu.irq_line || cpu.firq_line || cpu.nmi_pending || cpu.halted || cpu.reset_held);
    // No read callback: nothing runs, reset loads PC 0.
    EXPECT_EQ(cpu.step(), 0);
    EXPECT_EQ(cpu.run(100), 0);
    // PC is made nonzero first, so the 0 seen after reset() must come from reset() and not from
    // construction.
    cpu.pc = 0x1234;
    cpu.reset();
    EXPECT_EQ(cpu.pc, 0);
    // S moving from 0 to 0xFFFF shows that reset still sets up the registers when there is no read
    // callback to fetch a vector.
    EXPECT_EQ(cpu.s, 0xFFFF);
}

// Reset loads the registers and drops pending interrupts, but keeps the cycle count, the halt
// state and the armed hook. The setup gives these fields values that reset must either change or
// preserve, so both halves of that rule are checked.
TEST(Cpu6809Core, ResetLoadsVectorAndRegisters) {
    Rig r;
    r.set_word(0xFFFE, 0xC123);
    r.cpu.a = 1;
    r.cpu.b = 2;
    r.cpu.dp = 3;
    r.cpu.cc = 0xFF;
    r.cpu.irq_line = r.cpu.firq_line = r.cpu.nmi_pending = true;
    r.cpu.total_cycles = 77;
    r.cpu.halted = true;
    r.cpu.step_hook_armed = true;
    r.ram.logging = true;
    r.cpu.reset();
    EXPECT_EQ(r.cpu.pc, 0xC123);
    EXPECT_EQ(r.cpu.d(), 0);
    EXPECT_EQ(r.cpu.x, 0xFFFF);
    EXPECT_EQ(r.cpu.y, 0xFFFF);
    EXPECT_EQ(r.cpu.u, 0xFFFF);
    EXPECT_EQ(r.cpu.s, 0xFFFF);
    EXPECT_EQ(r.cpu.dp, 0);
    EXPECT_EQ(r.cpu.cc, 0x50);
    EXPECT_FALSE(r.cpu.irq_line || r.cpu.firq_line || r.cpu.nmi_pending);
    EXPECT_EQ(r.cpu.total_cycles, 77u);
    EXPECT_TRUE(r.cpu.halted);
    EXPECT_TRUE(r.cpu.step_hook_armed);
    // The vector is read high byte first, unlike the 16-bit operands in BusOrder, which are read
    // low byte first. Comparing the whole log also shows that reset makes no other bus access.
    const std::vector<BusAccess> want = {{'r', 0xFFFE, 0xC1}, {'r', 0xFFFF, 0x23}};
    EXPECT_EQ(r.ram.log, want);
}

// While the reset line is held, reset() returns without loading the vector or touching the
// registers, and step() and run() spend nothing. The first reset() proves that the vector works,
// so the unchanged PC later is due to the hold alone.
TEST(Cpu6809Core, ResetWhileHeldChangesNothing) {
    Rig r;
    r.set_word(0xFFFE, 0xC123);
    r.cpu.reset();
    r.cpu.pc = 0x2000;
    r.cpu.a = 9;
    r.cpu.cc = 0;
    r.cpu.set_reset_hold(true);
    r.cpu.reset();
    EXPECT_EQ(r.cpu.pc, 0x2000);
    EXPECT_EQ(r.cpu.a, 9);
    EXPECT_EQ(r.cpu.cc, 0);
    EXPECT_EQ(r.cpu.step(), 0);
    EXPECT_EQ(r.cpu.run(16), 0);
    EXPECT_EQ(r.cpu.pc, 0x2000);
    // The hold has to be released before reset() is called; only then does the call take the
    // vector again.
    r.cpu.set_reset_hold(false);
    r.cpu.reset();
    EXPECT_EQ(r.cpu.pc, 0xC123);
}

// run() starts another instruction as long as budget remains and never cuts one short, so it may
// overshoot. It returns the cycles really spent, which the caller needs to carry the excess into
// its next slice.
TEST(Cpu6809Core, RunBudgets) {
    Rig r;
    // NOP (2), LDA #1 (2), STA >$2000 (5), NOPs after.
    r.load(0x1000, {0x12, 0x86, 0x01, 0xB7, 0x20, 0x00, 0x12, 0x12, 0x12, 0x12});
    struct Case {
        int budget;
        int spent;
        std::uint16_t pc_after;
    };
    // Budget 3: the NOP leaves 1 cycle, so the LDA still runs and the total is 4. Budget 5: after
    // NOP and LDA 1 cycle is left, the 5-cycle STA runs, and the total is 9 with PC at 0x1006. A
    // zero or negative budget runs nothing.
    const Case cases[] = {
        {0, 0, 0x1000}, {-5, 0, 0x1000}, {1, 2, 0x1001}, {2, 2, 0x1001},
        {3, 4, 0x1003}, {5, 9, 0x1006}, {9, 9, 0x1006}, {10, 11, 0x1007},
    };
    for (const Case& c : cases) {
        r.cpu.pc = 0x1000;
        r.cpu.cc = 0x50;
        // The core is shared by the cases and total_cycles keeps growing, so only the difference
        // is compared.
        const auto before = r.cpu.total_cycles;
        EXPECT_EQ(r.cpu.run(c.budget), c.spent) << "budget " << c.budget;
        EXPECT_EQ(r.cpu.pc, c.pc_after) << "budget " << c.budget;
        EXPECT_EQ(r.cpu.total_cycles - before, std::uint64_t(c.spent));
    }
}

// An instruction that costs 0 cycles would never use up the budget, so run() ends the slice after
// it. The same call also returns 0 at once when the CPU is halted.
TEST(Cpu6809Core, RunStopsAtZeroCycleOpcodeAndWhenHaltedOrHeld) {
    Rig r;
    r.cpu.dp = 0x20;
    // NOP; NEG <$00 through the zero-cost alias 01; NOP
    r.load(0x1000, {0x12, 0x01, 0x00, 0x12});
    // DP is 0x20, so <$00 addresses 0x2000, and negating 0x05 there gives 0xFB. That byte proves
    // the zero-cost opcode did its work.
    r.ram.mem[0x2000] = 0x05;
    r.cpu.pc = 0x1000;
    // Only the first NOP counts: 2 cycles, then 0 for the alias, and the NOP at 0x1003 is not
    // reached although 14 cycles remain.
    EXPECT_EQ(r.cpu.run(16), 2);
    EXPECT_EQ(r.cpu.pc, 0x1003); // the alias ran, then the slice ended
    EXPECT_EQ(r.ram.mem[0x2000], 0xFB);

    r.cpu.halted = true;
    EXPECT_EQ(r.cpu.run(16), 0);
    EXPECT_EQ(r.cpu.step(), 0);
    EXPECT_EQ(r.cpu.pc, 0x1003);
}

// A bus write that halts or holds the CPU ends the slice after that step.
TEST(Cpu6809Core, RunNoticesHoldSetByBusWrite) {
    // Board owns both the memory and the CPU, so its write callback can stop the CPU while run()
    // is still inside the instruction that made the write.
    struct Board {
        FlatRam ram;
        Cpu6809 cpu;
        bool hold_on_write = false;
        std::uint8_t read(std::uint16_t a) { return ram.mem[a]; }
        void write(std::uint16_t a, std::uint8_t v) {
            ram.mem[a] = v;
            if (a == 0x8000) {
                if (hold_on_write) cpu.set_reset_hold(true);
                else cpu.halted = true;
            }
        }
    };
    // Both ways of stopping are tried, halted first and then the reset hold, because run() has to
    // check for either one after a step.
    for (bool hold : {false, true}) {
        Board bd;
        bd.hold_on_write = hold;
        bd.cpu.set_bus(ReadCallback::bind<&Board::read>(&bd), WriteCallback::bind<&Board::write>(&bd));
        const std::uint8_t prog[] = {0x12, 0xB7, 0x80, 0x00, 0x12, 0x12}; // NOP; STA $8000; NOP
        for (int i = 0; i < 6; ++i) bd.ram.mem[0x1000 + i] = prog[i];
        bd.cpu.pc = 0x1000;
        // The NOP takes 2 cycles and the STA 5. The STA completes even though its own write
        // stopped the CPU, so PC is already past it at 0x1004, and the remaining 93 cycles are not
        // used.
        EXPECT_EQ(bd.cpu.run(100), 7);
        EXPECT_EQ(bd.cpu.pc, 0x1004);
    }
}

// With an empty write callback the store keeps its normal timing of 5 cycles, but the byte goes
// nowhere. A is nonzero so that a write reaching the memory would show.
TEST(Cpu6809Core, WritesWithoutCallbackAreDropped) {
    Cpu6809 cpu;
    FlatRam ram;
    cpu.set_bus(ReadCallback::bind<&FlatRam::read>(&ram), WriteCallback{});
    ram.mem[0x1000] = 0xB7; // STA $2000
    ram.mem[0x1001] = 0x20;
    ram.mem[0x1002] = 0x00;
    cpu.pc = 0x1000;
    cpu.a = 0x77;
    EXPECT_EQ(cpu.step(), 5);
    EXPECT_EQ(ram.mem[0x2000], 0);
}

TEST(Cpu6809Core, SetBusReplacesCallbacks) {
    Rig r;
    FlatRam other;
    // The program exists only in `other`, so A becoming 0x42 proves that the fetches no longer go
    // to the memory of the rig.
    other.mem[0x0100] = 0x86; // LDA #$42
    other.mem[0x0101] = 0x42;
    r.cpu.set_bus(ReadCallback::bind<&FlatRam::read>(&other), WriteCallback::bind<&FlatRam::write>(&other));
    r.cpu.pc = 0x0100;
    r.cpu.step();
    EXPECT_EQ(r.cpu.a, 0x42);
    // A callback made from a lambda owns what it captures.
    int reads = 0;
    // The lambda holds `reads` by reference, so this callback may be called only while that local
    // is alive.
    r.cpu.set_bus(ReadCallback::make([&reads](std::uint16_t) -> std::uint8_t {
                      ++reads;
                      return 0x12; // NOP everywhere
                  }),
                  WriteCallback{});
    EXPECT_EQ(r.cpu.step(), 2);
    // One read for a 2-cycle NOP: the core makes no dummy access for the second cycle.
    EXPECT_EQ(reads, 1);
}

// Every bus access of a few instructions, in order.
TEST(Cpu6809Core, BusOrder) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> bytes;
        // An empty list marks the immediate case, whose operand lies within the instruction bytes
        // and is checked separately below.
        std::vector<BusAccess> want; // after the instruction bytes themselves
    };
    const Case cases[] = {
        // LDX $2000: operand read at address + 1 first.
        {"LDX >", {0xBE, 0x20, 0x00}, {{'r', 0x2001, 0x22}, {'r', 0x2000, 0x11}}},
        // STX $2000: high byte at the address first.
        {"STX >", {0xBF, 0x20, 0x00}, {{'w', 0x2000, 0x40}, {'w', 0x2001, 0x00}}},
        // LDA [$2000]: the pointer is read low byte first.
        {"LDA [>]", {0xA6, 0x9F, 0x20, 0x00}, {{'r', 0x2001, 0x22}, {'r', 0x2000, 0x11}, {'r', 0x1122, 0x99}}},
        // LDD #$1234: the immediate word too.
        {"LDD #", {0xCC, 0x12, 0x34}, {}},
    };
    for (const Case& c : cases) {
        Rig r;
        r.ram.mem[0x2000] = 0x11;
        r.ram.mem[0x2001] = 0x22;
        r.ram.mem[0x1122] = 0x99;
        // X is 0x4000 so that STX writes two different bytes, 0x40 and then 0x00, and a swapped
        // order would be seen.
        r.cpu.x = 0x4000;
        r.load(0x1000, c.bytes);
        r.cpu.pc = 0x1000;
        r.ram.logging = true;
        r.cpu.step();
        std::vector<BusAccess> got(r.ram.log.begin(), r.ram.log.end());
        const std::size_t n = c.bytes.size();
        if (c.want.empty()) {
            // LDD #: opcode, then the operand's second byte, then its first.
            const std::vector<BusAccess> imm = {{'r', 0x1000, 0xCC}, {'r', 0x1002, 0x34}, {'r', 0x1001, 0x12}};
            EXPECT_EQ(got, imm) << c.name;
            EXPECT_EQ(r.cpu.d(), 0x1234);
            continue;
        }
        ASSERT_GE(got.size(), n) << c.name;
        // Only the kind is checked for the instruction bytes, because a 16-bit operand is fetched
        // low byte first and the addresses do not simply count up.
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(got[i].kind, 'r') << c.name;
        // What follows the n instruction bytes is the data traffic, and it must match in order,
        // address and value.
        const std::vector<BusAccess> tail(got.begin() + std::ptrdiff_t(n), got.end());
        EXPECT_EQ(tail, c.want) << c.name;
    }
}

// Effective addresses of the indexed forms: LEAX with X, Y, U, S set apart.
TEST(Cpu6809Core, IndexedAddresses) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> bytes; // LEAX postbyte and offsets
        std::uint16_t ea;
        std::uint16_t y_after; // the postbytes use Y, except where noted
    };
    // Y = 0x3000, A = 0xF0 (-16), B = 0x10, D = 0xF010, PC after = 0x1000 + size.
    const Case cases[] = {
        {"5-bit +15", {0x2F}, 0x300F, 0x3000},
        {"5-bit -16", {0x30}, 0x2FF0, 0x3000},
        {"5-bit -1", {0x3F}, 0x2FFF, 0x3000},
        {",Y+", {0xA0}, 0x3000, 0x3001},
        {",Y++", {0xA1}, 0x3000, 0x3002},
        {",-Y", {0xA2}, 0x2FFF, 0x2FFF},
        {",--Y", {0xA3}, 0x2FFE, 0x2FFE},
        {",Y", {0xA4}, 0x3000, 0x3000},
        {"B,Y", {0xA5}, 0x3010, 0x3000},
        {"A,Y (signed)", {0xA6}, 0x2FF0, 0x3000},
        {"form 7", {0xA7}, 0x0000, 0x3000},
        {"n8,Y", {0xA8, 0x80}, 0x2F80, 0x3000},
        {"n16,Y", {0xA9, 0x80, 0x00}, 0xB000, 0x3000},
        {"form A", {0xAA}, 0x0000, 0x3000},
        {"D,Y", {0xAB}, 0x2010, 0x3000},
        {"n8,PC", {0xAC, 0x10}, 0x1013, 0x3000},
        {"n16,PC", {0xAD, 0x01, 0x00}, 0x1104, 0x3000},
        {"form E", {0xAE}, 0x0000, 0x3000},
        {"n16 no register", {0xAF, 0x56, 0x78}, 0x5678, 0x3000},
        {"[,Y+] indirect after the step", {0xB0}, 0xABCD, 0x3001},
        {"[,--Y]", {0xB3}, 0x1357, 0x2FFE},
        {"[,Y]", {0xB4}, 0xABCD, 0x3000},
        {"[n16]", {0x9F, 0x30, 0x00}, 0xABCD, 0x3000},
        {"[form 7] reads address 0", {0xB7}, 0x2468, 0x3000},
    };
    for (const Case& c : cases) {
        Rig r;
        r.cpu.y = 0x3000;
        r.cpu.a = 0xF0;
        r.cpu.b = 0x10;
        // These words are the pointers for the indirect forms. [,Y+] takes the one at the old Y,
        // 0x3000, and gives 0xABCD; [,--Y] steps first and takes 0x1357 from 0x2FFE; [form 7] has
        // address 0 and so gives 0x2468.
        r.set_word(0x3000, 0xABCD);
        r.set_word(0x2FFE, 0x1357);
        r.set_word(0x0000, 0x2468);
        std::vector<std::uint8_t> bytes = {0x30};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        r.load(0x1000, bytes);
        r.cpu.pc = 0x1000;
        r.cpu.step();
        // Offsets are signed and sums wrap at 16 bits. With A = 0xF0 the address is 0x3000 - 16 =
        // 0x2FF0, and with D = 0xF010 it is 0x12010, cut to 0x2010. PC-relative forms count from
        // the end of the instruction: 0x1003 + 0x10 = 0x1013.
        EXPECT_EQ(r.cpu.x, c.ea) << c.name;
        EXPECT_EQ(r.cpu.y, c.y_after) << c.name;
        // PC shows how many offset bytes the postbyte consumed, for example 0x1004 for the forms
        // with a 16-bit offset.
        EXPECT_EQ(r.cpu.pc, 0x1000 + bytes.size()) << c.name;
    }
}

// In a 5-bit postbyte, bits 6 and 5 name the register and the low five bits are the signed offset:
// 0x41 is U with +1, and 0x7F is S with -1.
TEST(Cpu6809Core, IndexRegisterSelectionAndLeaFlags) {
    Rig r;
    // LEAY ,X / ,U / ,S through 5-bit offset 1; LEAS and LEAU leave CC alone.
    r.cpu.x = 0x1111;
    r.cpu.u = 0x3333;
    r.cpu.s = 0x4444;
    r.cpu.cc = 0;
    r.exec(0x1000, {0x31, 0x01}); // LEAY 1,X
    EXPECT_EQ(r.cpu.y, 0x1112);
    r.exec(0x1000, {0x31, 0x41}); // LEAY 1,U
    EXPECT_EQ(r.cpu.y, 0x3334);
    r.exec(0x1000, {0x31, 0x61}); // LEAY 1,S
    EXPECT_EQ(r.cpu.y, 0x4445);
    r.cpu.x = 1;
    r.exec(0x1000, {0x30, 0x1F}); // LEAX -1,X -> 0 sets Z
    EXPECT_EQ(r.cpu.x, 0);
    EXPECT_EQ(r.cpu.cc, 0x04);
    // CC is cleared again, since the Z left by LEAX would hide whether LEAU sets it.
    r.cpu.cc = 0;
    r.cpu.u = 1;
    r.exec(0x1000, {0x33, 0x5F}); // LEAU -1,U -> 0, flags unchanged
    EXPECT_EQ(r.cpu.u, 0);
    EXPECT_EQ(r.cpu.cc, 0);
    r.cpu.s = 1;
    r.exec(0x1000, {0x32, 0x7F}); // LEAS -1,S
    EXPECT_EQ(r.cpu.s, 0);
    EXPECT_EQ(r.cpu.cc, 0);
}

// CMPX ,X++ and STX ,X++ use X after the step.
TEST(Cpu6809Core, RegisterReadAfterAutoIncrement) {
    Rig r;
    r.cpu.x = 0x2000;
    r.set_word(0x2000, 0x2002);
    r.exec(0x1000, {0xAC, 0x81}); // CMPX ,X++
    EXPECT_EQ(r.cpu.x, 0x2002);
    EXPECT_TRUE(r.cpu.cc & Cpu6809::kFlagZ);
    r.cpu.x = 0x3000;
    r.exec(0x1000, {0xAF, 0x81}); // STX ,X++
    EXPECT_EQ(r.word(0x3000), 0x3002);
}

TEST(Cpu6809Core, TransferAndExchange) {
    struct Case {
        const char* name;
        std::uint8_t op; // 0x1F TFR, 0x1E EXG
        // The high nibble is the source and the low nibble the destination, so 0x81 is A to X.
        std::uint8_t post;
        std::uint16_t d, x, y, pc;
        std::uint8_t cc, dp;
    };
    // Start: A=0x12 B=0x34 X=0x5678 Y=0x9ABC U=0x1111 S=0x2222 CC=0x84 DP=0x20.
    const Case cases[] = {
        {"TFR A,X", 0x1F, 0x81, 0x1234, 0xFF12, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR CC,D", 0x1F, 0xA0, 0x8484, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR DP,Y", 0x1F, 0xB2, 0x1234, 0x5678, 0x2020, 0x1002, 0x84, 0x20},
        {"TFR X,A keeps low byte", 0x1F, 0x18, 0x7834, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR X,D", 0x1F, 0x10, 0x5678, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR code 6,X", 0x1F, 0x61, 0x1234, 0xFFFF, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR code 12,B", 0x1F, 0xC9, 0x12FF, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR X,code 7", 0x1F, 0x17, 0x1234, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"TFR X,PC", 0x1F, 0x15, 0x1234, 0x5678, 0x9ABC, 0x5678, 0x84, 0x20},
        {"TFR B,CC", 0x1F, 0x9A, 0x1234, 0x5678, 0x9ABC, 0x1002, 0x34, 0x20},
        {"TFR A,DP", 0x1F, 0x8B, 0x1234, 0x5678, 0x9ABC, 0x1002, 0x84, 0x12},
        {"EXG X,Y", 0x1E, 0x12, 0x1234, 0x9ABC, 0x5678, 0x1002, 0x84, 0x20},
        {"EXG A,B", 0x1E, 0x89, 0x3412, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"EXG A,X does nothing", 0x1E, 0x81, 0x1234, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"EXG D,CC does nothing", 0x1E, 0x0A, 0x1234, 0x5678, 0x9ABC, 0x1002, 0x84, 0x20},
        {"EXG X,code 6", 0x1E, 0x16, 0x1234, 0xFFFF, 0x9ABC, 0x1002, 0x84, 0x20},
        {"EXG A,CC", 0x1E, 0x8A, 0x8434, 0x5678, 0x9ABC, 0x1002, 0x12, 0x20},
    };
    // An 8-bit source going to a 16-bit register is widened by its kind: A gets 0xFF above it
    // (0xFF12), while CC and DP appear in both halves (0x8484, 0x2020). Unassigned codes read as
    // ones and ignore writes. EXG between registers of different size changes nothing.
    for (const Case& c : cases) {
        Rig r;
        r.cpu.a = 0x12;
        r.cpu.b = 0x34;
        r.cpu.x = 0x5678;
        r.cpu.y = 0x9ABC;
        r.cpu.u = 0x1111;
        r.cpu.s = 0x2222;
        r.cpu.cc = 0x84;
        r.cpu.dp = 0x20;
        // The cost depends on the opcode alone, so an EXG that does nothing still takes 8 cycles.
        EXPECT_EQ(r.exec(0x1000, {c.op, c.post}), c.op == 0x1F ? 6 : 8) << c.name;
        EXPECT_EQ(r.cpu.d(), c.d) << c.name;
        EXPECT_EQ(r.cpu.x, c.x) << c.name;
        EXPECT_EQ(r.cpu.y, c.y) << c.name;
        EXPECT_EQ(r.cpu.pc, c.pc) << c.name;
        EXPECT_EQ(r.cpu.cc, c.cc) << c.name;
        EXPECT_EQ(r.cpu.dp, c.dp) << c.name;
        // No row names U or S, so a change here means that a code was mapped to the wrong
        // register.
        EXPECT_EQ(r.cpu.u, 0x1111) << c.name;
        EXPECT_EQ(r.cpu.s, 0x2222) << c.name;
    }
}

// Which 16-bit register each prefixed two-operand byte works on.
TEST(Cpu6809Core, PrefixedRegisterSelection) {
    enum class Kind { Load, Store, Compare };
    struct Case {
        std::initializer_list<std::uint8_t> bytes; // opcode bytes; operand follows
        Kind kind;
        char reg; // D X Y U S
    };
    // The prefix changes the register and not the operation: 0x8E loads X, 0x10 0x8E loads Y and
    // 0x11 0x8E loads U. Undocumented pairs have a fixed choice too, such as 0x10 0xCC for S and
    // 0x11 0xCC for D.
    const Case cases[] = {
        {{0x8E}, Kind::Load, 'X'},        {{0xCE}, Kind::Load, 'U'},        {{0xCC}, Kind::Load, 'D'},
        {{0x10, 0x8E}, Kind::Load, 'Y'},  {{0x10, 0xCE}, Kind::Load, 'S'},  {{0x10, 0xCC}, Kind::Load, 'S'},
        {{0x11, 0x8E}, Kind::Load, 'U'},  {{0x11, 0xCE}, Kind::Load, 'U'},  {{0x11, 0xCC}, Kind::Load, 'D'},
        {{0x9F}, Kind::Store, 'X'},       {{0xDF}, Kind::Store, 'U'},       {{0xDD}, Kind::Store, 'D'},
        {{0x10, 0x9F}, Kind::Store, 'Y'}, {{0x10, 0xDF}, Kind::Store, 'S'}, {{0x10, 0xDD}, Kind::Store, 'S'},
        {{0x11, 0x9F}, Kind::Store, 'U'}, {{0x11, 0xDF}, Kind::Store, 'U'}, {{0x11, 0xDD}, Kind::Store, 'D'},
        {{0x8C}, Kind::Compare, 'X'},     {{0x10, 0x83}, Kind::Compare, 'D'}, {{0x10, 0x8C}, Kind::Compare, 'Y'},
        {{0x10, 0x81}, Kind::Compare, 'Y'}, {{0x10, 0xC1}, Kind::Compare, 'S'}, {{0x11, 0x81}, Kind::Compare, 'U'},
        {{0x11, 0xC1}, Kind::Compare, 'U'}, {{0x11, 0x83}, Kind::Compare, 'U'}, {{0x11, 0x8C}, Kind::Compare, 'S'},
    };
    auto reg_of = [](const Cpu6809& cpu, char reg) -> std::uint16_t {
        switch (reg) {
        case 'D': return cpu.d();
        case 'X': return cpu.x;
        case 'Y': return cpu.y;
        case 'U': return cpu.u;
        default: return cpu.s;
        }
    };
    for (const Case& c : cases) {
        std::string name;
        for (std::uint8_t v : c.bytes) name += hex(v) + " ";
        Rig r;
        // The five registers get different values, so a stored or compared word identifies the
        // register it came from. DP = 0x60 puts the direct operand 0x10 at 0x6010.
        auto prime = [&r] {
            r.cpu.set_d(0x1111);
            r.cpu.x = 0x2222;
            r.cpu.y = 0x3333;
            r.cpu.u = 0x4444;
            r.cpu.s = 0x5555;
            r.cpu.dp = 0x60;
        };
        prime();
        std::vector<std::uint8_t> bytes(c.bytes);
        if (c.kind == Kind::Store) {
            // direct mode: the opcodes listed are the direct forms
            bytes.push_back(0x10);
            r.load(0x1000, bytes);
            r.cpu.pc = 0x1000;
            r.cpu.step();
            EXPECT_EQ(r.word(0x6010), reg_of(r.cpu, c.reg)) << name;
            continue;
        }
        if (c.kind == Kind::Load) {
            bytes.push_back(0xBE);
            bytes.push_back(0xEF);
            r.load(0x1000, bytes);
            r.cpu.pc = 0x1000;
            r.cpu.step();
            EXPECT_EQ(reg_of(r.cpu, c.reg), 0xBEEF) << name;
            int changed = 0;
            // 0xBEEF is not one of the primed values, so exactly one match means that the load
            // reached the chosen register and no other.
            for (char other : {'D', 'X', 'Y', 'U', 'S'}) changed += reg_of(r.cpu, other) == 0xBEEF;
            EXPECT_EQ(changed, 1) << name;
            continue;
        }
        // Compare: Z set only when the operand equals the chosen register.
        for (char other : {'D', 'X', 'Y', 'U', 'S'}) {
            // Registers are primed again for each comparison, so a compare that wrongly changed
            // one could not affect the next round.
            prime();
            const std::uint16_t v = reg_of(r.cpu, other);
            // A copy is extended, because `bytes` must stay the bare opcode for the next
            // register's operand.
            std::vector<std::uint8_t> b2 = bytes;
            b2.push_back(std::uint8_t(v >> 8));
            b2.push_back(std::uint8_t(v));
            r.load(0x1000, b2);
            r.cpu.pc = 0x1000;
            r.cpu.cc = 0;
            r.cpu.step();
            // The operand is the value of one register in turn, so Z may appear in one round out
            // of five. A compare using the wrong register fails twice: Z is missing for the right
            // one and set for the other.
            EXPECT_EQ(bool(r.cpu.cc & Cpu6809::kFlagZ), other == c.reg) << name << " vs " << other;
            EXPECT_EQ(reg_of(r.cpu, other), v) << name;
        }
    }
}

TEST(Cpu6809Core, PrefixChains) {
    Rig r;
    // A repeated 0x10 acts as one for the choice of register, so this is still LDY, but the extra
    // byte adds to the time and to PC.
    EXPECT_EQ(r.exec(0x1000, {0x10, 0x10, 0x8E, 0x12, 0x34}), 10);
    EXPECT_EQ(r.cpu.y, 0x1234);
    EXPECT_EQ(r.cpu.pc, 0x1005);
    r.cpu.u = 0x4321;
    r.cpu.cc = 0;
    // The last prefix decides: 0x10 0x83 alone would compare D, while here the 0x11 makes it CMPU.
    EXPECT_EQ(r.exec(0x1000, {0x10, 0x11, 0x83, 0x43, 0x21}), 11);
    EXPECT_TRUE(r.cpu.cc & Cpu6809::kFlagZ);
    // A doubled 0x11 is not the same as a single one: 0x11 0x8E loads U, but this chain loads Y. U
    // keeps 0x4321, which the next comparison relies on.
    EXPECT_EQ(r.exec(0x1000, {0x11, 0x11, 0x8E, 0x56, 0x78}), 10);
    EXPECT_EQ(r.cpu.y, 0x5678);
    r.cpu.cc = 0;
    // After 0x11 the byte 0x00 is passed over and 0x83 still works as CMPU. After 0x10, as checked
    // below, the same byte ends the instruction and the byte behind it is not run.
    EXPECT_EQ(r.exec(0x1000, {0x11, 0x00, 0x83, 0x43, 0x21}), 12);
    EXPECT_TRUE(r.cpu.cc & Cpu6809::kFlagZ);
    EXPECT_EQ(r.cpu.pc, 0x1005);
    // A page-2 byte with no instruction only costs time.
    r.cpu.a = 0x55;
    EXPECT_EQ(r.exec(0x1000, {0x10, 0x00, 0x86}), 8);
    EXPECT_EQ(r.cpu.pc, 0x1002);
    EXPECT_EQ(r.cpu.a, 0x55);
}

// Offsets count from the end of the instruction: LBEQ gives 0x1004 + 0x100 = 0x1104, and LBRA with
// 0xFFFD gives 0x1003 - 3 = 0x1000. The pushed return address is that same end address.
TEST(Cpu6809Core, LongBranchesAndSubroutines) {
    Rig r;
    r.cpu.s = 0x8000;
    r.cpu.cc = 0x04; // Z
    EXPECT_EQ(r.exec(0x1000, {0x10, 0x27, 0x01, 0x00}), 8); // LBEQ +256
    EXPECT_EQ(r.cpu.pc, 0x1104);
    EXPECT_EQ(r.exec(0x1000, {0x10, 0x26, 0x01, 0x00}), 6); // LBNE not taken
    EXPECT_EQ(r.cpu.pc, 0x1004);
    EXPECT_EQ(r.exec(0x1000, {0x16, 0xFF, 0xFD}), 5); // LBRA -3 -> itself
    EXPECT_EQ(r.cpu.pc, 0x1000);
    EXPECT_EQ(r.exec(0x1000, {0x17, 0x00, 0x10}), 9); // LBSR
    EXPECT_EQ(r.cpu.pc, 0x1013);
    EXPECT_EQ(r.cpu.s, 0x7FFE);
    EXPECT_EQ(r.word(0x7FFE), 0x1003);
    EXPECT_EQ(r.exec(0x1013, {0x39}), 5); // RTS
    EXPECT_EQ(r.cpu.pc, 0x1003);
    EXPECT_EQ(r.cpu.s, 0x8000);
    EXPECT_EQ(r.exec(0x1000, {0x8D, 0xFE}), 5); // BSR -2
    EXPECT_EQ(r.cpu.pc, 0x1000);
    EXPECT_EQ(r.word(0x7FFE), 0x1002);
    // Nothing returned from the BSR, so S is put back by hand; otherwise the next return address
    // would go to 0x7FFC and not to 0x7FFE, where it is looked for.
    r.cpu.s = 0x8000;
    r.cpu.x = 0x3000;
    EXPECT_EQ(r.exec(0x1000, {0xAD, 0x84}), 7); // JSR ,X
    EXPECT_EQ(r.cpu.pc, 0x3000);
    EXPECT_EQ(r.word(0x7FFE), 0x1002);
    r.cpu.s = 0x8000;
    // The prefix byte makes this JSR four bytes long, so the return address is 0x1004.
    EXPECT_EQ(r.exec(0x1000, {0x10, 0xBD, 0x30, 0x00}), 11); // page-2 JSR >
    EXPECT_EQ(r.cpu.pc, 0x3000);
    EXPECT_EQ(r.word(0x7FFE), 0x1004);
}

TEST(Cpu6809Core, ShortBranchConditions) {
    // Published conditions, cc = --NZVC bits 3..0.
    auto taken = [](int code, int f) {
        const bool c = f & 1, v = f & 2, z = f & 4, n = f & 8;
        // The entries follow the low nibble of the opcode, and each odd entry is the opposite of
        // the even one before it. With N and V both set, 12 (n == v) and 14 (no Z as well) are
        // taken, while 13 and 15 are not.
        const bool t[16] = {true, false, !c && !z, c || z, !c, c, !z, z, !v, v, !n, n,
                            n == v, n != v, !z && n == v, z || n != v};
        return t[code];
    };
    Rig r;
    // Trying 16 conditions with 16 flag sets covers the full table for both the short and the long
    // form.
    for (int code = 0; code < 16; ++code) {
        for (int f = 0; f < 16; ++f) {
            r.cpu.cc = std::uint8_t(f);
            const bool t = taken(code, f);
            EXPECT_EQ(r.exec(0x1000, {std::uint8_t(0x20 + code), 0x10}), t ? 4 : 3) << code << " " << f;
            EXPECT_EQ(r.cpu.pc, t ? 0x1012 : 0x1002) << code << " " << f;
            r.cpu.cc = std::uint8_t(f);
            // The long offset 0xFFF0 is -16, so a taken branch lands at 0x1004 - 16 = 0x0FF4. A
            // taken long branch costs 2 cycles more than one not taken, a short one 1 more.
            EXPECT_EQ(r.exec(0x1000, {0x10, std::uint8_t(0x20 + code), 0xFF, 0xF0}), t ? 8 : 6);
            EXPECT_EQ(r.cpu.pc, t ? 0x0FF4 : 0x1004) << "long " << code << " " << f;
        }
    }
}

TEST(Cpu6809Core, PushPullOrder) {
    Rig r;
    r.cpu.s = 0x8000;
    r.cpu.u = 0x9000;
    r.cpu.pc = 0x1000;
    r.cpu.a = 0xA1;
    r.cpu.b = 0xB2;
    r.cpu.dp = 0xD3;
    r.cpu.cc = 0x0C;
    r.cpu.x = 0x1122;
    r.cpu.y = 0x3344;
    EXPECT_EQ(r.exec(0x1000, {0x34, 0xFF}), 5); // PSHS all
    EXPECT_EQ(r.cpu.s, 0x8000 - 12);
    // From the lowest address up: CC, A, B, DP, X, Y, U, PC, with words high byte first. The
    // stacked PC is 0x1002, the address after the two instruction bytes.
    const std::uint8_t want[12] = {0x0C, 0xA1, 0xB2, 0xD3, 0x11, 0x22, 0x33, 0x44, 0x90, 0x00, 0x10, 0x02};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.ram.mem[0x8000 - 12 + i], want[i]) << i;
    // Bit 6 of the postbyte means the other stack pointer: U for PSHS, but S for PSHU. The word
    // written below 0x9000 is therefore S, 0x7FF4.
    EXPECT_EQ(r.exec(0x1002, {0x36, 0x40}), 5); // PSHU S
    EXPECT_EQ(r.word(0x9000 - 2), 0x8000 - 12);
    // The registers are wiped so that the values found after the pull can only have come from the
    // stack.
    r.cpu.a = r.cpu.b = r.cpu.dp = r.cpu.cc = 0;
    r.cpu.x = r.cpu.y = r.cpu.u = 0;
    EXPECT_EQ(r.exec(0x1004, {0x35, 0xFF}), 21); // PULS all, PC last
    EXPECT_EQ(r.cpu.a, 0xA1);
    EXPECT_EQ(r.cpu.b, 0xB2);
    EXPECT_EQ(r.cpu.dp, 0xD3);
    EXPECT_EQ(r.cpu.cc, 0x0C);
    EXPECT_EQ(r.cpu.x, 0x1122);
    EXPECT_EQ(r.cpu.y, 0x3344);
    EXPECT_EQ(r.cpu.u, 0x9000);
    // PC is the stacked 0x1002 and not 0x1006, the address after the PULS. U is likewise the
    // 0x9000 saved by PSHS, not the value left by PSHU.
    EXPECT_EQ(r.cpu.pc, 0x1002);
    EXPECT_EQ(r.cpu.s, 0x8000);
}

TEST(Cpu6809Core, PuluPullsFromU) {
    Rig r;
    r.cpu.u = 0x9000;
    r.cpu.s = 0x8000;
    r.ram.mem[0x9000] = 0x5A;
    r.ram.mem[0x9001] = 0xA5;
    // Postbyte 0x06 selects A and B; A comes from the lower address, and only U moves.
    EXPECT_EQ(r.exec(0x1000, {0x37, 0x06}), 9);
    EXPECT_EQ(r.cpu.a, 0x5A);
    EXPECT_EQ(r.cpu.b, 0xA5);
    EXPECT_EQ(r.cpu.u, 0x9002);
    EXPECT_EQ(r.cpu.s, 0x8000);
}

TEST(Cpu6809Core, OddAndUndocumentedOpcodes) {
    Rig r;
    // JMP A, JMP B and 14/15/18/1B/3E only move past the opcode.
    for (std::uint8_t op : {0x4E, 0x5E, 0x14, 0x15, 0x18, 0x1B, 0x3E}) {
        // A and CC are set again for each opcode, and the 0x86 behind it must stay unread as an
        // operand: PC ends one byte on.
        r.cpu.a = 0x11;
        r.cpu.cc = 0x0F;
        r.exec(0x1000, {op, 0x86});
        EXPECT_EQ(r.cpu.pc, 0x1001) << hex(op);
        EXPECT_EQ(r.cpu.a, 0x11) << hex(op);
        EXPECT_EQ(r.cpu.cc, 0x0F) << hex(op);
    }
    // 38 clears the CC bits given.
    r.cpu.cc = 0xFF;
    // 0x81 names bits 7 and 0, so 0xFF becomes 0x7E.
    EXPECT_EQ(r.exec(0x1000, {0x38, 0x81}), 2);
    EXPECT_EQ(r.cpu.cc, 0x7E);
    EXPECT_EQ(r.cpu.pc, 0x1002);
    // STA/STB immediate: the immediate byte is written to address 0.
    r.ram.mem[0] = 0;
    // A differs from the immediate byte, so 0x9C at address 0 shows that the operand and not the
    // register was written.
    r.cpu.a = 0x11;
    r.exec(0x1000, {0x87, 0x9C});
    EXPECT_EQ(r.ram.mem[0], 0x9C);
    EXPECT_EQ(r.cpu.pc, 0x1002);
    r.exec(0x1000, {0xC7, 0x3D});
    EXPECT_EQ(r.ram.mem[0], 0x3D);
    // ST16 immediate stores nothing and takes no operand.
    for (std::uint8_t op : {0x8F, 0xCD, 0xCF}) {
        r.ram.logging = true;
        // The log is emptied for each opcode, because the size check below expects a single
        // access, the opcode fetch.
        r.ram.log.clear();
        r.exec(0x1000, {op, 0x12});
        EXPECT_EQ(r.cpu.pc, 0x1001) << hex(op);
        for (const BusAccess& acc : r.ram.log) EXPECT_EQ(acc.kind, 'r') << hex(op);
        EXPECT_EQ(r.ram.log.size(), 1u) << hex(op);
        r.ram.logging = false;
    }
    // ANDCC and ORCC.
    r.cpu.cc = 0x5A;
    r.exec(0x1000, {0x1C, 0x0F});
    EXPECT_EQ(r.cpu.cc, 0x0A);
    r.exec(0x1000, {0x1A, 0x41});
    EXPECT_EQ(r.cpu.cc, 0x4B);
    // ABX takes B unsigned.
    r.cpu.x = 0x10F0;
    r.cpu.b = 0xF0;
    r.cpu.cc = 0;
    EXPECT_EQ(r.exec(0x1000, {0x3A}), 3);
    // 0x10F0 + 0x00F0 = 0x11E0; with B taken as signed the result would be 0x10E0.
    EXPECT_EQ(r.cpu.x, 0x11E0);
    EXPECT_EQ(r.cpu.cc, 0);
    // JMP direct, indexed, extended.
    r.cpu.dp = 0x12;
    r.exec(0x1000, {0x0E, 0x34});
    EXPECT_EQ(r.cpu.pc, 0x1234);
    r.cpu.x = 0x4000;
    r.exec(0x1000, {0x6E, 0x84});
    EXPECT_EQ(r.cpu.pc, 0x4000);
    r.exec(0x1000, {0x7E, 0x56, 0x78});
    EXPECT_EQ(r.cpu.pc, 0x5678);
}

TEST(Cpu6809Core, NegAndDaaEdges) {
    struct Case {
        std::uint8_t op;
        std::uint8_t a_in, cc_in, a_out, cc_out;
    };
    // Negating 0x80 gives 0x80 again, so V is set along with N and C. DAA adds 0x06 for H, turning
    // 0x41 into 0x47, and 0x66 when C is set too, giving 0xA7 with N set and H and C kept: 0x29.
    const Case cases[] = {
        {0x40, 0x80, 0x00, 0x80, 0x0B}, // NEG 0x80: N V C
        {0x40, 0x00, 0x0B, 0x00, 0x04}, // NEG 0: Z, C clear
        {0x19, 0x41, 0x20, 0x47, 0x20}, // DAA after 0x19 + 0x28: H set, C clear
        {0x19, 0x41, 0x21, 0xA7, 0x29}, // with C set: 0xA7, C stays
    };
    Rig r;
    for (const Case& c : cases) {
        r.cpu.a = c.a_in;
        r.cpu.cc = c.cc_in;
        r.exec(0x1000, {c.op});
        EXPECT_EQ(r.cpu.a, c.a_out) << hex(c.op) << " " << hex(c.a_in);
        EXPECT_EQ(r.cpu.cc, c.cc_out) << hex(c.op) << " " << hex(c.a_in);
    }
}

TEST(Cpu6809Core, StepHookRunsBeforeEveryStepWhileArmed) {
    // The hook moves PC from 0x2000 to 0x3000, where a NOP (2 cycles) waits;
    // at 0x2000 stands LDA #$55 (2 cycles).
    struct Seen {
        int calls = 0;
        std::uint16_t last_pc = 0;
        void hook(Cpu6809& cpu) {
            ++calls;
            last_pc = cpu.pc;
            if (cpu.pc == 0x2000) cpu.pc = 0x3000;
        }
    };
    for (const bool armed : {true, false}) {
        Rig r;
        Seen seen;
        r.cpu.step_hook = Cpu6809::StepHook::bind<&Seen::hook>(&seen);
        // The hook is bound in both rounds, so the flag alone decides whether it is called.
        r.cpu.step_hook_armed = armed;
        r.load(0x2000, {0x86, 0x55, 0x12});
        r.load(0x3000, {0x12, 0x12});
        r.cpu.pc = 0x2000;
        r.cpu.a = 0;
        // Both paths spend 4 cycles in two steps, so the cycle count cannot tell them apart. PC
        // and A do: two NOPs from 0x3000 leave A at 0, while the unhooked path loads 0x55.
        EXPECT_EQ(r.cpu.run(4), 4) << armed;
        EXPECT_EQ(seen.calls, armed ? 2 : 0);
        EXPECT_EQ(r.cpu.pc, armed ? 0x3002 : 0x2003);
        EXPECT_EQ(r.cpu.a, armed ? 0x00 : 0x55);
        if (armed) {
            EXPECT_EQ(seen.last_pc, 0x3001); // called again before the second step
        }
    }
}

} // namespace
} // namespace mw::test
