// The state file: a fixed header, then the board's sections compressed with
// zstd. All numbers little-endian.
//
//   offset  size  field
//        0     8  magic "MWSTATE" 0x1A
//        8     4  format version (kStateFormat)
//       12     4  flags: bit 0 set when the payload is zstd-compressed,
//                  bit 1 set when a movie file follows the stored bytes
//       16    16  program version, NUL-padded text
//       32     8  identity of the prepared set (Board::set_identity)
//       40     8  frame counter of the board
//       48     4  payload size (the sections, uncompressed)
//       52     4  stored size (the bytes after the header)
//       56     8  checksum: FNV-1a 64 over bytes 0-55 and every byte after
//                  the header
//
// A state saved while a movie records carries that movie as it stood (a
// whole movie file, after the stored bytes), so that loading the state later
// puts the recording back on the timeline that led to it.
//
// A reader checks the header, the sizes, the checksum and the set before the
// board sees a byte, and the board checks every section before it changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

namespace mw {

// 2: the FM chip's state holds its one-sample modulation memory.
// 3: ... and its last 32 output pairs, which the band-limited resampler reads.
constexpr std::uint32_t kStateFormat = 3;
constexpr std::size_t kStateHeaderSize = 64;
// Far above any board's state; a header that claims more is refused before
// anything is decompressed.
constexpr std::uint32_t kMaxStatePayload = 16u << 20;

struct StateHeader {
    std::uint32_t format = 0;
    std::uint32_t flags = 0;
    std::string program_version;
    std::uint64_t set_identity = 0;
    std::uint64_t frame = 0;
    std::uint32_t payload_size = 0;
    std::uint32_t stored_size = 0;
    std::uint64_t checksum = 0;
};

// The file image of the board's state. `level` is zstd's compression level;
// 0 stores the sections uncompressed. `movie`, when not empty, is a movie
// file image the state carries.
std::vector<std::uint8_t> encode_state_file(const Board& board, std::string_view program_version, int level = 3,
                                            std::span<const std::uint8_t> movie = {});

// Reads the header only; false when the bytes do not start with one.
bool read_state_header(std::span<const std::uint8_t> file, StateHeader& header);

// Why a state file was refused, in kinds a player is told about.
enum class StateRefusal {
    None,
    NotAState,   // no state file header
    NewerFormat, // written by a newer version
    OlderFormat, // a format this version does not read
    Damaged,     // sizes, checksum, compression or sections wrong
    OtherSet,    // made with another prepared set
};

// Puts a file image back into a board loaded with the same set. Returns the
// reason it was refused (the board is then exactly as it was), or an empty
// text on success; `kind` names the kind of the refusal.
std::string decode_state_file(std::span<const std::uint8_t> file, Board& board, StateRefusal& kind);
std::string decode_state_file(std::span<const std::uint8_t> file, Board& board);

// The movie file image a state file carries, or nothing. Only meaningful for
// a file decode_state_file accepts (it checks the bytes' checksum).
std::span<const std::uint8_t> state_file_movie(std::span<const std::uint8_t> file);

} // namespace mw
