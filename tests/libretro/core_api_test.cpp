// What the core tells a front end before and around a run: its info and AV
// info, the options in two languages, the pad's descriptors, the memory map,
// and the fast-forward it asks for during a fast boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core_fixture.h"

namespace mw::test {
namespace {

TEST_F(CoreTest, SystemInfo) {
    auto f = frontend();
    EXPECT_EQ(f->retro_api_version(), unsigned(RETRO_API_VERSION));
    retro_system_info info{};
    f->retro_get_system_info(&info);
    EXPECT_STREQ(info.library_name, "Mirewick");
    EXPECT_STREQ(info.library_version, MW_PROJECT_VERSION);
    EXPECT_STREQ(info.valid_extensions, "zip");
    EXPECT_TRUE(info.need_fullpath);
    EXPECT_TRUE(f->no_game_supported);
}

TEST_F(CoreTest, AvInfoAndPixelFormat) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    retro_system_av_info av{};
    f->retro_get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 288u);
    EXPECT_EQ(av.geometry.base_height, 224u);
    EXPECT_EQ(av.geometry.max_width, 288u);
    EXPECT_EQ(av.geometry.max_height, 224u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_DOUBLE_EQ(av.timing.fps, 48000.0 / 792.0); // 60.606...
    EXPECT_NEAR(av.timing.fps, 60.606, 0.001);
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 48000.0);
    EXPECT_EQ(f->pixel_format, int(RETRO_PIXEL_FORMAT_XRGB8888));
}

// key -> the English and Spanish label, and the values' order.
struct OptionCase {
    const char* key;
    const char* english;
    const char* spanish;
    const char* default_value;
    const char* first_value;
    const char* second_value;
};
const OptionCase kOptionCases[] = {
    {"mirewick_stage_select", "Stage select", "Selector de nivel", "disabled", "disabled", "enabled"},
    {"mirewick_fast_boot", "Fast boot", "Arranque rapido", "disabled", "disabled", "enabled"},
    {"mirewick_invincible", "Invincible", "Invencible", "disabled", "disabled", "enabled"},
    {"mirewick_untouchable", "Untouchable", "Intocable", "disabled", "disabled", "enabled"},
    {"mirewick_fm_resampler", "FM resampling", "Remuestreo FM", "band-limited", "band-limited", "hold"},
};

bool plain_ascii(const char* s) {
    return s == nullptr || std::all_of(s, s + std::strlen(s), [](char c) { return (unsigned char)c < 0x80; });
}

// The definitions point into the core, which goes when its front end goes:
// each language is checked while its front end lives.
void check_options(unsigned language) {
    TestFrontend f(MW_LIBRETRO_CORE, language);
    const bool spanish = language == RETRO_LANGUAGE_SPANISH;
    // English always; the front end's own language beside it when not English.
    EXPECT_EQ(f.local_options.empty(), !spanish);
    ASSERT_EQ(f.english_options.size(), std::size(kOptionCases));
    if (spanish) {
        ASSERT_EQ(f.local_options.size(), std::size(kOptionCases));
    }
    for (std::size_t i = 0; i < std::size(kOptionCases); ++i) {
        const OptionCase& c = kOptionCases[i];
        SCOPED_TRACE(c.key);
        const retro_core_option_v2_definition& d = spanish ? f.local_options[i] : f.english_options[i];
        EXPECT_STREQ(d.key, c.key);
        EXPECT_STREQ(d.desc, spanish ? c.spanish : c.english);
        EXPECT_STREQ(d.default_value, c.default_value);
        EXPECT_STREQ(d.values[0].value, c.first_value);
        EXPECT_STREQ(d.values[1].value, c.second_value);
        EXPECT_EQ(d.values[2].value, nullptr);
        EXPECT_TRUE(plain_ascii(d.desc) && plain_ascii(d.info) && plain_ascii(d.values[0].label) &&
                    plain_ascii(d.values[1].label));
    }
}

TEST(CoreOptions, DeclaredInEnglish) { check_options(RETRO_LANGUAGE_ENGLISH); }
TEST(CoreOptions, DeclaredInSpanish) { check_options(RETRO_LANGUAGE_SPANISH); }

// The resampler: band-limited by default, held when asked (the frame
// tests compare either with the program's).
TEST_F(CoreTest, ResamplerOptionChangesTheSound) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(40);
    const std::vector<std::int16_t> held_sound(f->sound.begin(), f->sound.end());
    f->unload();
    f->sound.clear();
    f->set_option("mirewick_fm_resampler", "hold");
    ASSERT_TRUE(f->load({}));
    f->run(40);
    EXPECT_FALSE(f->sound == held_sound); // band-limited by default, held when asked
}

// The DIP switches: stage select presses the one the program's input
// presses with it, L3 the test switch; either way the board's input byte,
// and so its state, differs from a run without.
TEST_F(CoreTest, StageSelectAndL3SetTheirDipSwitches) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(2);
    const std::vector<std::uint8_t> plain = f->serialize();
    f->unload();
    ASSERT_TRUE(f->load({}));
    f->run(2, [](int) { return std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_L3}; });
    const std::vector<std::uint8_t> test_switch = f->serialize();
    EXPECT_FALSE(test_switch == plain);
    f->unload();
    f->set_option("mirewick_stage_select", "enabled");
    ASSERT_TRUE(f->load({}));
    f->run(2);
    const std::vector<std::uint8_t> stage_select = f->serialize();
    EXPECT_FALSE(stage_select == plain);
    EXPECT_FALSE(stage_select == test_switch);
}

// Fast boot: the front end is asked to run unpaced from the first frame,
// while the power-on tests run, and back once they are over (here the
// generated set's program releases the other processors); never without it.
TEST_F(CoreTest, FastBootAsksForFastForward) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        auto f = frontend();
        f->option_values["mirewick_fast_boot"] = on ? "enabled" : "disabled";
        ASSERT_TRUE(f->load(mame()));
        f->run(30);
        EXPECT_EQ(f->fast_forward, (on ? std::vector<bool>{true, false} : std::vector<bool>{}));
    }
}

// The front end's reset restarts the game: the board's frame count (bytes
// 40-47 of a state file) starts again from zero.
TEST_F(CoreTest, ResetRestartsTheBoard) {
    const auto frame_of = [](const std::vector<std::uint8_t>& state) {
        std::uint64_t n = 0;
        std::memcpy(&n, state.data() + 40, 8);
        return n;
    };
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(30);
    EXPECT_EQ(frame_of(f->serialize()), 30u);
    f->retro_reset();
    EXPECT_EQ(frame_of(f->serialize()), 0u);
    f->run(5);
    EXPECT_EQ(frame_of(f->serialize()), 5u);
}

TEST_F(CoreTest, InputDescriptorsNameTheRetroPad) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    const std::pair<unsigned, const char*> want[] = {
        {RETRO_DEVICE_ID_JOYPAD_UP, "Up"},        {RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
        {RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},    {RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
        {RETRO_DEVICE_ID_JOYPAD_B, "Attack"},     {RETRO_DEVICE_ID_JOYPAD_A, "Jump"},
        {RETRO_DEVICE_ID_JOYPAD_START, "Start"},  {RETRO_DEVICE_ID_JOYPAD_SELECT, "Coin"},
        {RETRO_DEVICE_ID_JOYPAD_L3, "Test switch"},
    };
    ASSERT_EQ(f->input_descriptors.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(f->input_descriptors[i].port, 0u);
        EXPECT_EQ(f->input_descriptors[i].device, unsigned(RETRO_DEVICE_JOYPAD));
        EXPECT_EQ(f->input_descriptors[i].id, want[i].first);
        EXPECT_STREQ(f->input_descriptors[i].description, want[i].second);
    }
}

// The work RAM at 0x300000, the plain RAM at 0x2FC000 and the shared RAM
// at 0x2FF000, each the board's own bytes: what the core's RAM holds after
// a frame is what a state says it holds.
TEST_F(CoreTest, MemoryMapsDescribeTheMainCpusRam) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    struct Area {
        std::size_t start, len;
        bool system_ram;
    };
    const Area want[] = {{0x300000, 0x8000, true}, {0x2FC000, 0x800, false}, {0x2FF000, 0x800, false}};
    ASSERT_EQ(f->memory_map.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f->memory_map[i].start, want[i].start);
        EXPECT_EQ(f->memory_map[i].len, want[i].len);
        EXPECT_EQ((f->memory_map[i].flags & RETRO_MEMDESC_SYSTEM_RAM) != 0, want[i].system_ram);
        EXPECT_NE(f->memory_map[i].ptr, nullptr);
    }
    EXPECT_EQ(f->retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM), f->memory_map[0].ptr);
    EXPECT_EQ(f->retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x8000u);
    f->run(60);
    const auto* work = static_cast<const std::uint8_t*>(f->memory_map[0].ptr);
    EXPECT_TRUE(std::any_of(work, work + 0x8000, [](std::uint8_t b) { return b != 0; })); // the demo's RAM in use
    // A byte written through the map is the board's: it is in the state.
    const std::vector<std::uint8_t> before = f->serialize();
    static_cast<std::uint8_t*>(f->memory_map[0].ptr)[0x1234] ^= 0x5A;
    EXPECT_FALSE(f->serialize() == before);
    static_cast<std::uint8_t*>(f->memory_map[0].ptr)[0x1234] ^= 0x5A;
    EXPECT_TRUE(f->serialize() == before);
}

} // namespace
} // namespace mw::test
