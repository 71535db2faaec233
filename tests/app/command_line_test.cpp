// Command-line parsing: rules in order, value-taking options at the end of the
// line, path options with "=", numbers, and the usage text.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "shared/error.h"

namespace mw {
namespace {

// Checks how an argument list becomes a CommandLine: which fields an option sets, which words are
// ignored, and which mistakes throw an Error with an exact message. parse() puts "prog" in front
// as the program path, so the tests list only what a user would type after it. Options are read
// from left to right, so a later positional replaces an earlier path, and help or version ends the
// reading where it stands. The last tests compare the version and usage text that go with these
// options.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

// Injection frames count from 0, so frame 0 is a real choice and -1 has to stand for no injection.
TEST(CommandLine, DefaultsMatchTheTables) {
    const CommandLine cl = parse({});
    EXPECT_EQ(cl.program_path, "prog");
    EXPECT_FALSE(cl.config.headless);
    EXPECT_FALSE(cl.config.trace_main);
    EXPECT_FALSE(cl.config.probe);
    EXPECT_EQ(cl.config.trace_count, 0u);
    EXPECT_EQ(cl.config.scale, 3);
    EXPECT_EQ(cl.config.probe_out_dir, "build/probe");
    EXPECT_EQ(cl.config.coin_frame, -1);
    EXPECT_EQ(cl.config.start_frame, -1);
    EXPECT_EQ(cl.config.input_hold_frames, 4);
    EXPECT_EQ(cl.config.right_frame, -1);
    EXPECT_EQ(cl.config.right_hold_frames, 60);
    EXPECT_FALSE(cl.rom_source_given);
    EXPECT_TRUE(cl.data_folder.empty());
    EXPECT_FALSE(cl.prepare);
    EXPECT_EQ(cl.frame_limit, 0);
    EXPECT_FALSE(cl.scale_given);
    EXPECT_FALSE(cl.skip_checksum);
    EXPECT_FALSE(cl.help);
}

// Calls the parser directly, because parse() would add a program name. A count of 0 with a null
// array must give the fallback name and not read argv[0].
TEST(CommandLine, MissingProgramPathBecomesMirewick) {
    const CommandLine cl = parse_command_line(0, nullptr);
    EXPECT_EQ(cl.program_path, "mirewick");
}

// White space is skipped, one sign may follow, and digits count up to the first other character:
// "12abc" gives 12 and "3.9" gives 3. With no digit straight after the sign the result is 0, as
// for "- 3". Values beyond 32 bits stop at the nearest limit and do not wrap.
TEST(CommandLine, NumbersReadLikeALeadingInteger) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},       {"  17", 17},  {"+5", 5},        {"-12", -12}, {"12abc", 12},
        {"abc", 0},       {"", 0},       {"- 3", 0},       {"3.9", 3},   {"99999999999", 2147483647},
        {"-99999999999", -2147483648LL}, {"\t8", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_int32(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(parse_uint64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parse_uint64("99999999999999999999"), 18446744073709551615ull);
    // A minus sign is accepted for the unsigned reader and negates modulo 2^64, so "-1" gives the
    // largest value, the same result as the overflow case above.
    EXPECT_EQ(parse_uint64("-1"), 18446744073709551615ull);
    EXPECT_EQ(parse_uint64("7x"), 7u);
}

// The values differ from the defaults, so an option that was matched but not stored would show up
// here.
TEST(CommandLine, ValueOptionsSetTheirFields) {
    const CommandLine cl = parse({"--frames", "12", "--probe-out", "out/dir", "--coin-frame", "100", "--start-frame",
                                  "200", "--input-hold", "6", "--right-frame", "30", "--right-hold", "9", "--scale", "9",
                                  "--skip-checksum"});
    EXPECT_EQ(cl.frame_limit, 12);
    EXPECT_EQ(cl.config.probe_out_dir, "out/dir");
    EXPECT_EQ(cl.config.coin_frame, 100);
    EXPECT_EQ(cl.config.start_frame, 200);
    EXPECT_EQ(cl.config.input_hold_frames, 6);
    EXPECT_EQ(cl.config.right_frame, 30);
    EXPECT_EQ(cl.config.right_hold_frames, 9);
    EXPECT_EQ(cl.config.scale, 9);
    EXPECT_TRUE(cl.scale_given);
    EXPECT_TRUE(cl.skip_checksum);
    // A frame limit by itself leaves the window on; --probe and --trace-main are what imply
    // headless.
    EXPECT_FALSE(cl.config.headless);
}

TEST(CommandLine, ProbeAndTraceImplyHeadless) {
    const CommandLine probe = parse({"--probe", "5"});
    EXPECT_EQ(probe.frame_limit, 5);
    EXPECT_TRUE(probe.config.headless);
    EXPECT_TRUE(probe.config.probe);

    // A count of 0 equals the default count, so trace_main has to record that the option was given
    // at all.
    const CommandLine trace = parse({"--trace-main", "0"});
    EXPECT_TRUE(trace.config.trace_main);
    EXPECT_EQ(trace.config.trace_count, 0u);
    EXPECT_TRUE(trace.config.headless);
}

// Without a following word the option does not match as a value option. It is then dropped like an
// unknown dash word, which is why neither a limit nor a ROM path appears and --probe does not
// switch to headless. A value without digits is still a value and reads as 0.
TEST(CommandLine, ValueOptionAtTheEndFallsThroughAndIsIgnored) {
    const CommandLine cl = parse({"--frames"});
    EXPECT_EQ(cl.frame_limit, 0);
    EXPECT_FALSE(cl.rom_source_given);
    const CommandLine probe = parse({"--probe"});
    EXPECT_FALSE(probe.config.probe);
    EXPECT_FALSE(probe.config.headless);
    const CommandLine bad = parse({"--frames", "many"});
    EXPECT_EQ(bad.frame_limit, 0);
}

// --headless is used up as the frame count, reads as 0 and is not looked at again as an option.
// Path options differ: they refuse a word that begins with a dash.
TEST(CommandLine, ValueIsConsumedEvenWhenItLooksLikeAnOption) {
    const CommandLine cl = parse({"--frames", "--headless"});
    EXPECT_EQ(cl.frame_limit, 0);
    EXPECT_FALSE(cl.config.headless);
}

// The debugger on for one launch: F1 opens it without the option set.
TEST(CommandLine, DebugTurnsTheDebuggerOn) {
    EXPECT_FALSE(parse({}).debug);
    EXPECT_TRUE(parse({"--debug"}).debug);
    EXPECT_NE(usage_text("m").find("\n  --debug           F1 opens the debugger on this launch (option debug_menu=1)\n"),
              std::string::npos);
}

// A window without sound; the window itself stays (no headless run).
TEST(CommandLine, NoSoundKeepsTheWindow) {
    EXPECT_FALSE(parse({}).config.no_sound);
    const CommandLine cl = parse({"--no-sound", "--frames", "5"});
    EXPECT_TRUE(cl.config.no_sound);
    EXPECT_FALSE(cl.config.headless);
    EXPECT_EQ(cl.frame_limit, 5);
}

TEST(CommandLine, PathOptions) {
    struct Case {
        std::vector<const char*> args;
        bool rom_given;
        std::string rom;
        std::string data;
    };
    // "--game=" counts as given although its path is empty, so rom_source_given cannot be derived
    // from the path. A positional and --game write the same field, so in "--game g p" the later p
    // replaces g.
    const std::vector<Case> cases = {
        {{"--game", "a.zip"}, true, "a.zip", ""},
        {{"--game=b.zip"}, true, "b.zip", ""},
        {{"--game="}, true, "", ""},
        {{"--data", "d"}, false, "", "d"},
        {{"--data=e"}, false, "", "e"},
        {{"--data="}, false, "", ""},
        {{"--gamex", "pos"}, true, "pos", ""}, // not the option: ignored, then a positional
        {{"one", "two"}, true, "two", ""},     // the last positional wins
        {{"--game", "g", "p"}, true, "p", ""},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.rom_source_given, c.rom_given) << c.args[0];
        EXPECT_EQ(cl.rom_source.string(), c.rom) << c.args[0];
        EXPECT_EQ(cl.data_folder.string(), c.data) << c.args[0];
    }
}

TEST(CommandLine, PathOptionWithoutValueFails) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // A word that begins with a dash is not taken as the path, so "--game --headless" fails just
    // like a bare "--game".
    const std::vector<Case> cases = {
        {{"--game"}, "--game needs a path"},
        {{"--game", "--headless"}, "--game needs a path"},
        {{"--data"}, "--data needs a path"},
        {{"--data", "-h"}, "--data needs a path"},
        {{"--game", "--help"}, "--game needs a path"}, // fails before the later --help
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << c.args[0];
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CommandLine, RunAheadTakesZeroOneOrTwo) {
    EXPECT_EQ(parse({}).config.run_ahead, -1); // the option decides
    for (const char* n : {"0", "1", "2"}) {
        // The texts are single digits, so n[0] - '0' is the expected number: '2' - '0' gives 2.
        EXPECT_EQ(parse({"--run-ahead", n}).config.run_ahead, n[0] - '0') << n;
    }
    // The first element spells out its type so that the compiler can deduce the list type for the
    // plain braces after it. The option wants the whole text to match: "12" fails although it
    // starts with a valid digit, and "-1" fails although it is the value of an unset field.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--run-ahead"}, {"--run-ahead", "3"}, {"--run-ahead", "-1"},
          {"--run-ahead", "x"}, {"--run-ahead", "12"}, {"--run-ahead", ""}}) {
        try {
            parse(args);
            // The first case has no value, so args[1] may be read only after the size check.
            ADD_FAILURE() << "no error for " << (args.size() > 1 ? args[1] : "nothing");
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "--run-ahead needs a frame count of 0, 1 or 2");
        }
    }
    // The newline at the front of the searched text makes sure the entry starts a line of its own.
    EXPECT_NE(usage_text("m").find("\n  --run-ahead N     Show every frame N frames (0-2) ahead on this launch\n"),
              std::string::npos);
}

// The window follows the option unless told; a run without one, or with a
// frame count, holds the FM samples unless told.
TEST(CommandLine, AudioResamplerDefaultsToTheHoldWithoutAWindow) {
    struct Case {
        std::vector<const char*> args;
        std::int32_t expected;
    };
    // -1 means that nothing was decided here. Headless runs and runs with a frame count turn that
    // into 0, while --wav alone leaves it at -1. An explicit value holds in either order:
    // "--audio-resampler 1 --headless" stays 1, so the implied 0 must not overwrite a choice made
    // earlier on the line.
    const Case cases[] = {
        {{}, -1},
        {{"--audio-resampler", "1"}, 1},
        {{"--audio-resampler", "0"}, 0},
        {{"--wav", "x.wav"}, -1},
        {{"--headless"}, 0},
        {{"--probe", "600"}, 0},
        {{"--frames", "10"}, 0},
        {{"--frames", "10", "--wav", "x.wav"}, 0},
        {{"--trace-main", "5"}, 0},
        {{"--verify-movie", "m.mwmovie"}, 0},
        {{"--probe", "600", "--audio-resampler", "1"}, 1},
        {{"--audio-resampler", "1", "--headless", "--wav", "x.wav"}, 1},
        {{"--headless", "--audio-resampler", "0"}, 0},
    };
    for (const Case& c : cases) {
        // The first case has no arguments, so args[0] must not be read for its message.
        EXPECT_EQ(parse(c.args).config.audio_resampler, c.expected) << (c.args.empty() ? "no arguments" : c.args[0]);
    }
    // Only the exact texts "0" and "1" pass; words such as "on" and the empty text throw, where
    // parse_int32 would quietly read 0.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--audio-resampler"}, {"--audio-resampler", "2"}, {"--audio-resampler", "-1"},
          {"--audio-resampler", "on"}, {"--audio-resampler", ""}}) {
        try {
            parse(args);
            ADD_FAILURE() << "no error for " << (args.size() > 1 ? args[1] : "nothing");
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "--audio-resampler needs 0 (hold) or 1 (band-limited)");
        }
    }
}

// The path is optional here. A following word with a dash is left in place and parsed as an
// option, so --headless still takes effect where --game would have thrown.
TEST(CommandLine, PrepareTakesAPathButNotAnOption) {
    const CommandLine with_path = parse({"--prepare", "set.zip"});
    EXPECT_TRUE(with_path.prepare);
    EXPECT_TRUE(with_path.rom_source_given);
    EXPECT_EQ(with_path.rom_source, "set.zip");

    const CommandLine with_flag = parse({"--prepare", "--headless"});
    EXPECT_TRUE(with_flag.prepare);
    EXPECT_FALSE(with_flag.rom_source_given);
    EXPECT_TRUE(with_flag.config.headless);
}

// A --game without a path would throw if it were reached, so the first case proves that reading
// stops at -h. Values set before the help option are kept: --frames 4 stays, while the later
// --scale is not seen.
TEST(CommandLine, HelpStopsAtOnceAndOtherSpellingsAreIgnored) {
    const CommandLine h = parse({"-h", "--game"}); // the later --game is never looked at
    EXPECT_TRUE(h.help);
    const CommandLine late = parse({"--frames", "4", "--help", "--scale", "2"});
    EXPECT_TRUE(late.help);
    EXPECT_EQ(late.frame_limit, 4);
    EXPECT_FALSE(late.scale_given);
    // Spelling and case must match exactly. A near miss is dropped as an unknown option and does
    // not become a ROM path.
    for (const char* other : {"-help", "--HELP", "-H"}) {
        const CommandLine cl = parse({other});
        EXPECT_FALSE(cl.help) << other;
        EXPECT_FALSE(cl.rom_source_given) << other;
    }
}

TEST(CommandLine, VersionStopsAtOnceLikeHelp) {
    const CommandLine v = parse({"--version", "--game"}); // the later --game is never looked at
    EXPECT_TRUE(v.version);
    EXPECT_FALSE(v.help);
    // Whichever of the two comes first ends the parsing, so the flags are not both set.
    const CommandLine first = parse({"--version", "--help"});
    EXPECT_TRUE(first.version);
    EXPECT_FALSE(first.help);
    const CommandLine help_first = parse({"-h", "--version"});
    EXPECT_TRUE(help_first.help);
    EXPECT_FALSE(help_first.version);
    for (const char* other : {"-version", "--VERSION", "-v", "--version=1"}) {
        const CommandLine cl = parse({other});
        EXPECT_FALSE(cl.version) << other;
        EXPECT_FALSE(cl.rom_source_given) << other;
    }
}

TEST(CommandLine, VersionTextNamesTheProjectReleaseThenItsLicences) {
    const std::string text = version_text();
    const std::string first = std::string("Mirewick ") + MW_PROJECT_VERSION + "\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
    // The copyright line whole, then each fact on the lines after the
    // first (wherever the lines break), as the packages' texts say it.
    const std::string copyright = "\nCopyright (c) 2026-2027 Mirewick contributors\n";
    EXPECT_EQ(text.find(copyright), first.size() - 1) << text;
    std::string flat = text.substr(first.size());
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const std::vector<std::string> said = {
        "BSD 3-clause licence",
        "GNU GPL version 2 or later",
#if defined(_WIN32)
        "FFmpeg's DLLs", "x264", "licenses\\", "README.txt",
#else
        "Debian's FFmpeg", "/usr/share/doc/mirewick/copyright",
#endif
    };
    for (const std::string& s : said) {
        EXPECT_NE(flat.find(s), std::string::npos) << s << " not in:\n" << text;
    }
#if !defined(_WIN32)
    // The copyright line is the LICENSE file's own.
    std::ifstream in(std::string(MW_SOURCE_DIR) + "/LICENSE");
    ASSERT_TRUE(in) << "LICENSE missing";
    const std::string licence((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(licence.rfind("BSD 3-Clause License\n", 0), 0u);
    EXPECT_NE(licence.find(copyright), std::string::npos);
#endif
}

TEST(CommandLine, UsageTextIsExact) {
    const std::string expected =
        "Usage: /x/mirewick [rom_path] [options]\n"
        "  rom_path          Prepared rom/ folder, MAME ROM folder, or gloamrot.zip\n"
        "                    (default: auto-find rom/ or gloamrot.zip next to the exe)\n"
        "  --game PATH       Same as rom_path (for launchers)\n"
        "  --data PATH       Folder for options.cfg and prepared rom/ (BRAVENTIX_DATA)\n"
        "  --prepare [path]  Build rom/ from a zip or MAME folder, then exit\n"
        "  --headless        Null present/audio (CI / smoke)\n"
        "  --no-sound        Play in the window without a sound device (option sound_output=0)\n"
        "  --frames N        Run N frames then exit\n"
        "  --probe N         Headless N frames + write build/probe status/PPM\n"
        "  --probe-out DIR   Probe output directory (default build/probe)\n"
        "  --coin-frame N    Inject Coin 1 at 0-based frame N\n"
        "  --start-frame N   Inject Start 1 at 0-based frame N\n"
        "  --input-hold N    Hold injected inputs N frames (default 4)\n"
        "  --right-frame N   Inject Player 1 right at 0-based frame N\n"
        "  --right-hold N    Hold right N frames (default 60)\n"
        "  --trace-main N    Dump N main-CPU instructions then exit\n"
        "  --scale N         Integer window scale (default 3)\n"
        "  --skip-checksum   Run RAM/ROM/VRAM tests uncapped on this launch\n";
    const std::string usage = usage_text("/x/mirewick");
    EXPECT_EQ(usage.substr(0, expected.size()), expected);
    const std::string last = "  --version         Print the program's version and exit\n";
    ASSERT_GE(usage.size(), last.size());
    EXPECT_EQ(usage.substr(usage.size() - last.size()), last); // listed after all the others
}

TEST(CommandLine, DebugTraceAnywhereIsAFlag) {
    EXPECT_FALSE(parse({"--debug-script", "s.txt"}).debug_trace_anywhere);
    const CommandLine cl = parse({"--debug-script", "s.txt", "--debug-trace-anywhere"});
    EXPECT_TRUE(cl.debug_trace_anywhere);
    EXPECT_EQ(cl.debug_script_path, "s.txt");
}

TEST(CommandLine, RecordVideoTakesAPath) {
    EXPECT_EQ(parse({"--record-video", "run.mkv", "--probe", "9"}).config.record_video_path, "run.mkv");
    EXPECT_EQ(parse({"--probe", "9"}).config.record_video_path, "");
    try {
        parse({"--record-video"});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "--record-video needs a path");
    }
    EXPECT_NE(usage_text("m").find("\n  --record-video PATH  Record the run as a video: .mkv exact (lossless H.264\n"
                                   "                    RGB, float PCM), .mp4 compact (H.264 4x, AAC)\n"),
              std::string::npos);
}

} // namespace
} // namespace mw
