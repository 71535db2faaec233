// Expected prepared images for the generated set, built byte by byte from the
// layout of each image: which chip and which chip offset every image address
// holds. Deliberately naive: one address at a time, no copying of blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_set.h"

namespace mw::test {

// "mainrom.bin": eight 512 KiB slots in this order, each a 64 KiB program
// chip repeated.
inline std::uint8_t expected_main(std::uint32_t a) {
    static const std::vector<std::uint8_t>* const slots[8] = {
        &fake_chip("mw1_prg0.bin"), &fake_chip("mw1_prg1.bin"), &fake_chip("mw1_prg2.bin"),
        &fake_chip("mw1_prg3.bin"), &fake_chip("mw1_prg4.bin"), &fake_chip("mw3_prg5.bin"),
        &fake_chip("mw3_prg6.bin"), &fake_chip("mw3_prg7.bin")};
    return (*slots[a / 0x80000])[a % 0x10000];
}

inline std::uint8_t expected_audio(std::uint32_t a) {
    static const std::vector<std::uint8_t>& first = fake_chip("mw1_snd0b.bin");
    static const std::vector<std::uint8_t>& second = fake_chip("mw1_snd1.bin");
    return a < 0x10000 ? first[a] : second[a - 0x10000];
}

// Images made of 128 KiB chips laid end to end.
inline std::uint8_t expected_voice(std::uint32_t a) {
    static const std::vector<std::uint8_t>* const chips[4] = {&fake_chip("mw_voi-0.bin"), &fake_chip("mw_voi-1.bin"),
                                                              &fake_chip("mw_voi-2.bin"), &fake_chip("mw_voi-3.bin")};
    return (*chips[a / 0x20000])[a % 0x20000];
}

inline std::uint8_t expected_tiles(std::uint32_t a) {
    static const std::vector<std::uint8_t>* const chips[6] = {
        &fake_chip("mw_chr-0.bin"), &fake_chip("mw_chr-1.bin"), &fake_chip("mw_chr-2.bin"),
        &fake_chip("mw_chr-3.bin"), &fake_chip("mw_chr-4.bin"), &fake_chip("mw_chr-5.bin")};
    return (*chips[a / 0x20000])[a % 0x20000];
}

inline std::uint8_t expected_sprites(std::uint32_t a) {
    static const std::vector<std::uint8_t>* const chips[8] = {
        &fake_chip("mw_obj-0.bin"), &fake_chip("mw_obj-1.bin"), &fake_chip("mw_obj-2.bin"),
        &fake_chip("mw_obj-3.bin"), &fake_chip("mw_obj-4.bin"), &fake_chip("mw_obj-5.bin"),
        &fake_chip("mw_obj-6.bin"), &fake_chip("mw_obj-7.bin")};
    return (*chips[a / 0x20000])[a % 0x20000];
}

struct ImageCheck {
    const char* file;
    std::uint32_t size;
    std::uint8_t (*byte_at)(std::uint32_t);
};

inline const ImageCheck kImageChecks[] = {
    {"mainrom.bin", 4194304, expected_main},
    {"audiocpu.bin", 131072, expected_audio},
    {"mcu.bin", 4096, [](std::uint32_t a) { return fake_chip("vlx07-07b2.mcu")[a]; }},
    {"voice.bin", 524288, expected_voice},
    {"tgentmap.bin", 786432, expected_tiles},
    {"tgenmask.bin", 131072, [](std::uint32_t a) { return fake_chip("mw_chr-8.bin")[a]; }},
    {"sprites.bin", 1048576, expected_sprites},
};

// The expected image, built once per process one address at a time.
inline const std::vector<std::uint8_t>& expected_image(const ImageCheck& c) {
    static std::map<std::string, std::vector<std::uint8_t>> images;
    auto it = images.find(c.file);
    if (it == images.end()) {
        std::vector<std::uint8_t> image(c.size);
        for (std::uint32_t a = 0; a < c.size; ++a) {
            image[a] = c.byte_at(a);
        }
        it = images.emplace(c.file, std::move(image)).first;
    }
    return it->second;
}

// Checks the seven images in `folder` against the layout; reports the first
// differing address of each image.
inline void expect_images_of_fake_set(const std::filesystem::path& folder) {
    for (const ImageCheck& c : kImageChecks) {
        const std::vector<std::uint8_t> bytes = read_bytes(folder / c.file);
        const std::vector<std::uint8_t>& expected = expected_image(c);
        ASSERT_EQ(bytes.size(), expected.size()) << c.file;
        const auto diff = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
        EXPECT_TRUE(diff.first == bytes.end())
            << c.file << " differs at 0x" << std::hex << (diff.first - bytes.begin());
    }
}

} // namespace mw::test
