// The first and the last byte of every range of the physical memory map:
// a write there changes exactly the one cell of the device the range
// belongs to (or nothing at all in the unmapped ranges and the program ROM),
// and a read gives that cell back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/memory_map.h"
#include "sound/sound.h"
#include "video/video.h"

namespace mw {
namespace {

struct Devices {
    MemoryMap map;
    Video video;
    Sound sound;
    RandomChip random;

    Devices() {
        video.reset();
        sound.reset();
        map.reset_rams();
        std::vector<std::uint8_t> rom(MemoryMap::kProgramRomSize);
        for (std::size_t i = 0; i < rom.size(); ++i) {
            rom[i] = std::uint8_t(i * 7 + 3);
        }
        map.set_program_rom(std::move(rom));
        map.video = &video;
        map.sound = &sound;
        map.random = &random;
    }

    // Every byte a physical write could change, end to end.
    std::vector<std::uint8_t> everything() {
        std::vector<std::uint8_t> all;
        auto add = [&all](const auto& bytes) { all.insert(all.end(), bytes.begin(), bytes.end()); };
        add(map.program_rom);
        add(map.work_ram);
        add(map.shared_ram);
        add(map.plain_ram);
        add(video.vram);
        add(video.palette_r);
        add(video.palette_g);
        add(video.palette_b);
        for (const std::uint16_t r : video.palette_regs) {
            all.push_back(std::uint8_t(r >> 8));
            all.push_back(std::uint8_t(r));
        }
        add(video.sprite_ram);
        add(video.tmap_control);
        add(random.regs);
        for (std::uint32_t a = 0; a < 0x400; ++a) {
            all.push_back(sound.wave_read(a));
        }
        return all;
    }
};

using Cell = std::function<std::uint8_t(Devices&)>;

struct Case {
    std::uint32_t address;
    Cell cell;        // the one byte the write must change; empty: nothing changes
    bool reads_back;  // a read of the address returns the cell
};

TEST(PhysicalMapEdges, FirstAndLastByteOfEveryRange) {
    const Case cases[] = {
        {0x000000, {}, false},
        {0x2DFFFF, {}, false},
        {0x2E0000, [](Devices& d) { return d.video.palette_r[0]; }, true},
        {0x2E7FFF, [](Devices& d) { return std::uint8_t(d.video.palette_regs[7]); }, true},
        {0x2E8000, {}, false},
        {0x2EFFFF, {}, false},
        {0x2F0000, [](Devices& d) { return d.video.vram[0]; }, true},
        {0x2F7FFF, [](Devices& d) { return d.video.vram[0x7FFF]; }, true},
        {0x2F8000, [](Devices& d) { return d.random.regs[0]; }, false},  // write-only registers
        {0x2F9FFF, [](Devices& d) { return d.random.regs[7]; }, false},
        {0x2FA000, {}, false},
        {0x2FBFFF, {}, false},
        {0x2FC000, [](Devices& d) { return d.map.plain_ram[0]; }, true},
        {0x2FC7FF, [](Devices& d) { return d.map.plain_ram[0x7FF]; }, true},
        {0x2FC800, [](Devices& d) { return d.video.sprite_ram[0]; }, true},
        {0x2FCFFF, [](Devices& d) { return d.video.sprite_ram[0x7FF]; }, true},
        {0x2FD000, [](Devices& d) { return d.video.tmap_control[0]; }, true},
        {0x2FDFFF, [](Devices& d) { return d.video.tmap_control[0x1F]; }, true},
        {0x2FE000, [](Devices& d) { return d.sound.wave_read(0); }, true},
        {0x2FEFFF, [](Devices& d) { return d.sound.wave_read(0x3FF); }, true},
        {0x2FF000, [](Devices& d) { return d.map.shared_ram[0]; }, true},
        {0x2FFFFF, [](Devices& d) { return d.map.shared_ram[0x7FF]; }, true},
        {0x300000, [](Devices& d) { return d.map.work_ram[0]; }, true},
        {0x307FFF, [](Devices& d) { return d.map.work_ram[0x7FFF]; }, true},
        {0x308000, {}, false},
        {0x3FFFFF, {}, false},
        {0x400000, {}, false},  // program ROM: reads below, writes ignored
        {0x7FFFFF, {}, false},
    };
    for (const Case& c : cases) {
        auto d = std::make_unique<Devices>();
        const std::vector<std::uint8_t> before = d->everything();
        const std::uint8_t value = 0xC5;
        d->map.write(c.address, value);
        const std::vector<std::uint8_t> after = d->everything();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            changed += before[i] != after[i];
        }
        if (c.cell) {
            EXPECT_EQ(changed, 1u) << std::hex << c.address;
            EXPECT_EQ(c.cell(*d), value) << std::hex << c.address;
            EXPECT_EQ(d->map.read(c.address), c.reads_back ? value : 0) << std::hex << c.address;
        } else {
            EXPECT_EQ(changed, 0u) << std::hex << c.address;
            const std::uint8_t rom = c.address >= 0x400000 ? std::uint8_t((c.address - 0x400000) * 7 + 3) : 0;
            EXPECT_EQ(d->map.read(c.address), rom) << std::hex << c.address;
        }
    }
}


// A peek gives what a read gives wherever the read has no effect, and 0 for
// the random chip's output register, whose reads move the generator.
TEST(PhysicalMapEdges, PeekReadsLikeAReadButNeverMovesTheRandomChip) {
    auto d = std::make_unique<Devices>();
    d->video.vram[0] = 0x77;
    d->video.sprite_ram[0x7FF] = 0x66;
    d->map.work_ram[0x7FFF] = 0x55;
    d->video.tmap_control[3] = 0x44;
    struct Case {
        std::uint32_t address;
        std::uint8_t value;
    };
    const Case cases[] = {
        {0x2F0000, 0x77},
        {0xAF0000, 0x77},  // above 23 bits: the same byte
        {0x2FCFFF, 0x66},
        {0x307FFF, 0x55},
        {0x2FD003, 0x44},  // a control register, not a direct page
        {0x400000, 0x03},  // program ROM byte 0 of the fixture
        {0x400001, 0x0A},
        {0x2F8030, 0x5A},  // random register 3: the fixed byte
        {0x2F8000, 0x00},  // random register 0
        {0x2F8040, 0x00},  // register 4, the output
        {0x2F9FC0, 0x00},  // register 4 again, near the end of the mirrors
        {0x2FA040, 0x00},  // past the chip
    };
    const Mt19937 before = d->random.generator;
    for (const Case& c : cases) EXPECT_EQ(d->map.peek(c.address), c.value) << std::hex << c.address;
    EXPECT_EQ(d->random.generator.words, before.words);
    EXPECT_EQ(d->random.generator.next, before.next);
    // The same register read moves it.
    Mt19937 expected = before;
    EXPECT_EQ(d->map.read(0x2F8040), std::uint8_t(expected() & 0xFF));
    EXPECT_EQ(d->random.generator.next, expected.next);
}

} // namespace
} // namespace mw
