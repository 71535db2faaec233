// "options.cfg": lines to values, the default file, round trips and saves
// that cannot complete.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../romset/fake_set.h"
#include "ui/options.h"

namespace fs = std::filesystem;
using namespace mw;
using mw::test::TempFolder;

namespace {

// Every stored field by its file key, read independently of the file format.
std::vector<std::pair<std::string, int>> fields(const Options& o) {
    std::vector<std::pair<std::string, int>> f{
        {"stage_select", o.stage_select}, {"skip_checksum", o.skip_checksum}, {"invincible", o.invincible},
        {"untouchable", o.untouchable},   {"uncap_fps", o.uncap_fps},         {"debug_menu", o.debug_menu},
        {"mono_audio", o.mono_audio},     {"fullscreen", o.fullscreen},       {"stretch", o.stretch},
        {"vsync", o.vsync},               {"scale", o.scale},                 {"volume", o.volume},
        {"gamepad", o.gamepad},           {"image_filter", o.image_filter},   {"language", o.language},
        {"dirty", o.dirty},
    };
    for (int i = 0; i < 8; ++i) {
        f.emplace_back("key" + std::to_string(i), o.keys[static_cast<std::size_t>(i)]);
        f.emplace_back("pad" + std::to_string(i), o.pads[static_cast<std::size_t>(i)]);
    }
    f.emplace_back("run_ahead", o.run_ahead);
    f.emplace_back("rewind", o.rewind);
    f.emplace_back("fast_forward_max", o.fast_forward_max);
    f.emplace_back("state_slot", o.state_slot);
    f.emplace_back("audio_resampler", o.audio_resampler);
    f.emplace_back("video_format", o.video_format);
    f.emplace_back("video_scale", o.video_scale);
    f.emplace_back("competition_mode", o.competition_mode);
    f.emplace_back("show_inputs", o.show_inputs);
    f.emplace_back("video_overlays", o.video_overlays);
    return f;
}

// Binary, so that "\r" and the exact byte counts some tests depend on reach the loader unchanged
// on every platform. An existing file is emptied first, and the stream is flushed and closed on
// return, before the loader opens the file.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// In text mode: the file is written with the platform's line ends, which
// reading in text mode turns back into '\n'.
std::string read_text(const fs::path& path) {
    // A file that cannot be opened comes back as an empty string, so a comparison with expected
    // text fails instead of throwing.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file a first run leaves behind, typed out line by line.
const std::string kDefaultFile =
    "# Mirewick options. Edited by the Escape menu and the F1 menu.\n"
    "stage_select=0\nskip_checksum=1\ninvincible=0\nuntouchable=0\nuncap_fps=0\ndebug_menu=0\n"
    "mono_audio=0\nfullscreen=0\nstretch=0\nimage_filter=0\nlanguage=0\nvsync=1\nscale=3\nvolume=100\n"
    "gamepad=0\n"
    "key0=82\npad0=11\nkey1=81\npad1=12\nkey2=80\npad2=13\nkey3=79\npad3=14\n"
    "key4=29\npad4=2\nkey5=27\npad5=0\nkey6=30\npad6=6\nkey7=34\npad7=4\n"
    "run_ahead=0\nrewind=1\nfast_forward_max=8\nstate_slot=0\naudio_resampler=1\nframe_delay_auto=1\nshow_stats=0\n"
    "video_format=0\nvideo_scale=4\nsound_output=1\ncompetition_mode=0\nshow_inputs=0\nvideo_overlays=0\n";

} // namespace

TEST(Options, DefaultsMatchTheDefaultFile) {
    Options o;
    EXPECT_EQ(fields(o), (std::vector<std::pair<std::string, int>>{
                             {"stage_select", 0}, {"skip_checksum", 1}, {"invincible", 0}, {"untouchable", 0},
                             {"uncap_fps", 0},    {"debug_menu", 0},    {"mono_audio", 0}, {"fullscreen", 0},
                             {"stretch", 0},      {"vsync", 1},         {"scale", 3},      {"volume", 100},
                             {"gamepad", 0},      {"image_filter", 0},  {"language", 0},   {"dirty", 0},
                             {"key0", 82},        {"pad0", 11},         {"key1", 81},      {"pad1", 12},
                             {"key2", 80},        {"pad2", 13},         {"key3", 79},      {"pad3", 14},
                             {"key4", 29},        {"pad4", 2},          {"key5", 27},      {"pad5", 0},
                             {"key6", 30},        {"pad6", 6},          {"key7", 34},      {"pad7", 4},
                             {"run_ahead", 0},    {"rewind", 1},        {"fast_forward_max", 8},
                             {"state_slot", 0},   {"audio_resampler", 1}, {"video_format", 0},
                             {"video_scale", 4},  {"competition_mode", 0},
                             {"show_inputs", 0},  {"video_overlays", 0}}));
}

// Numbers outside a field's range move to the nearest limit: volume=250 gives 100, scale=0 gives
// 1, pad0=-7 gives -1. Leading digits are enough, so 42abc is 42. Text without a number, or a
// number too large for an int, leaves the earlier value. Where the default would hide the
// difference, a first line sets another value: after volume=20, the line volume=-2147483649 leaves
// 20, while a clamp would give 0.
TEST(Options, FileLinesToValues) {
    // A '#' cuts off the rest of the line before the '=' is looked for, so stage_select#=1 sets
    // nothing and stage_select=1#0 gives 1. Spaces, tabs and a trailing "\r" around key and value
    // are dropped. Key names must match exactly, including case. For most flags 1, true, yes and
    // on in any case mean 1 and other text means 0, even an empty value, unlike the number fields,
    // which keep what they had.
    struct Case {
        const char* text;  // file contents
        // Must be spelled as in fields(), not as in the text: the linear_filter rows name
        // image_filter here.
        const char* field; // nullptr: the whole record stays at its defaults
        int value;
    };
    // Language takes a number, limited to 0 or 1, or a word in lower case. An unknown word such as
    // Spanish keeps the earlier value, which the row that starts with language=1 makes visible.
    // linear_filter sets image_filter only as long as no image_filter line has come before it; an
    // image_filter line that follows always replaces it.
    const Case cases[] = {
        {"volume=250", "volume", 100},
        {"volume=-5", "volume", 0},
        {"volume=loud", "volume", 100},
        {"volume=30\nvolume=loud", "volume", 30},
        {"volume=42abc", "volume", 42},
        {"volume=+50", "volume", 50},
        {"volume=99999999999", "volume", 100},
        {"volume=20\nvolume=-2147483649", "volume", 20},
        {"volume=", "volume", 100},
        {"volume=7\nvolume=8", "volume", 8},
        {"scale=0", "scale", 1},
        {"scale=-3", "scale", 1},
        {"scale=9", "scale", 6},
        {"scale=5", "scale", 5},
        {"gamepad=16", "gamepad", 15},
        {"gamepad=-1", "gamepad", 0},
        {"image_filter=9", "image_filter", 7},
        {"image_filter=-1", "image_filter", 0},
        {"pad0=-7", "pad0", -1},
        {"pad0=150", "pad0", 101},
        {"pad7=100", "pad7", 100},
        {"key0=600", "key0", 511},
        {"key0=-1", "key0", 0},
        {"key7=44", "key7", 44},
        {"key8=5", nullptr, 0},
        {"key00=5", nullptr, 0},
        {"keyA=5", nullptr, 0},
        {"pad-1=5", nullptr, 0},
        {"Volume=5", nullptr, 0},
        {"VSYNC=0", nullptr, 0},
        {"stage_select=TRUE", "stage_select", 1},
        {"stage_select=Yes", "stage_select", 1},
        {"stage_select=on", "stage_select", 1},
        {"  stage_select  =  1  # a comment", "stage_select", 1},
        {"\tstage_select\t=\ton\t\r", "stage_select", 1},
        {"stage_select=1#0", "stage_select", 1},
        {"#stage_select=1", nullptr, 0},
        {"stage_select#=1", nullptr, 0},
        {"stage_select 1", nullptr, 0},
        {"stage_select=y", "stage_select", 0},
        {"skip_checksum=off", "skip_checksum", 0},
        {"skip_checksum=", "skip_checksum", 0},
        {"skip_checksum=2", "skip_checksum", 0},
        {"skip_checksum=no", "skip_checksum", 0},
        {"vsync=false", "vsync", 0},
        {"debug_menu=yes", "debug_menu", 1},
        {"mono_audio=1\r", "mono_audio", 1},
        {"language=Spanish", "language", 0},
        {"language=1\nlanguage=Spanish", "language", 1},
        {"language=7", "language", 1},
        {"language=-3", "language", 0},
        {"language=es", "language", 1},
        {"language=spanish", "language", 1},
        {"language=espanol", "language", 1},
        {"language=espa\xC3\xB1ol", "language", 1},
        {"language=1\nlanguage=english", "language", 0},
        {"language=1\nlanguage=en", "language", 0},
        {"language=ES", "language", 0},
        {"linear_filter=1", "image_filter", 1},
        {"linear_filter=0", "image_filter", 0},
        {"image_filter=0\nlinear_filter=1", "image_filter", 0},
        {"linear_filter=true\nimage_filter=3", "image_filter", 3},
        {"image_filter=5\nlinear_filter=0", "image_filter", 5},
        {"unknown_key=3\n\n=5\n", nullptr, 0},
        {"run_ahead=2", "run_ahead", 2},
        {"run_ahead=3", "run_ahead", 2},
        {"run_ahead=-1", "run_ahead", 0},
        {"run_ahead=one", "run_ahead", 0},
        {"rewind=0", "rewind", 0},
        {"rewind=off", "rewind", 0},
        {"rewind=yes", "rewind", 1},
        {"fast_forward_max=1", "fast_forward_max", 2},
        {"fast_forward_max=16", "fast_forward_max", 16},
        {"fast_forward_max=17", "fast_forward_max", 16},
        {"fast_forward_max=4", "fast_forward_max", 4},
        {"state_slot=9", "state_slot", 9},
        {"state_slot=10", "state_slot", 9},
        {"state_slot=-2", "state_slot", 0},
        {"state_slot=5x", "state_slot", 5},
        {"audio_resampler=0", "audio_resampler", 0},
        {"audio_resampler=off", "audio_resampler", 0},
        {"audio_resampler=1", "audio_resampler", 1},
        {"video_format=1", "video_format", 1},
        {"video_format=2", "video_format", 1},
        {"video_format=-1", "video_format", 0},
        {"video_scale=1", "video_scale", 1},
        {"video_scale=8", "video_scale", 8},
        {"video_scale=9", "video_scale", 8},
        {"video_scale=0", "video_scale", 1},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so no options.cfg from an earlier row can be read.
        TempFolder tmp;
        write_text(tmp / "options.cfg", c.text);
        Options expected;
        // Starts from the full list of defaults and changes at most one entry, so a line that also
        // disturbs some other field fails its row.
        std::vector<std::pair<std::string, int>> want = fields(expected);
        if (c.field != nullptr) {
            // Catches a field name misspelled in the table. Without this the wanted list would
            // silently stay at the defaults and the row would test something else.
            bool found = false;
            // Bound by reference, since the assignment has to change the list itself and not a
            // copy of the pair.
            for (auto& [key, v] : want) {
                if (key == c.field) {
                    v = c.value;
                    found = true;
                }
            }
            ASSERT_TRUE(found) << c.field;
        }
        EXPECT_EQ(fields(load_options(tmp / "options.cfg")), want) << c.text;
    }
}

TEST(Options, FirstLoadWritesTheDefaultFile) {
    TempFolder tmp;
    const Options o = load_options(tmp / "options.cfg");
    EXPECT_EQ(fields(o), fields(Options{}));
    const std::string text = read_text(tmp / "options.cfg");
    EXPECT_EQ(text, kDefaultFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45);
    EXPECT_FALSE(fs::exists(tmp / "options.cfg.tmp"));
}

TEST(Options, RoundTripOfEveryField) {
    Options o;
    o.stage_select = true;
    o.skip_checksum = false;
    o.invincible = true;
    o.untouchable = true;
    o.uncap_fps = true;
    o.debug_menu = true;
    o.mono_audio = true;
    o.fullscreen = true;
    o.stretch = true;
    o.vsync = false;
    o.scale = 6;
    o.volume = 0;
    o.gamepad = 15;
    o.image_filter = 7;
    o.language = 1;
    o.keys = {4, 5, 6, 7, 0, 511, 100, 200};
    o.pads = {-1, 0, 25, 100, 101, 3, -1, 9};
    o.run_ahead = 2;
    o.rewind = false;
    o.fast_forward_max = 16;
    o.state_slot = 9;
    o.audio_resampler = false;
    o.video_format = 1;
    o.video_scale = 2;
    o.competition_mode = true;
    o.show_inputs = true;
    o.video_overlays = true;
    o.dirty = true;

    TempFolder tmp;
    ASSERT_TRUE(save_options(tmp / "options.cfg", o));
    Options loaded = load_options(tmp / "options.cfg");
    EXPECT_FALSE(loaded.dirty);
    loaded.dirty = true;
    EXPECT_EQ(fields(loaded), fields(o));
    const std::string text = read_text(tmp / "options.cfg");
    EXPECT_NE(text.find("\npad0=-1\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45);
}

// A file written before run-ahead, rewind, fast-forward and the slot were
// settings: every line it has is read, the four new ones keep their defaults,
// and the next save appends them after the old lines.
TEST(Options, AnOlderFileLoadsWithTheNewDefaults) {
    const std::string old_file =
        "# Mirewick options. Edited by the Escape menu and the F1 menu.\n"
        "stage_select=0\nskip_checksum=1\ninvincible=0\nuntouchable=0\nuncap_fps=0\ndebug_menu=0\n"
        "mono_audio=0\nfullscreen=0\nstretch=0\nimage_filter=0\nlanguage=0\nvsync=1\nscale=3\nvolume=40\n"
        "gamepad=0\n"
        "key0=82\npad0=11\nkey1=81\npad1=12\nkey2=80\npad2=13\nkey3=79\npad3=14\n"
        "key4=29\npad4=2\nkey5=27\npad5=0\nkey6=30\npad6=6\nkey7=34\npad7=4\n";
    TempFolder tmp;
    write_text(tmp / "options.cfg", old_file);
    const Options o = load_options(tmp / "options.cfg");
    EXPECT_EQ(o.volume, 40);
    EXPECT_EQ(o.run_ahead, 0);
    EXPECT_TRUE(o.rewind);
    EXPECT_EQ(o.fast_forward_max, 8);
    EXPECT_EQ(o.state_slot, 0);
    EXPECT_TRUE(o.audio_resampler);
    ASSERT_TRUE(save_options(tmp / "options.cfg", o));
    EXPECT_EQ(read_text(tmp / "options.cfg"),
              old_file + "run_ahead=0\nrewind=1\nfast_forward_max=8\nstate_slot=0\naudio_resampler=1\n"
                             "frame_delay_auto=1\nshow_stats=0\nvideo_format=0\nvideo_scale=4\nsound_output=1\ncompetition_mode=0\nshow_inputs=0\nvideo_overlays=0\n");
}

TEST(Options, LanguageIsWrittenAsZeroOrOne) {
    // Values no load would produce, put straight into the record: the save itself has to bring 5
    // down to 1 and -2 up to 0 instead of writing the raw number.
    for (const auto& [held, written] : {std::pair{5, "language=1\n"}, std::pair{-2, "language=0\n"}}) {
        Options o;
        o.language = held;
        TempFolder tmp;
        ASSERT_TRUE(save_options(tmp / "options.cfg", o));
        EXPECT_NE(read_text(tmp / "options.cfg").find(written), std::string::npos) << held;
    }
}

// A save writes the record and not the text it came from, so the result is the default file with
// two values changed, in the standard order. The old linear_filter line returns as image_filter.
TEST(Options, SavingAfterLoadDropsCommentsAndUnknownKeys) {
    TempFolder tmp;
    write_text(tmp / "options.cfg", "# mine\nfoo=bar\nvolume = 55 # quieter\nlinear_filter=1\r\n");
    const Options o = load_options(tmp / "options.cfg");
    ASSERT_TRUE(save_options(tmp / "options.cfg", o));
    std::string expected = kDefaultFile;
    // The counts 10 and 14 are the lengths of the searched texts. If a default or a key name
    // changes, the search text and its count have to change together.
    expected.replace(expected.find("volume=100"), 10, "volume=55");
    expected.replace(expected.find("image_filter=0"), 14, "image_filter=1");
    EXPECT_EQ(read_text(tmp / "options.cfg"), expected);
}

TEST(Options, AFailedSaveReturnsFalseAndLeavesTheOldFileWhole) {
    TempFolder tmp;
    Options o;
    o.volume = 12;

    // The save does not create missing parent folders; it fails and leaves nothing behind.
    EXPECT_FALSE(save_options(tmp / "missing" / "options.cfg", o));
    EXPECT_FALSE(fs::exists(tmp / "missing"));

    // A folder under the file's own name cannot be replaced by a file. The temporary file beside
    // it must be gone after the failure as well.
    fs::create_directory(tmp / "dir.cfg");
    EXPECT_FALSE(save_options(tmp / "dir.cfg", o));
    EXPECT_TRUE(fs::is_directory(tmp / "dir.cfg"));
    EXPECT_FALSE(fs::exists(tmp / "dir.cfg.tmp"));

    // A load whose default file cannot be written still gives the defaults.
    EXPECT_EQ(fields(load_options(tmp / "missing" / "options.cfg")), fields(Options{}));
}

TEST(Options, AByteOrderMarkAtTheStartIsIgnored) {
    TempFolder tmp;
    // The three bytes are the UTF-8 mark some editors put in front. The escape \xBF ends only
    // because 'v' is no hexadecimal digit; a key starting with a to f would need the string split
    // after the mark.
    write_text(tmp / "options.cfg", "\xEF\xBB\xBFvolume=40\nscale=2\n");
    const LoadedOptions loaded = load_options_file(tmp / "options.cfg");
    EXPECT_EQ(loaded.options.volume, 40);
    EXPECT_EQ(loaded.options.scale, 2);
    // An empty reason means the file was read normally, so callers can tell this from a load that
    // fell back to defaults.
    EXPECT_EQ(loaded.unreadable, "");
    // Only at the very start: elsewhere the bytes are part of the key.
    write_text(tmp / "options.cfg", "scale=2\n\xEF\xBB\xBFvolume=40\n");
    EXPECT_EQ(load_options(tmp / "options.cfg").volume, 100);
}

// A file that is there but cannot be read gives the defaults and the reason,
// and is left exactly as it was.
TEST(Options, AFileThatCannotBeReadIsLeftAlone) {
    TempFolder tmp;
    // 64 KiB is still read; one byte more is not.
    std::string fits = "volume=33\n";
    // Fills the file with one long comment line up to exactly 65536 bytes, so volume=33 remains
    // its only setting.
    fits.resize(64 * 1024, '#');
    write_text(tmp / "fits.cfg", fits);
    const LoadedOptions small = load_options_file(tmp / "fits.cfg");
    EXPECT_EQ(small.unreadable, "");
    EXPECT_EQ(small.options.volume, 33);

    // 65537 bytes, still with volume=33 in its first line. The file is refused as a whole: the
    // defaults expected below show that not even the part within the limit is applied.
    const std::string big = fits + "#";
    write_text(tmp / "options.cfg", big);
    const LoadedOptions loaded = load_options_file(tmp / "options.cfg");
    EXPECT_EQ(loaded.unreadable, "larger than 64 KiB");
    EXPECT_EQ(fields(loaded.options), fields(Options{}));
    // Giving back defaults must not lead to writing them, or the user's own file would be lost.
    EXPECT_EQ(read_text(tmp / "options.cfg"), big);

    fs::create_directory(tmp / "folder.cfg");
    const LoadedOptions folder = load_options_file(tmp / "folder.cfg");
    EXPECT_EQ(folder.unreadable, "not a regular file");
    EXPECT_TRUE(fs::is_directory(tmp / "folder.cfg"));
    // Also shows that no default or temporary file was placed inside the folder.
    EXPECT_TRUE(fs::is_empty(tmp / "folder.cfg"));

    // A missing file is no problem: it is created.
    const LoadedOptions first = load_options_file(tmp / "new.cfg");
    EXPECT_EQ(first.unreadable, "");
    EXPECT_EQ(read_text(tmp / "new.cfg"), kDefaultFile);
}

TEST(Options, ParseOptionLineAppliesOnePair) {
    Options o;
    // The caller keeps this flag from one line to the next; it records that an image_filter line
    // has come by. All calls below share it, as the lines of one file would.
    bool seen = false;
    // The flag is still false, so the old key takes effect, and "yes" counts as 1.
    parse_option_line("linear_filter", "yes", o, seen);
    EXPECT_EQ(o.image_filter, 1);
    parse_option_line("image_filter", "2", o, seen);
    EXPECT_TRUE(seen);
    // Would set 1, but the flag is set by now, so the 2 from image_filter stays.
    parse_option_line("linear_filter", "1", o, seen);
    EXPECT_EQ(o.image_filter, 2);
    parse_option_line("image_filter", "x", o, seen); // not a number: kept, but still seen
    EXPECT_EQ(o.image_filter, 2);
}
