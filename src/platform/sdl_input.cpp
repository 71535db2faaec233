// SDL input: keyboard bindings, the fixed keys, the stage-select switch and
// one gamepad (left stick, buttons and triggers) into `InputState`.
#include "platform/sdl_input.h"

#include <array>

#include <SDL3/SDL.h>

#include "ui/ui_text.h"

namespace mw {

namespace {

// Each poll starts with four bytes at 0xFF, and then held keys, the stick and the pad controls
// clear their bits, so keyboard and pad add up. SdlInput reads devices through the InputDevices
// object it owns, and takes bindings and pad choice from the live options on each poll. The pad is
// chosen after the keyboard part, so a poll without a pad still delivers the keys. The label and
// pad-info functions at the end keep no state and query SDL when called.
constexpr int kMaxListedPads = 16;  // Options.gamepad is kept to 0..15
constexpr int kAxisLeftX = 0;
constexpr int kAxisLeftY = 1;
constexpr int kAxisLeftTrigger = 4;
constexpr int kAxisRightTrigger = 5;

class SdlInputDevices final : public InputDevices {
public:
    // The span views SDL's own array, which must not be freed. Its contents change as events are
    // pumped, so a poll sees presses up to the last pump.
    std::span<const bool> keyboard() override {
        int count = 0;
        const bool* keys = SDL_GetKeyboardState(&count);
        return keys == nullptr ? std::span<const bool>() : std::span<const bool>(keys, std::size_t(count));
    }
    // The result may exceed ids.size(): with 20 pads and 16 slots it returns 20 but fills 16, so
    // the caller must bound its index.
    int list_gamepads(std::span<std::uint32_t> ids) override {
        int count = 0;
        SDL_JoystickID* list = SDL_GetGamepads(&count);
        if (list == nullptr) {
            return 0;
        }
        for (int i = 0; i < count && std::size_t(i) < ids.size(); ++i) {
            ids[std::size_t(i)] = list[i];
        }
        SDL_free(list);
        return count;
    }
    SDL_Gamepad* open_gamepad(std::uint32_t id) override { return SDL_OpenGamepad(id); }
    void close_gamepad(SDL_Gamepad* pad) override { SDL_CloseGamepad(pad); }
    bool gamepad_connected(SDL_Gamepad* pad) override { return SDL_GamepadConnected(pad); }
    std::uint32_t gamepad_id(SDL_Gamepad* pad) override { return SDL_GetGamepadID(pad); }
    bool gamepad_button(SDL_Gamepad* pad, int button) override {
        return SDL_GetGamepadButton(pad, SDL_GamepadButton(button));
    }
    int gamepad_axis(SDL_Gamepad* pad, int axis) override { return SDL_GetGamepadAxis(pad, SDL_GamepadAxis(axis)); }
};

// Active low: mask 0x10 turns 0xFF into 0xEF. Clearing a bit twice changes nothing, so a key and a
// pad control may hold the same action.
void clear_bit(InputState& state, const ActionBit& bit) { state.bytes[std::size_t(bit.byte)] &= std::uint8_t(~bit.mask); }

// The size check also covers the empty span that stands for no keyboard: every key then reads as
// up.
bool key_down(std::span<const bool> keys, int scancode) {
    return scancode >= 0 && std::size_t(scancode) < keys.size() && keys[std::size_t(scancode)];
}

} // namespace

std::unique_ptr<InputDevices> make_sdl_input_devices() { return std::make_unique<SdlInputDevices>(); }

SdlInput::SdlInput(Options* live_options, std::unique_ptr<InputDevices> source)
    : options(live_options), devices(std::move(source)) {}

SdlInput::~SdlInput() {
    if (gamepad != nullptr) {
        // The destructor body runs before the members are destroyed, so devices is still there to
        // close the pad.
        devices->close_gamepad(gamepad);
        gamepad = nullptr;
    }
}

// Runs on every poll, so plugging, unplugging and a changed option take effect without any event
// handling.
void SdlInput::choose_gamepad() {
    std::array<std::uint32_t, kMaxListedPads> ids{};
    const int connected = devices->list_gamepads(ids);
    if (connected <= 0) {
        if (gamepad != nullptr) {
            devices->close_gamepad(gamepad);
            gamepad = nullptr;
        }
        return;
    }
    int wanted = options != nullptr && options->gamepad > 0 ? options->gamepad : 0;
    // With two pads connected an option of 2 falls back to pad 0. The second test keeps the index
    // inside the 16 ids that can be filled.
    if (wanted >= connected || wanted >= kMaxListedPads) {
        wanted = 0;
    }
    const std::uint32_t id = ids[std::size_t(wanted)];
    // Compares ids, not list positions, because positions shift when another pad is unplugged.
    if (gamepad != nullptr && devices->gamepad_connected(gamepad) && devices->gamepad_id(gamepad) == id) {
        return;
    }
    if (gamepad != nullptr) {
        devices->close_gamepad(gamepad);
    }
    // A failed open leaves null: this poll goes on with the keyboard alone and the next one tries
    // again.
    gamepad = devices->open_gamepad(id);
}

void SdlInput::poll(InputState& state) {
    state.bytes[InputState::kPlayer] = 0xFF;
    state.bytes[InputState::kControl2] = 0xFF;
    state.bytes[InputState::kDips] = 0xFF;
    state.bytes[InputState::kSystem] = 0xFF;
    if (options != nullptr && options->stage_select) {
        state.press(InputState::kDips, InputState::kDipStageSelect);
    }

    const std::span<const bool> keys = devices->keyboard();
    if (options != nullptr) {
        for (int a = 0; a < kActionCount; ++a) {
            const int s = options->keys[std::size_t(a)];
            // Zero and below count as unbound, and 511 is the last index of SDL's 512-entry key
            // array.
            if (s >= 1 && s <= 511 && key_down(keys, s)) {
                clear_bit(state, kActionBits[a]);
            }
        }
    }
    // The fixed keys are outside the options check, so they work without an options record too.
    if (key_down(keys, kScancode6)) {
        state.press(InputState::kSystem, InputState::kAux6);
    }
    if (key_down(keys, kScancode9)) {
        state.press(InputState::kSystem, InputState::kAux9);
    }
    if (key_down(keys, kScancodeF2)) {
        state.press(InputState::kDips, InputState::kDipTest);
    }

    choose_gamepad();
    if (gamepad == nullptr) {
        return;
    }

    // The left stick always steers, whatever the bindings.
    const int x = devices->gamepad_axis(gamepad, kAxisLeftX);
    const int y = devices->gamepad_axis(gamepad, kAxisLeftY);
    // The comparison is strict: 12000 is still centred, 12001 is pushed. Each axis clears at most
    // one bit, so opposite directions are not reported together by the stick.
    if (x > kStickThreshold) {
        clear_bit(state, kActionBits[3]);
    } else if (x < -kStickThreshold) {
        clear_bit(state, kActionBits[2]);
    }
    // SDL's vertical axis grows downwards, so a positive value is row 1, down.
    if (y > kStickThreshold) {
        clear_bit(state, kActionBits[1]);
    } else if (y < -kStickThreshold) {
        clear_bit(state, kActionBits[0]);
    }

    if (options == nullptr) {
        return;
    }
    for (int a = 0; a < kActionCount; ++a) {
        const int b = options->pads[std::size_t(a)];
        bool held = false;
        // Codes outside 0 to 25 that are not a trigger code, such as -1 for unbound, leave held
        // false.
        if (b >= 0 && b < kPadButtonCount) {
            held = devices->gamepad_button(gamepad, b);
        } else if (b == kPadLeftTrigger) {
            held = devices->gamepad_axis(gamepad, kAxisLeftTrigger) > kStickThreshold;
        } else if (b == kPadRightTrigger) {
            held = devices->gamepad_axis(gamepad, kAxisRightTrigger) > kStickThreshold;
        }
        if (held) {
            clear_bit(state, kActionBits[a]);
        }
    }
}

std::unique_ptr<IInputBackend> make_sdl_input(Options* options) { return std::make_unique<SdlInput>(options); }

const char* key_label(int scancode, int language) {
    const UiText& t = ui_text(language);
    if (scancode <= 0) {
        return t.key_none;
    }
    const char* name = SDL_GetScancodeName(SDL_Scancode(scancode));
    // SDL gives an empty string for a scancode without a name. The returned pointer is borrowed
    // and must not be freed.
    return name == nullptr || name[0] == 0 ? t.key_generic : name;
}

const char* pad_label(int code, int language) {
    const UiText& t = ui_text(language);
    switch (code) {
    case -1: return t.button_none;
    case 0: return "A";
    case 1: return "B";
    case 2: return "X";
    case 3: return "Y";
    case 4: return "Select";
    case 6: return "Start";
    case 7: return "L3";
    case 8: return "R3";
    case 9: return "LB";
    case 10: return "RB";
    case 11: return t.dpad_up;
    case 12: return t.dpad_down;
    case 13: return t.dpad_left;
    case 14: return t.dpad_right;
    case kPadLeftTrigger: return "LT";
    case kPadRightTrigger: return "RT";
    // Codes 5 and 15 to 25 can be bound and polled, but have no name of their own and end here.
    default: return t.button_generic;
    }
}

// The binding names and the connected pads, for the play menu.

std::string SdlBindingLabels::key_label(int scancode, int language) const { return mw::key_label(scancode, language); }

std::string SdlBindingLabels::pad_label(int code, int language) const { return mw::pad_label(code, language); }

int SdlPadInfo::pad_count() {
    int count = 0;
    // Just the count is wanted, so the list is freed at once; SDL_free accepts null.
    SDL_free(SDL_GetGamepads(&count));
    return count;
}

// The index is a position in SDL's current list, as in the gamepad option. An index out of range
// or a nameless pad gives an empty string.
std::string SdlPadInfo::pad_name(int index) {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    std::string name;
    if (ids != nullptr && index >= 0 && index < count) {
        const char* n = SDL_GetGamepadNameForID(ids[index]);
        name = n != nullptr ? n : "";
    }
    SDL_free(ids);
    return name;
}

PadFamily SdlPadInfo::pad_family(int index) {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    SDL_GamepadType type = SDL_GAMEPAD_TYPE_UNKNOWN;
    // An index out of range keeps the unknown type, which the switch below maps to Other.
    if (ids != nullptr && index >= 0 && index < count) {
        type = SDL_GetGamepadTypeForID(ids[index]);
    }
    SDL_free(ids);
    switch (type) {
    case SDL_GAMEPAD_TYPE_PS3:
    case SDL_GAMEPAD_TYPE_PS4:
    case SDL_GAMEPAD_TYPE_PS5:
        return PadFamily::PlayStation;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return PadFamily::Nintendo;
    default:
        return PadFamily::Other;
    }
}

} // namespace mw
