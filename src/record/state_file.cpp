// Encoding and decoding of state files (layout in state_file.h).
#include "record/state_file.h"

#include <cstring>

#include <zstd.h>

#include "shared/bytes.h"

namespace mw {

namespace {

constexpr std::uint8_t kMagic[8] = {'M', 'W', 'S', 'T', 'A', 'T', 'E', 0x1A};
constexpr std::uint32_t kFlagZstd = 1;
constexpr std::uint32_t kFlagMovie = 2;
constexpr std::size_t kVersionSize = 16;
constexpr std::size_t kChecksumAt = 56;

// Over the header before the checksum and every stored byte, so that any
// change to the file shows before anything is decompressed.
std::uint64_t checksum(std::span<const std::uint8_t> file) {
    return fnv1a64(file.subspan(kStateHeaderSize), fnv1a64(file.first(kChecksumAt)));
}

} // namespace

std::vector<std::uint8_t> encode_state_file(const Board& board, std::string_view program_version, int level,
                                            std::span<const std::uint8_t> movie) {
    std::vector<std::uint8_t> payload;
    payload.reserve(1u << 19);
    board.write_state(payload);

    std::vector<std::uint8_t> file(kStateHeaderSize);
    std::uint32_t flags = 0;
    if (level > 0) {
        file.resize(kStateHeaderSize + ZSTD_compressBound(payload.size()));
        const std::size_t n = ZSTD_compress(file.data() + kStateHeaderSize, file.size() - kStateHeaderSize,
                                            payload.data(), payload.size(), level);
        if (ZSTD_isError(n)) {
            level = 0; // cannot happen with a bound-sized buffer; store instead
        } else {
            file.resize(kStateHeaderSize + n);
            flags |= kFlagZstd;
        }
    }
    if (level <= 0) {
        file.resize(kStateHeaderSize);
        file.insert(file.end(), payload.begin(), payload.end());
    }

    const std::size_t stored_size = file.size() - kStateHeaderSize;
    if (!movie.empty()) {
        file.insert(file.end(), movie.begin(), movie.end());
        flags |= kFlagMovie;
    }

    std::uint8_t* h = file.data();
    std::memcpy(h, kMagic, sizeof kMagic);
    put_le(h + 8, kStateFormat, 4);
    put_le(h + 12, flags, 4);
    const std::size_t vlen = program_version.size() < kVersionSize ? program_version.size() : kVersionSize;
    std::memcpy(h + 16, program_version.data(), vlen);
    put_le(h + 32, board.set_identity, 8);
    put_le(h + 40, board.frame_counter, 8);
    put_le(h + 48, payload.size(), 4);
    put_le(h + 52, stored_size, 4);
    put_le(h + kChecksumAt, checksum(file), 8);
    return file;
}

bool read_state_header(std::span<const std::uint8_t> file, StateHeader& header) {
    if (file.size() < kStateHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    const std::uint8_t* h = file.data();
    header.format = std::uint32_t(get_le(h + 8, 4));
    header.flags = std::uint32_t(get_le(h + 12, 4));
    const char* v = reinterpret_cast<const char*>(h + 16);
    header.program_version.assign(v, strnlen(v, kVersionSize));
    header.set_identity = get_le(h + 32, 8);
    header.frame = get_le(h + 40, 8);
    header.payload_size = std::uint32_t(get_le(h + 48, 4));
    header.stored_size = std::uint32_t(get_le(h + 52, 4));
    header.checksum = get_le(h + kChecksumAt, 8);
    return true;
}

std::string decode_state_file(std::span<const std::uint8_t> file, Board& board) {
    StateRefusal ignored = StateRefusal::None;
    return decode_state_file(file, board, ignored);
}

std::string decode_state_file(std::span<const std::uint8_t> file, Board& board, StateRefusal& kind) {
    StateHeader header;
    kind = StateRefusal::NotAState;
    if (!read_state_header(file, header)) {
        return "not a Mirewick state file";
    }
    kind = StateRefusal::NewerFormat;
    if (header.format > kStateFormat) {
        return "written by a newer version of Mirewick (state format " + std::to_string(header.format) + ")";
    }
    kind = StateRefusal::OlderFormat;
    if (header.format != kStateFormat) {
        return "unsupported state format " + std::to_string(header.format);
    }
    kind = StateRefusal::Damaged;
    if ((header.flags & ~(kFlagZstd | kFlagMovie)) != 0) {
        return "damaged (unknown flags)";
    }
    const std::size_t after = file.size() - kStateHeaderSize;
    if (after < header.stored_size) {
        return "damaged (cut short)";
    }
    if (after > header.stored_size && !(header.flags & kFlagMovie)) {
        return "damaged (extra bytes at the end)";
    }
    if (after == header.stored_size && (header.flags & kFlagMovie)) {
        return "damaged (the movie it carries is missing)";
    }
    if (header.payload_size > kMaxStatePayload) {
        return "damaged (it claims " + std::to_string(header.payload_size) + " bytes of state)";
    }
    if (checksum(file) != header.checksum) {
        return "damaged (checksum mismatch)";
    }
    const std::span<const std::uint8_t> stored = file.subspan(kStateHeaderSize, header.stored_size);
    std::vector<std::uint8_t> payload;
    if (header.flags & kFlagZstd) {
        const unsigned long long content = ZSTD_getFrameContentSize(stored.data(), stored.size());
        if (content != header.payload_size) {
            return "damaged (the compressed data does not match the header)";
        }
        payload.resize(header.payload_size);
        const std::size_t n = ZSTD_decompress(payload.data(), payload.size(), stored.data(), stored.size());
        if (ZSTD_isError(n) || n != payload.size()) {
            return "damaged (the compressed data cannot be read)";
        }
    } else {
        if (header.payload_size != stored.size()) {
            return "damaged (its sizes disagree)";
        }
        payload.assign(stored.begin(), stored.end());
    }
    if (header.set_identity != board.set_identity) {
        kind = StateRefusal::OtherSet;
        return "made with another ROM set";
    }
    const std::string refused = board.read_state(payload);
    if (!refused.empty()) {
        return "damaged (" + refused + ")";
    }
    kind = StateRefusal::None;
    return {};
}

std::span<const std::uint8_t> state_file_movie(std::span<const std::uint8_t> file) {
    StateHeader header;
    if (!read_state_header(file, header) || !(header.flags & kFlagMovie) ||
        file.size() - kStateHeaderSize <= header.stored_size) {
        return {};
    }
    return file.subspan(kStateHeaderSize + header.stored_size);
}

} // namespace mw
