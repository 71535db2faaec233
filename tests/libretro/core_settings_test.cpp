// The options as the board sees them: each option's value reaches the
// board's switches and the sound block's resampler before the next frame,
// as the program's live options do. The core is driven here directly (the
// switches of the game have no effect a generated set would show).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "libretro/core.h"
#include "romset/fake_set.h"

namespace mw::libretro {
namespace {

// The front end: a system folder and the options' values, changed between frames.
struct Answers {
    static inline std::string system;
    static inline std::map<std::string, std::string> values;
    static inline bool changed = false;
    static bool environment(unsigned cmd, void* data) {
        switch (cmd) {
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
            *static_cast<const char**>(data) = system.c_str();
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = values.find(v->key);
            v->value = it == values.end() ? nullptr : it->second.c_str();
            return it != values.end();
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = changed;
            changed = false;
            return true;
        default:
            return false;
        }
    }
    static void video(const void*, unsigned, unsigned, std::size_t) {}
    static std::size_t audio(const std::int16_t*, std::size_t frames) { return frames; }
    static void poll() {}
    static std::int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }
};

struct SettingCase {
    const char* key;
    const char* value;
    bool stage_select, fast_boot, invincible, untouchable, band_limited;
};
const SettingCase kSettingCases[] = {
    {"mirewick_stage_select", "enabled", true, false, false, false, true},
    {"mirewick_fast_boot", "enabled", false, true, false, false, true},
    {"mirewick_invincible", "enabled", false, false, true, false, true},
    {"mirewick_untouchable", "enabled", false, false, false, true, true},
    {"mirewick_fm_resampler", "hold", false, false, false, false, false},
    {"mirewick_fm_resampler", "band-limited", false, false, false, false, true},
    {"mirewick_invincible", "disabled", false, false, false, false, true},
};

TEST(CoreSettings, EachOptionReachesTheBoardBeforeTheNextFrame) {
    test::TempFolder dir;
    Answers::system = dir.path().string();
    Host host{&Answers::environment, &Answers::video, &Answers::audio, &Answers::poll, &Answers::input, nullptr};
    Core core(host);
    ASSERT_TRUE(core.load({}));
    core.run();
    // The defaults: every switch off, the FM band-limited.
    EXPECT_EQ(core.board().switches.stage_select || core.board().switches.fast_boot ||
                  core.board().switches.invincible || core.board().switches.untouchable,
              false);
    EXPECT_TRUE(core.board().sound.band_limited);
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Answers::values = {{c.key, c.value}};
        Answers::changed = true;
        core.run();
        const Switches& s = core.board().switches;
        EXPECT_EQ(s.stage_select, c.stage_select);
        EXPECT_EQ(s.fast_boot, c.fast_boot);
        EXPECT_EQ(s.invincible, c.invincible);
        EXPECT_EQ(s.untouchable, c.untouchable);
        EXPECT_EQ(core.board().sound.band_limited, c.band_limited);
    }
}

} // namespace
} // namespace mw::libretro
