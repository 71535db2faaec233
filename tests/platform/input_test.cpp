// SDL input: `poll` against a fake keyboard and fake gamepads for the
// bindings, the fixed keys, stage select, the stick and trigger thresholds
// and the choice of pad; the binding labels in both languages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sdl_input.h"
#include "ui/options.h"

namespace mw {
namespace {

// Runs SdlInput against in-memory devices and compares the bytes its poll writes, where a pressed
// input clears its bit and an idle one reads 1. A test sets keys, buttons or axes on the fakes, or
// edits the options, then polls; bindings and the wanted pad follow those edits with no rebuild.
// The pad handle is kept between polls, so open and close counts are checked along with the bytes.
// The label tests at the end need no devices and call the naming functions directly.
struct FakePad {
    std::uint32_t id = 0;
    bool connected = true;
    std::array<bool, 26> buttons{};
    std::array<int, 6> axes{};  // left x, left y, right x, right y, left trigger, right trigger
};

// Keyboard and pads as plain data. Pad handles are the addresses of the
// FakePad records, never dereferenced as SDL objects.
class FakeDevices final : public InputDevices {
public:
    std::array<bool, 512> keys{};
    // Held by pointer so that a FakePad keeps its address when the vector grows; references from
    // add_pad and the handles given out both rely on that.
    std::vector<std::unique_ptr<FakePad>> pads;  // connected order
    int opens = 0;
    int closes = 0;
    int* closes_out = nullptr;  // also counts here, to outlive the fake
    bool fail_open = false;

    FakePad& add_pad(std::uint32_t id) {
        pads.push_back(std::make_unique<FakePad>());
        pads.back()->id = id;
        return *pads.back();
    }
    // Undoes the cast made in open_gamepad, so it is valid only for a non-null handle that came
    // from there.
    static FakePad* of(SDL_Gamepad* p) { return reinterpret_cast<FakePad*>(p); }

    std::span<const bool> keyboard() override { return keys; }
    // Returns the full connected count even when `ids` is shorter, and writes only the ids that
    // fit. Disconnected pads are skipped, so the positions of later pads move down by one.
    int list_gamepads(std::span<std::uint32_t> ids) override {
        int n = 0;
        for (const auto& p : pads) {
            if (p->connected) {
                if (std::size_t(n) < ids.size()) {
                    ids[std::size_t(n)] = p->id;
                }
                ++n;
            }
        }
        return n;
    }
    SDL_Gamepad* open_gamepad(std::uint32_t id) override {
        // Counted before the outcome is known, so `opens` is the number of attempts, failed ones
        // included.
        ++opens;
        if (fail_open) {
            return nullptr;
        }
        for (const auto& p : pads) {
            if (p->id == id && p->connected) {
                return reinterpret_cast<SDL_Gamepad*>(p.get());
            }
        }
        return nullptr;
    }
    void close_gamepad(SDL_Gamepad*) override {
        ++closes;
        if (closes_out != nullptr) {
            ++*closes_out;
        }
    }
    bool gamepad_connected(SDL_Gamepad* p) override { return of(p)->connected; }
    std::uint32_t gamepad_id(SDL_Gamepad* p) override { return of(p)->id; }
    // The index is not checked here: a button must be 0 to 25 and an axis 0 to 5, so the caller
    // has to reject other binding codes before asking.
    bool gamepad_button(SDL_Gamepad* p, int b) override { return of(p)->buttons[std::size_t(b)]; }
    int gamepad_axis(SDL_Gamepad* p, int a) override { return of(p)->axes[std::size_t(a)]; }
};

class InputTest : public ::testing::Test {
protected:
    InputTest() {
        auto fake = std::make_unique<FakeDevices>();
        // Taken before the move: SdlInput owns the fake from then on, and `dev` is a borrowed
        // pointer that is good only while `input` lives.
        dev = fake.get();
        input = std::make_unique<SdlInput>(&options, std::move(fake));
    }

    std::array<std::uint8_t, 5> poll() {
        InputState s;
        // Zeros would show up as pressed bits if poll left one of the first four bytes alone, and
        // 0x5A shows that byte 4 is not touched.
        s.bytes = {0x00, 0x00, 0x00, 0x00, 0x5A};  // all overwritten but byte 4
        input->poll(s);
        return s.bytes;
    }

    // Declared before `input` so that it is destroyed after it, since SdlInput is given its
    // address.
    Options options;
    FakeDevices* dev = nullptr;
    std::unique_ptr<SdlInput> input;
};

using Bytes = std::array<std::uint8_t, 5>;

TEST_F(InputTest, NothingPressedReadsAllOnesAndLeavesByteFour) {
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x5A}));
}

// Each expected value is 0xFF with one bit removed: up is bit 3 of byte 0, so 0xFF - 0x08 = 0xF7,
// and coin is bit 4 of byte 3, so 0xFF - 0x10 = 0xEF.
TEST_F(InputTest, DefaultKeyBindingsClearTheirBits) {
    const struct {
        const char* name;
        int scancode;
        Bytes expected;
    } cases[] = {
        {"Up arrow: up", 82, {0xF7, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"Down arrow: down", 81, {0xFB, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"Left arrow: left", 80, {0xFD, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"Right arrow: right", 79, {0xFE, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"Z: attack", 29, {0xEF, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"X: jump", 27, {0xDF, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"1: start", 30, {0x7F, 0xFF, 0xFF, 0xFF, 0x5A}},
        {"5: coin", 34, {0xFF, 0xFF, 0xFF, 0xEF, 0x5A}},
        {"6: fixed, byte 3 bit 3", 35, {0xFF, 0xFF, 0xFF, 0xF7, 0x5A}},
        {"9: fixed, byte 3 bit 6", 38, {0xFF, 0xFF, 0xFF, 0xBF, 0x5A}},
        {"F2: fixed, byte 2 bit 0", 59, {0xFF, 0xFF, 0xFE, 0xFF, 0x5A}},
        {"A: bound to nothing", 4, {0xFF, 0xFF, 0xFF, 0xFF, 0x5A}},
    };
    for (const auto& c : cases) {
        dev->keys = {};
        dev->keys[std::size_t(c.scancode)] = true;
        EXPECT_EQ(poll(), c.expected) << c.name;
    }
}

TEST_F(InputTest, SeveralKeysAtOnce) {
    dev->keys[80] = true;  // left
    dev->keys[29] = true;  // attack
    dev->keys[34] = true;  // coin
    dev->keys[35] = true;  // 6
    // Byte 0 loses left (0x02) and attack (0x10): 0xFF - 0x12 = 0xED. Byte 3 loses coin (0x10) and
    // the fixed key's bit (0x08): 0xFF - 0x18 = 0xE7.
    EXPECT_EQ(poll(), (Bytes{0xED, 0xFF, 0xFF, 0xE7, 0x5A}));
}

TEST_F(InputTest, StageSelectAndF2ShareByteTwo) {
    options.stage_select = true;
    // Stage select clears bit 2 with no key held; F2 then clears bit 0 as well, giving 0xFA, so
    // neither overwrites the other.
    EXPECT_EQ(poll()[2], 0xFB);
    dev->keys[59] = true;
    EXPECT_EQ(poll()[2], 0xFA);
}

TEST_F(InputTest, ReboundKeysFollowTheLiveOptions) {
    options.keys[4] = 4;  // attack on A
    dev->keys[29] = true; // Z no longer attacks
    EXPECT_EQ(poll()[0], 0xFF);
    dev->keys[4] = true;
    EXPECT_EQ(poll()[0], 0xEF);
}

TEST_F(InputTest, KeyBindingsOutside1To511NeverMatch) {
    // Scancode 0 held in the fake: an unbound action must not see it.
    dev->keys[0] = true;
    options.keys = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x5A}));
    options.keys = {512, 600, -1, -300, 0, 0, 0, 0};
    dev->keys = {};
    // Held so that an implementation that clamped 512 or 600 to the last scancode, instead of
    // ignoring them, would be caught.
    dev->keys[511] = true;
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x5A}));
    options.keys[0] = 511;  // the top of the range does match
    EXPECT_EQ(poll()[0], 0xF7);
}

TEST_F(InputTest, WithoutOptionsOnlyTheFixedKeysWork) {
    auto fake = std::make_unique<FakeDevices>();
    fake->keys[29] = true;  // Z
    fake->keys[38] = true;  // 9
    FakePad& pad = fake->add_pad(7);
    pad.buttons[2] = true;      // west, attack by default
    pad.axes[0] = 32767;        // stick right: works without options
    // With null options there are no bindings to look up, so Z and the west button leave byte 0
    // alone and only the stick's right bit is cleared: 0xFE.
    SdlInput bare(nullptr, std::move(fake));
    InputState s;
    bare.poll(s);
    EXPECT_EQ(s.bytes[0], 0xFE);
    EXPECT_EQ(s.bytes[2], 0xFF);
    EXPECT_EQ(s.bytes[3], 0xBF);
}

TEST_F(InputTest, DefaultPadBindingsClearTheirBits) {
    FakePad& pad = dev->add_pad(11);
    const struct {
        int button;
        std::size_t byte;
        std::uint8_t value;
    } cases[] = {
        {11, 0, 0xF7}, {12, 0, 0xFB}, {13, 0, 0xFD}, {14, 0, 0xFE},
        {2, 0, 0xEF},  {0, 0, 0xDF},  {6, 0, 0x7F},  {4, 3, 0xEF},
        {1, 0, 0xFF},  {3, 0, 0xFF},  // east and north are not bound
    };
    for (const auto& c : cases) {
        pad.buttons = {};
        pad.buttons[std::size_t(c.button)] = true;
        const Bytes b = poll();
        EXPECT_EQ(b[c.byte], c.value) << "button " << c.button;
        // The cases touch only bytes 0 and 3, so this checks that the other of the two stays idle.
        EXPECT_EQ(b[c.byte == 0 ? 3 : 0], 0xFF) << "button " << c.button;
    }
}

// The comparison is strict on both sides: 12000 is still at rest and 12001 counts. Positive y is
// down and negative y is up. Full right and down clears bits 0 and 2, 0xFF - 0x05 = 0xFA; full
// left and up clears bits 1 and 3, giving 0xF5.
TEST_F(InputTest, LeftStickThresholdIs12000) {
    FakePad& pad = dev->add_pad(1);
    const struct {
        int x, y;
        std::uint8_t byte0;
    } cases[] = {
        {12000, 0, 0xFF},   {12001, 0, 0xFE},   {-12000, 0, 0xFF}, {-12001, 0, 0xFD},
        {0, 12000, 0xFF},   {0, 12001, 0xFB},   {0, -12000, 0xFF}, {0, -12001, 0xF7},
        {32767, 32767, 0xFA}, {-32768, -32768, 0xF5},
    };
    for (const auto& c : cases) {
        pad.axes[0] = c.x;
        pad.axes[1] = c.y;
        EXPECT_EQ(poll()[0], c.byte0) << c.x << "," << c.y;
    }
}

TEST_F(InputTest, StickAndDpadCanHoldOppositeDirections) {
    FakePad& pad = dev->add_pad(1);
    pad.axes[0] = 32767;      // right
    pad.buttons[13] = true;   // D-pad left, bound to left
    // Bits 0 and 1 are both cleared, 0xFF - 0x03 = 0xFC: stick and bindings are combined without
    // cancelling opposites.
    EXPECT_EQ(poll()[0], 0xFC);
}

TEST_F(InputTest, StickWorksWithAllPadBindingsRemoved) {
    FakePad& pad = dev->add_pad(1);
    options.pads = {-1, -1, -1, -1, -1, -1, -1, -1};
    pad.axes[1] = -20000;
    pad.buttons = {};
    pad.buttons.fill(true);
    // With every button held but none bound, only the stick's up bit may be cleared.
    EXPECT_EQ(poll()[0], 0xF7);
}

TEST_F(InputTest, TriggersCountOnlyBeyond12000) {
    FakePad& pad = dev->add_pad(1);
    // The trigger codes replace the button bindings in these two slots, so an axis value drives a
    // bit that a button normally would.
    options.pads[4] = kPadLeftTrigger;   // attack
    options.pads[5] = kPadRightTrigger;  // jump
    const struct {
        int left, right;
        std::uint8_t byte0;
    } cases[] = {
        {0, 0, 0xFF}, {8000, 8000, 0xFF}, {12000, 12000, 0xFF}, {12001, 0, 0xEF}, {0, 12001, 0xDF}, {32767, 32767, 0xCF},
    };
    for (const auto& c : cases) {
        pad.axes[4] = c.left;
        pad.axes[5] = c.right;
        EXPECT_EQ(poll()[0], c.byte0) << c.left << "," << c.right;
    }
}

TEST_F(InputTest, PadBindingsOutsideTheCodesNeverMatch) {
    FakePad& pad = dev->add_pad(1);
    pad.buttons.fill(true);
    pad.axes[4] = pad.axes[5] = 32767;
    // The values sit just outside the valid codes: 26 follows the last button, while 99 and 102
    // lie either side of the trigger codes 100 and 101. Everything on the pad is held, so a
    // wrongly accepted code would clear a bit.
    options.pads = {-1, 26, 99, 102, -7, 1000, -1, -1};
    EXPECT_EQ(poll(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x5A}));
    options.pads[0] = 25;  // the last button number matches
    EXPECT_EQ(poll()[0], 0xF7);
}

TEST_F(InputTest, WantedPadBeyondTheConnectedCountUsesTheFirst) {
    FakePad& first = dev->add_pad(21);
    FakePad& second = dev->add_pad(22);
    first.buttons[0] = true;   // jump on the first pad
    second.buttons[2] = true;  // attack on the second
    // The setting is a zero-based position among the connected pads, not an id; with two pads, 3
    // is past the end and falls back to position 0.
    options.gamepad = 3;
    EXPECT_EQ(poll()[0], 0xDF);
    options.gamepad = 1;
    EXPECT_EQ(poll()[0], 0xEF);
    options.gamepad = -4;      // negative: the first
    EXPECT_EQ(poll()[0], 0xDF);
}

TEST_F(InputTest, PadIsOpenedOnceAndSwitchedOnChangeOrDisconnect) {
    FakePad& first = dev->add_pad(21);
    dev->add_pad(22);
    poll();
    poll();
    EXPECT_EQ(dev->opens, 1);
    EXPECT_EQ(FakeDevices::of(input->gamepad), &first);

    options.gamepad = 1;  // a different pad wanted: close, open the other
    poll();
    EXPECT_EQ(dev->opens, 2);
    EXPECT_EQ(dev->closes, 1);
    EXPECT_EQ(FakeDevices::of(input->gamepad)->id, 22u);

    // Only one pad is now listed, so the wanted position 1 is out of range and the first pad is
    // chosen. The handle of the unplugged pad is still closed, which is the second close.
    dev->pads[1]->connected = false;  // unplugged: back to the first
    poll();
    EXPECT_EQ(FakeDevices::of(input->gamepad)->id, 21u);

    first.connected = false;  // none left: the handle is closed
    poll();
    EXPECT_EQ(input->gamepad, nullptr);
    // One close for the changed choice and one for each of the two unplugged pads.
    EXPECT_EQ(dev->closes, 3);
}

TEST_F(InputTest, FailedOpenIsRetriedOnTheNextPoll) {
    FakePad& pad = dev->add_pad(5);
    pad.buttons[0] = true;
    dev->fail_open = true;
    EXPECT_EQ(poll()[0], 0xFF);
    EXPECT_EQ(input->gamepad, nullptr);
    dev->fail_open = false;
    EXPECT_EQ(poll()[0], 0xDF);
    // One failed attempt and one that succeeded: a failure leaves the handle null, and the next
    // poll tries again.
    EXPECT_EQ(dev->opens, 2);
}

TEST_F(InputTest, DestructorClosesTheOpenPad) {
    int closes_seen = 0;
    {
        auto fake = std::make_unique<FakeDevices>();
        fake->add_pad(3);
        // The fake is destroyed along with `in`, so its own `closes` could not be read afterwards;
        // the count goes to a local that outlives the inner scope.
        fake->closes_out = &closes_seen;
        SdlInput in(&options, std::move(fake));
        InputState s;
        in.poll(s);
        ASSERT_NE(in.gamepad, nullptr);
        EXPECT_EQ(closes_seen, 0);
    }
    EXPECT_EQ(closes_seen, 1);
}

// ---- labels ----------------------------------------------------------------

TEST(BindingLabels, Keys) {
    EXPECT_STREQ(key_label(0, 0), "None");
    EXPECT_STREQ(key_label(-3, 0), "None");
    EXPECT_STREQ(key_label(0, 1), "Ninguna");
    EXPECT_STREQ(key_label(27, 0), "X");
    // Key names are not translated: language 1 still gives the English name, and only the "none"
    // and unnamed-key texts change.
    EXPECT_STREQ(key_label(82, 1), "Up");
    EXPECT_STREQ(key_label(59, 0), "F2");
    // Scancodes SDL has no name for.
    EXPECT_STREQ(key_label(0x1F0, 0), "Key");
    // 0x1F0 is 496, inside the bindable range of 1 to 511, so such a key can be bound and still
    // needs some text to show.
    EXPECT_STREQ(key_label(0x1F0, 1), "Tecla");
}

// Only -1 reads as unbound. Buttons without a name of their own, such as 5, 15 and 25, and codes
// outside the valid set, such as -2 and 102, share the generic text.
TEST(BindingLabels, PadControlsInBothLanguages) {
    const struct {
        int code;
        const char* english;
        const char* spanish;
    } cases[] = {
        {0, "A", "A"},          {1, "B", "B"},           {2, "X", "X"},         {3, "Y", "Y"},
        {4, "Select", "Select"}, {5, "Button", "Boton"},  {6, "Start", "Start"}, {7, "L3", "L3"},
        {8, "R3", "R3"},        {9, "LB", "LB"},         {10, "RB", "RB"},
        {11, "D-pad up", "Cruz arriba"}, {12, "D-pad down", "Cruz abajo"},
        {13, "D-pad left", "Cruz izq."}, {14, "D-pad right", "Cruz der."},
        {15, "Button", "Boton"}, {25, "Button", "Boton"}, {100, "LT", "LT"}, {101, "RT", "RT"},
        {-1, "None", "Ninguno"}, {-2, "Button", "Boton"}, {102, "Button", "Boton"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(pad_label(c.code, 0), c.english) << c.code;
        EXPECT_STREQ(pad_label(c.code, 1), c.spanish) << c.code;
    }
    EXPECT_STREQ(pad_label(11, 7), "D-pad up");  // any other language is English
}

} // namespace
} // namespace mw
