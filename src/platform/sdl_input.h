// Keyboard and gamepad to the board's input bytes. Once per emulated frame
// `SdlInput::poll` reads SDL's keyboard state and one gamepad and writes the
// five active-low `InputState` bytes the MCU and the patches read. The
// bindings live in the live `Options` record, so menu edits take effect on
// the next frame.
//
// Actions, in binding-index order, and the bit each clears while held:
//   0 up     byte 0 bit 3      4 attack  byte 0 bit 4
//   1 down   byte 0 bit 2      5 jump    byte 0 bit 5
//   2 left   byte 0 bit 1      6 start   byte 0 bit 7
//   3 right  byte 0 bit 0      7 coin    byte 3 bit 4
// Fixed keys: 6 clears byte 3 bit 3, 9 byte 3 bit 6, F2 byte 2 bit 0.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/input_backend.h"
#include "ui/options.h"
#include "ui/play_menu.h"

struct SDL_Gamepad;

namespace mw {

// Where an action lands in `InputState`.
struct ActionBit {
    int byte;            // index into InputState::bytes
    std::uint8_t mask;   // the bit cleared while the action is held
};

// One row per action: up, down, left, right, attack, jump, start, coin.
constexpr ActionBit kActionBits[kActionCount] = {
    {InputState::kPlayer, InputState::kUp},     {InputState::kPlayer, InputState::kDown},
    {InputState::kPlayer, InputState::kLeft},   {InputState::kPlayer, InputState::kRight},
    {InputState::kPlayer, InputState::kAttack}, {InputState::kPlayer, InputState::kJump},
    {InputState::kPlayer, InputState::kStart1}, {InputState::kSystem, InputState::kCoin1},
};

// SDL3 scancodes of the keys that cannot be rebound.
constexpr int kScancode6 = 35;
constexpr int kScancode9 = 38;
constexpr int kScancodeF2 = 59;

// Gamepad binding codes beyond the 26 SDL3 buttons.
constexpr int kPadButtonCount = 26;
constexpr int kPadLeftTrigger = 100;
constexpr int kPadRightTrigger = 101;
constexpr int kStickThreshold = 12000;  // axis value (signed 16-bit) that counts as pushed

// What `poll` reads, as a thin seam: SDL's keyboard and gamepads in a real
// run, a fake in tests.
class InputDevices {
public:
    virtual ~InputDevices() = default;
    // Key states indexed by SDL3 scancode.
    virtual std::span<const bool> keyboard() = 0;
    // Fills the first ids.size() connected gamepad ids; returns how many are connected.
    virtual int list_gamepads(std::span<std::uint32_t> ids) = 0;
    virtual SDL_Gamepad* open_gamepad(std::uint32_t id) = 0;
    virtual void close_gamepad(SDL_Gamepad* pad) = 0;
    virtual bool gamepad_connected(SDL_Gamepad* pad) = 0;
    virtual std::uint32_t gamepad_id(SDL_Gamepad* pad) = 0;
    virtual bool gamepad_button(SDL_Gamepad* pad, int button) = 0;
    virtual int gamepad_axis(SDL_Gamepad* pad, int axis) = 0;  // signed 16-bit
};

// The real devices, through SDL.
std::unique_ptr<InputDevices> make_sdl_input_devices();

class SdlInput final : public IInputBackend {
public:
    SDL_Gamepad* gamepad = nullptr;  // the pad this backend opened, or null
    Options* options = nullptr;      // the live record; may be null
    std::unique_ptr<InputDevices> devices;

    explicit SdlInput(Options* live_options, std::unique_ptr<InputDevices> source = make_sdl_input_devices());
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void poll(InputState& state) override;

private:
    void choose_gamepad();
};

std::unique_ptr<IInputBackend> make_sdl_input(Options* options);

// Labels of bindings, in the interface language (0 English, 1 Spanish).
// A key: SDL's name of the scancode, "Key" when it has none, "None" when unbound.
const char* key_label(int scancode, int language);
// A pad control: the short face and shoulder names ("A", "LB", "RT"...), the
// D-pad names, "None" for -1 and "Button" for anything else.
const char* pad_label(int code, int language);

// Binding names through SDL: the scancode's name, the short pad names.
class SdlBindingLabels final : public IBindingLabels {
public:
    std::string key_label(int scancode, int language) const override;
    std::string pad_label(int code, int language) const override;
};

// The connected gamepads through SDL (needs the gamepad subsystem).
class SdlPadInfo final : public IPadInfo {
public:
    int pad_count() override;
    std::string pad_name(int index) override;
    PadFamily pad_family(int index) override;
};

} // namespace mw
