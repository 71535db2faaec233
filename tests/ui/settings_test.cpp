// The settings table walked row by row: every row reads, writes and clamps;
// the file's first lines stay in their original order; the menu texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../romset/fake_set.h"
#include "ui/options.h"
#include "ui/settings.h"

namespace fs = std::filesystem;
using namespace mw;
using mw::test::TempFolder;

namespace {

// Returns the whole file as one string, which lets a test look at the saved lines themselves and
// not only at what load_options makes of them. A file that cannot be opened gives an empty string,
// so the line count checked by the caller would fail.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the parser on text in memory, so the row tests need no file. Keys and values are joined by
// hand as "key=value", with a newline between two lines.
Options load_text(const std::string& text) { return parse_options_text(text); }

} // namespace

TEST(Settings, KeysAreUniqueAndEachRowHasItsField) {
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        const Setting& s = kSettings[i];
        // Starting at i + 1 compares each pair once and never a row with itself.
        for (std::size_t j = i + 1; j < std::size(kSettings); ++j) {
            EXPECT_NE(s.key, kSettings[j].key);
        }
        // The kind decides which member pointer of the row must be set: flag for a switch, number
        // for a number or a choice, bindings for the rest.
        const bool has_field = s.kind == SettingKind::Switch   ? s.flag != nullptr
                               : s.kind == SettingKind::Number || s.kind == SettingKind::Choice ? s.number != nullptr
                                                                                               : s.bindings != nullptr;
        EXPECT_TRUE(has_field) << s.key;
        // The tests below rely on lo <= fallback <= hi when they work out a value that differs
        // from the default.
        EXPECT_LE(s.lo, s.fallback) << s.key;
        EXPECT_LE(s.fallback, s.hi) << s.key;
        // The address is compared, so the lookup must give the table's own row and not an equal
        // copy.
        EXPECT_EQ(find_setting(s.key), &s);
    }
    EXPECT_EQ(find_setting("linear_filter"), nullptr);
    // Keys are case-sensitive: "volume" is a row, "Volume" is not.
    EXPECT_EQ(find_setting("Volume"), nullptr);
}

TEST(Settings, EveryRowReadsItsValueAndClampsAtBothEnds) {
    for (const Setting& s : kSettings) {
        const std::string k(s.key);
        // A value inside the range other than the default.
        const std::int32_t inside = s.fallback == s.hi ? s.lo : s.fallback + 1;
        EXPECT_EQ(setting_value(s, load_text(k + "=" + std::to_string(inside))), inside) << k;
        if (s.kind == SettingKind::Switch) {
            EXPECT_EQ(setting_value(s, load_text(k + "=yes")), 1) << k;
            // A switch reads an unknown word as off, while a number keeps its earlier value, as
            // the two-line check below shows. Hence the switch leaves the loop here.
            EXPECT_EQ(setting_value(s, load_text(k + "=nonsense")), 0) << k;
            continue;
        }
        EXPECT_EQ(setting_value(s, load_text(k + "=" + std::to_string(s.hi + 1000))), s.hi) << k;
        EXPECT_EQ(setting_value(s, load_text(k + "=" + std::to_string(s.lo - 1000))), s.lo) << k;
        // The same limits again, one step outside and without the parser, so a failure shows
        // whether the clamp or the reading is at fault.
        EXPECT_EQ(clamp_setting(s, s.hi + 1), s.hi) << k;
        EXPECT_EQ(clamp_setting(s, s.lo - 1), s.lo) << k;
        EXPECT_EQ(clamp_setting(s, inside), inside) << k;
        // Not a number: the earlier line's value stays.
        const std::string two_lines = k + "=" + std::to_string(inside) + "\n" + k + "=many";
        EXPECT_EQ(setting_value(s, load_text(two_lines)), inside) << k;
    }
}

TEST(Settings, EveryRowIsWrittenOnItsLineAndReadBack) {
    // Each row a value other than its default, written and read back.
    Options o;
    // Values other than the defaults matter here: a row that was not written or not read would
    // come back as its default and fail the comparison.
    for (const Setting& s : kSettings) {
        set_setting(s, o, s.fallback == s.hi ? s.lo : s.fallback + 1);
    }
    TempFolder tmp;
    ASSERT_TRUE(save_options(tmp / "options.cfg", o));
    const std::string text = read_text(tmp / "options.cfg");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // One line for each row, plus the heading that starts with "#". The heading is why row i is
    // found at lines[i + 1] below.
    ASSERT_EQ(lines.size(), std::size(kSettings) + 1);
    EXPECT_EQ(lines[0].substr(0, 1), "#");
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        const Setting& s = kSettings[i];
        EXPECT_EQ(lines[i + 1], std::string(s.key) + "=" + std::to_string(setting_value(s, o)));
    }
    const Options back = load_options(tmp / "options.cfg");
    for (const Setting& s : kSettings) {
        EXPECT_EQ(setting_value(s, back), setting_value(s, o)) << s.key;
    }
}

TEST(Settings, TheOriginalThirtyTwoLinesComeFirstInTheirOrder) {
    const char* const original[] = {
        "stage_select", "skip_checksum", "invincible", "untouchable", "uncap_fps", "debug_menu", "mono_audio",
        "fullscreen",   "stretch",       "image_filter", "language",  "vsync",     "scale",      "volume",
        "gamepad",      "key0",          "pad0",         "key1",      "pad1",      "key2",       "pad2",
        "key3",         "pad3",          "key4",         "pad4",      "key5",      "pad5",       "key6",
        "pad6",         "key7",          "pad7"};
    // 31 keys and the heading line make the original 32 lines.
    ASSERT_GE(std::size(kSettings), std::size(original));
    // Only the listed keys are compared, so new rows may be added after them. Inserting one among
    // them, or swapping two, fails here.
    for (std::size_t i = 0; i < std::size(original); ++i) {
        EXPECT_EQ(kSettings[i].key, original[i]);
    }
}

TEST(Settings, MenuTexts) {
    struct Case {
        const char* key;
        int value;
        int language;
        const char* text;
    };
    // Some values test more than wording: a scale of 9 is limited to 6 before it is printed, and
    // the key0 and gamepad rows give an empty text.
    const Case cases[] = {
        {"fullscreen", 1, 0, "Fullscreen: On"},     {"fullscreen", 0, 1, "Pantalla completa: No"},
        {"stretch", 1, 0, "Fit: Stretch"},          {"stretch", 0, 1, "Ajuste: Entero"},
        {"scale", 4, 0, "Scale: 4x"},               {"scale", 9, 1, "Escala: 6x"},
        {"image_filter", 2, 0, "Filter: CRT lines"}, {"image_filter", 7, 1, "Filtro: HD"},
        {"vsync", 1, 1, "VSync: Si"},               {"uncap_fps", 0, 0, "Unlock FPS: Off"},
        {"uncap_fps", 1, 1, "FPS sin limite: Si"},  {"volume", 90, 0, "Volume: 90%"},
        {"mono_audio", 1, 0, "Mono: On"},           {"language", 0, 0, "Language: English"},
        {"language", 1, 1, "Idioma: Espanol"},      {"run_ahead", 0, 0, "Run-ahead: Off"},
        {"run_ahead", 1, 0, "Run-ahead: 1 frame"},  {"run_ahead", 2, 1, "Anticipacion: 2 cuadros"},
        {"rewind", 0, 1, "Rebobinado: No"},         {"rewind", 1, 0, "Rewind: On"},
        {"audio_resampler", 0, 0, "FM resampling: Hold"},
        {"audio_resampler", 1, 0, "FM resampling: Band-limited"},
        {"audio_resampler", 1, 1, "Remuestreo FM: Limitado en banda"},
        {"audio_resampler", 0, 1, "Remuestreo FM: Retencion"},
        {"video_format", 0, 0, "Video recording: MKV (exact)"},
        {"video_format", 1, 1, "Grabar video: MP4 (compacto)"},
        {"video_scale", 4, 0, "MP4 video scale: 4x"},
        {"video_scale", 2, 1, "Escala del video MP4: 2x"},
        {"key0", 82, 0, ""},                        {"gamepad", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const Setting* s = find_setting(c.key);
        // Stops the test on an unknown key, since the next line dereferences the pointer.
        ASSERT_NE(s, nullptr) << c.key;
        EXPECT_EQ(setting_text(*s, c.value, ui_text(c.language)), c.text) << c.key << " " << c.value;
    }
}

TEST(Settings, PendingComparesOnlyTheMenuSettings) {
    for (const Setting& s : kSettings) {
        // Exactly one row differs between a and b. The two must count as equal only if that row is
        // on no menu tab.
        Options a, b;
        set_setting(s, b, s.fallback == s.hi ? s.lo : s.fallback + 1);
        EXPECT_EQ(same_menu_settings(a, b), s.tab == MenuTab::None) << s.key;
        Options c;
        // c starts with the defaults. The copy must carry over the changed value of a menu row and
        // leave a row without a tab at its default.
        copy_menu_settings(b, c);
        EXPECT_EQ(setting_value(s, c), s.tab == MenuTab::None ? s.fallback : setting_value(s, b)) << s.key;
    }
}
