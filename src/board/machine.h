// The emulated arcade board: three 6809s (main, sub, sound), the HD63701 MCU,
// the bank controller and physical memory map, the random chip, the video and
// sound hardware, the live options and the three platform backends. It builds
// itself from a prepared set, wires every bus, and runs one video frame at a
// time in slices of 16 cycles, with the game-specific patches hooked into the
// frame schedule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/bank_mapper.h"
#include "board/memory_map.h"
#include "board/run_config.h"
#include "cpu/cpu63701.h"
#include "cpu/cpu6809.h"
#include "platform/audio_backend.h"
#include "platform/input_backend.h"
#include "platform/present_backend.h"
#include "romset/prepared_set.h"
#include "shared/types.h"
#include "sound/sound.h"
#include "ui/options.h"
#include "video/video.h"

namespace mw {

// A monotonic clock in nanoseconds and a sleep until a time point; the run
// loop's pacing goes through it so tests can drive time themselves.
struct RunClock {
    std::function<std::int64_t()> now_ns;
    std::function<void(std::int64_t)> sleep_until_ns;
};
RunClock system_run_clock();

class Machine {
public:
    static constexpr int kCyclesPerFrame = 25344;  // 0x6300 main-CPU cycles
    static constexpr int kSliceCycles = 16;
    static constexpr int kSoundIrqCycle = 3840;
    static constexpr std::int64_t kFramePeriodNs = 16500000; // 16.5 ms

    // The one-shot flags of the game patches; all false after every reset.
    struct PatchState {
        bool boot_code_seen = false;     // main PC seen in 0xE00A-0xE1BF
        bool boot_done = false;          // the boot replacement has run
        bool palette_patch_done = false;
        bool hearts_done = false;
        bool gameplay_seen = false;      // game mode 0x0A seen after boot_done
        bool vram_cleared = false;       // the clear at 0xDA02 has run
        bool menu_skip_done = false;     // the jump to 0xDA02 has run
        bool attract_routing = false;
        bool irq_window_passed = false;  // per frame: main PC has been in 0xE0DF-0xE123
    };

    RunConfig config;
    MemoryMap memory;
    BankMapper banks{&memory};
    RandomChip random;
    Video video;
    Sound sound;
    Cpu6809 main_cpu;
    Cpu6809 sub_cpu;
    Cpu6809 sound_cpu;
    Cpu63701 mcu;
    std::vector<std::uint8_t> sound_program;   // sound CPU image
    std::vector<std::uint8_t> mcu_program;     // MCU internal ROM, at most 4096 bytes
    std::vector<std::uint8_t> voice_data;      // MCU voice window data
    std::vector<std::uint8_t> sound_ram = std::vector<std::uint8_t>(8192);
    std::array<std::uint8_t, 2048> mcu_ram{};  // external RAM of the MCU
    std::uint8_t sound_rom_bank = 0;           // low 3 bits: banked window 0x0000-0x3FFF
    std::int32_t sound_cycle_debt = 0;         // cycles the sound CPU ran ahead
    std::uint8_t voice_bank_register = 0;      // last value the MCU wrote at 0xD800
    std::uint8_t mcu_patch = 0;                // last value the MCU stored in shared byte 0
    std::int32_t voice_bank_offset = 0;        // byte offset of the MCU voice window
    bool sub_held = true;
    bool sound_held = true;
    bool mcu_held = true;
    PatchState patches;
    bool applied_vsync = true;                 // vsync state last sent to the presenter
    Options options;                           // the live options
    InputState input;
    bool previous_coin = false;
    std::uint64_t frame_counter = 0;           // frames since the last reset
    std::unique_ptr<IPresentBackend> presenter;
    std::unique_ptr<IAudioBackend> audio;
    std::unique_ptr<IInputBackend> input_backend;
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kFramePixels);
    std::vector<float> audio_buffer = std::vector<float>(kFloatsPerBlock);
    RunClock clock = system_run_clock();

    explicit Machine(RunConfig cfg);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void set_audio(std::unique_ptr<IAudioBackend> backend);
    void load(const PreparedSet& set);
    void reset(bool soft);
    void run_frame();
    // The run loop; returns the frames run.
    int run(int frame_limit);
    void wire_buses();

    // Main-CPU busy ranges, in which the board runs the main CPU alone.
    static bool main_busy_pc(std::uint16_t pc) {
        return (pc >= 0xC330 && pc <= 0xC42C) || (pc >= 0xC481 && pc <= 0xC510);
    }

    // Bus maps of the sound CPU and the MCU.
    std::uint8_t sound_read(std::uint16_t address);
    void sound_write(std::uint16_t address, std::uint8_t value);
    std::uint8_t mcu_read(std::uint16_t address);
    void mcu_write(std::uint16_t address, std::uint8_t value);
    static std::int32_t voice_bank_offset_for(std::uint8_t value);

    // Game patches (board/patches.cpp).
    void patch_frame_start();
    void patch_coin_credit();
    void patch_input_mirror();
    void patch_after_main_slice();
    void patch_end_of_frame();
    void write_attract_texts();
    bool game_in_play();

    // Probe lines at the end of a frame.
    void probe_frame_lines();

private:
    void on_hold_line(bool hold);
    void run_sound_slice(int slice);
    std::uint8_t main_read(std::uint16_t a) { return banks.read(BankMapper::CpuId::Main, a); }
    void main_write(std::uint16_t a, std::uint8_t v) { banks.write(BankMapper::CpuId::Main, a, v); }
    void palette_patch();
    void clear_vram();
};

} // namespace mw
