// The movie reader on fuzzed bytes. The checksum would stop nearly every
// mutation at the header, so the first byte picks the form:
//
//   bit 0  0  a whole file as given: the header, sizes and checksum
//          1  a body as given, behind a right header (sizes, frame count
//             from the body's own, checksum): every field of the body
//
// A refused input must leave the reader's movie as it was; an accepted one
// must encode again and read back as the very same movie.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <zstd.h>

#include "record/movie_file.h"
#include "record/state_file.h"
#include "shared/bytes.h"

namespace {

void put(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = std::uint8_t(v >> (8 * i));
    }
}

// The body behind a header that agrees with it.
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> file(mw::kMovieHeaderSize + ZSTD_compressBound(body.size()));
    const std::size_t n = ZSTD_compress(file.data() + mw::kMovieHeaderSize, file.size() - mw::kMovieHeaderSize,
                                        body.data(), body.size(), 1);
    if (ZSTD_isError(n)) {
        std::abort();
    }
    file.resize(mw::kMovieHeaderSize + n);
    std::memcpy(file.data(), "MWMOVIE\x1A", 8);
    put(file.data() + 8, mw::kMovieFormat, 4);
    // The frame count sits after the author text and the state; a guess from
    // the fields as given, so most bodies agree with their header.
    std::uint32_t frames = 0;
    std::size_t at = 4;
    for (int field = 0; field < 2 && at + 4 <= body.size(); ++field) {
        std::uint32_t len = 0;
        std::memcpy(&len, body.data() + at, 4);
        at += 4 + std::size_t(len);
    }
    if (at + 4 <= body.size()) {
        std::memcpy(&frames, body.data() + at, 4);
    }
    put(file.data() + 40, frames, 4);
    put(file.data() + 48, body.size(), 4);
    put(file.data() + 52, n, 4);
    const std::span<const std::uint8_t> all(file);
    put(file.data() + 56, mw::fnv1a64(all.subspan(mw::kMovieHeaderSize), mw::fnv1a64(all.first(56))), 8);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::vector<std::uint8_t> file = (data[0] & 1) ? wrap(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end());

    mw::Movie movie;
    movie.author = "kept";
    const mw::Movie before = movie;
    mw::MovieRefusal kind = mw::MovieRefusal::None;
    const std::string refused = mw::decode_movie(file, movie, kind);
    if (!refused.empty()) {
        if (kind == mw::MovieRefusal::None || !(movie == before)) {
            std::abort();
        }
        return 0;
    }
    mw::Movie again;
    if (!mw::decode_movie(mw::encode_movie(movie, 1), again, kind).empty() || !(again == movie)) {
        std::abort();
    }
    return 0;
}
