// The emulated arcade board as a value: three 6809s (main, sub, sound), the
// HD63701 MCU, the bank controller and physical memory map, the random chip,
// the video and sound hardware and the game patches. It builds itself from a
// prepared set, wires every bus, and runs one video frame at a time in slices
// of 16 cycles from the frame's input bytes and the four user switches. It
// knows nothing of windows, audio devices, clocks or files: the session
// around it presents `frame`, queues `samples` and paces the frames. Its whole
// state can be written out and read back (board/state.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/bank_mapper.h"
#include "board/cpu_id.h"
#include "board/memory_map.h"
#include "cpu/cpu63701.h"
#include "cpu/cpu6809.h"
#include "shared/prepared_set.h"
#include "shared/side_work.h"
#include "shared/types.h"
#include "sound/sound.h"
#include "video/video.h"

namespace mw {

// Receives the board's diagnostic lines (each ends with a newline). The probe
// installs one that prints them; without one the board formats nothing.
class BoardLog {
public:
    virtual ~BoardLog() = default;
    virtual void line(const char* text) = 0;
};

// The four user switches that act on the game, read at every frame.
struct Switches {
    bool stage_select = false; // control byte bit 5 from the start
    bool fast_boot = false;    // nothing in the board; the session runs the boot unpaced
    bool invincible = false;   // health held at the maximum
    bool untouchable = false;  // the game's hit routine skipped for the player
};

// Where a frame run one step at a time stands. Between frames `in_frame` is
// false and the board is exactly where run_frame leaves it. The cursor is
// not part of the board's state: states are written and read between
// frames, and reading one puts the cursor back between frames.
struct FrameCursor {
    // What the schedule does next within a slice.
    enum class Stage : std::uint8_t { SliceStart, Main, Sub, Sound, Mcu, SliceEnd };

    bool in_frame = false;        // a stepped frame is under way
    int remaining = 0;            // cycles of the frame from the current slice on, as in run_frame
    bool sound_irq_done = false;  // the sound CPU's IRQ of this frame has been raised
    Stage stage = Stage::SliceStart;
    int slice = 0;                // cycles of the current slice
    bool active = false;          // the processor of the stage runs in this slice
    bool done = false;            // its run has ended (a zero-cycle step)
    int budget = 0;               // its cycle budget in this slice
    int spent = 0;                // cycles it has spent in this slice
};

class Board {
public:
    static constexpr int kCyclesPerFrame = 25344;  // 0x6300 main-CPU cycles
    static constexpr int kSliceCycles = 16;
    static constexpr int kSoundIrqCycle = 3840;
    // With a side work, the picture is composed in bands of this many rows,
    // which may be composed at the same time.
    static constexpr int kBandRows = 32;
    static constexpr int kBands = (kScreenHeight + kBandRows - 1) / kBandRows;

    // The one-shot flags of the game patches; all false after every reset.
    struct PatchState {
        bool boot_code_seen = false;     // main PC seen in the boot code
        bool boot_done = false;          // the boot replacement has run
        bool palette_patch_done = false;
        bool hearts_done = false;
        bool gameplay_seen = false;      // game mode "play" seen after boot_done
        bool vram_cleared = false;       // the clear at the menu screen has run
        bool menu_skip_done = false;     // the jump to the menu screen has run
        bool attract_routing = false;
        bool irq_window_passed = false;  // per frame: main PC has been past the IRQ window
        std::uint16_t guarded_object = 0; // U value the untouchable hook protects
    };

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
    Switches switches;                         // set by the session before each frame
    InputState input;                          // the bytes of the frame being run
    bool previous_coin = false;
    std::uint64_t frame_counter = 0;           // frames since the last reset
    std::uint64_t set_identity = 0;            // hash of the loaded images (state files name it)
    BoardLog* log = nullptr;                   // not owned; diagnostic lines go here when set
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kFramePixels); // last picture
    std::vector<float> samples = std::vector<float>(kFloatsPerBlock);            // last sample block

    Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void load(const PreparedSet& set);
    void reset(bool soft);
    // Runs one frame from the given input bytes; leaves its picture in
    // `frame` and its sound in `samples`.
    void run_frame(const InputState& frame_input);
    // The same with the input bytes of the frame before.
    void run_frame() { run_frame(InputState(input)); }

    // Running a frame one processor step at a time (board/frame_steps.cpp).
    // A frame begun with begin_stepped_frame and carried on by any mix of
    // step_next and finish_frame gives the same outputs, to the bit, as
    // run_frame with the same input. Between frames the cursor is idle and
    // run_frame may be called as always; within one, only these three.
    FrameCursor cursor;
    void begin_stepped_frame(const InputState& frame_input);
    // Runs the schedule's bookkeeping (slice starts, patches, the other
    // processors' slice ends) up to the next processor step; returns which
    // processor it is, or false when the frame has ended on the way.
    bool next_step(CpuId& cpu);
    // Runs that step (an instruction or an interrupt entry); returns its cycles.
    int step_next();
    // Runs the rest of the frame as run_frame would.
    void finish_frame();
    Cpu6809& cpu6809(CpuId cpu) { return cpu == CpuId::Main ? main_cpu : cpu == CpuId::Sub ? sub_cpu : sound_cpu; }
    // Program counter of a processor.
    std::uint16_t pc_of(CpuId cpu) const {
        return cpu == CpuId::Mcu ? mcu.pc : cpu == CpuId::Main ? main_cpu.pc : cpu == CpuId::Sub ? sub_cpu.pc : sound_cpu.pc;
    }
    void wire_buses();
    // Where the sound rendering and the picture's bands may run beside the
    // CPUs: not owned, and it must outlive the board or be taken back first;
    // null (the default) runs everything in place. Every output stays the
    // same to the bit.
    void set_side_work(SideWork* work) { sound.set_side_work(work); }
    SideWork* side_work() const { return sound.side_work(); }
    // Points the four CPUs' direct pages at the memories as mapped now. Runs
    // at the start of every frame and after every load, reset or state
    // load; bank switches within a frame keep the pages up to date.
    void refresh_pages();

    // The whole state as tagged sections (board/state.cpp): a 4-character
    // tag, a 32-bit little-endian length, the bytes. Saved between frames.
    // Without the picture the last composed frame (a quarter megabyte) is
    // left out: reading such a state composes the picture again from the
    // video state, which gives the frame's own picture unless the frame was
    // idle; an idle frame shows the board's last picture as it stands. A
    // history that walks back frame by frame keeps idle frames whole.
    void write_state(std::vector<std::uint8_t>& out, bool with_picture = true) const;
    // Reads sections written by write_state into a board loaded with the
    // same set. Checks everything first and changes nothing unless all is
    // well; returns the reason it refused, or an empty text.
    std::string read_state(std::span<const std::uint8_t> sections, bool with_picture = true);

    // Main-CPU busy ranges, in which the board runs the main CPU alone.
    static bool main_busy_pc(std::uint16_t pc);
    // Whether a player's frames may run unpaced now: while the main CPU
    // waits in the game's second busy range, and with fast boot while the
    // power-on tests run — until the boot replacement has run, as long as
    // the other processors are held (a program that releases them first,
    // the demo, is paced at once).
    bool runs_unpaced(bool fast_boot) const {
        return in_busy_wait() || (fast_boot && !patches.boot_done && sub_held);
    }
    bool in_busy_wait() const;

    // Bus maps of the sound CPU and the MCU. The sound CPU's program ROM
    // lies at 0x0000-0x3FFF (banked) and 0xC000-0xFFFF (fixed), the MCU's
    // voice ROM window at 0x4000-0xBFFF.
    static constexpr bool sound_rom_at(std::uint32_t a) { return a < 0x4000 || a >= 0xC000; }
    static constexpr bool mcu_voice_at(std::uint32_t a) { return a >= 0x4000 && a < 0xC000; }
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
    void untouchable_hook(Cpu6809& cpu);

    // Diagnostic lines at the end of a frame (board/diagnostics.cpp).
    void diagnostic_frame_lines();
    // Formats one diagnostic line into the log, when one is installed.
    void log_line(const char* format, ...)
#if defined(__MINGW32__)
        __attribute__((format(gnu_printf, 2, 3))) // the C99 formatting MinGW's C++ library uses
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    // The pieces of run_frame, shared with the stepped frame.
    void begin_frame(const InputState& frame_input);
    void start_slice(int elapsed, bool& sound_irq_done);
    void run_slices(int remaining, bool sound_irq_done);
    void end_frame();
    void enter_stage(FrameCursor::Stage stage);
    bool settle(bool stop_at_slice_start);
    static void compose_band(void* board, int band);
    void on_hold_line(bool hold);
    void run_sound_slice(int slice);
    void refresh_sound_pages();
    void refresh_mcu_pages();
    std::uint8_t main_read(std::uint16_t a) { return banks.read(BankMapper::CpuId::Main, a); }
    void main_write(std::uint16_t a, std::uint8_t v) { banks.write(BankMapper::CpuId::Main, a, v); }
    void palette_patch();
    void clear_vram();
    // End-of-frame patch steps, in the order they run.
    void clear_menu_screen_once(std::uint16_t pc);
    bool skip_to_menu_screen(std::uint16_t pc);
    void acknowledge_menu_status(std::uint16_t pc);
    void give_menu_status(std::uint16_t pc);
    void palette_patch_at_init(std::uint16_t pc);
    void note_boot_code(std::uint16_t pc);
    void route_attract_inputs(std::uint16_t pc);
    void clear_bank_shadow(std::uint16_t pc);
    void clear_irq_latch(std::uint16_t pc);
    void restart_attract(std::uint16_t pc);
};

} // namespace mw
