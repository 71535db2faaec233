// Generated stand-ins for the MAME set "gloamrot": the 30 files at their
// exact sizes, filled with deterministic bytes that depend on the file name
// and the offset, so every byte of a built image can be traced back to the
// chip and offset it came from. Never real dumps. Header-only, for any suite.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mw::test {

struct FakeRomFile {
    const char* name;
    std::uint32_t size;
};

// The set's 30 files as MAME names them, with their sizes.
inline constexpr std::array<FakeRomFile, 30> kFakeSetFiles{{
    {"mw1_prg0.bin", 65536},   {"mw1_prg1.bin", 65536},   {"mw1_prg2.bin", 65536},   {"mw1_prg3.bin", 65536},
    {"mw1_prg4.bin", 65536},   {"mw3_prg5.bin", 65536},   {"mw3_prg6.bin", 65536},   {"mw3_prg7.bin", 65536},
    {"mw1_snd0b.bin", 65536},  {"mw1_snd1.bin", 65536},   {"vlx07-07b2.mcu", 4096},
    {"mw_voi-0.bin", 131072},  {"mw_voi-1.bin", 131072},  {"mw_voi-2.bin", 131072},  {"mw_voi-3.bin", 131072},
    {"mw_chr-0.bin", 131072},  {"mw_chr-1.bin", 131072},  {"mw_chr-2.bin", 131072},  {"mw_chr-3.bin", 131072},
    {"mw_chr-4.bin", 131072},  {"mw_chr-5.bin", 131072},  {"mw_chr-8.bin", 131072},
    {"mw_obj-0.bin", 131072},  {"mw_obj-1.bin", 131072},  {"mw_obj-2.bin", 131072},  {"mw_obj-3.bin", 131072},
    {"mw_obj-4.bin", 131072},  {"mw_obj-5.bin", 131072},  {"mw_obj-6.bin", 131072},  {"mw_obj-7.bin", 131072},
}};

// Byte `offset` of the fake file `name` (name in lower case): a hash of both,
// so neighbouring bytes, files and mirror copies all differ.
inline std::uint8_t fake_rom_byte(std::string_view name, std::uint32_t offset) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a over the name
    for (char c : name) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::uint64_t z = h + 0x9E3779B97F4A7C15ull * (offset + 1ull); // splitmix64 finaliser
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint8_t>(z ^ (z >> 31));
}

inline std::vector<std::uint8_t> fake_rom_bytes(std::string_view name, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = fake_rom_byte(name, i);
    }
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string upper_case(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Writes the 30 files into `folder` (created when missing), optionally with
// upper-case names. The bytes do not depend on the letter case of the name.
inline void write_fake_set(const std::filesystem::path& folder, bool upper_case_names = false) {
    std::filesystem::create_directories(folder);
    for (const FakeRomFile& f : kFakeSetFiles) {
        const std::string name = upper_case_names ? upper_case(f.name) : std::string(f.name);
        write_bytes(folder / name, fake_rom_bytes(f.name, f.size));
    }
}

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("mw-test-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

} // namespace mw::test
