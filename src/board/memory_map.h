// The main and sub CPUs' 23-bit physical address space: program ROM, work
// RAM, shared RAM, a plain RAM, and the devices mapped among them (palette,
// video RAM, sprite RAM, tile-map controls, wavetable chip memory, the random
// chip). The bank controller translates logical addresses into this space.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mw {

class Video;
class Sound;

// The standard 32-bit Mersenne Twister (the sequence of std::mt19937), with
// its whole state in public fields so that a board state can hold it.
class Mt19937 {
public:
    static constexpr int kWords = 624;
    std::array<std::uint32_t, kWords> words{}; // the state vector
    int next = kWords;                          // index of the next word to temper; kWords: twist first

    explicit Mt19937(std::uint32_t seed_value = 5489u) { seed(seed_value); }
    void seed(std::uint32_t value);
    std::uint32_t operator()();

private:
    void twist();
};

// Small custom chip: eight write-only byte registers and a random register
// driven by MT19937.
class RandomChip {
public:
    static constexpr std::uint8_t kFixedByte = 0x5A; // what register 3 reads back
    static constexpr int kOutputRegister = 4;        // a read takes the generator's next output

    std::array<std::uint8_t, 8> regs{};   // written values, never read back
    Mt19937 generator{5489u};             // standard MT19937

    std::uint8_t read(int reg);           // register 4: low byte of the next output
    void write(int reg, std::uint8_t value) { regs[static_cast<std::size_t>(reg & 7)] = value; }
    void reset(std::uint32_t seed) {
        regs.fill(0);
        generator.seed(seed);
    }
};

class MemoryMap {
public:
    static constexpr std::size_t kProgramRomSize = 4194304; // 4 MiB
    static constexpr std::size_t kWorkRamSize = 32768;
    static constexpr std::size_t kSharedRamSize = 2048;
    static constexpr std::size_t kPlainRamSize = 2048;
    static constexpr std::uint32_t kSize = 0x800000;            // 23 address bits
    static constexpr std::uint32_t kProgramRomBase = 0x400000;  // program ROM from here to the end
    // The random chip's eight registers, at bits 4-6 of an address in
    // 0x2F8000-0x2F9FFF (mirrored through it).
    static constexpr std::uint32_t kRandomBase = 0x2F8000;
    static constexpr std::uint32_t kRandomEnd = 0x2FA000;
    static constexpr int random_register(std::uint32_t address) { return int((address >> 4) & 7); }

    std::vector<std::uint8_t> program_rom; // exactly 4 MiB once loaded
    std::vector<std::uint8_t> work_ram = std::vector<std::uint8_t>(kWorkRamSize);
    std::vector<std::uint8_t> shared_ram = std::vector<std::uint8_t>(kSharedRamSize);
    std::vector<std::uint8_t> plain_ram = std::vector<std::uint8_t>(kPlainRamSize);
    Video* video = nullptr;       // not owned
    Sound* sound = nullptr;       // not owned
    RandomChip* random = nullptr; // not owned

    // 23-bit physical address; unmapped reads give 0, unmapped writes are dropped.
    std::uint8_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint8_t value);
    // What read gives, where that read has no effect on any device; the
    // random chip's output register, whose reads move its generator, gives 0.
    std::uint8_t peek(std::uint32_t address);

    // Direct pointers for the 2 KiB physical page holding `address`: the page's
    // bytes when a read (or write) of any of them is a plain memory access
    // with no side effect, else null. Unmapped pages read as a page of zeros.
    const std::uint8_t* read_page(std::uint32_t address) const;
    std::uint8_t* write_page(std::uint32_t address);

    // Fails with Error "mainrom.bin must be 4 MiB" unless exactly 4194304 bytes.
    void set_program_rom(std::vector<std::uint8_t> image);
    void reset_rams();
};

} // namespace mw
