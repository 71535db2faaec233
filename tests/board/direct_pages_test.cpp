// The CPUs' direct pages against the bus maps they stand in for: wherever a
// page is set, a read through it gives what the bus read gives, and a write
// through it lands where the bus write would, for every address of the
// 64 KiB space, after bank switches of every kind.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "board_fixture.h"

namespace mw {
namespace {

using test::BoardPrograms;
using test::make_board;

using BusRead = std::function<std::uint8_t(std::uint16_t)>;
using BusWrite = std::function<void(std::uint16_t, std::uint8_t)>;

void expect_pages_match(const DirectPages& pages, const BusRead& bus_read, const BusWrite& bus_write,
                        const std::string& what) {
    int direct = 0;
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        const auto addr = std::uint16_t(a);
        const std::size_t page = a >> DirectPages::kShift;
        const std::size_t at = a & DirectPages::kMask;
        if (const std::uint8_t* p = pages.read[page]) {
            ++direct;
            ASSERT_EQ(p[at], bus_read(addr)) << what << ": read of " << std::hex << a;
        }
        if (std::uint8_t* p = pages.write[page]) {
            ASSERT_NE(pages.read[page], nullptr) << what << ": a page written directly is read directly too";
            const std::uint8_t old = p[at];
            bus_write(addr, std::uint8_t(old ^ 0x5A));
            ASSERT_EQ(p[at], std::uint8_t(old ^ 0x5A)) << what << ": bus write of " << std::hex << a;
            p[at] = old;
            ASSERT_EQ(bus_read(addr), old) << what << ": page write of " << std::hex << a;
        }
    }
    EXPECT_GT(direct, 0) << what;
}

void fill_random(std::vector<std::uint8_t>& bytes, std::mt19937& rng) {
    for (auto& b : bytes) {
        b = std::uint8_t(rng());
    }
}

TEST(DirectPages, MainAndSubPagesFollowEveryBankWrite) {
    auto m = make_board(BoardPrograms{});
    std::mt19937 rng(17);
    fill_random(m->memory.work_ram, rng);
    fill_random(m->memory.shared_ram, rng);
    fill_random(m->memory.plain_ram, rng);
    fill_random(m->video.vram, rng);
    fill_random(m->video.palette_r, rng);
    fill_random(m->video.palette_g, rng);
    fill_random(m->video.palette_b, rng);
    fill_random(m->video.sprite_ram, rng);
    for (std::size_t i = 0; i < m->memory.program_rom.size(); i += 97) {
        m->memory.program_rom[i] = std::uint8_t(rng());
    }
    using Cpu = BankMapper::CpuId;
    const auto check = [&](const std::string& when) {
        expect_pages_match(
            m->main_cpu.pages, [&](std::uint16_t a) { return m->banks.read(Cpu::Main, a); },
            [&](std::uint16_t a, std::uint8_t v) { m->banks.write(Cpu::Main, a, v); }, "main, " + when);
        expect_pages_match(
            m->sub_cpu.pages, [&](std::uint16_t a) { return m->banks.read(Cpu::Sub, a); },
            [&](std::uint16_t a, std::uint8_t v) { m->banks.write(Cpu::Sub, a, v); }, "sub, " + when);
    };
    check("after reset");
    // Windows pointed at every region in turn: palette, video RAM, the
    // device block, work RAM, ROM, and unmapped space; then random banks.
    const std::uint8_t lows[] = {0x70, 0x71, 0x73, 0x78, 0x7B, 0x7D, 0x7E, 0x7F, 0x80, 0x84, 0x00, 0xFF};
    for (int round = 0; round < 30; ++round) {
        for (int window = 0; window < 8; ++window) {
            const auto base = std::uint16_t(0xE000 + window * 0x200);
            const std::uint8_t high = round < 12 ? (window == 7 ? 3 : 1) : std::uint8_t(rng() & 3);
            const std::uint8_t low = round < 12 ? lows[(round + window) % 12] : std::uint8_t(rng());
            m->banks.write(Cpu::Main, base, high);
            m->banks.write(Cpu::Main, std::uint16_t(base + 1), low);
            m->banks.write(Cpu::Sub, base, std::uint8_t(high ^ (round & 1)));
            m->banks.write(Cpu::Sub, std::uint16_t(base + 1), std::uint8_t(low + round));
        }
        m->banks.write(Cpu::Main, 0xFC00, std::uint8_t(rng())); // the sub CPU's boot bank
        check("round " + std::to_string(round));
    }
}

TEST(DirectPages, SoundCpuPagesFollowItsRomBank) {
    auto m = make_board(BoardPrograms{});
    std::mt19937 rng(5);
    fill_random(m->sound_program, rng);
    fill_random(m->sound_ram, rng);
    fill_random(m->memory.shared_ram, rng);
    m->refresh_pages(); // the images changed behind the board's back
    for (int bank = 0; bank < 8; ++bank) {
        m->sound_write(0xC001, std::uint8_t(bank << 4 | 0x0F));
        expect_pages_match(
            m->sound_cpu.pages, [&](std::uint16_t a) { return m->sound_read(a); },
            [&](std::uint16_t a, std::uint8_t v) { m->sound_write(a, v); }, "sound bank " + std::to_string(bank));
    }
    // A short image: pages beyond its end are left to the bus (0xFF there).
    m->sound_program.resize(0x2900);
    m->refresh_pages();
    m->sound_write(0xC000, 0x10);
    expect_pages_match(
        m->sound_cpu.pages, [&](std::uint16_t a) { return m->sound_read(a); },
        [&](std::uint16_t a, std::uint8_t v) { m->sound_write(a, v); }, "short image");
    EXPECT_EQ(m->sound_cpu.pages.read[0], nullptr); // bank 1 lies beyond the image
}

TEST(DirectPages, McuPagesFollowItsVoiceBank) {
    auto m = make_board(BoardPrograms{});
    std::mt19937 rng(9);
    fill_random(m->voice_data, rng);
    fill_random(m->memory.shared_ram, rng);
    for (auto& b : m->mcu_ram) {
        b = std::uint8_t(rng());
    }
    m->refresh_pages();
    for (const std::uint8_t bank : {0x00, 0xF8, 0xFA, 0xF5, 0xEC, 0xDD, 0xBE, 0x7F, 0x7C, 0x03}) {
        m->mcu_write(0xD800, bank);
        expect_pages_match(
            m->mcu.pages, [&](std::uint16_t a) { return m->mcu.read_byte(a); },
            [&](std::uint16_t a, std::uint8_t v) { m->mcu.write_byte(a, v); }, "voice bank " + std::to_string(bank));
        EXPECT_EQ(m->mcu.pages.read[0], nullptr); // the register page
        EXPECT_EQ(m->mcu.pages.write[0xC000 >> DirectPages::kShift], nullptr); // the shared byte-0 rule
    }
}

} // namespace
} // namespace mw
