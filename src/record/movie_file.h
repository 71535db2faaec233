// The input movie: everything needed to play a run again on the board,
// frame for frame — how it starts (power-on or a state file held inside),
// the switches that change emulation, the input bytes of every frame, the
// events between frames (soft resets, switches turned on or off), and a hash
// of the board's whole state every 600 frames and at the end, so a replay
// can say where it parted from the recording.
//
// The file: a fixed header, then the body compressed with zstd (its frame
// carries zstd's own content checksum). All numbers little-endian.
//
//   offset  size  field
//        0     8  magic "MWMOVIE" 0x1A
//        8     4  format version (kMovieFormat)
//       12     4  flags: 0 (no flag is defined yet)
//       16    16  program version that recorded it, NUL-padded text
//       32     8  identity of the prepared set (Board::set_identity)
//       40     4  frames recorded
//       44     4  rerecord count
//       48     4  body size, uncompressed
//       52     4  stored size (the bytes after the header)
//       56     8  checksum: FNV-1a 64 over bytes 0-55 and the stored bytes
//
// The body, uncompressed:
//
//   size        field
//      1        start: 0 power-on, 1 the state file below
//      1        switches at the start (kMovieStageSelect ... kMovieUntouchable)
//      2        0
//      4        author text length A (at most kMaxMovieAuthor), then A bytes of UTF-8
//      4        state file length S (0 exactly when the start is power-on,
//               at most kMaxMovieStartState),
//               then S bytes: a whole state file as the game saves it
//      4        frame count F (as in the header, at most kMaxMovieFrames)
//      F x 5    the five input bytes of each frame, in frame order
//      4        event count E (at most F + kMaxMovieEventsPerFrame; format 2:
//               2F + kMaxMovieEventsPerFrame), then E
//               events of 6 bytes (at most kMaxMovieEventsPerFrame of one frame):
//                 4  frame: the event happens before this frame runs (0..F)
//                 1  kind: 1 soft reset (value 0), 2 switches (value: the
//                    new switch bits), 3 script input (format 2; value 1 or 0)
//                 1  value
//               in order of their frames (events of one frame in the order
//               they happened)
//      4        checkpoint count C, then C checkpoints of 12 bytes:
//                 4  frame: frames run from the start when the hash was taken (1..F)
//                 8  FNV-1a 64 of the board's state sections (with the picture)
//               in strictly rising frame order
//      44       (format 2) the assists, kMovieAssistBytes:
//                 4  flags: bit 0 recorded in competition mode, bit 1 not
//                    known (the recording went on from a format 1 movie)
//                 4  state loads      4  rewind steps
//                 16 frames with each switch on, in bit order (4 each)
//                 4  frames whose input came from a script
//                 4  debugger edits
//                 4  frames advanced one at a time while paused
//                 4  frames played with run-ahead on
//
// Format 2 adds the assists and event kind 3, script input (value 1: the
// frames from this one on take a script's input; 0: they no longer do).
// Format 1 files are read with their assists not known.
//
// Frame numbers count from the movie's start, whatever the board's own frame
// counter says in an embedded state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types.h"

namespace mw {

class Board;
struct Switches;

constexpr std::uint32_t kMovieFormat = 2;
constexpr std::size_t kMovieAssistBytes = 44;
constexpr std::size_t kMovieHeaderSize = 64;
constexpr std::uint32_t kMovieCheckpointInterval = 600;
constexpr std::uint32_t kMaxMovieAuthor = 1024;
// Far above any real run (a day at 60 frames a second is 5.2 million
// frames); a header that claims more is refused before anything is
// decompressed.
constexpr std::uint32_t kMaxMovieBody = 256u << 20;
// What a person can play: 100 hours of the board's frames (48 kHz / 792
// samples a frame, 60.6 frames a second). A movie that claims more is
// refused before anything is decompressed, so that no small file keeps a
// replay busy for days.
constexpr std::uint32_t kMaxMovieFrames = std::uint32_t(100ull * 3600 * 48000 / 792);
// Events before any one frame: a soft reset and a change of switches, twice
// over, is already more than hands do between two frames. In all, a format
// 1 movie holds at most one event a frame and this many more; a format 2
// movie two a frame (a script taking over and letting go besides).
constexpr std::uint32_t kMaxMovieEventsPerFrame = 4;
// The embedded state file: at most as large as a state file the game
// loads (kStateHeaderSize + kMaxStatePayload).
constexpr std::uint32_t kMaxMovieStartState = 64 + (16u << 20);

// The switch bits of a movie.
constexpr std::uint8_t kMovieStageSelect = 0x01;
constexpr std::uint8_t kMovieFastBoot = 0x02;
constexpr std::uint8_t kMovieInvincible = 0x04;
constexpr std::uint8_t kMovieUntouchable = 0x08;
constexpr std::uint8_t kMovieSwitchMask = 0x0F;

enum class MovieStart : std::uint8_t { PowerOn = 0, State = 1 };
enum class MovieEventKind : std::uint8_t { SoftReset = 1, Switches = 2, ScriptInput = 3 };

struct MovieEvent {
    std::uint32_t frame = 0; // happens before this frame of the movie runs
    MovieEventKind kind = MovieEventKind::SoftReset;
    std::uint8_t value = 0;  // Switches: the new switch bits; ScriptInput: 1 on, 0 off
    bool operator==(const MovieEvent&) const = default;
};

struct MovieCheckpoint {
    std::uint32_t frame = 0; // frames run when the hash was taken
    std::uint64_t hash = 0;  // movie_state_hash of the board then
    bool operator==(const MovieCheckpoint&) const = default;
};

// What helped a recording besides the player's hands. Loads, rewind steps,
// edits, paused and run-ahead frames count everything done while it
// recorded, across every attempt; the switch and script frames count the
// frames of the movie as it stands, which its events say again (a replay
// counts them itself).
struct MovieAssists {
    bool known = true;         // false for a format 1 movie, or one that went on from it
    bool competition = false;  // recorded in competition mode
    std::uint32_t state_loads = 0;
    std::uint32_t rewind_steps = 0;
    std::uint32_t switch_frames[4] = {}; // stage select, fast boot, invincible, untouchable
    std::uint32_t script_frames = 0;
    std::uint32_t debugger_edits = 0;
    std::uint32_t paused_frames = 0;     // not an assist: frame advance while paused
    std::uint32_t run_ahead_frames = 0;  // not an assist: run-ahead changes no emulation
    bool operator==(const MovieAssists&) const = default;
};

struct Movie {
    std::string program_version;
    std::uint64_t set_identity = 0;
    std::uint32_t rerecords = 0;
    MovieStart start = MovieStart::PowerOn;
    std::uint8_t switches = 0;             // at the start
    std::string author;
    std::vector<std::uint8_t> start_state; // the state file when start is State
    std::vector<InputState> inputs;        // one per frame
    std::vector<MovieEvent> events;
    std::vector<MovieCheckpoint> checkpoints;
    MovieAssists assists;

    std::uint32_t frames() const { return std::uint32_t(inputs.size()); }
    bool operator==(const Movie&) const = default;
};

// Why a movie was refused, in kinds a player is told about.
enum class MovieRefusal {
    None,
    NotAMovie,   // no movie header
    NewerFormat, // written by a newer version
    OlderFormat, // a format this version does not read
    Damaged,     // sizes, checksum, compression or body wrong
    OtherSet,    // recorded with another ROM set
};

// The file image of a movie. `level` is zstd's compression level.
std::vector<std::uint8_t> encode_movie(const Movie& movie, int level = 9);

// Reads a file image into `movie`. Checks the header, the sizes, the
// checksum and every field of the body; returns the reason it was refused
// (then `movie` is left as it was) or an empty text. `set_identity`, when
// not 0, must match the movie's.
std::string decode_movie(std::span<const std::uint8_t> file, Movie& movie, MovieRefusal& kind,
                         std::uint64_t set_identity = 0);

// The hash a checkpoint holds: FNV-1a 64 of the board's state sections,
// picture included.
std::uint64_t movie_state_hash(const Board& board);

// The switch bits of a board's switches, and back.
std::uint8_t movie_switch_bits(const Switches& switches);
void set_movie_switches(std::uint8_t bits, Switches& switches);

} // namespace mw
