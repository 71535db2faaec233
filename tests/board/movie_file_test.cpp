// The movie file: a round trip of every field, a file written by hand from
// the documented layout (as another program would write one), and every
// refusal, each leaving the reader's movie as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zstd.h>

#include "board/board.h"
#include "record/movie_file.h"
#include "record/state_file.h"
#include "board_fixture.h"

namespace mw {
namespace {

// The set identity that the sample movie and the hand-made files carry, and the one the tests ask
// the reader for when a set has to match.
constexpr std::uint64_t kSet = 0x1122334455667788ull;

Movie sample_movie() {
    Movie m;
    m.program_version = "0.2.0";
    m.set_identity = kSet;
    m.rerecords = 7;
    m.switches = kMovieInvincible | kMovieFastBoot;
    m.author = "Ana \xC3\xB1";
    for (int f = 0; f < 1300; ++f) {
        InputState in;
        in.bytes[0] = std::uint8_t(0xFF ^ (f / 8 % 3 == 0 ? InputState::kRight : 0));
        in.bytes[3] = std::uint8_t(f == 20 ? 0xEF : 0xFF);
        m.inputs.push_back(in);
    }
    m.events = {{0, MovieEventKind::Switches, kMovieInvincible}, {600, MovieEventKind::SoftReset, 0},
                {600, MovieEventKind::Switches, 0}, {1300, MovieEventKind::SoftReset, 0}};
    m.checkpoints = {{600, 0xDEADBEEF01234567ull}, {1200, 42}, {1300, 0xFFFFFFFFFFFFFFFFull}};
    m.events.insert(m.events.begin() + 1, MovieEvent{500, MovieEventKind::ScriptInput, 1});
    m.events.insert(m.events.begin() + 4, MovieEvent{700, MovieEventKind::ScriptInput, 0});
    m.assists = {true, true, 3, 40, {0, 0, 600, 0}, 200, 1, 9, 1300};
    return m;
}

// Appends the low bytes of v, lowest first: put(out, 0x1002, 4) gives 02 10 00 00. At most 8 bytes
// may be asked for, since a shift by 64 is undefined.
void put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// 64-bit FNV-1a: XOR first, then multiply, wrapping modulo 2^64. Passing an earlier result as h
// continues that hash, so two separate ranges hash as if they were joined.
std::uint64_t fnv(const std::uint8_t* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

// A file as another program would write it from the byte tables: the body
// given, compressed, behind a 64-byte header with a right checksum.
std::vector<std::uint8_t> hand_file(const std::vector<std::uint8_t>& body, std::uint32_t frames,
                                    std::uint32_t format = 1, std::uint64_t set = kSet) {
    // ZSTD_compressBound gives room for the worst case; the vector is then trimmed to the size the
    // compressor returns, because that length goes into the header.
    std::vector<std::uint8_t> stored(ZSTD_compressBound(body.size()));
    stored.resize(ZSTD_compress(stored.data(), stored.size(), body.data(), body.size(), 1));
    std::vector<std::uint8_t> f;
    for (const char c : {'M', 'W', 'M', 'O', 'V', 'I', 'E', '\x1A'}) {
        f.push_back(std::uint8_t(c));
    }
    put(f, format, 4);
    put(f, 0, 4);
    for (const char c : {'h', 'a', 'n', 'd'}) {
        f.push_back(std::uint8_t(c));
    }
    f.resize(f.size() + 12, 0); // the version text's NUL padding
    // Set identity at offset 32, then frame count at 40, rerecords at 44, the body's unpacked size
    // at 48 and its stored size at 52. That makes 56 bytes, and the checksum fills the header up
    // to 64.
    put(f, set, 8);
    put(f, frames, 4);
    put(f, 3, 4);
    put(f, body.size(), 4);
    put(f, stored.size(), 4);
    f.insert(f.end(), stored.begin(), stored.end());
    // The inner call hashes the 56 header bytes and its result seeds the outer call over the
    // stored body, so the sum covers everything except its own 8 bytes.
    const std::uint64_t sum = fnv(f.data() + 56, stored.size(), fnv(f.data(), 56)); // the checksum is not in yet
    std::vector<std::uint8_t> s;
    put(s, sum, 8);
    f.insert(f.begin() + 56, s.begin(), s.end());
    return f;
}

// Two frames from power-on with stage select on, a reset before frame 1 and
// a checkpoint after frame 2.
std::vector<std::uint8_t> hand_body() {
    // The refusal cases patch this body by offset: start 0, switches 1, author length 4, author 8,
    // state length 10, frame count 14, inputs 18, event count 28, event 32 to 37, checkpoint count
    // 38, checkpoint 42 to 53. A change of layout here moves those offsets.
    std::vector<std::uint8_t> b = {0, 0x01, 0, 0};
    put(b, 2, 4);
    b.push_back('h');
    b.push_back('i');
    put(b, 0, 4);                                  // no state
    put(b, 2, 4);                                  // frames
    // Five bytes a frame, one whole frame after the other.
    b.insert(b.end(), {0xFE, 0xFF, 0xFF, 0xEF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF});
    put(b, 1, 4);                                  // one event
    put(b, 1, 4);
    b.insert(b.end(), {1, 0});
    put(b, 1, 4);                                  // one checkpoint
    put(b, 2, 4);
    put(b, 0x0102030405060708ull, 8);
    return b;
}

TEST(MovieFile, RoundTripKeepsEveryField) {
    const Movie m = sample_movie();
    const std::vector<std::uint8_t> file = encode_movie(m);
    ASSERT_GE(file.size(), kMovieHeaderSize);
    EXPECT_EQ(0, std::memcmp(file.data(), "MWMOVIE\x1A", 8));
    Movie back;
    // Starts as a refusal, so the check for None below proves that a successful read sets it.
    MovieRefusal kind = MovieRefusal::Damaged;
    EXPECT_EQ("", decode_movie(file, back, kind, kSet));
    EXPECT_EQ(MovieRefusal::None, kind);
    EXPECT_EQ(m, back);
    // 1300 frames of slowly changing input pack into far less than their 6500 raw bytes.
    EXPECT_LT(file.size(), 1000u);
}

TEST(MovieFile, ReadsAFileWrittenFromTheLayout) {
    Movie m;
    MovieRefusal kind = MovieRefusal::Damaged;
    ASSERT_EQ("", decode_movie(hand_file(hand_body(), 2), m, kind));
    EXPECT_EQ("hand", m.program_version);
    EXPECT_EQ(kSet, m.set_identity);
    EXPECT_EQ(3u, m.rerecords);
    EXPECT_EQ(MovieStart::PowerOn, m.start);
    EXPECT_EQ(kMovieStageSelect, m.switches);
    EXPECT_EQ("hi", m.author);
    ASSERT_EQ(2u, m.frames());
    EXPECT_EQ((std::array<std::uint8_t, 5>{0xFE, 0xFF, 0xFF, 0xEF, 0xFF}), m.inputs[0].bytes);
    EXPECT_EQ((std::array<std::uint8_t, 5>{0x7F, 0xFF, 0xFF, 0xFF, 0xFF}), m.inputs[1].bytes);
    ASSERT_EQ(1u, m.events.size());
    EXPECT_EQ((MovieEvent{1, MovieEventKind::SoftReset, 0}), m.events[0]);
    ASSERT_EQ(1u, m.checkpoints.size());
    EXPECT_EQ((MovieCheckpoint{2, 0x0102030405060708ull}), m.checkpoints[0]);
}

// The two frames of hand_body in format 2: a script gives frame 2's input,
// and the assists follow the checkpoints.
std::vector<std::uint8_t> hand_body_2(std::uint32_t flags = 1, std::uint32_t invincible_frames = 2) {
    std::vector<std::uint8_t> b = hand_body();
    const std::size_t events_at = 4 + 4 + 2 + 4 + 4 + 10;
    b[events_at] = 2; // two events
    const std::vector<std::uint8_t> script = {1, 0, 0, 0, 3, 1};
    b.insert(b.begin() + std::ptrdiff_t(events_at + 4 + 6), script.begin(), script.end());
    put(b, flags, 4);
    put(b, 5, 4);                 // state loads
    put(b, 6, 4);                 // rewind steps
    put(b, 2, 4);                 // stage select frames
    put(b, 0, 4);
    put(b, invincible_frames, 4); // invincible frames
    put(b, 0, 4);
    put(b, 1, 4);                 // script frames
    put(b, 7, 4);                 // debugger edits
    put(b, 8, 4);                 // paused frames
    put(b, 9, 4);                 // run-ahead frames
    return b;
}

TEST(MovieFile, ReadsAFormat2FileWrittenFromTheLayout) {
    Movie m;
    MovieRefusal kind = MovieRefusal::Damaged;
    ASSERT_EQ("", decode_movie(hand_file(hand_body_2(), 2, 2), m, kind));
    ASSERT_EQ(2u, m.frames());
    EXPECT_EQ((std::vector<MovieEvent>{{1, MovieEventKind::SoftReset, 0}, {1, MovieEventKind::ScriptInput, 1}}),
              m.events);
    const MovieAssists a = m.assists;
    EXPECT_TRUE(a.known);
    EXPECT_TRUE(a.competition);
    EXPECT_EQ(5u, a.state_loads);
    EXPECT_EQ(6u, a.rewind_steps);
    EXPECT_EQ(2u, a.switch_frames[0]);
    EXPECT_EQ(0u, a.switch_frames[1]);
    EXPECT_EQ(2u, a.switch_frames[2]);
    EXPECT_EQ(0u, a.switch_frames[3]);
    EXPECT_EQ(1u, a.script_frames);
    EXPECT_EQ(7u, a.debugger_edits);
    EXPECT_EQ(8u, a.paused_frames);
    EXPECT_EQ(9u, a.run_ahead_frames);
    // Bit 1: the record is not known.
    ASSERT_EQ("", decode_movie(hand_file(hand_body_2(2), 2, 2), m, kind));
    EXPECT_FALSE(m.assists.known);
    EXPECT_FALSE(m.assists.competition);
}

TEST(MovieFile, AFormat1FileHasItsAssistsNotKnown) {
    Movie m;
    MovieRefusal kind = MovieRefusal::Damaged;
    ASSERT_EQ("", decode_movie(hand_file(hand_body(), 2, 1), m, kind));
    MovieAssists unknown;
    unknown.known = false;
    EXPECT_EQ(unknown, m.assists);
    // Written again, it keeps saying so.
    Movie back;
    ASSERT_EQ("", decode_movie(encode_movie(m), back, kind));
    EXPECT_EQ(m, back);
}

TEST(MovieFile, RefusesAFormat2BodyThatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* reason;
    };
    std::vector<std::uint8_t> cut = hand_body_2();
    cut.resize(cut.size() - 4);
    std::vector<std::uint8_t> script_in_1 = hand_body_2();
    script_in_1.resize(script_in_1.size() - kMovieAssistBytes);
    const Case cases[] = {
        {"assists cut short", hand_file(cut, 2, 2), "damaged (cut short)"},
        {"no assists", hand_file(hand_body(), 2, 2), "damaged (cut short)"},
        {"assist flags", hand_file(hand_body_2(4), 2, 2), "damaged (unknown assist flags)"},
        {"switch frames", hand_file(hand_body_2(1, 3), 2, 2), "damaged (more switch frames than frames)"},
        {"script event in format 1", hand_file(script_in_1, 2, 1), "damaged (unknown event)"},
        {"assists in format 1", hand_file(hand_body_2(), 2, 1), "damaged (unknown event)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie kept = sample_movie();
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ(c.reason, decode_movie(c.file, kept, kind, kSet));
        EXPECT_EQ(MovieRefusal::Damaged, kind);
        EXPECT_EQ(sample_movie(), kept);
    }
}

TEST(MovieFile, EmbedsAStateFile) {
    auto board = test::make_board(test::BoardPrograms{});
    for (int i = 0; i < 3; ++i) {
        board->run_frame();
    }
    Movie m = sample_movie();
    // The reader is given the board's identity below, so the sample's own would be refused as
    // another set.
    m.set_identity = board->set_identity;
    m.start = MovieStart::State;
    m.start_state = encode_state_file(*board, "0.2.0");
    Movie back;
    MovieRefusal kind = MovieRefusal::Damaged;
    ASSERT_EQ("", decode_movie(encode_movie(m), back, kind, board->set_identity));
    EXPECT_EQ(m.start_state, back.start_state);

    // The hash is of the whole state: equal for an equal board, different a frame on.
    auto twin = test::make_board(test::BoardPrograms{});
    // The twin has not run a frame, so equal hashes can only come from the embedded state.
    ASSERT_EQ("", decode_state_file(back.start_state, *twin));
    EXPECT_EQ(movie_state_hash(*board), movie_state_hash(*twin));
    twin->run_frame();
    EXPECT_NE(movie_state_hash(*board), movie_state_hash(*twin));
}

TEST(MovieFile, SwitchBitsBothWays) {
    // Covers all 16 combinations of the four switches, so a swapped or dropped bit shows in at
    // least one direction.
    for (unsigned bits = 0; bits < 16; ++bits) {
        Switches s;
        set_movie_switches(std::uint8_t(bits), s);
        EXPECT_EQ((bits & 1) != 0, s.stage_select);
        EXPECT_EQ((bits & 2) != 0, s.fast_boot);
        EXPECT_EQ((bits & 4) != 0, s.invincible);
        EXPECT_EQ((bits & 8) != 0, s.untouchable);
        EXPECT_EQ(bits, movie_switch_bits(s));
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::uint8_t> file;
    MovieRefusal kind;
    std::string reason;
};

std::vector<RefusalCase> refusal_cases() {
    const std::vector<std::uint8_t> good = encode_movie(sample_movie());
    const std::vector<std::uint8_t> body = hand_body();
    std::vector<RefusalCase> cases;
    cases.push_back({"empty", {}, MovieRefusal::NotAMovie, "not a Mirewick movie"});
    cases.push_back({"zeros", std::vector<std::uint8_t>(good.size(), 0), MovieRefusal::NotAMovie,
                     "not a Mirewick movie"});
    cases.push_back({"newer format", hand_file(body, 2, 3), MovieRefusal::NewerFormat,
                     "written by a newer version of Mirewick (movie format 3)"});
    cases.push_back({"format 0", hand_file(body, 2, 0), MovieRefusal::OlderFormat, "unsupported movie format 0"});
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    cases.push_back({"cut short", cut, MovieRefusal::Damaged, "damaged (cut short)"});
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"extra bytes", longer, MovieRefusal::Damaged, "damaged (extra bytes at the end)"});
    std::vector<std::uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    cases.push_back({"flipped byte", flipped, MovieRefusal::Damaged, "damaged (checksum mismatch)"});
    std::vector<std::uint8_t> header_only(good.begin(), good.begin() + kMovieHeaderSize);
    cases.push_back({"header alone", header_only, MovieRefusal::Damaged, "damaged (cut short)"});
    cases.push_back({"another set", hand_file(body, 2, 1, 99), MovieRefusal::OtherSet,
                     "recorded with another ROM set"});
    // Bodies with a right checksum whose fields are wrong.
    cases.push_back({"frame counts", hand_file(body, 3), MovieRefusal::Damaged, "damaged (frame counts disagree)"});
    std::vector<std::uint8_t> b = body;
    b[0] = 2;
    cases.push_back({"start kind", hand_file(b, 2), MovieRefusal::Damaged, "damaged (unknown start)"});
    b = body;
    b[0] = 1; // a state start with no state
    cases.push_back({"state missing", hand_file(b, 2), MovieRefusal::Damaged,
                     "damaged (start and embedded state disagree)"});
    b = body;
    b[1] = 0x10;
    cases.push_back({"switch bits", hand_file(b, 2), MovieRefusal::Damaged, "damaged (unknown switches)"});
    b = body;
    b.resize(b.size() - 13); // without the checkpoint list
    cases.push_back({"body cut", hand_file(b, 2), MovieRefusal::Damaged, "damaged (cut short)"});
    b = body;
    b.push_back(0);
    cases.push_back({"body too long", hand_file(b, 2), MovieRefusal::Damaged, "damaged (extra bytes at the end)"});
    b = body;
    b[36] = 9; // the event's kind
    cases.push_back({"event kind", hand_file(b, 2), MovieRefusal::Damaged, "damaged (unknown event)"});
    b = body;
    b[32] = 3; // the event's frame past the end
    cases.push_back({"event frame", hand_file(b, 2), MovieRefusal::Damaged, "damaged (events out of order)"});
    b = body;
    b[42] = 0; // the checkpoint's frame 0
    cases.push_back({"checkpoint frame", hand_file(b, 2), MovieRefusal::Damaged,
                     "damaged (checkpoints out of order)"});
    b = body;
    b[4] = 0xFF; // author length 0x2FF
    b[5] = 0x02;
    cases.push_back({"author length", hand_file(b, 2), MovieRefusal::Damaged, "damaged (cut short)"});
    b = body;
    b[5] = 0x10; // author length 0x1002
    cases.push_back({"author too long", hand_file(b, 2), MovieRefusal::Damaged, "damaged (author text too long)"});
    return cases;
}

TEST(MovieFile, RefusesWithOneReasonAndChangesNothing) {
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        // A fresh movie for each case, compared whole afterwards, so a reader that fills in some
        // fields before refusing is caught.
        Movie kept = sample_movie();
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ(c.reason, decode_movie(c.file, kept, kind, kSet));
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(sample_movie(), kept);
    }
}

} // namespace
} // namespace mw
