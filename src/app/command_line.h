// The command line: arguments in order, first matching rule wins. Parsing is
// a pure function so tests can call it without running the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/run_config.h"

namespace mw {

struct CommandLine {
    RunConfig config;                       // moved into the session later
    std::string program_path = "mirewick";  // argv[0], or "mirewick" when missing
    std::filesystem::path rom_source;       // positional, "--game" or after "--prepare"
    bool rom_source_given = false;
    std::filesystem::path data_folder;      // "--data"; empty when not given
    bool prepare = false;                   // "--prepare"
    std::int32_t frame_limit = 0;           // "--frames", "--probe"
    bool scale_given = false;               // "--scale"
    bool skip_checksum = false;             // "--skip-checksum"
    bool help = false;                      // "--help"/"-h": print usage, exit 0
    bool version = false;                   // "--version": print the version, exit 0
    bool demo = false;                      // "--demo": run the project's own demo set
    bool debug = false;                     // "--debug": F1 opens the debugger on this launch
    std::filesystem::path wav_path;         // "--wav": record the run's sound
    std::filesystem::path verify_movie_path; // "--verify-movie": replay it headless and say whether it holds
    bool verify_json = false;               // "--json": --verify-movie's verdict as one JSON object
    std::filesystem::path debug_script_path; // "--debug-script": run the debugger's script headless
    bool debug_trace_anywhere = false;       // "--debug-trace-anywhere": its traces go wherever they say
};

// Leading decimal integer: leading white space and a sign allowed, stops at
// the first non-digit, 0 when the text does not start with a number.
// Out-of-range values saturate.
std::int32_t parse_int32(const char* text);
// The same for an unsigned 64-bit count; a minus sign negates modulo 2^64.
std::uint64_t parse_uint64(const char* text);

// Recognises one path option ("--game", "--data") at argument `index`.
// "NAME=VALUE" takes VALUE (possibly empty); "NAME" alone takes the next
// argument and advances `index`; fails with Error "NAME needs a path" when
// there is no next argument or it begins with "-". Any other character after
// the name means the argument is not this option (returns false).
bool read_path_option(int& index, int argc, const char* const* argv, std::string_view name,
                      std::filesystem::path& out);

// Throws Error for a path option without its value.
CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text with the program path in place of "%s".
std::string usage_text(const std::string& program_path);

// What "--version" prints: a first line "Mirewick " and the release number,
// then the copyright and the licences the program is under.
std::string version_text();

} // namespace mw
