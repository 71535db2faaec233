// Patches written against this one game's program: the boot replacement,
// start-up and attract fixes, input routing into shared RAM, the coin credit
// made on the MCU's behalf, and the four user switches. Every address comes
// from board/game_addresses.h; game RAM is read and written through the bank
// controller as the main CPU would.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/game_addresses.h"

namespace mw {

namespace {

using namespace game;

constexpr std::uint8_t kFlagI = Cpu6809::kFlagI;
constexpr std::uint8_t kFlagF = Cpu6809::kFlagF;
constexpr std::uint8_t kJsrExtended = 0xBD;

struct AttractText {
    std::uint32_t vram_offset;
    const char* text;
};
constexpr AttractText kAttractTexts[] = {
    {kTitleText, "MIREWICK MANOR"},
    {kInsertCoinText, "INSERT COIN"},
    {kPushStartText, "PUSH 1P START"},
};

} // namespace

bool Board::game_in_play() {
    return main_read(kGameMode) == kGameModePlay && main_read(kObjectTable) != 0 &&
           main_read(kPlayerKind) == kPlayerKindHero;
}

void Board::write_attract_texts() {
    for (const AttractText& t : kAttractTexts) {
        const std::size_t n = std::strlen(t.text);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t at = t.vram_offset + std::uint32_t(i) * 2;
            if (at + 1 >= video.vram.size()) {
                continue; // each byte pair only inside the video RAM
            }
            const char c = t.text[i];
            video.vram[at] = 0;
            video.vram[at + 1] = c == ' ' ? 0 : std::uint8_t(c);
        }
    }
}

void Board::clear_vram() { std::fill(video.vram.begin(), video.vram.end(), std::uint8_t(0)); }

void Board::palette_patch() {
    static constexpr std::uint8_t kValues[5] = {0, 2, 0, 0, 0};
    for (std::uint32_t i = 0; i < 5; ++i) {
        video.palette_write(kPaletteFixBase + i, kValues[i]);
    }
    patches.palette_patch_done = true;
}

// Untouchable: while armed for this frame, the main CPU steps over the game's
// call of its hit routine whenever that call is made for the player object.
void Board::patch_frame_start() {
    if (switches.untouchable && game_in_play()) {
        patches.guarded_object = object_base(main_read(kPlayerSlot));
        main_cpu.step_hook_armed = true;
    } else {
        main_cpu.step_hook_armed = false;
    }
}

void Board::untouchable_hook(Cpu6809& cpu) {
    if (cpu.u != patches.guarded_object || (cpu.pc != kHitSiteA && cpu.pc != kHitSiteB)) {
        return;
    }
    const std::uint8_t op = main_read(cpu.pc);
    const std::uint8_t hi = main_read(std::uint16_t(cpu.pc + 1));
    const std::uint8_t lo = main_read(std::uint16_t(cpu.pc + 2));
    if (op == kJsrExtended && hi == (kHitRoutine >> 8) && lo == (kHitRoutine & 0xFF)) {
        cpu.pc = cpu.pc == kHitSiteA ? kHitResumeA : kHitResumeB;
    }
}

// The MCU program would count coins itself; the game's credit counter is fed
// here on each new press once the MCU runs, with the coin chime.
void Board::patch_coin_credit() {
    if (mcu_held || frame_counter <= 900) {
        return;
    }
    const bool coin = input.pressed(InputState::kSystem, InputState::kCoin1);
    if (coin && !previous_coin) {
        const std::uint8_t c = video.palette_read(kCreditCount);
        if (c < 9) {
            video.palette_write(kCreditCount, std::uint8_t(c + 1));
            sound.wave_write(0x240, 1);
        }
    }
    previous_coin = coin;
}

void Board::patch_input_mirror() {
    if (mcu_held || frame_counter <= 900) {
        return;
    }
    memory.shared_ram[kSharedPlayer] = std::uint8_t(~input.bytes[InputState::kPlayer]);
    memory.shared_ram[kSharedControl2] = std::uint8_t(~input.bytes[InputState::kControl2]);
    memory.shared_ram[kSharedSystem] = std::uint8_t(~input.bytes[InputState::kSystem] & 0x78);
}

void Board::patch_after_main_slice() {
    const std::uint16_t pc = main_cpu.pc;
    if (!patches.boot_code_seen && kBootCode.contains(pc)) {
        patches.boot_code_seen = true;
    }
    if (!patches.palette_patch_done &&
        (patches.boot_code_seen || kPaletteTrigger.contains(pc) || kStatusGo.contains(pc))) {
        palette_patch();
    }
    if (!patches.boot_code_seen) {
        return;
    }

    if (!patches.boot_done) {
        if (!kBootCode.contains(pc)) {
            return;
        }
        // Boot replacement: what the game's boot sequence leaves behind, done
        // at once instead of running its long memory tests.
        static constexpr std::uint8_t kBankWrites[][3] = {
            {0xE0, 0x00, 0x01}, {0xE0, 0x01, 0x80}, {0xE2, 0x00, 0x01}, {0xE2, 0x01, 0x7F},
            {0xE4, 0x00, 0x01}, {0xE4, 0x01, 0x78}, {0xE6, 0x00, 0x02}, {0xE6, 0x01, 0x30},
            {0xE8, 0x00, 0x03}, {0xE8, 0x01, 0xFA}, {0xEA, 0x00, 0x03}, {0xEA, 0x01, 0xFD},
            {0xEC, 0x00, 0x03}, {0xEC, 0x01, 0xFE},
        };
        for (const auto& w : kBankWrites) {
            main_write(std::uint16_t(w[0] << 8 | w[1]), w[2]);
        }
        main_write(kIrqLatch, 0);
        main_write(kBankShadow, 0);
        for (std::uint32_t a = 0; a <= 0x1FFF; ++a) {
            main_write(std::uint16_t(a), 0);
        }
        main_write(kMaxHearts, 4);
        main_write(kLivesSetting, 1);
        sound.wave_write(0x000, kStatusBooted);
        main_write(kStatus, kStatusBooted);
        main_write(0xFC00, 0x77); // the sub CPU's window 7 at 0x6EE000
        if (sub_held) {
            main_write(0xF000, 0x01); // releases the hold line
        } else {
            sub_cpu.reset();
        }
        // The game's copy of its window settings, from 0x0006 on.
        static constexpr std::uint8_t kWindowCopy[][2] = {
            {0x06, 0x01}, {0x09, 0x01}, {0x0A, 0x80}, {0x0B, 0x01}, {0x0C, 0x7F},
            {0x0D, 0x01}, {0x0E, 0x78}, {0x0F, 0x02}, {0x10, 0x30}, {0x11, 0x03},
            {0x12, 0xFA}, {0x13, 0x03}, {0x14, 0xFD}, {0x15, 0x03}, {0x16, 0xFE},
        };
        for (const auto& w : kWindowCopy) {
            main_write(w[0], w[1]);
        }
        for (std::uint16_t m = 0; m < 64; ++m) {
            main_write(std::uint16_t(kWindowTable + m), main_read(std::uint16_t(kWindowTableSource + m)));
        }
        clear_vram();
        memory.shared_ram[kSharedStatus] = kStatusBooted;
        memory.shared_ram[kSharedAttract] = 0;
        memory.shared_ram[kSharedPlayerRaw] = 0xD7;
        memory.shared_ram[kSharedSystem] = 0xDF;
        write_attract_texts();
        main_cpu.cc = std::uint8_t((main_cpu.cc & ~kFlagI) | kFlagF);
        main_cpu.s = kStack;
        main_cpu.pc = kBootResume;
        main_cpu.dp = 0;
        patches.boot_done = true;
        log_line("E00A-HLE \xE2\x86\x92 E05D (IRQ on) f=%llu sub=%04X\n",
                 static_cast<unsigned long long>(frame_counter), sub_cpu.pc);
        // The in-game fixes follow in the same slice.
    }

    // In-game fixes.
    const bool play = game_in_play();
    const std::uint16_t health = object_health(main_read(kPlayerSlot));
    if (!patches.hearts_done && play) {
        main_write(health, 4);
        main_write(kHudHearts, 4);
        patches.hearts_done = true;
    }
    if (patches.hearts_done && play && main_read(health) == 4 && main_read(kHudHearts) != 4) {
        main_write(kHudHearts, 4);
    }
    if (switches.invincible && play) {
        std::uint8_t t = main_read(kMaxHearts);
        if (t == 0) {
            t = 4;
        }
        if (main_read(health) != t) {
            main_write(health, t);
        }
        if (main_read(kHudHearts) != t) {
            main_write(kHudHearts, t);
        }
    }
    // The main CPU may take its interrupt only inside the IRQ window, and
    // only until it has passed the window's end in the current frame.
    const std::uint16_t pc_now = main_cpu.pc;
    if (pc_now < kIrqWindowEnd.first) {
        if (kIrqWindow.contains(pc_now) && !patches.irq_window_passed) {
            main_cpu.cc = std::uint8_t((main_cpu.cc & ~kFlagI) | kFlagF);
        } else {
            main_cpu.cc |= kFlagI | kFlagF;
        }
    } else if (pc_now <= kIrqWindowEnd.last) {
        patches.irq_window_passed = true;
    } else {
        main_cpu.cc |= kFlagI | kFlagF;
    }
    if (main_read(kGameMode) == kGameModePlay) {
        patches.gameplay_seen = true;
    }
    const std::uint8_t v = main_read(kControlByte);
    const std::uint8_t nv = (patches.gameplay_seen || switches.stage_select)
                                ? std::uint8_t(v | 0x22)
                                : std::uint8_t((v | 0x02) & ~0x20);
    if (nv != v) {
        main_write(kControlByte, nv);
    }
    if (frame_counter % 60 == 0) {
        const std::size_t n = video.vram.size() < 0x6000 ? video.vram.size() : 0x6000;
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < n; ++i) {
            nonzero += video.vram[i] != 0;
        }
        if (nonzero < 32) {
            for (std::size_t i = 0x7800; i <= 0x7FFF && i < video.vram.size(); ++i) {
                video.vram[i] = 0;
            }
            write_attract_texts();
        }
    }
}

// The menu screen expects a clean video RAM the first time it is drawn.
void Board::clear_menu_screen_once(std::uint16_t pc) {
    if (kMenuScreen.contains(pc) && !patches.vram_cleared) {
        clear_vram();
        patches.vram_cleared = true;
    }
}

// The game waits at its start-up screens for a status the MCU never gives:
// once, jump straight to the menu screen. Returns true when it jumped.
bool Board::skip_to_menu_screen(std::uint16_t pc) {
    if (patches.menu_skip_done || !(kSkipTriggerA.contains(pc) || kSkipTriggerB.contains(pc))) {
        return false;
    }
    const std::uint8_t status = main_read(kStatus);
    if (status < 0x0A || status > 0x0D) {
        return false;
    }
    clear_vram();
    main_write(kStatus, kStatusMenuSkip);
    main_cpu.pc = kMenuScreenStart;
    patches.vram_cleared = true;
    patches.menu_skip_done = true;
    return true;
}

// The menu waits for its status to be acknowledged.
void Board::acknowledge_menu_status(std::uint16_t pc) {
    if (kStatusAck.contains(pc) && main_read(kStatus) == kStatusMenuGo) {
        main_write(kStatus, kStatusBooted);
    }
}

// Late in the start-up screens, give the status that lets the menu go on.
void Board::give_menu_status(std::uint16_t pc) {
    if (kStatusGo.contains(pc) && frame_counter >= 1600 && main_read(kStatus) != kStatusMenuGo) {
        main_write(kStatus, kStatusMenuGo);
    }
}

// The palette bytes the boot code leaves unset, when the boot code is seen
// setting up its palette before any slice caught it.
void Board::palette_patch_at_init(std::uint16_t pc) {
    if (!patches.palette_patch_done && kPaletteInit.contains(pc)) {
        palette_patch();
    }
}

void Board::note_boot_code(std::uint16_t pc) {
    if (!patches.boot_code_seen && kBootCode.contains(pc)) {
        patches.boot_code_seen = true;
    }
}

// Before the boot code has ever run, late in attract mode, the MCU's input
// bytes are routed into shared RAM for the game's attract loop.
void Board::route_attract_inputs(std::uint16_t pc) {
    if (frame_counter <= 2800 || patches.boot_code_seen) {
        return;
    }
    if (!patches.attract_routing && (kAttractA.contains(pc) || kAttractB.contains(pc) || kAttractC.contains(pc))) {
        patches.attract_routing = true;
    }
    if (!patches.attract_routing) {
        memory.shared_ram[kSharedPlayerRaw] = std::uint8_t(input.bytes[InputState::kPlayer] & 0xD7);
        memory.shared_ram[kSharedSystem] = std::uint8_t(input.bytes[InputState::kSystem] & 0xDF);
    } else {
        memory.shared_ram[kSharedAttract] = 0;
        memory.shared_ram[kSharedPlayerRaw] = input.bytes[InputState::kPlayer];
        memory.shared_ram[kSharedSystem] = input.bytes[InputState::kSystem];
    }
}

// The boot code's bank check fails against the replaced banks: clear its shadow.
void Board::clear_bank_shadow(std::uint16_t pc) {
    if (patches.boot_code_seen && kBankCheck.contains(pc) &&
        BankMapper::bank_bits(banks.banks[0][6]) == 0x1FE) {
        main_write(kBankShadow, 0);
    }
}

// The main loop would wait for a latch no interrupt sets in time.
void Board::clear_irq_latch(std::uint16_t pc) {
    if (patches.boot_done && kIrqLatchClear.contains(pc)) {
        main_write(kIrqLatch, 0);
    }
}

// Attract mode stuck waiting: restart it from a clean screen.
void Board::restart_attract(std::uint16_t pc) {
    if (!patches.boot_code_seen && patches.attract_routing && kSkipTriggerA.contains(pc)) {
        clear_vram();
        memory.shared_ram[kSharedStatus] = 0;
        memory.shared_ram[kSharedAttract] = 0;
        main_write(kStatus, kStatusBooted);
        main_cpu.pc = kAttractResume;
    }
}

void Board::patch_end_of_frame() {
    std::uint16_t pc = main_cpu.pc;
    clear_menu_screen_once(pc);
    const bool jumped = skip_to_menu_screen(pc);
    if (jumped) {
        pc = main_cpu.pc;
    } else {
        acknowledge_menu_status(pc);
    }
    give_menu_status(pc);
    palette_patch_at_init(pc);
    note_boot_code(pc);
    route_attract_inputs(pc);
    clear_bank_shadow(pc);
    clear_irq_latch(pc);
    restart_attract(pc);
}

} // namespace mw
