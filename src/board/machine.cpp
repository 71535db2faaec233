// Board assembly, bus wiring, reset and the frame schedule.
#include "board/machine.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace mw {

// Connects the CPUs, memory, video and sound into one board and advances it a frame at a time.
// load hands the ROM images to their users and wires the buses, reset clears the board and leaves
// only the main CPU free to run, and run_frame interleaves the CPUs in short slices. The sub CPU,
// sound CPU and MCU start when the bank mapper releases the hold line, which arrives in
// on_hold_line. The bus callbacks point at this object and its members, so it must stay where it
// was built.
RunClock system_run_clock() {
    RunClock c;
    c.now_ns = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    // Sleeps in whole milliseconds, rounding up, until the time point has passed.
    c.sleep_until_ns = [now = c.now_ns](std::int64_t deadline) {
        for (std::int64_t t = now(); t < deadline; t = now()) {
            // Rounding up keeps the loop from spinning: with 1 ns left this gives 1 ms, where
            // plain division would give 0. With 2000001 ns left it gives 3 ms.
            const std::int64_t ms = (deadline - t + 999999) / 1000000;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };
    return c;
}

Machine::Machine(RunConfig cfg) : config(std::move(cfg)) {
    random.reset(5489u);
    main_cpu.untouchable_armed = false;
}

// The machine owns the backend and sound gets only a raw pointer, so replace it through this
// method rather than by assigning audio.
void Machine::set_audio(std::unique_ptr<IAudioBackend> backend) {
    audio = std::move(backend);
    sound.set_audio(audio.get());
}

void Machine::load(const PreparedSet& set) {
    // This goes first because it throws unless the image is exactly 4 MiB, and at this point
    // nothing else has changed.
    memory.set_program_rom(set.main_rom);
    memory.video = &video;
    memory.random = &random;
    memory.sound = &sound;
    video.set_graphics(set.tile_gfx, set.tile_mask, set.sprite_gfx);
    sound_program = set.audio_cpu_rom;
    mcu_program = set.mcu_rom;
    if (mcu_program.size() > 4096) {
        mcu_program.resize(4096);
    }
    voice_data = set.voice_rom;
    // Wiring comes last because it passes the MCU a span of mcu_program at its final size.
    wire_buses();
}

void Machine::wire_buses() {
    using Cpu = BankMapper::CpuId;
    banks.hold_line = [this](bool hold) { on_hold_line(hold); };
    // An acknowledge drops the line only for the CPU named in the call; the second argument is
    // ignored.
    banks.irq_ack = [this](Cpu cpu, bool) { (cpu == Cpu::Main ? main_cpu : sub_cpu).irq_line = false; };
    banks.firq_ack = [this](Cpu cpu, bool) { (cpu == Cpu::Main ? main_cpu : sub_cpu).firq_line = false; };
    banks.sub_firq = [this] { sub_cpu.firq_line = true; };

    main_cpu.set_bus(ReadCallback::bind<&BankMapper::main_read>(&banks),
                     WriteCallback::bind<&BankMapper::main_write>(&banks));
    sub_cpu.set_bus(ReadCallback::bind<&BankMapper::sub_read>(&banks),
                    WriteCallback::bind<&BankMapper::sub_write>(&banks));
    sound_ram.assign(8192, 0);
    sound_cpu.set_bus(ReadCallback::bind<&Machine::sound_read>(this),
                      WriteCallback::bind<&Machine::sound_write>(this));

    mcu.set_internal_rom(std::span<const std::uint8_t>(mcu_program.data(), mcu_program.size()));
    // The low three bits of the first port are forced to 1, so an input byte of 0xE0 reads as
    // 0xE7.
    mcu.set_port_inputs(PortReadCallback::make([this] { return std::uint8_t(input.bytes[3] | 0x07); }),
                        PortReadCallback::make([] { return std::uint8_t(0xFF); }));
    mcu.set_port_outputs(PortWriteCallback::make([](std::uint8_t) {}),
                         PortWriteCallback::make([this](std::uint8_t v) { sound.dac_gain_write(v); }));
    mcu.set_bus(ReadCallback::bind<&Machine::mcu_read>(this), WriteCallback::bind<&Machine::mcu_write>(this));
}

// Holds or releases the three CPUs together. A repeated level returns early, so a second release
// does not reset CPUs that are already running. Testing sub_held is enough because the three flags
// change together, here and in reset.
void Machine::on_hold_line(bool hold) {
    if (hold == sub_held) {
        return;
    }
    // Clearing this lifts the block that a stored 0xA6 puts on MCU writes to shared byte 0; see
    // mcu_write.
    mcu_patch = 0;
    if (config.probe && (hold || frame_counter < 600)) {
        std::printf("SUBRES %s f=%llu tri0=%02X main=%04X S=%04X\n", hold ? "HOLD" : "RUN",
                    static_cast<unsigned long long>(frame_counter), memory.shared_ram[0], main_cpu.pc,
                    main_cpu.s);
    }
    sub_held = sound_held = mcu_held = hold;
    sound_cycle_debt = 0;
    // The MCU gets no such call: mcu_held, which run_frame tests, is what stops it.
    sub_cpu.set_reset_hold(hold);
    sound_cpu.set_reset_hold(hold);
    if (!hold) {
        sub_cpu.reset();
        sound_cpu.reset();
        mcu.reset();
    }
}

void Machine::reset(bool soft) {
    memory.reset_rams();
    // The fixed seed gives the same random sequence after every reset, whatever was drawn before.
    random.reset(12648430u);
    video.reset();
    sound.reset();
    banks.reset();
    sound_rom_bank = 0;
    sound_cycle_debt = 0;
    voice_bank_register = 0;
    mcu_patch = 0;
    voice_bank_offset = 0;
    frame_counter = 0;
    patches = PatchState{};
    main_cpu.untouchable_armed = false;
    sound_ram.assign(8192, 0);
    // This is the only difference between the two kinds of reset: a soft one keeps the MCU's
    // external RAM.
    if (!soft) {
        mcu_ram.fill(0);
    }
    main_cpu.reset();
    sub_cpu.set_reset_hold(true);
    sound_cpu.set_reset_hold(true);
    // With the flags true, the first release counts as a change in on_hold_line and resets the
    // three CPUs.
    sub_held = sound_held = mcu_held = true;
}

// Carries overshoot into later slices. With no debt and a slice of 16, a run that returns 19
// leaves a debt of 3, so the next slice asks for 13. With a debt of 20 the CPU sits out the slice
// and 4 remain.
void Machine::run_sound_slice(int slice) {
    const int n = slice - sound_cycle_debt;
    if (n > 0) {
        const int r = sound_cpu.run(n);
        sound_cycle_debt = r > 0 ? r - n : 0;
    } else {
        sound_cycle_debt -= slice;
    }
}

void Machine::run_frame() {
    const std::uint64_t f = frame_counter;
    patches.irq_window_passed = false;

    patch_frame_start();
    sound.begin_frame(std::span<float>(audio_buffer.data(), audio_buffer.size()));
    if (input_backend) {
        input_backend->poll(input);
    }
    // A cleared bit means pressed. With coin_frame 100 and a hold of 5, frames 100 to 104 press
    // the coin; a negative coin_frame turns this off. Testing f first keeps the unsigned
    // subtraction from wrapping. It follows poll so that fresh input cannot undo it.
    if (config.coin_frame >= 0 && f >= std::uint64_t(config.coin_frame) &&
        f - std::uint64_t(config.coin_frame) < std::uint64_t(std::int64_t(config.input_hold_frames))) {
        input.bytes[3] &= std::uint8_t(~0x10);
    }
    if (config.start_frame >= 0 && f >= std::uint64_t(config.start_frame) &&
        f - std::uint64_t(config.start_frame) < std::uint64_t(std::int64_t(config.input_hold_frames))) {
        input.bytes[0] &= std::uint8_t(~0x80);
    }
    if (config.right_frame >= 0 && f >= std::uint64_t(config.right_frame) &&
        f - std::uint64_t(config.right_frame) < std::uint64_t(std::int64_t(config.right_hold_frames))) {
        input.bytes[0] &= std::uint8_t(~0x01);
    }
    patch_coin_credit();

    int remaining = kCyclesPerFrame;
    bool sound_irq_done = false;
    while (remaining > 0) {
        const int slice = remaining < kSliceCycles ? remaining : kSliceCycles;
        const int elapsed = kCyclesPerFrame - remaining;
        // The sound interrupt is due once per frame, before slice 240 (3840 / 16). If the CPU is
        // held then, the frame's interrupt is dropped, not postponed.
        if (!sound_irq_done && elapsed >= kSoundIrqCycle) {
            if (!sound_held) {
                sound_cpu.set_irq(true);
            }
            sound_irq_done = true;
        }
        // Moves sound to this slice's start before any CPU runs, so chip writes land at the right
        // point of the block. Multiplying first keeps the fraction: 12672 elapsed cycles give half
        // a block.
        sound.advance_to(std::uint64_t(kFramesPerBlock) * std::uint64_t(elapsed) / kCyclesPerFrame);
        patch_input_mirror();
        main_cpu.run(slice);
        patch_after_main_slice();
        // While the main CPU is in a busy range the others lose the slice, and the time is not
        // made up.
        if (!main_busy_pc(main_cpu.pc)) {
            if (!sub_held) {
                sub_cpu.run(slice);
            }
            if (!sound_held) {
                run_sound_slice(slice);
            }
            if (!mcu_held) {
                mcu.run(slice);
            }
        }
        remaining -= slice;
    }

    patch_end_of_frame();
    if (config.probe) {
        probe_frame_lines();
    }
    video.latch_sprites();
    // The interrupts are raised after the last slice, so the CPUs take them in the next frame. A
    // main CPU caught in a busy range gets none here.
    if (!main_busy_pc(main_cpu.pc)) {
        main_cpu.set_irq(true);
    }
    if (!sub_held) {
        sub_cpu.set_irq(true);
    }
    if (!mcu_held) {
        mcu.set_irq(true);
    }
    video.render_frame(frame);
    if (presenter) {
        presenter->present(std::span<const std::uint32_t>(frame.data(), frame.size()), kScreenWidth,
                           kScreenHeight);
    }
    sound.end_frame();
    if (audio) {
        audio->submit(std::span<const float>(audio_buffer.data(), audio_buffer.size()));
    }
    ++frame_counter;
}

// Sound CPU map: banked and fixed program windows, the FM chip, the wavetable
// chip, shared RAM and its own RAM. Unmapped reads give 0xFF.
std::uint8_t Machine::sound_read(std::uint16_t a) {
    if (a < 0x4000) {
        // Bank 2 maps address 0x0010 to image offset 0x8010.
        const std::size_t off = std::size_t(a) + std::size_t(sound_rom_bank & 7) * 0x4000;
        return off < sound_program.size() ? sound_program[off] : 0xFF;
    }
    if (a < 0x4002) {
        return sound.fm_read(a & 1);
    }
    if (a < 0x5000) {
        return 0xFF;
    }
    if (a < 0x6000) {
        return sound.wave_read(a & 0x3FF);
    }
    if (a < 0x7000) {
        return 0xFF;
    }
    if (a < 0x8000) {
        return memory.shared_ram[a & 0x7FF];
    }
    if (a < 0xA000) {
        return sound_ram[a - 0x8000];
    }
    if (a < 0xC000) {
        return 0xFF;
    }
    // The top 16 KiB ignores the bank and shows the start of the image, so the CPU's vectors at
    // 0xFFF0-0xFFFF come from offset 0x3FF0.
    const std::size_t off = a & 0x3FFF;
    return off < sound_program.size() ? sound_program[off] : 0xFF;
}

void Machine::sound_write(std::uint16_t a, std::uint8_t v) {
    if (a < 0x4000) {
        return;
    }
    if (a < 0x4002) {
        sound.fm_write(a & 1, v);
    } else if (a >= 0x5000 && a < 0x6000) {
        sound.wave_write(a & 0x3FF, v);
    } else if (a >= 0x7000 && a < 0x8000) {
        memory.shared_ram[a & 0x7FF] = v;
    } else if (a >= 0x8000 && a < 0xA000) {
        sound_ram[a - 0x8000] = v;
    } else if (a == 0xC000 || a == 0xC001) {
        // Bits 4 to 6 select the bank, so 0x30 picks bank 3.
        sound_rom_bank = (v >> 4) & 7;
    } else if (a == 0xE000) {
        sound_cpu.set_irq(false);
    }
}

// One cleared bit among bits 2 to 7 picks a group of four 32 KiB banks and the low two bits pick
// within it. 0xED has bit 4 clear, giving bank 8 + 1 = 9 and offset 294912. Other patterns fall
// back to banks 0 to 3.
std::int32_t Machine::voice_bank_offset_for(std::uint8_t v) {
    int bank;
    switch (v & 0xFC) {
    // This group swaps its halves: 0xF8 gives bank 2 and 0xFA gives bank 0.
    case 0xF8: bank = (v ^ 2) & 3; break;
    case 0xF4: bank = 4 + (v & 3); break;
    case 0xEC: bank = 8 + (v & 3); break;
    case 0xDC: bank = 12 + (v & 3); break;
    case 0xBC: bank = 16 + (v & 3); break;
    case 0x7C: bank = 20 + (v & 3); break;
    default: bank = v & 3; break;
    }
    return bank * 32768;
}

// MCU external map: DIP switches, the control bytes, the banked voice window,
// shared RAM (with the byte-0 rule), its own RAM, the DACs and acknowledges.
std::uint8_t Machine::mcu_read(std::uint16_t a) {
    if (a >= 0x1000 && a <= 0x1003) {
        const std::uint8_t dip = input.bytes[2];
        // The first two addresses show the low nibble and the next two the high one, with the
        // upper bits set: 0x5A reads as 0xFA, then 0xF5.
        return std::uint8_t((a < 0x1002 ? dip : dip >> 4) | 0xF0);
    }
    if (a == 0x1400) {
        return input.bytes[0];
    }
    if (a == 0x1401) {
        return input.bytes[1];
    }
    if (a >= 0x4000 && a < 0xC000) {
        const std::size_t off = std::size_t(a - 0x4000) + std::size_t(voice_bank_offset);
        return off < voice_data.size() ? voice_data[off] : 0xFF;
    }
    if (a >= 0xC000 && a < 0xC800) {
        return memory.shared_ram[a & 0x7FF];
    }
    if (a >= 0xC800 && a < 0xD000) {
        return mcu_ram[a & 0x7FF];
    }
    return 0xFF;
}

void Machine::mcu_write(std::uint16_t a, std::uint8_t v) {
    if (a == 0xC000) {
        // Once the MCU has stored 0xA6 here, its later writes to this byte are dropped until a
        // reset or a hold-line change clears mcu_patch.
        if (mcu_patch == 0xA6) {
            return;
        }
        mcu_patch = v;
        memory.shared_ram[0] = v;
        if (config.probe && v == 0xA6) {
            std::printf("mcu_patch: A6 @ mcu=%04X frame=%llu\n", mcu.pc,
                        static_cast<unsigned long long>(frame_counter));
        }
        return;
    }
    if (a > 0xC000 && a < 0xC800) {
        memory.shared_ram[a & 0x7FF] = v;
    } else if (a >= 0xC800 && a < 0xD000) {
        mcu_ram[a & 0x7FF] = v;
    } else if (a == 0xD000) {
        sound.dac_write(0, v);
    } else if (a == 0xD400) {
        sound.dac_write(1, v);
    } else if (a == 0xD800) {
        voice_bank_register = v;
        voice_bank_offset = voice_bank_offset_for(v);
    } else if (a == 0xF000) {
        mcu.set_irq(false);
    }
}

} // namespace mw
