// The frame schedule one processor step at a time, for the debugger: the
// same slices as run_frame, each processor's slice run step by step with the
// stopping rule of its own `run` (a 6809 stops once its budget is spent, or
// at a zero-cycle step; the sound CPU's budget is the slice less its debt;
// the MCU carries its overshoot in its cycle balance). Outside stepped
// frames none of this runs, so run_frame costs what it always has.
#include "board/board.h"

namespace mw {

using Stage = FrameCursor::Stage;

void Board::begin_stepped_frame(const InputState& frame_input) {
    begin_frame(frame_input);
    cursor = FrameCursor{};
    cursor.in_frame = true;
    cursor.remaining = kCyclesPerFrame;
    cursor.stage = Stage::SliceStart;
}

// Sets the cursor before the first step of `stage`, deciding as run_frame
// does whether its processor runs in this slice.
void Board::enter_stage(Stage stage) {
    FrameCursor& c = cursor;
    c.stage = stage;
    c.done = false;
    c.spent = 0;
    c.budget = c.slice;
    switch (stage) {
    case Stage::Main: c.active = true; break;
    case Stage::Sub: c.active = !sub_held; break;
    case Stage::Sound:
        c.active = false;
        if (!sound_held) {
            c.budget = c.slice - sound_cycle_debt;
            if (c.budget > 0) {
                c.active = true;
            } else {
                sound_cycle_debt -= c.slice;
            }
        }
        break;
    case Stage::Mcu: c.active = !mcu_held; break;
    default: c.active = false; break;
    }
    // A 6809's run does nothing at all for a budget below one cycle.
    if (c.budget < 1) c.done = true;
}

// Runs bookkeeping until the cursor stands before a processor step (true),
// the frame has ended (false) or, with `stop_at_slice_start`, a slice is
// about to begin (false).
bool Board::settle(bool stop_at_slice_start) {
    FrameCursor& c = cursor;
    while (c.in_frame) {
        switch (c.stage) {
        case Stage::SliceStart:
            if (stop_at_slice_start) return false;
            c.slice = c.remaining < kSliceCycles ? c.remaining : kSliceCycles;
            start_slice(kCyclesPerFrame - c.remaining, c.sound_irq_done);
            enter_stage(Stage::Main);
            break;
        case Stage::Main:
        case Stage::Sub:
        case Stage::Sound: {
            const Cpu6809& cpu = c.stage == Stage::Main ? main_cpu : c.stage == Stage::Sub ? sub_cpu : sound_cpu;
            if (c.active && !c.done && c.spent < c.budget && !cpu.reset_held && !cpu.halted && cpu.read) return true;
            if (c.stage == Stage::Main) {
                patch_after_main_slice();
                if (main_busy_pc(main_cpu.pc)) {
                    c.stage = Stage::SliceEnd;
                } else {
                    enter_stage(Stage::Sub);
                }
            } else if (c.stage == Stage::Sub) {
                enter_stage(Stage::Sound);
            } else {
                if (c.active) sound_cycle_debt = c.spent > 0 ? c.spent - c.budget : 0;
                enter_stage(Stage::Mcu);
            }
            break;
        }
        case Stage::Mcu:
            if (c.active && !c.done && mcu.cycle_balance + c.spent < c.budget) return true;
            if (c.active) mcu.cycle_balance += c.spent - c.budget;
            c.stage = Stage::SliceEnd;
            break;
        case Stage::SliceEnd:
            c.remaining -= c.slice;
            c.stage = Stage::SliceStart;
            if (c.remaining <= 0) {
                end_frame();
                c = FrameCursor{};
            }
            break;
        }
    }
    return false;
}

bool Board::next_step(CpuId& cpu) {
    if (!settle(false)) return false;
    switch (cursor.stage) {
    case Stage::Main: cpu = CpuId::Main; break;
    case Stage::Sub: cpu = CpuId::Sub; break;
    case Stage::Sound: cpu = CpuId::Sound; break;
    default: cpu = CpuId::Mcu; break;
    }
    return true;
}

int Board::step_next() {
    if (!settle(false)) return 0;
    FrameCursor& c = cursor;
    int n = 0;
    switch (c.stage) {
    case Stage::Main: n = main_cpu.step(); break;
    case Stage::Sub: n = sub_cpu.step(); break;
    case Stage::Sound: n = sound_cpu.step(); break;
    default: n = mcu.step(); break;
    }
    c.spent += n;
    if (n < 1) c.done = true;
    return n;
}

void Board::finish_frame() {
    // The slice under way step by step, then the others whole.
    while (cursor.in_frame && cursor.stage != Stage::SliceStart) {
        if (settle(true)) step_next();
    }
    if (!cursor.in_frame) return;
    const FrameCursor c = cursor;
    cursor = FrameCursor{};
    run_slices(c.remaining, c.sound_irq_done);
    end_frame();
}

} // namespace mw
