// Patches written against this one game's program: the boot replacement,
// start-up and attract fixes, input routing into shared RAM, the coin credit
// made on the MCU's behalf, and the four user switches. Every address here is
// a main-CPU logical address of the game, read and written through the bank
// controller as the main CPU would.
#include <cstdio>
#include <cstring>

#include "board/machine.h"

namespace mw {

namespace {

constexpr std::uint16_t kGameMode = 0x002C;  // 0x0A during play
constexpr std::uint16_t kPlayerSlot = 0x0039;
constexpr std::uint16_t kHudHearts = 0x0FA2;
constexpr std::uint16_t kMaxHearts = 0x147A;
constexpr std::uint16_t kControlByte = 0x147E;
constexpr std::uint32_t kCreditCount = 0x6015; // palette-space offset
constexpr std::uint8_t kFlagI = 0x10;
constexpr std::uint8_t kFlagF = 0x40;

bool in(std::uint16_t pc, std::uint16_t lo, std::uint16_t hi) { return pc >= lo && pc <= hi; }

struct AttractText {
    std::uint32_t vram_offset;
    const char* text;
};
constexpr AttractText kAttractTexts[] = {
    {0x7264, "MIREWICK MANOR"},
    {0x7418, "INSERT COIN"},
    {0x7536, "PUSH 1P START"},
};

} // namespace

bool Machine::game_in_play() {
    return main_read(kGameMode) == 0x0A && main_read(0x0F9D) != 0 && main_read(0x0FA6) == 0x11;
}

void Machine::write_attract_texts() {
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

void Machine::clear_vram() { std::fill(video.vram.begin(), video.vram.end(), std::uint8_t(0)); }

void Machine::palette_patch() {
    static constexpr std::uint8_t kValues[5] = {0, 2, 0, 0, 0};
    for (std::uint32_t i = 0; i < 5; ++i) {
        video.palette_write(0x6009 + i, kValues[i]);
    }
    patches.palette_patch_done = true;
}

void Machine::patch_frame_start() {
    if (options.untouchable && game_in_play()) {
        main_cpu.guarded_object = std::uint16_t(0x011D + main_read(kPlayerSlot) * 64);
        main_cpu.untouchable_armed = true;
    } else {
        main_cpu.untouchable_armed = false;
    }
}

void Machine::patch_coin_credit() {
    if (mcu_held || frame_counter <= 900) {
        return;
    }
    const bool coin = (input.bytes[3] & 0x10) == 0;
    if (coin && !previous_coin) {
        const std::uint8_t c = video.palette_read(kCreditCount);
        if (c < 9) {
            video.palette_write(kCreditCount, std::uint8_t(c + 1));
            sound.wave_write(0x240, 1);
        }
    }
    previous_coin = coin;
}

void Machine::patch_input_mirror() {
    if (mcu_held || frame_counter <= 900) {
        return;
    }
    memory.shared_ram[0x26] = std::uint8_t(~input.bytes[0]);
    memory.shared_ram[0x27] = std::uint8_t(~input.bytes[1]);
    memory.shared_ram[0x2A] = std::uint8_t(~input.bytes[3] & 0x78);
}

void Machine::patch_after_main_slice() {
    const std::uint16_t pc = main_cpu.pc;
    if (!patches.boot_code_seen && in(pc, 0xE00A, 0xE1BF)) {
        patches.boot_code_seen = true;
    }
    if (!patches.palette_patch_done &&
        (patches.boot_code_seen || in(pc, 0xD9E0, 0xDA00) || in(pc, 0xD6D0, 0xD6F4))) {
        palette_patch();
    }
    if (!patches.boot_code_seen) {
        return;
    }

    if (!patches.boot_done) {
        if (!in(pc, 0xE00A, 0xE1BF)) {
            return;
        }
        // Boot replacement.
        static constexpr std::uint8_t kBankWrites[][3] = {
            {0xE0, 0x00, 0x01}, {0xE0, 0x01, 0x80}, {0xE2, 0x00, 0x01}, {0xE2, 0x01, 0x7F},
            {0xE4, 0x00, 0x01}, {0xE4, 0x01, 0x78}, {0xE6, 0x00, 0x02}, {0xE6, 0x01, 0x30},
            {0xE8, 0x00, 0x03}, {0xE8, 0x01, 0xFA}, {0xEA, 0x00, 0x03}, {0xEA, 0x01, 0xFD},
            {0xEC, 0x00, 0x03}, {0xEC, 0x01, 0xFE},
        };
        for (const auto& w : kBankWrites) {
            main_write(std::uint16_t(w[0] << 8 | w[1]), w[2]);
        }
        main_write(0x0002, 0);
        main_write(0x0006, 0);
        for (std::uint32_t a = 0; a <= 0x1FFF; ++a) {
            main_write(std::uint16_t(a), 0);
        }
        main_write(0x147A, 4);
        main_write(0x1479, 1);
        sound.wave_write(0x000, 0xA6);
        main_write(0x0000, 0xA6);
        main_write(0xFC00, 0x77);
        if (sub_held) {
            main_write(0xF000, 0x01);
        } else {
            sub_cpu.reset();
        }
        static constexpr std::uint8_t kWindowCopy[][2] = {
            {0x06, 0x01}, {0x09, 0x01}, {0x0A, 0x80}, {0x0B, 0x01}, {0x0C, 0x7F},
            {0x0D, 0x01}, {0x0E, 0x78}, {0x0F, 0x02}, {0x10, 0x30}, {0x11, 0x03},
            {0x12, 0xFA}, {0x13, 0x03}, {0x14, 0xFD}, {0x15, 0x03}, {0x16, 0xFE},
        };
        for (const auto& w : kWindowCopy) {
            main_write(w[0], w[1]);
        }
        for (std::uint16_t m = 0; m < 64; ++m) {
            main_write(std::uint16_t(0x1430 + m), main_read(std::uint16_t(0xF621 + m)));
        }
        clear_vram();
        memory.shared_ram[0x00] = 0xA6;
        memory.shared_ram[0x0B] = 0;
        memory.shared_ram[0x28] = 0xD7;
        memory.shared_ram[0x2A] = 0xDF;
        write_attract_texts();
        main_cpu.cc = std::uint8_t((main_cpu.cc & ~kFlagI) | kFlagF);
        main_cpu.s = 0x1F00;
        main_cpu.pc = 0xE05D;
        main_cpu.dp = 0;
        patches.boot_done = true;
        if (config.probe) {
            std::printf("E00A-HLE \xE2\x86\x92 E05D (IRQ on) f=%llu sub=%04X\n",
                        static_cast<unsigned long long>(frame_counter), sub_cpu.pc);
        }
        return;
    }

    // In-game fixes.
    const bool play = game_in_play();
    const std::uint16_t health = std::uint16_t(0x0139 + main_read(kPlayerSlot) * 64);
    if (!patches.hearts_done && play) {
        main_write(health, 4);
        main_write(kHudHearts, 4);
        patches.hearts_done = true;
    }
    if (patches.hearts_done && play && main_read(health) == 4 && main_read(kHudHearts) != 4) {
        main_write(kHudHearts, 4);
    }
    if (options.invincible && play) {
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
    // The main CPU may take its interrupt only inside 0xE05D-0xE067, and only
    // until it has passed 0xE0DF-0xE123 in the current frame.
    const std::uint16_t pc_now = main_cpu.pc;
    if (pc_now < 0xE0DF) {
        if (in(pc_now, 0xE05D, 0xE067) && !patches.irq_window_passed) {
            main_cpu.cc = std::uint8_t((main_cpu.cc & ~kFlagI) | kFlagF);
        } else {
            main_cpu.cc |= kFlagI | kFlagF;
        }
    } else if (pc_now <= 0xE123) {
        patches.irq_window_passed = true;
    } else {
        main_cpu.cc |= kFlagI | kFlagF;
    }
    if (main_read(kGameMode) == 0x0A) {
        patches.gameplay_seen = true;
    }
    const std::uint8_t v = main_read(kControlByte);
    const std::uint8_t nv = (patches.gameplay_seen || options.stage_select)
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

void Machine::patch_end_of_frame() {
    std::uint16_t pc = main_cpu.pc;
    bool jumped = false;
    // 1
    if (in(pc, 0xDA02, 0xDACF) && !patches.vram_cleared) {
        clear_vram();
        patches.vram_cleared = true;
    }
    // 2: the once-only jump to 0xDA02, which continues with row 4
    if (!patches.menu_skip_done && (in(pc, 0xD5C0, 0xD5CB) || in(pc, 0xD6D0, 0xD720))) {
        const std::uint8_t status = main_read(0x0000);
        if (status >= 0x0A && status <= 0x0D) {
            clear_vram();
            main_write(0x0000, 0x90);
            main_cpu.pc = 0xDA02;
            pc = 0xDA02;
            patches.vram_cleared = true;
            patches.menu_skip_done = true;
            jumped = true;
        }
    }
    // 3
    if (!jumped && in(pc, 0xD9EB, 0xDA00) && main_read(0x0000) == 0xA0) {
        main_write(0x0000, 0xA6);
    }
    // 4
    if (in(pc, 0xD6D0, 0xD6F4) && frame_counter >= 1600 && main_read(0x0000) != 0xA0) {
        main_write(0x0000, 0xA0);
    }
    // 5
    if (!patches.palette_patch_done && in(pc, 0xE0A8, 0xE0B5)) {
        palette_patch();
    }
    // 6
    if (!patches.boot_code_seen && in(pc, 0xE00A, 0xE1BF)) {
        patches.boot_code_seen = true;
    }
    // 7: attract input routing
    if (frame_counter > 2800 && !patches.boot_code_seen) {
        if (!patches.attract_routing &&
            (in(pc, 0xC013, 0xC06A) || in(pc, 0xC115, 0xC126) || in(pc, 0xE000, 0xE1FF))) {
            patches.attract_routing = true;
        }
        if (!patches.attract_routing) {
            memory.shared_ram[0x28] = std::uint8_t(input.bytes[0] & 0xD7);
            memory.shared_ram[0x2A] = std::uint8_t(input.bytes[3] & 0xDF);
        } else {
            memory.shared_ram[0x0B] = 0;
            memory.shared_ram[0x28] = input.bytes[0];
            memory.shared_ram[0x2A] = input.bytes[3];
        }
    }
    // 8
    if (patches.boot_code_seen && in(pc, 0xE04F, 0xE054) && ((banks.banks[0][6] >> 13) & 0x1FF) == 0x1FE) {
        main_write(0x0006, 0);
    }
    // 9
    if (patches.boot_done && in(pc, 0xE05D, 0xE066)) {
        main_write(0x0002, 0);
    }
    // 10
    if (!patches.boot_code_seen && patches.attract_routing && in(pc, 0xD5C0, 0xD5CB)) {
        clear_vram();
        memory.shared_ram[0x00] = 0;
        memory.shared_ram[0x0B] = 0;
        main_write(0x0000, 0xA6);
        main_cpu.pc = 0xC42C;
    }
}

} // namespace mw
