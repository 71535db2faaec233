// Command-line parsing and the usage text.
#include "app/command_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "shared/error.h"

namespace mw {

namespace {

// Skips white space and a sign; returns the sign and the digits' start.
const char* number_start(const char* text, bool& negative) {
    // Written here on every path, so the caller's value is never left over from before. Only one
    // sign is taken and no space may follow it: "--5" and "- 5" both stop at a character that is
    // no digit and read as 0.
    negative = false;
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    while (*text != 0 && std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool begins_with_dash(const char* arg) { return arg[0] == '-'; }

} // namespace

// Reads leading digits and ignores what follows them, so "12ab" gives 12 and "abc" gives 0. There
// is no error result: a caller that must refuse bad text has to compare the text itself, as
// --run-ahead does.
std::int32_t parse_int32(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    bool negative = false;
    const char* p = number_start(text, negative);
    std::int64_t value = 0;
    // The magnitude is gathered as a positive number, and the negative side reaches one further:
    // 2147483648 against 2147483647. Negating in 64 bits keeps the lowest value exact.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    for (; is_digit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps the 64-bit product small. For "99999999999" the tenth
        // digit makes 9999999999, which is cut to 2147483647; the eleventh makes 21474836479 and
        // is cut again.
        if (value > limit) {
            value = limit; // saturate, keep consuming digits
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::uint64_t parse_uint64(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    bool negative = false;
    const char* p = number_start(text, negative);
    std::uint64_t value = 0;
    bool overflow = false;
    for (; is_digit(*p); ++p) {
        const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
        // Tested before multiplying, since there is no wider type to hold an overflowed result.
        // With 1844674407370955161 gathered so far, a next digit of 5 still fits and gives the
        // maximum, while 6 sets the flag.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
        } else {
            value = value * 10 + digit;
        }
    }
    // The flag decides alone, because value holds only the digits that fitted. It also comes
    // before the sign, so an overflowing negative number gives the maximum too.
    if (overflow) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // A minus sign wraps modulo 2^64, so "-1" gives the largest value.
    return negative ? std::uint64_t(0) - value : value;
}

// Accepts "--game=PATH" and "--game PATH". Returns false with index and out untouched when the
// argument is another option. In the two-argument form index is left on the path, so the caller's
// loop increment then steps past it.
bool read_path_option(int& index, int argc, const char* const* argv, std::string_view name,
                      std::filesystem::path& out) {
    const std::string_view arg = argv[index];
    // An argument shorter than the name yields a shorter piece here and fails the comparison, so
    // arg is at least as long as name from here on.
    if (arg.substr(0, name.size()) != name) {
        return false;
    }
    if (arg.size() > name.size()) {
        // A longer word that merely starts with the name, such as "--database" for "--data", is a
        // different option.
        if (arg[name.size()] != '=') {
            return false;
        }
        out = std::filesystem::path(std::string(arg.substr(name.size() + 1)));
        return true;
    }
    // A following argument that begins with a dash is taken as the next option, not as the path. A
    // path that really starts with a dash has to use the "=" form, which skips this test.
    if (index + 1 >= argc || argv[index + 1] == nullptr || begins_with_dash(argv[index + 1])) {
        throw Error(std::string(name) + " needs a path");
    }
    ++index;
    out = std::filesystem::path(argv[index]);
    return true;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        cl.program_path = argv[0];
    }
    RunConfig& rc = cl.config;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const std::string_view arg = argv[i];
        const bool has_next = i + 1 < argc && argv[i + 1] != nullptr;
        // Value-taking options consume the next argument only when it exists.
        auto takes = [&](std::string_view name) { return arg == name && has_next; };

        if (arg == "--help" || arg == "-h") {
            cl.help = true;
            return cl;
        }
        if (arg == "--version") {
            cl.version = true;
            return cl;
        }
        if (arg == "--prepare") {
            cl.prepare = true;
            if (has_next && !begins_with_dash(argv[i + 1])) {
                cl.rom_source = argv[++i];
                cl.rom_source_given = true;
            }
            continue;
        }
        {
            std::filesystem::path value;
            if (read_path_option(i, argc, argv, "--game", value)) {
                cl.rom_source = value;
                cl.rom_source_given = true;
                continue;
            }
            if (read_path_option(i, argc, argv, "--data", value)) {
                cl.data_folder = value;
                continue;
            }
        }
        if (arg == "--headless") {
            rc.headless = true;
        } else if (arg == "--no-sound") {
            rc.no_sound = true;
        } else if (takes("--frames")) {
            cl.frame_limit = parse_int32(argv[++i]);
        } else if (takes("--probe")) {
            cl.frame_limit = parse_int32(argv[++i]);
            rc.headless = true;
            rc.probe = true;
        } else if (takes("--probe-out")) {
            rc.probe_out_dir = argv[++i];
        } else if (takes("--coin-frame")) {
            rc.coin_frame = parse_int32(argv[++i]);
        } else if (takes("--start-frame")) {
            rc.start_frame = parse_int32(argv[++i]);
        } else if (takes("--input-hold")) {
            rc.input_hold_frames = parse_int32(argv[++i]);
        } else if (takes("--right-frame")) {
            rc.right_frame = parse_int32(argv[++i]);
        } else if (takes("--right-hold")) {
            rc.right_hold_frames = parse_int32(argv[++i]);
        } else if (takes("--trace-main")) {
            rc.trace_main = true;
            rc.trace_count = parse_uint64(argv[++i]);
            rc.headless = true;
        } else if (takes("--scale")) {
            rc.scale = parse_int32(argv[++i]);
            cl.scale_given = true;
        } else if (arg == "--skip-checksum") {
            cl.skip_checksum = true;
        } else if (arg == "--demo") {
            cl.demo = true;
        } else if (arg == "--debug") {
            cl.debug = true;
        } else if (arg == "--competition") {
            rc.competition = true;
        } else if (arg == "--json") {
            cl.verify_json = true;
        } else if (takes("--wav")) {
            cl.wav_path = argv[++i];
        } else if (arg == "--save-state-at") {
            if (!has_next || i + 2 >= argc || argv[i + 2] == nullptr) {
                throw Error("--save-state-at needs a frame count and a path");
            }
            rc.save_state_at = parse_int32(argv[++i]);
            rc.save_state_path = argv[++i];
            if (rc.save_state_at < 0) {
                throw Error("--save-state-at needs a frame count of 0 or more");
            }
        } else if (arg == "--run-ahead") {
            if (!has_next) {
                throw Error("--run-ahead needs a frame count of 0, 1 or 2");
            }
            const std::string_view text = argv[++i];
            if (text != "0" && text != "1" && text != "2") {
                throw Error("--run-ahead needs a frame count of 0, 1 or 2");
            }
            rc.run_ahead = text[0] - '0';
        } else if (arg == "--audio-resampler") {
            const std::string_view text = has_next ? std::string_view(argv[++i]) : std::string_view();
            if (text != "0" && text != "1") {
                throw Error("--audio-resampler needs 0 (hold) or 1 (band-limited)");
            }
            rc.audio_resampler = text[0] - '0';
        } else if (arg == "--load-state") {
            if (!has_next) {
                throw Error("--load-state needs a path");
            }
            rc.load_state_path = argv[++i];
        } else if (arg == "--record-movie" || arg == "--play-movie" || arg == "--verify-movie") {
            if (!has_next) {
                throw Error(std::string(arg) + " needs a path");
            }
            std::filesystem::path& where = arg == "--record-movie" ? rc.record_movie_path
                                         : arg == "--play-movie"   ? rc.play_movie_path
                                                                   : cl.verify_movie_path;
            where = argv[++i];
        } else if (arg == "--debug-script") {
            if (!has_next) {
                throw Error("--debug-script needs a path");
            }
            cl.debug_script_path = argv[++i];
        } else if (arg == "--debug-trace-anywhere") {
            cl.debug_trace_anywhere = true;
        } else if (arg == "--lua") {
            if (!has_next) {
                throw Error("--lua needs a path");
            }
            rc.lua_path = argv[++i];
        } else if (arg == "--lua-allow-files") {
            rc.lua_allow_files = true;
        } else if (arg == "--lua-time-limit") {
            const double seconds = has_next ? std::atof(argv[++i]) : 0.0;
            if (!(seconds > 0.0)) {
                throw Error("--lua-time-limit needs a number of seconds above 0");
            }
            rc.lua_time_limit = seconds;
        } else if (arg == "--lua-memory-limit") {
            rc.lua_memory_limit = has_next ? parse_int32(argv[++i]) : 0;
            if (rc.lua_memory_limit < 1) {
                throw Error("--lua-memory-limit needs a number of MiB of 1 or more");
            }
        } else if (arg == "--record-video") {
            if (!has_next) {
                throw Error("--record-video needs a path");
            }
            rc.record_video_path = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // unknown options are ignored
        } else {
            cl.rom_source = std::filesystem::path(std::string(arg));
            cl.rom_source_given = true;
        }
    }
    // A run without a window or with a frame count keeps the hold, so that
    // its dumps and WAV files come out as they always have.
    const bool unattended = rc.headless || cl.frame_limit > 0 || !cl.verify_movie_path.empty() ||
                            !cl.debug_script_path.empty();
    if (rc.audio_resampler < 0 && unattended) {
        rc.audio_resampler = 0;
    }
    return cl;
}

namespace {

constexpr const char* kUsageLines[] = {
    "Usage: %s [rom_path] [options]",
    "  rom_path          Prepared rom/ folder, MAME ROM folder, or gloamrot.zip",
    "                    (default: auto-find rom/ or gloamrot.zip next to the exe)",
    "  --game PATH       Same as rom_path (for launchers)",
    "  --data PATH       Folder for options.cfg and prepared rom/ (BRAVENTIX_DATA)",
    "  --prepare [path]  Build rom/ from a zip or MAME folder, then exit",
    "  --headless        Null present/audio (CI / smoke)",
    "  --no-sound        Play in the window without a sound device (option sound_output=0)",
    "  --frames N        Run N frames then exit",
    "  --probe N         Headless N frames + write build/probe status/PPM",
    "  --probe-out DIR   Probe output directory (default build/probe)",
    "  --coin-frame N    Inject Coin 1 at 0-based frame N",
    "  --start-frame N   Inject Start 1 at 0-based frame N",
    "  --input-hold N    Hold injected inputs N frames (default 4)",
    "  --right-frame N   Inject Player 1 right at 0-based frame N",
    "  --right-hold N    Hold right N frames (default 60)",
    "  --trace-main N    Dump N main-CPU instructions then exit",
    "  --scale N         Integer window scale (default 3)",
    "  --skip-checksum   Run RAM/ROM/VRAM tests uncapped on this launch",
    "  --demo            Run the project's own demo set (written to DATA/demo)",
    "  --wav PATH        Record the run's sound to a 48000 Hz stereo WAV file",
    "  --save-state-at N PATH  Save the board's state to PATH after N frames",
    "  --load-state PATH Put the board's state back from PATH before the first frame",
    "  --run-ahead N     Show every frame N frames (0-2) ahead on this launch",
    "  --debug           F1 opens the debugger on this launch (option debug_menu=1)",
    "  --audio-resampler N  FM sound to 48000 Hz: 0 hold (default for headless and",
    "                    counted runs), 1 band-limited (default in the window)",
    "  --competition     Competition mode on this launch: no state loads, rewind, switches,",
    "                    debugger or scripts; movies from power-on, marked so",
    "  --lua PATH        Run a Lua script beside play; headless alone, the run ends with it",
    "  --lua-allow-files Give the script Lua's full io and os libraries (trusted scripts)",
    "  --lua-time-limit S  Stop a script that runs S seconds without a frameadvance (default 1)",
    "  --lua-memory-limit N  MiB a script may hold (default 64)",
    "  --record-movie PATH  Record the run's inputs as a movie (from --load-state's state if given)",
    "  --play-movie PATH Replay a movie; the player takes over at its end",
    "  --verify-movie PATH  Replay a movie headless and print its frames, final hash and \"ok\"",
    "                    and its assists; with --json, all of it as one JSON object",
    "  --debug-script PATH  Run a debugger script headless, printing on standard output",
    "  --debug-trace-anywhere  Let its traces be written anywhere, not only in DATA/traces",
    "                    and the script's folder",
    "  --record-video PATH  Record the run as a video: .mkv exact (lossless H.264",
    "                    RGB, float PCM), .mp4 compact (H.264 4x, AAC)",
    "  --version         Print the program's version and exit",
};

} // namespace

std::string usage_text(const std::string& program_path) {
    std::string out;
    for (const char* line : kUsageLines) {
        std::string s = line;
        const auto pos = s.find("%s");
        // Plain text replacement, not printf formatting, so a percent sign in the program path or
        // in another line is printed as it stands. Only the first marker in a line is replaced.
        if (pos != std::string::npos) {
            s.replace(pos, 2, program_path);
        }
        out += s;
        out += '\n';
    }
    return out;
}

// MW_VERSION is the project's release number, given by the build.
std::string version_text() {
    std::string text = std::string("Mirewick ") + MW_VERSION + "\n";
    text += "Copyright (c) 2026-2027 Mirewick contributors\n"
            "Mirewick's own source is under the BSD 3-clause licence (LICENSE).\n";
#if defined(_WIN32)
    text += "FFmpeg's DLLs beside this program contain x264, under the GNU GPL\n"
            "version 2 or later, so the program as distributed is GPL 2 or later as a\n"
            "whole. The libraries' licences are in licenses\\, where their sources are\n"
            "in README.txt.\n";
#else
    text += "It links Debian's FFmpeg libraries, built under the GNU GPL version 2 or\n"
            "later, so the program as distributed is GPL 2 or later as a whole. The\n"
            "libraries' licences: /usr/share/doc/mirewick/copyright.\n";
#endif
    return text;
}

} // namespace mw
