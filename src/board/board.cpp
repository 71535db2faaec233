// Board assembly, bus wiring, reset and the frame schedule.
#include "board/board.h"

#include <cstdarg>
#include <cstdio>

#include "board/game_addresses.h"
#include "shared/bytes.h"

namespace mw {

namespace {

// What unmapped addresses of the sound CPU and the MCU read.
const std::array<std::uint8_t, DirectPages::kSize> kOpenBusPage = [] {
    std::array<std::uint8_t, DirectPages::kSize> page{};
    page.fill(0xFF);
    return page;
}();

// The page of `image` at `offset`, when the whole page lies inside it.
const std::uint8_t* image_page(const std::vector<std::uint8_t>& image, std::size_t offset) {
    // A page cut short by the end of the image gets null, which leaves it to the read callback;
    // that checks each byte and gives 0xFF past the end.
    return offset + DirectPages::kSize <= image.size() ? image.data() + offset : nullptr;
}

} // namespace

Board::Board() {
    random.reset(5489u);
    main_cpu.step_hook_armed = false;
}

// While the main CPU is in either range, run_slices() lets the other processors stand still and
// end_frame() raises no main IRQ.
bool Board::main_busy_pc(std::uint16_t pc) { return game::kBusyA.contains(pc) || game::kBusyB.contains(pc); }

bool Board::in_busy_wait() const { return game::kBusyB.contains(main_cpu.pc); }

// Copies the images first and wires the buses last, since the direct pages point into those
// copies. A later change to one of the vectors needs the pages rebuilt.
void Board::load(const PreparedSet& set) {
    memory.set_program_rom(set.main_rom);
    memory.video = &video;
    memory.random = &random;
    memory.sound = &sound;
    video.set_graphics(set.tile_gfx, set.tile_mask, set.sprite_gfx);
    sound_program = set.audio_cpu_rom;
    mcu_program = set.mcu_rom;
    // The internal ROM is mapped at 0xF000-0xFFFF, which is 4096 bytes; the identity below still
    // covers the uncut image.
    if (mcu_program.size() > 4096) {
        mcu_program.resize(4096);
    }
    voice_data = set.voice_rom;
    // The images in a fixed order, each preceded by its size, so that moving
    // bytes between images changes the identity too.
    std::uint64_t h = 14695981039346656037ull;
    for (const std::vector<std::uint8_t>* image : {&set.main_rom, &set.audio_cpu_rom, &set.mcu_rom, &set.voice_rom,
                                                   &set.tile_gfx, &set.tile_mask, &set.sprite_gfx}) {
        const std::uint64_t size = image->size();
        std::uint8_t size_bytes[8];
        for (int i = 0; i < 8; ++i) {
            size_bytes[i] = std::uint8_t(size >> (8 * i));
        }
        h = fnv1a64(size_bytes, h);
        h = fnv1a64(*image, h);
    }
    set_identity = h;
    wire_buses();
}

// Connects the bank controller, the processors and the sound. The callbacks keep this Board's
// address, so a wired board must stay where it is in memory.
void Board::wire_buses() {
    using Cpu = BankMapper::CpuId;
    banks.hold_line = [this](bool hold) { on_hold_line(hold); };
    banks.irq_ack = [this](Cpu cpu, bool) { (cpu == Cpu::Main ? main_cpu : sub_cpu).irq_line = false; };
    banks.firq_ack = [this](Cpu cpu, bool) { (cpu == Cpu::Main ? main_cpu : sub_cpu).firq_line = false; };
    banks.sub_firq = [this] { sub_cpu.firq_line = true; };

    main_cpu.set_bus(ReadCallback::bind<&BankMapper::main_read>(&banks),
                     WriteCallback::bind<&BankMapper::main_write>(&banks));
    sub_cpu.set_bus(ReadCallback::bind<&BankMapper::sub_read>(&banks),
                    WriteCallback::bind<&BankMapper::sub_write>(&banks));
    sound_ram.assign(8192, 0);
    sound_cpu.set_bus(ReadCallback::bind<&Board::sound_read>(this),
                      WriteCallback::bind<&Board::sound_write>(this));

    mcu.set_internal_rom(std::span<const std::uint8_t>(mcu_program.data(), mcu_program.size()));
    // The low three bits of the system input are forced to 1, and the second port reads as all
    // ones.
    mcu.set_port_inputs(PortReadCallback::make([this] { return std::uint8_t(input.bytes[InputState::kSystem] | 0x07); }),
                        PortReadCallback::make([] { return std::uint8_t(0xFF); }));
    mcu.set_port_outputs(PortWriteCallback::make([](std::uint8_t) {}),
                         PortWriteCallback::make([this](std::uint8_t v) { sound.dac_gain_write(v); }));
    mcu.set_bus(ReadCallback::bind<&Board::mcu_read>(this), WriteCallback::bind<&Board::mcu_write>(this));
    main_cpu.step_hook = Cpu6809::StepHook::bind<&Board::untouchable_hook>(this);
    // Must come before the refresh: BankMapper::refresh_window() passes over a CPU whose page
    // pointer is null.
    banks.pages = {&main_cpu.pages, &sub_cpu.pages};
    refresh_pages();
}

void Board::refresh_pages() {
    banks.refresh_pages();
    refresh_sound_pages();
    refresh_mcu_pages();
}

// The plain pages of the sound CPU map: banked and fixed program windows,
// shared RAM (mirrored), its own RAM and the unmapped gaps.
void Board::refresh_sound_pages() {
    DirectPages& p = sound_cpu.pages;
    // What stays null after this goes through the callbacks: the FM page at 0x4000, the wavetable
    // chip at 0x5000-0x5FFF, and writes to 0xC000 and 0xE000, which have side effects.
    p.clear();
    if (!sound_cpu.read) {
        return; // not wired
    }
    const auto page = [](std::uint32_t address) { return std::size_t(address >> DirectPages::kShift); };
    const std::size_t bank = std::size_t(sound_rom_bank & 7) * 0x4000;
    for (std::uint32_t a = 0x0000; a < 0x4000; a += 0x800) {
        p.read[page(a)] = image_page(sound_program, bank + a);
    }
    for (std::uint32_t a = 0xC000; a < 0x10000; a += 0x800) {
        // The mask makes the fixed window show the image's first 16 KiB, the same bytes as bank 0.
        p.read[page(a)] = image_page(sound_program, a & 0x3FFF);
    }
    for (const std::uint32_t a : {0x4800u, 0x6000u, 0x6800u, 0xA000u, 0xA800u, 0xB000u, 0xB800u}) {
        p.read[page(a)] = kOpenBusPage.data();
    }
    if (memory.shared_ram.size() >= DirectPages::kSize) {
        for (const std::uint32_t a : {0x7000u, 0x7800u}) {
            p.read[page(a)] = memory.shared_ram.data();
            p.write[page(a)] = memory.shared_ram.data();
        }
    }
    for (std::uint32_t a = 0x8000; a < 0xA000; a += 0x800) {
        if (sound_ram.size() >= a - 0x8000 + DirectPages::kSize) {
            p.read[page(a)] = sound_ram.data() + (a - 0x8000);
            p.write[page(a)] = sound_ram.data() + (a - 0x8000);
        }
    }
}

// The plain pages of the MCU's external map: the banked voice window, shared
// RAM (reads only: a write to 0xC000 follows the byte-0 rule), its own RAM,
// the internal ROM and the unmapped gaps. Page 0 holds the MCU's registers.
void Board::refresh_mcu_pages() {
    DirectPages& p = mcu.pages;
    // The page at 0x1000 stays null because the DIP switches and control bytes there come from the
    // frame's input. The DAC and bank registers get no write page, so those writes reach
    // mcu_write().
    p.clear();
    if (!mcu.read) {
        return;
    }
    const auto page = [](std::uint32_t address) { return std::size_t(address >> DirectPages::kShift); };
    p.read[page(0x0800)] = kOpenBusPage.data();
    for (std::uint32_t a = 0x1800; a < 0x4000; a += 0x800) {
        p.read[page(a)] = kOpenBusPage.data();
    }
    for (std::uint32_t a = 0x4000; a < 0xC000; a += 0x800) {
        p.read[page(a)] = image_page(voice_data, std::size_t(a - 0x4000) + std::size_t(voice_bank_offset));
    }
    if (memory.shared_ram.size() >= DirectPages::kSize) {
        p.read[page(0xC000)] = memory.shared_ram.data();
    }
    p.read[page(0xC800)] = mcu_ram.data();
    p.write[page(0xC800)] = mcu_ram.data();
    for (std::uint32_t a = 0xD000; a < 0xF000; a += 0x800) {
        p.read[page(a)] = kOpenBusPage.data();
    }
    for (std::uint32_t a = 0xF000; a < 0x10000; a += 0x800) {
        const std::size_t offset = a - 0xF000;
        if (offset + DirectPages::kSize <= mcu.internal_rom.size()) {
            p.read[page(a)] = mcu.internal_rom.data() + offset;
        }
    }
}

void Board::log_line(const char* format, ...) {
    if (log == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log->line(text);
}

// Holds or releases the sub CPU, sound CPU and MCU together. A call that repeats the present state
// is passed over, so processors already running are not reset again.
void Board::on_hold_line(bool hold) {
    if (hold == sub_held) {
        return;
    }
    // Lets the MCU write shared byte 0 again, until it next stores kStatusBooted.
    mcu_patch = 0;
    if (log != nullptr && (hold || frame_counter < 600)) {
        log_line("SUBRES %s f=%llu tri0=%02X main=%04X S=%04X\n", hold ? "HOLD" : "RUN",
                    static_cast<unsigned long long>(frame_counter), memory.shared_ram[0], main_cpu.pc,
                    main_cpu.s);
    }
    sub_held = sound_held = mcu_held = hold;
    sound_cycle_debt = 0;
    sub_cpu.set_reset_hold(hold);
    sound_cpu.set_reset_hold(hold);
    // The reset comes on release, so the processors start from the banks and RAM the main CPU
    // prepared meanwhile. The MCU gets no reset hold: mcu_held alone keeps run_slices() from
    // running it.
    if (!hold) {
        sub_cpu.reset();
        sound_cpu.reset();
        mcu.reset();
    }
}

// Leaves only the main CPU free to run. A soft reset differs in one thing: mcu_ram keeps its
// contents.
void Board::reset(bool soft) {
    memory.reset_rams();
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
    cursor = FrameCursor{};
    main_cpu.step_hook_armed = false;
    sound_ram.assign(8192, 0);
    if (!soft) {
        mcu_ram.fill(0);
    }
    // Placed after the banks and RAM are set and before main_cpu.reset(), so that the main CPU
    // starts from the reset banks.
    refresh_pages();
    main_cpu.reset();
    // Set outright, because on_hold_line(), called from banks.reset(), returns early when the hold
    // was already on.
    sub_cpu.set_reset_hold(true);
    sound_cpu.set_reset_hold(true);
    sub_held = sound_held = mcu_held = true;
}

// Keeps the sound CPU in step by carrying its overrun into the next slice. With slices of 100, a
// run that returns 103 leaves a debt of 3, so the next one asks for 97.
void Board::run_sound_slice(int slice) {
    const int n = slice - sound_cycle_debt;
    if (n > 0) {
        const int r = sound_cpu.run(n);
        sound_cycle_debt = r > 0 ? r - n : 0;
    } else {
        // The debt covers the whole slice, so nothing runs: a debt of 120 falls to 20 after a
        // slice of 100.
        sound_cycle_debt -= slice;
    }
}

void Board::run_frame(const InputState& frame_input) {
    begin_frame(frame_input);
    run_slices(kCyclesPerFrame, false);
    end_frame();
}

// The order matters to the patches: patch_frame_start() runs while input still holds the last
// frame's state, patch_coin_credit() once the new one is in.
void Board::begin_frame(const InputState& frame_input) {
    patches.irq_window_passed = false;
    // The pages hold raw pointers, so they are rebuilt here to take in whatever was changed
    // between frames.
    refresh_pages();

    patch_frame_start();
    sound.begin_frame(std::span<float>(samples.data(), samples.size()));
    input = frame_input;
    patch_coin_credit();
}

// Runs before the processors in each slice. The sound IRQ is raised once a frame at most, in the
// first slice that starts at or after kSoundIrqCycle; if the sound CPU is held then, that frame's
// IRQ is lost.
void Board::start_slice(int elapsed, bool& sound_irq_done) {
    if (!sound_irq_done && elapsed >= kSoundIrqCycle) {
        if (!sound_held) {
            sound_cpu.set_irq(true);
        }
        sound_irq_done = true;
    }
    // Brings the sound up to the slice's start, so chip writes made during the slice come after
    // that point of the block. Half the frame's cycles give half of kFramesPerBlock; dividing last
    // keeps the integer result exact to the sample.
    sound.advance_to(std::uint64_t(kFramesPerBlock) * std::uint64_t(elapsed) / kCyclesPerFrame);
    patch_input_mirror();
}

// The slices of a frame from the one with `remaining` cycles left.
void Board::run_slices(int remaining, bool sound_irq_done) {
    while (remaining > 0) {
        // The last slice takes what is left, so the slices add up to kCyclesPerFrame even when it
        // is no multiple of kSliceCycles.
        const int slice = remaining < kSliceCycles ? remaining : kSliceCycles;
        start_slice(kCyclesPerFrame - remaining, sound_irq_done);
        main_cpu.run(slice);
        patch_after_main_slice();
        // The main CPU has already run, so a hold change it made counts in this same slice. In a
        // busy range the others miss the slice, and it is not made up later.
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
}

// Closes the frame after its last slice. The IRQs raised here can be served only when the
// processors run again, in the next frame.
void Board::end_frame() {
    patch_end_of_frame();
    if (log != nullptr) {
        diagnostic_frame_lines();
    }
    video.latch_sprites();
    if (!main_busy_pc(main_cpu.pc)) {
        main_cpu.set_irq(true);
    }
    if (!sub_held) {
        sub_cpu.set_irq(true);
    }
    if (!mcu_held) {
        mcu.set_irq(true);
    }
    // The sound block is finished (beside, with a side work) while the
    // picture is composed.
    sound.close_frame();
    if (video.begin_compose(frame)) {
        if (SideWork* work = sound.side_work()) {
            work->split(kBands, &Board::compose_band, this);
        } else {
            video.compose_rows(frame, 0, kScreenHeight);
        }
        video.end_compose();
    }
    // The sound block may still be in work beside the picture, so the frame counts as done only
    // after this.
    sound.sync();
    ++frame_counter;
}

// One band of the picture. Bands share no pixel, and the composition reads
// only the video state, which nothing changes until the frame is over.
void Board::compose_band(void* board, int band) {
    Board& b = *static_cast<Board*>(board);
    // The last band is cut at kScreenHeight when the height is no multiple of kBandRows.
    b.video.compose_rows(b.frame, band * kBandRows, std::min(kScreenHeight, (band + 1) * kBandRows));
}

// Sound CPU map: banked and fixed program windows, the FM chip, the wavetable
// chip, shared RAM and its own RAM. Unmapped reads give 0xFF.
std::uint8_t Board::sound_read(std::uint16_t a) {
    // The ranges must agree with refresh_sound_pages(), which maps the plain ones directly. Bank 2
    // puts address 0x0123 at 0x8123 in the image.
    if (a < 0x4000) {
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
    const std::size_t off = a & 0x3FFF;
    return off < sound_program.size() ? sound_program[off] : 0xFF;
}

void Board::sound_write(std::uint16_t a, std::uint8_t v) {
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
        // Bits 4-6 choose the 16 KiB bank: 0x50 gives bank 5, at 0x14000. Until the refresh the
        // direct pages still point into the old bank.
        sound_rom_bank = (v >> 4) & 7;
        refresh_sound_pages();
    } else if (a == 0xE000) {
        sound_cpu.set_irq(false);
    }
}

// One 0 among the top six bits selects a group of four 32 KiB banks, and the low two bits choose
// within it: 0xED is bank 9, offset 294912. In the 0xF8 group bit 1 is inverted, so 0xF8 is bank 2
// and 0xFA bank 0. Other patterns fall back to banks 0-3 without the inversion.
std::int32_t Board::voice_bank_offset_for(std::uint8_t v) {
    int bank;
    switch (v & 0xFC) {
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
std::uint8_t Board::mcu_read(std::uint16_t a) {
    if (a >= 0x1000 && a <= 0x1003) {
        const std::uint8_t dip = input.bytes[InputState::kDips];
        return std::uint8_t((a < 0x1002 ? dip : dip >> 4) | 0xF0);
    }
    if (a == 0x1400) {
        return input.bytes[InputState::kPlayer];
    }
    if (a == 0x1401) {
        return input.bytes[InputState::kControl2];
    }
    if (mcu_voice_at(a)) {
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

void Board::mcu_write(std::uint16_t a, std::uint8_t v) {
    if (a == 0xC000) {
        // Once the MCU has stored its "ready" value, shared byte 0 is the
        // main CPU's until the next reset or hold change.
        if (mcu_patch == game::kStatusBooted) {
            return;
        }
        // Remembers the last value stored, which the test above needs; on_hold_line() and reset()
        // clear it.
        mcu_patch = v;
        memory.shared_ram[0] = v;
        if (v == game::kStatusBooted) {
            log_line("mcu_patch: A6 @ mcu=%04X frame=%llu\n", mcu.pc,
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
        refresh_mcu_pages();
    } else if (a == 0xF000) {
        // Acknowledges the IRQ that end_frame() raises; the internal ROM at this address has no
        // write page, so the write arrives here.
        mcu.set_irq(false);
    }
}

} // namespace mw
