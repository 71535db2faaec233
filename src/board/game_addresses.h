// Everything the board knows about this one game's program: its RAM cells,
// code ranges and patch triggers, as main-CPU logical addresses (read and
// written through the bank controller as the main CPU would), plus the
// shared-RAM bytes the MCU and the patches exchange. The patches, the probe
// and the run loop take every address of the game from here.
#pragma once

#include <cstdint>

namespace mw::game {

// An inclusive range of main-CPU program addresses.
struct CodeRange {
    std::uint16_t first;
    std::uint16_t last;
    constexpr bool contains(std::uint16_t pc) const { return pc >= first && pc <= last; }
};

// Work RAM cells (main-CPU logical addresses).
constexpr std::uint16_t kStatus = 0x0000;        // boot and menu status byte
constexpr std::uint16_t kIrqLatch = 0x0002;      // cleared while the main loop waits
constexpr std::uint16_t kBankShadow = 0x0006;    // the game's copy of a window 6 value
constexpr std::uint16_t kInputShadowA = 0x002A;  // read by the probe's trace lines
constexpr std::uint16_t kInputShadowB = 0x002B;
constexpr std::uint16_t kGameMode = 0x002C;      // 0x0A during play
constexpr std::uint16_t kPlayerSlot = 0x0039;    // object slot of the player
constexpr std::uint16_t kObjectTable = 0x0F9D;   // object table; its first byte is non-zero while the player exists

constexpr std::uint16_t kHudHearts = 0x0FA2;     // hearts shown on the status bar
constexpr std::uint16_t kPlayerKind = 0x0FA6;    // 0x11 while the player object is the hero
constexpr std::uint16_t kWindowTable = 0x1430;   // 64 bytes copied from kWindowTableSource at boot
constexpr std::uint16_t kWindowTableSource = 0xF621;
constexpr std::uint16_t kLivesSetting = 0x1479;
constexpr std::uint16_t kMaxHearts = 0x147A;
constexpr std::uint16_t kControlByte = 0x147E;   // bit 1 always set; bit 5 enables stage select
constexpr std::uint16_t kStack = 0x1F00;         // main CPU stack after the boot replacement

// Per-object cells: object slot s lives at 64 s from these.
constexpr std::uint16_t kObjectBase = 0x011D;    // start of object 0
constexpr std::uint16_t kObjectHealth = 0x0139;  // health of object 0
constexpr std::uint16_t kObjectLives = 0x014F;   // lives counter of object 0
constexpr std::uint16_t kObjectStride = 64;
constexpr std::uint16_t object_base(unsigned slot) { return std::uint16_t(kObjectBase + slot * kObjectStride); }
constexpr std::uint16_t object_health(unsigned slot) { return std::uint16_t(kObjectHealth + slot * kObjectStride); }
constexpr std::uint16_t object_lives(unsigned slot) { return std::uint16_t(kObjectLives + slot * kObjectStride); }

// The credit counter lives in the palette chip's space (offset in its window).
constexpr std::uint32_t kCreditCount = 0x6015;
// Five palette-space bytes the game leaves unset: 0x6009-0x600D.
constexpr std::uint32_t kPaletteFixBase = 0x6009;

// Video RAM offsets of the attract texts.
constexpr std::uint32_t kTitleText = 0x7264;
constexpr std::uint32_t kInsertCoinText = 0x7418;
constexpr std::uint32_t kPushStartText = 0x7536;

// Code ranges.
constexpr CodeRange kBootCode{0xE00A, 0xE1BF};       // the boot sequence the replacement stands for
constexpr CodeRange kBusyA{0xC330, 0xC42C};          // the main CPU runs alone here
constexpr CodeRange kBusyB{0xC481, 0xC510};          // the main CPU runs alone; frames ending here are not paced
constexpr CodeRange kIrqWindow{0xE05D, 0xE067};      // the only place the main loop may take its IRQ
constexpr CodeRange kIrqWindowEnd{0xE0DF, 0xE123};   // once passed, no more IRQs this frame
constexpr CodeRange kIrqLatchClear{0xE05D, 0xE066};  // end of frame here: 0x0002 is cleared
constexpr CodeRange kBankCheck{0xE04F, 0xE054};      // the boot code compares 0x0006 with window 6
constexpr CodeRange kPaletteInit{0xE0A8, 0xE0B5};    // palette set-up of the boot code
constexpr CodeRange kPaletteTrigger{0xD9E0, 0xDA00}; // the palette patch also runs from here
constexpr CodeRange kMenuScreen{0xDA02, 0xDACF};     // where the menu skip lands; video RAM cleared once
constexpr CodeRange kSkipTriggerA{0xD5C0, 0xD5CB};   // menu skip (and attract restart) trigger
constexpr CodeRange kSkipTriggerB{0xD6D0, 0xD720};   // menu skip trigger
constexpr CodeRange kStatusAck{0xD9EB, 0xDA00};      // status 0xA0 answered with 0xA6 here
constexpr CodeRange kStatusGo{0xD6D0, 0xD6F4};       // status 0xA0 given here (and palette patch)
constexpr CodeRange kAttractA{0xC013, 0xC06A};       // attract input routing starts here
constexpr CodeRange kAttractB{0xC115, 0xC126};
constexpr CodeRange kAttractC{0xE000, 0xE1FF};

// Jump targets of the patches.
constexpr std::uint16_t kBootResume = 0xE05D;   // where the boot replacement continues
constexpr std::uint16_t kMenuScreenStart = 0xDA02;
constexpr std::uint16_t kAttractResume = 0xC42C;

// The untouchable switch: a JSR kHitRoutine at either site is skipped while
// U points at the player object.
constexpr std::uint16_t kHitRoutine = 0xCFB9;
constexpr std::uint16_t kHitSiteA = 0xCED6;
constexpr std::uint16_t kHitResumeA = 0xCED9;
constexpr std::uint16_t kHitSiteB = 0xC5F8;
constexpr std::uint16_t kHitResumeB = 0xC600;

// Status byte values.
constexpr std::uint8_t kStatusBooted = 0xA6;      // also the MCU's "ready" in shared byte 0
constexpr std::uint8_t kStatusMenuGo = 0xA0;
constexpr std::uint8_t kStatusMenuSkip = 0x90;
constexpr std::uint8_t kGameModePlay = 0x0A;
constexpr std::uint8_t kPlayerKindHero = 0x11;

// Shared RAM bytes (offsets in the 2 KiB shared RAM).
constexpr std::uint16_t kSharedStatus = 0x00;     // MCU handshake byte
constexpr std::uint16_t kSharedAttract = 0x0B;
constexpr std::uint16_t kSharedPlayer = 0x26;     // inverted input byte 0
constexpr std::uint16_t kSharedControl2 = 0x27;   // inverted input byte 1
constexpr std::uint16_t kSharedPlayerRaw = 0x28;  // input byte 0 as it is (attract routing)
constexpr std::uint16_t kSharedSystem = 0x2A;     // system byte (inverted in play)

} // namespace mw::game
