// The libretro core: the board behind the libretro API. A front end
// (RetroArch or any other) hands it the set's file or nothing, and then
// calls one frame at a time; the core answers with the board's picture
// (XRGB8888, the board's own pixels), its sound block as int16 stereo, and
// its whole state as a state file. It owns no thread, clock, window or
// console: every message goes through the front end's log and message
// interfaces, every path it writes lies in the front end's system folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "libretro.h"

#include "board/board.h"
#include "libretro/core_options.h"
#include "libretro/sample_convert.h"

namespace mw::libretro {

// The front end's callbacks, as it installs them.
struct Host {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio_batch = nullptr;
    retro_input_poll_t input_poll = nullptr;
    retro_input_state_t input_state = nullptr;
    retro_log_printf_t log = nullptr; // null: the front end offers no log
};

// RetroPad port 0 as the board's input bytes: the pad's buttons pressed, on
// top of the bytes of a run with nothing pressed.
struct PadButton {
    unsigned id;       // RETRO_DEVICE_ID_JOYPAD_*
    int byte;          // InputState byte
    std::uint8_t bit;  // its active-low bit
};
inline constexpr PadButton kPadButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, InputState::kPlayer, InputState::kUp},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, InputState::kPlayer, InputState::kDown},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, InputState::kPlayer, InputState::kLeft},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, InputState::kPlayer, InputState::kRight},
    {RETRO_DEVICE_ID_JOYPAD_B, InputState::kPlayer, InputState::kAttack},
    {RETRO_DEVICE_ID_JOYPAD_A, InputState::kPlayer, InputState::kJump},
    {RETRO_DEVICE_ID_JOYPAD_START, InputState::kPlayer, InputState::kStart1},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, InputState::kSystem, InputState::kCoin1},
    {RETRO_DEVICE_ID_JOYPAD_L3, InputState::kDips, InputState::kDipTest}, // the board's test switch
};

class Core {
public:
    static constexpr double kFramesPerSecond = double(kSampleRate) / double(kFramesPerBlock); // 60.606
    static constexpr double kAspect = 4.0 / 3.0;

    // The front end may install its callbacks at any time, the ones for the
    // input after the content is loaded too: the core reads them from `host`
    // at each use.
    explicit Core(const Host& host);

    // The set at `content` (gloamrot.zip, a file of the set's folder, or
    // the folder), checked and prepared as the program does into
    // <system>/mirewick/rom, or the demo set when `content` is empty. On a
    // refusal the reason is logged and shown, and false comes back.
    bool load(const std::filesystem::path& content);
    // Where the set is prepared and the demo written: the front end's
    // system folder, else its save folder, else the current one; then
    // "mirewick".
    std::filesystem::path data_folder() const;

    // One frame: the options, the pad, the board's frame, the picture and
    // the sound handed to the front end.
    void run();
    // The front end's reset: the program's restart, a soft reset.
    void reset() {
        board_->reset(true);
        board_->sound.wants_unmute = false;
    }

    // The state as a state file, the same bytes the program writes (stored
    // uncompressed), zero-padded to the size fixed at load.
    std::size_t state_size() const { return state_size_; }
    bool save_state(std::span<std::uint8_t> out) const;
    // Puts a state file back (the program's or the core's, compressed or
    // not, padding after it ignored); refused with a logged reason and the
    // board untouched when it is damaged or of another set.
    bool load_state(std::span<const std::uint8_t> file);

    Board& board() { return *board_; }
    const std::vector<retro_memory_descriptor>& memory_map() const { return memory_map_; }

    // The front end's log, at a level; without one the line is dropped.
    void log(retro_log_level level, const std::string& line) const;
    // A message over the game too, for `frames` frames.
    void show(const std::string& line, unsigned frames = 360) const;

private:
    const Host& host_;
    std::unique_ptr<Board> board_ = std::make_unique<Board>();
    Settings settings_;
    std::size_t state_size_ = 0;
    std::vector<retro_memory_descriptor> memory_map_;
    bool fast_forward_asked_ = false; // the front end was last asked to run unpaced
    std::vector<std::int16_t> sound_ = std::vector<std::int16_t>(kFloatsPerBlock);

    void read_settings();
    InputState pad_input() const;
    void ask_fast_forward(bool on);
    void describe_memory();
};

} // namespace mw::libretro
