// Physical decode of the main and sub CPUs' address space.
#include "board/memory_map.h"

#include "shared/error.h"
#include "sound/sound.h"
#include "video/video.h"

namespace mw {

// Decodes physical addresses to ROM, RAM and devices, and generates the numbers that the random
// device returns. read and write handle single bytes, while read_page and write_page follow the
// same decode for whole 2 KiB pages and return a direct pointer where plain memory is enough. A
// null page means the access has to go through read or write, so a change to one decode must be
// made in the other too. The generator fills its state from a seed, refills it when all words are
// used, and tempers one word per draw.
void Mt19937::seed(std::uint32_t value) {
    words[0] = value;
    for (int i = 1; i < kWords; ++i) {
        const std::uint32_t prev = words[std::size_t(i - 1)];
        words[std::size_t(i)] = 1812433253u * (prev ^ (prev >> 30)) + std::uint32_t(i);
    }
    next = kWords;
}

// Works in place, so the loop must run upward: from i = 227 on, the word 397 places ahead wraps
// round to one already renewed in this pass, starting with word 0.
void Mt19937::twist() {
    constexpr int kShift = 397;
    for (int i = 0; i < kWords; ++i) {
        const std::uint32_t y = (words[std::size_t(i)] & 0x80000000u) | (words[std::size_t((i + 1) % kWords)] & 0x7FFFFFFFu);
        std::uint32_t v = words[std::size_t((i + kShift) % kWords)] ^ (y >> 1);
        if (y & 1u) {
            v ^= 0x9908B0DFu;
        }
        words[std::size_t(i)] = v;
    }
    next = 0;
}

std::uint32_t Mt19937::operator()() {
    if (next >= kWords) {
        twist();
    }
    // Tempering works on a copy; the stored word must stay as it is because the next twist builds
    // on it.
    std::uint32_t y = words[std::size_t(next++)];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

std::uint8_t RandomChip::read(int reg) {
    switch (reg & 7) {
    case kOutputRegister: return static_cast<std::uint8_t>(generator() & 0xFF);
    case 3: return kFixedByte;
    default: return 0;
    }
}

namespace {

constexpr std::uint32_t kPage = 0x800; // 2 KiB direct pages
// Shared by all unmapped pages, so it must stay const and never be handed out for writing.
const std::array<std::uint8_t, kPage> kZeroPage{};

// The page of `vec` at `offset`, when the whole page lies inside it.
template <typename Byte>
Byte* page_of(std::vector<std::uint8_t>& vec, std::uint32_t offset) {
    // A page that would run past the end gives null. That covers a ROM not yet loaded, where
    // read() does its own bounds check and returns 0.
    return std::size_t(offset) + kPage <= vec.size() ? vec.data() + offset : nullptr;
}
const std::uint8_t* page_of(const std::vector<std::uint8_t>& vec, std::uint32_t offset) {
    return std::size_t(offset) + kPage <= vec.size() ? vec.data() + offset : nullptr;
}

} // namespace

// Mirrors the decode of read() page by page.
const std::uint8_t* MemoryMap::read_page(std::uint32_t a) const {
    a &= (kSize - 1) & ~(kPage - 1);
    if (a >= kProgramRomBase) {
        return page_of(program_rom, a - kProgramRomBase);
    }
    if (a >= 0x300000) {
        return a < 0x308000 ? page_of(work_ram, a - 0x300000) : kZeroPage.data();
    }
    if (a < 0x2E0000) {
        return kZeroPage.data();
    }
    switch ((a >> 12) & 0x1F) {
    case 0x00: case 0x01: case 0x02: case 0x03:
    case 0x04: case 0x05: case 0x06: case 0x07: {
        if (video == nullptr) {
            return kZeroPage.data();
        }
        // A page is one palette plane's run of 0x800 colours, or the registers.
        const std::uint32_t off = a - 0x2E0000;
        const std::uint32_t index = (off >> 13) * 0x800;
        switch ((off >> 11) & 3) {
        case 0: return page_of(video->palette_r, index);
        case 1: return page_of(video->palette_g, index);
        case 2: return page_of(video->palette_b, index);
        default: return nullptr;
        }
    }
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        return video ? page_of(video->vram, a - 0x2F0000) : kZeroPage.data();
    case 0x18: case 0x19: // the random register moves on every read
        return random ? nullptr : kZeroPage.data();
    case 0x1C:
        if (a < 0x2FC800) {
            return page_of(plain_ram, a - 0x2FC000);
        }
        return video ? page_of(video->sprite_ram, a - 0x2FC800) : kZeroPage.data();
    case 0x1D: // control registers, mirrored every 32 bytes
    case 0x1E: // wavetable chip
        return nullptr;
    case 0x1F:
        return page_of(shared_ram, 0);
    default:
        return kZeroPage.data();
    }
}

std::uint8_t* MemoryMap::write_page(std::uint32_t a) {
    a &= (kSize - 1) & ~(kPage - 1);
    if (a >= kProgramRomBase || a < 0x2E0000) {
        return nullptr;
    }
    if (a >= 0x300000) {
        return a < 0x308000 ? page_of<std::uint8_t>(work_ram, a - 0x300000) : nullptr;
    }
    switch ((a >> 12) & 0x1F) {
    case 0x00: case 0x01: case 0x02: case 0x03:
    case 0x04: case 0x05: case 0x06: case 0x07: {
        if (video == nullptr) {
            return nullptr;
        }
        const std::uint32_t off = a - 0x2E0000;
        const std::uint32_t index = (off >> 13) * 0x800;
        switch ((off >> 11) & 3) {
        case 0: return page_of<std::uint8_t>(video->palette_r, index);
        case 1: return page_of<std::uint8_t>(video->palette_g, index);
        case 2: return page_of<std::uint8_t>(video->palette_b, index);
        default: return nullptr;
        }
    }
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        return video ? page_of<std::uint8_t>(video->vram, a - 0x2F0000) : nullptr;
    case 0x1C: // plain RAM; sprite RAM writes may request a latch
        return a < 0x2FC800 ? page_of<std::uint8_t>(plain_ram, a - 0x2FC000) : nullptr;
    case 0x1F:
        return page_of<std::uint8_t>(shared_ram, 0);
    default:
        return nullptr;
    }
}

void MemoryMap::set_program_rom(std::vector<std::uint8_t> image) {
    // The check comes before the move, so a refused image leaves the current ROM in place.
    if (image.size() != kProgramRomSize) {
        throw Error("mainrom.bin must be 4 MiB");
    }
    // The move replaces the old buffer, so ROM pointers obtained earlier from read_page must be
    // fetched again.
    program_rom = std::move(image);
}

// Restores the fixed sizes as well as the zeros; read and write index these RAMs without a bounds
// check and rely on those sizes.
void MemoryMap::reset_rams() {
    work_ram.assign(kWorkRamSize, 0);
    shared_ram.assign(kSharedRamSize, 0);
    plain_ram.assign(kPlainRamSize, 0);
}

std::uint8_t MemoryMap::read(std::uint32_t a) {
    a &= kSize - 1;
    if (a >= kProgramRomBase) {
        const std::uint32_t off = a - kProgramRomBase;
        return off < program_rom.size() ? program_rom[off] : 0;
    }
    if (a >= 0x300000) {
        return a < 0x308000 ? work_ram[a - 0x300000] : 0;
    }
    if (a < 0x2E0000) {
        return 0;
    }
    switch ((a >> 12) & 0x1F) { // 4 KiB pages of 0x2E0000-0x2FFFFF
    case 0x00: case 0x01: case 0x02: case 0x03:
    case 0x04: case 0x05: case 0x06: case 0x07:
        return video ? video->palette_read(a - 0x2E0000) : 0;
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        return video ? video->vram_read(a - 0x2F0000) : 0;
    case 0x18: case 0x19: // kRandomBase to kRandomEnd
        return random ? random->read(random_register(a)) : 0;
    case 0x1C:
        if (a < 0x2FC800) {
            return plain_ram[a - 0x2FC000];
        }
        return video ? video->sprite_ram_read(a - 0x2FC800) : 0;
    case 0x1D:
        return video ? video->control_read(static_cast<int>(a & 0x1F)) : 0;
    case 0x1E:
        return sound ? sound->wave_read(static_cast<int>(a & 0x3FF)) : 0;
    case 0x1F:
        return shared_ram[a & 0x7FF];
    default:
        return 0;
    }
}

std::uint8_t MemoryMap::peek(std::uint32_t a) {
    a &= kSize - 1;
    if (const std::uint8_t* page = read_page(a)) {
        return page[a & (kPage - 1)];
    }
    if (a >= kRandomBase && a < kRandomEnd && random_register(a) == RandomChip::kOutputRegister) {
        return 0;
    }
    return read(a);
}

void MemoryMap::write(std::uint32_t a, std::uint8_t v) {
    a &= kSize - 1;
    if (a >= kProgramRomBase) {
        return; // program ROM
    }
    if (a >= 0x300000) {
        if (a < 0x308000) {
            work_ram[a - 0x300000] = v;
        }
        return;
    }
    if (a < 0x2E0000) {
        return;
    }
    switch ((a >> 12) & 0x1F) {
    case 0x00: case 0x01: case 0x02: case 0x03:
    case 0x04: case 0x05: case 0x06: case 0x07:
        if (video) video->palette_write(a - 0x2E0000, v);
        return;
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        if (video) video->vram_write(a - 0x2F0000, v);
        return;
    case 0x18: case 0x19:
        if (random) random->write(random_register(a), v);
        return;
    case 0x1C:
        if (a < 0x2FC800) {
            plain_ram[a - 0x2FC000] = v;
        } else if (video) {
            video->sprite_ram_write(a - 0x2FC800, v);
        }
        return;
    case 0x1D:
        if (video) video->control_write(static_cast<int>(a & 0x1F), v);
        return;
    case 0x1E:
        if (sound) sound->wave_write(static_cast<int>(a & 0x3FF), v);
        return;
    case 0x1F:
        shared_ram[a & 0x7FF] = v;
        return;
    default:
        return;
    }
}

} // namespace mw
