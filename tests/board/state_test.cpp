// The board's state: a run split by a save and a load into a fresh board
// gives exactly the outputs of the run straight through; saving changes
// nothing; every damaged or foreign file is refused and leaves the board as
// it was.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "record/state_file.h"
#include "board_fixture.h"
#include "busy_set.h"
#include "side_work_board.h"
#include "sound/test_side_works.h"
#include "shared/bytes.h"

namespace mw {
namespace {

// Everything a frame puts out, frame by frame.
struct Outputs {
    // Both vectors grow by one entry per frame, so index f in `frames` and index f in `samples`
    // belong to the same frame.
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<std::vector<float>> samples;
};

// The inputs follow the board's own `frame_counter`, not `i`. A board restored at frame 300
// therefore sees the same coin and walk as one that ran there without a break, though `i` starts
// again at 0 in each call.
void run(Board& b, int frames, Outputs* out = nullptr, int soft_reset_at = -1, bool save_every_frame = false) {
    for (int i = 0; i < frames; ++i) {
        // `soft_reset_at` counts frames of this call, and the reset comes before that frame runs:
        // 150 means 150 frames are done first. The default of -1 never matches, as `i` starts at
        // 0.
        if (i == soft_reset_at) {
            b.reset(true);
        }
        // Inputs that change over the run: coin, start and a walk right.
        InputState in;
        // Pressed for 5 frames out of 97, such as counters 97 to 101, and released from 102. The
        // walk below has a period of 41, so the two together repeat only after 97 * 41 = 3977
        // frames.
        if (b.frame_counter % 97 < 5) {
            in.press(InputState::kSystem, InputState::kCoin1);
        }
        if (b.frame_counter % 41 < 20) {
            in.press(InputState::kPlayer, InputState::kRight);
        }
        b.run_frame(in);
        // The bytes are thrown away. The save sits between running the frame and copying its
        // outputs, so a side effect on the picture, the sound or a later frame would show in
        // `out`.
        if (save_every_frame) {
            std::vector<std::uint8_t> scratch;
            b.write_state(scratch);
        }
        if (out != nullptr) {
            out->frames.push_back(b.frame);
            out->samples.push_back(b.samples);
        }
    }
}

// A board loaded with `set` and given the full reset, not the soft one that `run` can ask for. The
// comparisons below rely on two boards made from one set starting out equal.
std::unique_ptr<Board> fresh(const PreparedSet& set) {
    auto b = std::make_unique<Board>();
    b->load(set);
    b->reset(false);
    return b;
}

// The bare state bytes, with no file header and no compression. Comparing two of these compares
// all that a save records about the boards.
std::vector<std::uint8_t> sections(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

// Built on the first call and kept until the program ends. The address stays the same, so
// `SplitCase` can hold a pointer to it and the name generator can compare against it.
const PreparedSet& busy() {
    static const PreparedSet set = test::busy_set();
    return set;
}

// The sets the exactness runs use: all four processors busy, and the small
// fixture programs (held processors, idle main CPU).
struct SplitCase {
    const char* name;
    // Not owned; it must point to a set that outlives the tests, as the statics of `busy()` and
    // `fixture_set()` do.
    const PreparedSet* set;
    int soft_reset_at; // frame of a soft reset before the save; -1: none
};

class SplitRun : public ::testing::TestWithParam<SplitCase> {};

// Three boards take part: one runs 600 frames straight, one runs 300 and is saved, and one loads
// that file and runs the other 300. Only the second half is recorded and compared.
TEST_P(SplitRun, SaveAndLoadInAFreshBoardContinuesExactly) {
    const SplitCase& c = GetParam();
    constexpr int kFirst = 300;
    constexpr int kSecond = 300;

    auto straight = fresh(*c.set);
    Outputs whole;
    run(*straight, kFirst, nullptr, c.soft_reset_at);
    // The soft reset is left out here. Frame numbers of `run` start again at 0, so passing 150
    // again would reset the board a second time.
    run(*straight, kSecond, &whole);

    auto first = fresh(*c.set);
    run(*first, kFirst, nullptr, c.soft_reset_at);
    const std::vector<std::uint8_t> file = encode_state_file(*first, "test");

    auto second = fresh(*c.set);
    // An empty string means the file was loaded; otherwise the string holds the reason for the
    // refusal. The ASSERT stops the test before a board that was never restored is run.
    ASSERT_EQ(decode_state_file(file, *second), "");
    // Compared before a frame is run, so that state lost in the load is reported here and not as a
    // puzzling difference some frames later.
    EXPECT_EQ(sections(*second), sections(*first));
    Outputs resumed;
    run(*second, kSecond, &resumed);

    // The loop indexes both recordings with the same f, so their lengths have to agree first.
    ASSERT_EQ(resumed.frames.size(), whole.frames.size());
    for (std::size_t f = 0; f < whole.frames.size(); ++f) {
        ASSERT_EQ(resumed.frames[f], whole.frames[f]) << c.name << " frame " << f;
        ASSERT_EQ(resumed.samples[f], whole.samples[f]) << c.name << " frame " << f;
    }
    // Every memory and register at the end.
    EXPECT_EQ(sections(*second), sections(*straight));
}

const PreparedSet& fixture_set() {
    static const PreparedSet set = test::make_set(test::BoardPrograms{});
    return set;
}

INSTANTIATE_TEST_SUITE_P(Sets, SplitRun,
                         ::testing::Values(SplitCase{"busy", &busy(), -1}, SplitCase{"busy, soft reset", &busy(), 150},
                                           SplitCase{"fixture", &fixture_set(), -1}),
                         [](const auto& info) {
                             // GoogleTest names may not hold spaces or commas, so `name` can't be
                             // used. The cases become Busy, SoftResetBusy and Fixture. Names must
                             // be unique: a second busy case with another reset frame would need a
                             // change here.
                             return std::string(info.param.soft_reset_at >= 0 ? "SoftReset" : "") +
                                    (info.param.set == &busy() ? "Busy" : "Fixture");
                         });

TEST(BoardState, SavingEveryFrameChangesNothing) {
    auto plain = fresh(busy());
    auto saved = fresh(busy());
    Outputs a, b;
    run(*plain, 200, &a);
    // -1 is there only to reach the last parameter, which turns on a save after each frame.
    run(*saved, 200, &b, -1, true);
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        ASSERT_EQ(a.frames[f], b.frames[f]) << f;
        ASSERT_EQ(a.samples[f], b.samples[f]) << f;
    }
}

// Equal files mean equal headers too, so both saves must pass the same version string, and packing
// the same state twice must give the same bytes.
TEST(BoardState, SaveLoadSaveGivesTheSameBytes) {
    auto b = fresh(busy());
    run(*b, 123);
    const std::vector<std::uint8_t> file = encode_state_file(*b, "test");
    auto other = fresh(busy());
    ASSERT_EQ(decode_state_file(file, *other), "");
    EXPECT_EQ(encode_state_file(*other, "test"), file);
    // Uncompressed files load too, to the same state.
    const std::vector<std::uint8_t> stored = encode_state_file(*b, "test", 0);
    // Shows that the default really compresses. Without a difference in size, the load below would
    // not take another path than the one above.
    EXPECT_GT(stored.size(), file.size());
    auto third = fresh(busy());
    ASSERT_EQ(decode_state_file(stored, *third), "");
    EXPECT_EQ(sections(*third), sections(*b));
}

TEST(BoardState, HeaderNamesTheSetTheFrameAndTheVersion) {
    auto b = fresh(busy());
    run(*b, 7);
    const std::vector<std::uint8_t> file = encode_state_file(*b, "9.8.7");
    StateHeader h;
    ASSERT_TRUE(read_state_header(file, h));
    EXPECT_EQ(h.format, kStateFormat);
    EXPECT_EQ(h.program_version, "9.8.7");
    EXPECT_EQ(h.set_identity, b->set_identity);
    EXPECT_EQ(h.frame, 7u);
    // `payload_size` is the length before compression, while `stored_size` on the next line is
    // what really follows the header in the file.
    EXPECT_EQ(h.payload_size, sections(*b).size());
    EXPECT_EQ(h.stored_size, file.size() - kStateHeaderSize);
    // Two different sets must have different identities, or the refusal of a state from another
    // set could not work.
    EXPECT_NE(fresh(fixture_set())->set_identity, b->set_identity);
}

// A file image around a payload of our choosing, with a correct checksum, so
// that the board's own checks are reached.
std::vector<std::uint8_t> wrap(const Board& like, const std::vector<std::uint8_t>& payload) {
    // Level 0 gives a header that announces uncompressed data, which fits the raw payload put
    // behind it. The rest of that file is cut off on the next line.
    std::vector<std::uint8_t> file = encode_state_file(like, "test", 0);
    file.resize(kStateHeaderSize);
    file.insert(file.end(), payload.begin(), payload.end());
    // Writes the low n bytes of v, lowest first: put(48, 0x0102, 4) stores 02 01 00 00.
    auto put = [&](std::size_t at, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) file[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    // The sizes go in before the checksum is taken, because they lie in the 56 header bytes that
    // it covers.
    put(48, payload.size(), 4);
    put(52, payload.size(), 4);
    // The hash of the header's first 56 bytes is the starting value for the hash of the payload.
    // The checksum field itself, bytes 56 to 63, stays out of the sum.
    put(56, fnv1a64(payload, fnv1a64(std::span<const std::uint8_t>(file.data(), 56))), 8); // stored = payload
    return file;
}

// Offset of a section's body in the payload.
std::size_t section_at(const std::vector<std::uint8_t>& payload, const char* tag) {
    for (std::size_t at = 0; at + 8 <= payload.size();) {
        const std::uint32_t len = std::uint32_t(payload[at + 4]) | std::uint32_t(payload[at + 5]) << 8 |
                                  std::uint32_t(payload[at + 6]) << 16 | std::uint32_t(payload[at + 7]) << 24;
        if (std::equal(tag, tag + 4, payload.begin() + std::ptrdiff_t(at))) {
            return at + 8;
        }
        // A section at 0 with a length of 100 puts the next tag at 108.
        at += 8 + len;
    }
    // ADD_FAILURE marks the test as failed but lets it go on. The fatal macros can't be used in a
    // function that returns a value.
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

struct BadFile {
    const char* name;
    // `file` is passed by value, so a case may change it freely without touching the good file
    // that the next case starts from.
    std::function<std::vector<std::uint8_t>(const Board& b, std::vector<std::uint8_t> file)> make;
    const char* reason; // start of the refusal
};

TEST(BoardState, RefusesBadFilesAndChangesNothing) {
    auto source = fresh(busy());
    run(*source, 50);
    const std::vector<std::uint8_t> good = encode_state_file(*source, "test");
    const std::vector<std::uint8_t> payload = sections(*source);
    // Changes one byte of a section's body, at `offset` from the body's start, and wraps the
    // result with a correct checksum. The refusal then has to come from the check of that section.
    auto patched = [&](const char* tag, std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> p = payload;
        p[section_at(p, tag) + offset] = value;
        return wrap(*source, p);
    };
    const BadFile cases[] = {
        {"empty", [](const Board&, std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; },
         "not a Mirewick state file"},
        {"wrong magic", [](const Board&, std::vector<std::uint8_t> f) { f[0] = 'X'; return f; },
         "not a Mirewick state file"},
        {"newer format", [](const Board&, std::vector<std::uint8_t> f) { f[8] = 4; return f; },
         "written by a newer version of Mirewick (state format 4)"},
        {"format 0", [](const Board&, std::vector<std::uint8_t> f) { f[8] = 0; return f; },
         "unsupported state format 0"},
        // Format 1 kept no modulation memory of the FM chip.
        {"format 1", [](const Board&, std::vector<std::uint8_t> f) { f[8] = 1; return f; },
         "unsupported state format 1"},
        // Format 2 kept no output history of the FM chip.
        {"format 2", [](const Board&, std::vector<std::uint8_t> f) { f[8] = 2; return f; },
         "unsupported state format 2"},
        {"cut short", [](const Board&, std::vector<std::uint8_t> f) { f.pop_back(); return f; },
         "damaged (cut short)"},
        {"extra byte", [](const Board&, std::vector<std::uint8_t> f) { f.push_back(0); return f; },
         "damaged (extra bytes at the end)"},
        {"unknown flag", [](const Board&, std::vector<std::uint8_t> f) { f[12] |= 4; return f; },
         "damaged (unknown flags)"},
        {"a movie flag with no movie after the state",
         [](const Board&, std::vector<std::uint8_t> f) {
             f[12] |= 2;
             // The checksum is made right again after the flag is set; otherwise the file would be
             // refused for its sum and the missing movie would not be noticed.
             const std::uint64_t sum = fnv1a64(std::span(f).subspan(64), fnv1a64(std::span(f).first(56)));
             for (int i = 0; i < 8; ++i) {
                 f[56 + std::size_t(i)] = std::uint8_t(sum >> (8 * i));
             }
             return f;
         },
         "damaged (the movie it carries is missing)"},
        {"a byte of the carried movie",
         [](const Board& b, std::vector<std::uint8_t>) {
             const std::uint8_t movie[] = {1, 2, 3};
             std::vector<std::uint8_t> f = encode_state_file(b, "test", 3, movie);
             // The last byte of the file belongs to the movie, so this shows that the checksum
             // covers the movie as well as the state.
             f.back() ^= 0x40;
             return f;
         },
         "damaged (checksum mismatch)"},
        {"huge payload claimed",
         [](const Board&, std::vector<std::uint8_t> f) { f[51] = 0x7F; return f; }, "damaged (it claims"},
        {"checksum", [](const Board&, std::vector<std::uint8_t> f) { f[60] ^= 1; return f; },
         "damaged (checksum mismatch)"},
        {"frame number in the header", [](const Board&, std::vector<std::uint8_t> f) { f[40] ^= 1; return f; },
         "damaged (checksum mismatch)"},
        {"another set",
         [&](const Board&, std::vector<std::uint8_t>) {
             // A complete, undamaged file, so that the set identity is the one thing left to
             // refuse.
             auto other = fresh(fixture_set());
             return encode_state_file(*other, "test");
         },
         "made with another ROM set"},
        {"a flag of 2", [&](const Board&, std::vector<std::uint8_t>) { return patched("CPUM", 23, 2); },
         "damaged (section CPUM: a flag is neither 0 nor 1)"},
        {"sound debt", [&](const Board&, std::vector<std::uint8_t>) { return patched("BORD", 8192 + 2048 + 1 + 3, 0x40); },
         "damaged (section BORD: the sound CPU's cycle debt is out of range)"},
        {"random index", [&](const Board&, std::vector<std::uint8_t>) { return patched("RAND", 8 + 624 * 4 + 1, 0x40); },
         "damaged (section RAND: the random generator's index is out of range)"},
        {"missing section",
         [&](const Board& b, std::vector<std::uint8_t>) {
             std::vector<std::uint8_t> p = payload;
             // The 8 bytes of tag and length go too, so the payload ends cleanly before MCU6
             // instead of inside it.
             p.resize(section_at(p, "MCU6") - 8);
             return wrap(b, p);
         },
         "damaged (the section MCU6 is missing)"},
        {"section too long",
         [&](const Board& b, std::vector<std::uint8_t>) {
             std::vector<std::uint8_t> p = payload;
             const std::size_t length_at = section_at(p, "RAND") - 4;
             // Both offsets are taken before the insert, since `section_at` could not walk a
             // payload whose lengths no longer fit.
             const std::size_t video_at = section_at(p, "VIDE") - 8;
             p.insert(p.begin() + std::ptrdiff_t(video_at), 0);
             // Only the lowest byte of the length is raised, with no carry, so this works as long
             // as that byte is below 0xFF.
             p[length_at] = std::uint8_t(p[length_at] + 1);
             return wrap(b, p);
         },
         "damaged (the section RAND has the wrong length)"},
        {"sections out of order",
         [&](const Board& b, std::vector<std::uint8_t>) {
             std::vector<std::uint8_t> p = payload;
             // Only the tag is overwritten. Length and body stay as they were, so the order of the
             // names is all that is wrong.
             std::copy_n("VIDE", 4, p.begin() + std::ptrdiff_t(section_at(p, "RAND") - 8));
             return wrap(b, p);
         },
         "damaged (the section RAND is missing or out of order)"},
    };
    // The target stands at frame 20 and the source at frame 50, so even a partly loaded file would
    // leave a visible difference.
    auto target = fresh(busy());
    run(*target, 20);
    const std::vector<std::uint8_t> before = sections(*target);
    for (const BadFile& c : cases) {
        const std::string why = decode_state_file(c.make(*source, good), *target);
        // True when `why` begins with the reason; details may follow it. A file that was accepted
        // gives an empty string and fails here as well.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        // Fatal, because once the target has changed, the comparisons of the later cases would
        // mean nothing.
        ASSERT_EQ(sections(*target), before) << c.name;
    }
}

// A state can carry a movie after its own bytes: the board reads the state
// as without it, and the movie comes back byte for byte.
TEST(BoardState, CarriesAMovieAfterItsOwnBytes) {
    auto source = fresh(busy());
    run(*source, 30);
    const std::vector<std::uint8_t> plain = encode_state_file(*source, "test");
    const std::vector<std::uint8_t> movie = {'M', 'W', 'M', 'O', 'V', 'I', 'E', 0x1A, 9, 8, 7};
    // Compared below with a file made at the default level, so level 3 must pack the state to the
    // same bytes as the default does.
    const std::vector<std::uint8_t> carrying = encode_state_file(*source, "test", 3, movie);
    // The same header but for the flag and the checksum, the same state bytes.
    ASSERT_EQ(plain.size() + movie.size(), carrying.size());
    EXPECT_EQ(0, plain[12] & 2);
    EXPECT_EQ(2, carrying[12] & 2);
    // Starts behind the 64-byte header and ends with the plain file, so the movie at the end of
    // the longer file is not compared.
    EXPECT_TRUE(std::equal(plain.begin() + 64, plain.end(), carrying.begin() + 64));
    EXPECT_TRUE(state_file_movie(plain).empty());
    const std::span<const std::uint8_t> back = state_file_movie(carrying);
    // A span owns nothing and has no ==, so the bytes are copied into a vector to compare them.
    EXPECT_EQ(movie, std::vector<std::uint8_t>(back.begin(), back.end()));

    auto target = fresh(busy());
    ASSERT_EQ("", decode_state_file(carrying, *target));
    EXPECT_EQ(sections(*source), sections(*target));
}

// Every shorter file and every single flipped byte is refused; the board
// never changes.
TEST(BoardState, EveryTruncationAndEveryFlippedByteIsRefused) {
    auto source = fresh(busy());
    run(*source, 40);
    const std::vector<std::uint8_t> good = encode_state_file(*source, "test");
    auto target = fresh(busy());
    const std::vector<std::uint8_t> before = sections(*target);
    // Starts at 0, the empty file, and stops one byte short of the good file, which would be
    // accepted.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        ASSERT_NE(decode_state_file(cut, *target), "") << n;
    }
    // The fixed seed picks the same bits in each run, so a failure at some offset can be repeated.
    std::mt19937 pick(7);
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::vector<std::uint8_t> bad = good;
        // The shift is 0 to 7, so exactly one bit changes and the byte is sure to differ from the
        // good one.
        bad[at] = std::uint8_t(bad[at] ^ (1u << (pick() % 8)));
        ASSERT_NE(decode_state_file(bad, *target), "") << at;
    }
    EXPECT_EQ(sections(*target), before);
}

// A side work changes nothing, whether it applies the sound queue at once
// or at the last moment and composes the bands in either order.
TEST(BoardState, BoardWithASideWorkMatchesTheBoardInPlace) {
    test::EagerSideWork eager;
    test::LazySideWork lazy;
    test::expect_board_matches_in_place(lazy, eager);
    // These counts show that the side works were really used. With none, the two boards would
    // match without proving anything.
    EXPECT_GT(lazy.items_applied, 0u);
    EXPECT_GT(lazy.splits, 0);
    EXPECT_GT(eager.splits, 0);
}

// The generator with its state in the open gives the standard sequence.
TEST(Mt19937, MatchesTheStandardGenerator) {
    // 5489 is the standard's default seed; 0 and all ones are the ends of the range.
    for (const std::uint32_t seed : {5489u, 0xC0FFEEu, 0u, 0xFFFFFFFFu}) {
        Mt19937 ours(seed);
        std::mt19937 standard(seed);
        // The state has 624 words and is renewed when they are used up, so 2000 outputs go through
        // more than three full rounds.
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(ours(), standard()) << seed << " output " << i;
        }
    }
    // The value every MT19937 gives as its 10000th output from seed 5489.
    Mt19937 g;
    std::uint32_t v = 0;
    // `g` was built without a seed, so this also checks that the default seed is 5489.
    for (int i = 0; i < 10000; ++i) v = g();
    EXPECT_EQ(v, 4123659995u);
}

} // namespace
} // namespace mw
