// What a movie may claim: at most 100 hours of frames, one event a frame
// (and a few more) with at most four before any one frame, a start state no
// larger than a state file; a header cut short behind an intact magic is a
// damaged movie; a compressed body cut short is refused before room is made
// for what it claims. Files are written from the documented layout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <zstd.h>

#include "record/movie_file.h"

// The largest single allocation, for the test of what a refused claim costs.
#include "../counting_new.h"

namespace mw {
namespace {

void put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

std::uint64_t fnv(const std::uint8_t* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

// A 64-byte header with a right checksum over `stored`, claiming `frames`
// frames and `body_size` bytes of body.
std::vector<std::uint8_t> with_header(const std::vector<std::uint8_t>& stored, std::uint32_t frames,
                                      std::uint32_t body_size) {
    std::vector<std::uint8_t> f = {'M', 'W', 'M', 'O', 'V', 'I', 'E', 0x1A};
    put(f, 1, 4);
    put(f, 0, 4);
    f.resize(32, 0); // no version text
    put(f, 0, 8);    // set identity
    put(f, frames, 4);
    put(f, 0, 4);
    put(f, body_size, 4);
    put(f, stored.size(), 4);
    put(f, fnv(stored.data(), stored.size(), fnv(f.data(), 56)), 8);
    f.insert(f.end(), stored.begin(), stored.end());
    return f;
}

std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> stored(ZSTD_compressBound(body.size()));
    stored.resize(ZSTD_compress(stored.data(), stored.size(), body.data(), body.size(), 1));
    return stored;
}

// A body from power-on: `frames` frames of idle input, the events given as
// (frame, kind, value), no checkpoint.
struct Ev {
    std::uint32_t frame;
    std::uint8_t kind;
    std::uint8_t value;
};
std::vector<std::uint8_t> body_of(std::uint32_t frames, const std::vector<Ev>& events, std::uint32_t state = 0) {
    std::vector<std::uint8_t> b = {std::uint8_t(state == 0 ? 0 : 1), 0, 0, 0};
    put(b, 0, 4);     // no author text
    put(b, state, 4); // the state's length (its bytes follow only if a test adds them)
    put(b, frames, 4);
    b.resize(b.size() + std::size_t(frames) * 5, 0xFF);
    put(b, events.size(), 4);
    for (const Ev& e : events) {
        put(b, e.frame, 4);
        b.push_back(e.kind);
        b.push_back(e.value);
    }
    put(b, 0, 4);
    return b;
}

std::vector<std::uint8_t> file_of(const std::vector<std::uint8_t>& body, std::uint32_t frames) {
    return with_header(compressed(body), frames, std::uint32_t(body.size()));
}

std::vector<Ev> resets(std::uint32_t frame, int n) {
    return std::vector<Ev>(std::size_t(n), Ev{frame, 1, 0});
}

std::vector<Ev> concat(std::vector<Ev> a, const std::vector<Ev>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MovieLimits, ClaimsBeyondWhatAPersonPlaysAreRefused) {
    // 100 hours at 48000 / 792 frames a second: 17,280,000,000 / 792 =
    // 21,818,181.8, so 21,818,181 frames at most.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string reason; // empty: accepted
    };
    const std::uint32_t kHundredHours = 21818181;
    std::vector<Case> cases;
    // 53.7 million frames of idle input compress to a few kilobytes.
    cases.push_back({"53.7 million frames", with_header(compressed(std::vector<std::uint8_t>(64, 0)), 53687091, 64),
                     "damaged (it claims 53687091 frames, more than 100 hours)"});
    cases.push_back({"one frame over", with_header(compressed(std::vector<std::uint8_t>(64, 0)), kHundredHours + 1, 64),
                     "damaged (it claims 21818182 frames, more than 100 hours)"});
    // At the limit the claim itself passes; this small body then disagrees.
    cases.push_back({"at the limit", file_of(body_of(3, {}), kHundredHours), "damaged (frame counts disagree)"});
    // Three frames hold at most 3 + 4 events, 4 before any one frame.
    cases.push_back({"four resets at frame 0", file_of(body_of(3, resets(0, 4)), 3), ""});
    cases.push_back({"five resets at frame 0", file_of(body_of(3, resets(0, 5)), 3),
                     "damaged (too many events before one frame)"});
    cases.push_back({"five resets in a movie of no frame", file_of(body_of(0, resets(0, 5)), 0),
                     "damaged (more events than frames)"});
    cases.push_back({"seven events in three frames",
                     file_of(body_of(3, concat(concat(resets(0, 4), resets(1, 2)), resets(3, 1))), 3), ""});
    cases.push_back({"eight events in three frames",
                     file_of(body_of(3, concat(concat(resets(0, 4), resets(1, 2)), resets(3, 2))), 3),
                     "damaged (more events than frames)"});
    // The state's length is judged before its bytes are looked for.
    cases.push_back({"a state larger than a state file", file_of(body_of(1, {}, 64 + (16u << 20) + 1), 1),
                     "damaged (start state too large)"});
    // A body larger than its frame count allows, claimed in the header.
    cases.push_back({"a body too large for its frames",
                     with_header(compressed(std::vector<std::uint8_t>(64, 0)), 1, 200u << 20),
                     "damaged (it claims 209715200 bytes of movie)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ(c.reason, decode_movie(c.file, m, kind));
        EXPECT_EQ(c.reason.empty() ? MovieRefusal::None : MovieRefusal::Damaged, kind);
    }
}

TEST(MovieLimits, AHeaderCutShortBehindItsMagicIsDamaged) {
    const std::vector<std::uint8_t> whole = file_of(body_of(2, {}), 2);
    struct Case {
        std::size_t size;
        MovieRefusal kind;
        const char* reason;
    };
    const Case cases[] = {
        {0, MovieRefusal::NotAMovie, "not a Mirewick movie"},
        {7, MovieRefusal::NotAMovie, "not a Mirewick movie"},
        {8, MovieRefusal::Damaged, "damaged (cut short)"},
        {40, MovieRefusal::Damaged, "damaged (cut short)"},
        {63, MovieRefusal::Damaged, "damaged (cut short)"},
        {64, MovieRefusal::Damaged, "damaged (cut short)"}, // the header whole, the body gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ(c.reason, decode_movie(std::span(whole).first(c.size), m, kind));
        EXPECT_EQ(c.kind, kind);
    }
}

// A body of 2 million frames (10 MB) whose compressed frame is cut in half,
// behind a header that agrees with the cut bytes: the reader refuses it
// without making room for the 10 MB it claims.
TEST(MovieLimits, ACutCompressedBodyIsRefusedBeforeRoomIsMadeForIt) {
    constexpr std::uint32_t kFrames = 2000000;
    std::vector<std::uint8_t> body = body_of(kFrames, {});
    for (std::size_t i = 0; i < body.size(); i += 4096) {
        body[i] = std::uint8_t(i >> 12); // not one long run: many blocks
    }
    std::vector<std::uint8_t> stored = compressed(body);
    ASSERT_GT(stored.size(), 1000u);
    stored.resize(stored.size() / 2);
    const std::vector<std::uint8_t> file = with_header(stored, kFrames, std::uint32_t(body.size()));

    Movie m;
    MovieRefusal kind = MovieRefusal::None;
    g_largest_allocation = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string why = decode_movie(file, m, kind);
    const auto t1 = std::chrono::steady_clock::now();
    const std::size_t largest = g_largest_allocation;
    EXPECT_EQ("damaged (the compressed data does not match the header)", why);
    EXPECT_LT(largest, std::size_t(1) << 20) << "bytes in one allocation for a refused file of " << file.size();
    std::printf("[ measure ] cut body of %zu bytes claimed, file %zu bytes: largest allocation %zu bytes, %.3f ms\n",
                body.size(), file.size(), largest, std::chrono::duration<double, std::milli>(t1 - t0).count());
}

} // namespace
} // namespace mw
