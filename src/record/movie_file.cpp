// Encoding and decoding of input movies (layout in movie_file.h).
#include "record/movie_file.h"

#include <cstring>
#include <memory>

#include <zstd.h>

#include "board/board.h"
#include "record/state_file.h"
#include "shared/bytes.h"

namespace mw {

namespace {

constexpr std::uint8_t kMagic[8] = {'M', 'W', 'M', 'O', 'V', 'I', 'E', 0x1A};
constexpr std::size_t kVersionSize = 16;
constexpr std::size_t kChecksumAt = 56;
constexpr std::size_t kInputBytes = 5;
constexpr std::size_t kEventBytes = 6;
constexpr std::size_t kCheckpointBytes = 12;
static_assert(kMaxMovieStartState == kStateHeaderSize + kMaxStatePayload);

// The largest body `frames` frames can take: the fixed fields, the longest
// author text and start state, and the most events and checkpoints that many
// frames may hold. A header that claims more is refused before anything is
// decompressed.
std::uint64_t largest_body(std::uint64_t frames, std::uint32_t format) {
    const std::uint64_t events = (format >= 2 ? 2 * frames : frames) + kMaxMovieEventsPerFrame;
    return 4 + 4 + kMaxMovieAuthor + 4 + kMaxMovieStartState + 4 + frames * kInputBytes + 4 + events * kEventBytes +
           4 + frames * kCheckpointBytes + (format >= 2 ? kMovieAssistBytes : 0);
}

constexpr std::uint32_t kAssistCompetition = 1;
constexpr std::uint32_t kAssistUnknown = 2;

// Over the header before the checksum and every stored byte.
std::uint64_t checksum(std::span<const std::uint8_t> file) {
    return fnv1a64(file.subspan(kMovieHeaderSize), fnv1a64(file.first(kChecksumAt)));
}

// Reads the body front to back; any read past the end, or a field out of
// its range, leaves `error` set and every later read returning 0.
class BodyReader {
public:
    explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}

    std::uint64_t number(int bytes) {
        if (!take(std::size_t(bytes))) {
            return 0;
        }
        return get_le(body_.data() + at_ - std::size_t(bytes), bytes);
    }
    std::span<const std::uint8_t> bytes(std::uint64_t n) {
        if (n > remaining() || !take(std::size_t(n))) {
            error_or("cut short");
            return {};
        }
        return body_.subspan(at_ - std::size_t(n), std::size_t(n));
    }
    void fail(const char* why) { error_or(why); }
    std::size_t remaining() const { return body_.size() - at_; }
    const char* error() const { return error_; }

private:
    bool take(std::size_t n) {
        if (error_ != nullptr) {
            return false;
        }
        if (n > remaining()) {
            error_ = "cut short";
            return false;
        }
        at_ += n;
        return true;
    }
    void error_or(const char* why) {
        if (error_ == nullptr) {
            error_ = why;
        }
    }

    std::span<const std::uint8_t> body_;
    std::size_t at_ = 0;
    const char* error_ = nullptr;
};

std::string parse_body(std::span<const std::uint8_t> body, std::uint32_t header_frames, std::uint32_t format,
                       Movie& m) {
    BodyReader in(body);
    const std::uint64_t start = in.number(1);
    if (start > 1) {
        in.fail("unknown start");
    }
    m.start = MovieStart(start);
    m.switches = std::uint8_t(in.number(1));
    if ((m.switches & ~kMovieSwitchMask) != 0) {
        in.fail("unknown switches");
    }
    if (in.number(2) != 0) {
        in.fail("reserved bytes not 0");
    }
    const std::uint64_t author = in.number(4);
    if (author > kMaxMovieAuthor) {
        in.fail("author text too long");
    }
    const auto author_bytes = in.bytes(author);
    m.author.assign(author_bytes.begin(), author_bytes.end());
    const std::uint64_t state = in.number(4);
    if ((state == 0) != (m.start == MovieStart::PowerOn)) {
        in.fail("start and embedded state disagree");
    }
    if (state > kMaxMovieStartState) {
        in.fail("start state too large");
    }
    const auto state_bytes = in.bytes(state);
    m.start_state.assign(state_bytes.begin(), state_bytes.end());
    const std::uint64_t frames = in.number(4);
    if (in.error() == nullptr && frames != header_frames) {
        in.fail("frame counts disagree");
    }
    if (frames > in.remaining() / kInputBytes) {
        in.fail("cut short");
    }
    const auto inputs = in.bytes(frames * kInputBytes);
    if (in.error() == nullptr) {
        m.inputs.resize(std::size_t(frames));
        for (std::size_t f = 0; f < m.inputs.size(); ++f) {
            std::memcpy(m.inputs[f].bytes.data(), inputs.data() + f * kInputBytes, kInputBytes);
        }
    }
    const std::uint64_t events = in.number(4);
    if (in.error() == nullptr && events > (format >= 2 ? 2 * frames : frames) + kMaxMovieEventsPerFrame) {
        in.fail("more events than frames");
    }
    if (events > in.remaining() / kEventBytes) {
        in.fail("cut short");
    }
    if (in.error() == nullptr) {
        m.events.reserve(std::size_t(events)); // the bytes are there
    }
    std::uint32_t last_frame = 0;
    std::uint32_t of_frame = 0; // events so far before frame last_frame
    for (std::uint64_t i = 0; i < events && in.error() == nullptr; ++i) {
        MovieEvent e;
        e.frame = std::uint32_t(in.number(4));
        const std::uint64_t kind = in.number(1);
        e.value = std::uint8_t(in.number(1));
        if (e.frame > frames || e.frame < last_frame) {
            in.fail("events out of order");
        } else if (kind == std::uint64_t(MovieEventKind::SoftReset) && e.value == 0) {
            e.kind = MovieEventKind::SoftReset;
        } else if (kind == std::uint64_t(MovieEventKind::Switches) && (e.value & ~kMovieSwitchMask) == 0) {
            e.kind = MovieEventKind::Switches;
        } else if (format >= 2 && kind == std::uint64_t(MovieEventKind::ScriptInput) && e.value <= 1) {
            e.kind = MovieEventKind::ScriptInput;
        } else {
            in.fail("unknown event");
        }
        of_frame = e.frame == last_frame ? of_frame + 1 : 1;
        if (of_frame > kMaxMovieEventsPerFrame) {
            in.fail("too many events before one frame");
        }
        last_frame = e.frame;
        m.events.push_back(e);
    }
    const std::uint64_t checkpoints = in.number(4);
    if (checkpoints > in.remaining() / kCheckpointBytes) {
        in.fail("cut short");
    }
    if (in.error() == nullptr) {
        m.checkpoints.reserve(std::size_t(checkpoints));
    }
    std::uint32_t previous = 0;
    for (std::uint64_t i = 0; i < checkpoints && in.error() == nullptr; ++i) {
        MovieCheckpoint c;
        c.frame = std::uint32_t(in.number(4));
        c.hash = in.number(8);
        if (c.frame <= previous || c.frame > frames) {
            in.fail("checkpoints out of order");
        }
        previous = c.frame;
        m.checkpoints.push_back(c);
    }
    if (format < 2) {
        m.assists = MovieAssists{};
        m.assists.known = false;
    } else {
        MovieAssists& a = m.assists;
        const std::uint64_t flags = in.number(4);
        if ((flags & ~std::uint64_t(kAssistCompetition | kAssistUnknown)) != 0) {
            in.fail("unknown assist flags");
        }
        a.competition = (flags & kAssistCompetition) != 0;
        a.known = (flags & kAssistUnknown) == 0;
        a.state_loads = std::uint32_t(in.number(4));
        a.rewind_steps = std::uint32_t(in.number(4));
        for (std::uint32_t& n : a.switch_frames) {
            n = std::uint32_t(in.number(4));
        }
        a.script_frames = std::uint32_t(in.number(4));
        a.debugger_edits = std::uint32_t(in.number(4));
        a.paused_frames = std::uint32_t(in.number(4));
        a.run_ahead_frames = std::uint32_t(in.number(4));
        for (const std::uint32_t n : a.switch_frames) {
            if (n > frames) {
                in.fail("more switch frames than frames");
            }
        }
        if (a.script_frames > frames) {
            in.fail("more script frames than frames");
        }
    }
    if (in.error() == nullptr && in.remaining() != 0) {
        in.fail("extra bytes at the end");
    }
    return in.error() == nullptr ? std::string() : std::string(in.error());
}

} // namespace

std::vector<std::uint8_t> encode_movie(const Movie& movie, int level) {
    std::vector<std::uint8_t> body;
    body.reserve(32 + kMovieAssistBytes + movie.author.size() + movie.start_state.size() + movie.inputs.size() * kInputBytes +
                 movie.events.size() * kEventBytes + movie.checkpoints.size() * kCheckpointBytes);
    append_le(body, std::uint8_t(movie.start), 1);
    append_le(body, movie.switches & kMovieSwitchMask, 1);
    append_le(body, 0, 2);
    const std::size_t author = movie.author.size() < kMaxMovieAuthor ? movie.author.size() : kMaxMovieAuthor;
    append_le(body, author, 4);
    body.insert(body.end(), movie.author.begin(), movie.author.begin() + std::ptrdiff_t(author));
    const bool with_state = movie.start == MovieStart::State;
    append_le(body, with_state ? movie.start_state.size() : 0, 4);
    if (with_state) {
        body.insert(body.end(), movie.start_state.begin(), movie.start_state.end());
    }
    append_le(body, movie.inputs.size(), 4);
    for (const InputState& input : movie.inputs) {
        body.insert(body.end(), input.bytes.begin(), input.bytes.end());
    }
    append_le(body, movie.events.size(), 4);
    for (const MovieEvent& e : movie.events) {
        append_le(body, e.frame, 4);
        append_le(body, std::uint8_t(e.kind), 1);
        append_le(body, e.value, 1);
    }
    append_le(body, movie.checkpoints.size(), 4);
    for (const MovieCheckpoint& c : movie.checkpoints) {
        append_le(body, c.frame, 4);
        append_le(body, c.hash, 8);
    }
    const MovieAssists& a = movie.assists;
    append_le(body, (a.competition ? kAssistCompetition : 0) | (a.known ? 0 : kAssistUnknown), 4);
    append_le(body, a.state_loads, 4);
    append_le(body, a.rewind_steps, 4);
    for (const std::uint32_t n : a.switch_frames) {
        append_le(body, n, 4);
    }
    append_le(body, a.script_frames, 4);
    append_le(body, a.debugger_edits, 4);
    append_le(body, a.paused_frames, 4);
    append_le(body, a.run_ahead_frames, 4);

    std::vector<std::uint8_t> file(kMovieHeaderSize + ZSTD_compressBound(body.size()));
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1);
    const std::size_t n = ZSTD_compress2(cctx, file.data() + kMovieHeaderSize, file.size() - kMovieHeaderSize,
                                         body.data(), body.size());
    ZSTD_freeCCtx(cctx);
    // A bound-sized buffer cannot be too small; only running out of memory
    // inside zstd fails here, and an empty image is then refused by any reader.
    if (ZSTD_isError(n)) {
        return {};
    }
    file.resize(kMovieHeaderSize + n);

    std::uint8_t* h = file.data();
    std::memcpy(h, kMagic, sizeof kMagic);
    put_le(h + 8, kMovieFormat, 4);
    put_le(h + 12, 0, 4);
    const std::size_t vlen = movie.program_version.size() < kVersionSize ? movie.program_version.size() : kVersionSize;
    std::memcpy(h + 16, movie.program_version.data(), vlen);
    put_le(h + 32, movie.set_identity, 8);
    put_le(h + 40, movie.inputs.size(), 4);
    put_le(h + 44, movie.rerecords, 4);
    put_le(h + 48, body.size(), 4);
    put_le(h + 52, n, 4);
    put_le(h + kChecksumAt, checksum(file), 8);
    return file;
}

std::string decode_movie(std::span<const std::uint8_t> file, Movie& movie, MovieRefusal& kind,
                         std::uint64_t set_identity) {
    kind = MovieRefusal::NotAMovie;
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        return "not a Mirewick movie";
    }
    if (file.size() < kMovieHeaderSize) {
        kind = MovieRefusal::Damaged;
        return "damaged (cut short)";
    }
    const std::uint8_t* h = file.data();
    const std::uint32_t format = std::uint32_t(get_le(h + 8, 4));
    kind = MovieRefusal::NewerFormat;
    if (format > kMovieFormat) {
        return "written by a newer version of Mirewick (movie format " + std::to_string(format) + ")";
    }
    kind = MovieRefusal::OlderFormat;
    if (format < 1) {
        return "unsupported movie format " + std::to_string(format);
    }
    kind = MovieRefusal::Damaged;
    if (get_le(h + 12, 4) != 0) {
        return "damaged (unknown flags)";
    }
    const std::uint32_t body_size = std::uint32_t(get_le(h + 48, 4));
    const std::uint32_t stored_size = std::uint32_t(get_le(h + 52, 4));
    if (stored_size != file.size() - kMovieHeaderSize) {
        return file.size() - kMovieHeaderSize < stored_size ? "damaged (cut short)" : "damaged (extra bytes at the end)";
    }
    const std::uint32_t frames = std::uint32_t(get_le(h + 40, 4));
    if (frames > kMaxMovieFrames) {
        return "damaged (it claims " + std::to_string(frames) + " frames, more than 100 hours)";
    }
    if (body_size > kMaxMovieBody || body_size > largest_body(frames, format)) {
        return "damaged (it claims " + std::to_string(body_size) + " bytes of movie)";
    }
    if (checksum(file) != get_le(h + kChecksumAt, 8)) {
        return "damaged (checksum mismatch)";
    }
    const std::span<const std::uint8_t> stored = file.subspan(kMovieHeaderSize);
    // The whole compressed frame must be there, every block of it, before
    // room is made for what it holds.
    if (ZSTD_getFrameContentSize(stored.data(), stored.size()) != body_size ||
        ZSTD_findFrameCompressedSize(stored.data(), stored.size()) != stored.size()) {
        return "damaged (the compressed data does not match the header)";
    }
    // Left uninitialised: the memory in use grows only as the decompressor
    // writes what the file really holds, whatever its header claims.
    const std::unique_ptr<std::uint8_t[]> body_bytes(new std::uint8_t[body_size == 0 ? 1 : body_size]);
    const std::size_t n = ZSTD_decompress(body_bytes.get(), body_size, stored.data(), stored.size());
    if (ZSTD_isError(n) || n != body_size) {
        return "damaged (the compressed data cannot be read)";
    }
    const std::span<const std::uint8_t> body(body_bytes.get(), body_size);

    Movie m;
    const char* v = reinterpret_cast<const char*>(h + 16);
    m.program_version.assign(v, strnlen(v, kVersionSize));
    m.set_identity = get_le(h + 32, 8);
    m.rerecords = std::uint32_t(get_le(h + 44, 4));
    const std::string refused = parse_body(body, frames, format, m);
    if (!refused.empty()) {
        return "damaged (" + refused + ")";
    }
    if (m.start == MovieStart::State) {
        StateHeader state;
        if (!read_state_header(m.start_state, state)) {
            return "damaged (its start is not a state file)";
        }
        if (state.set_identity != m.set_identity) {
            return "damaged (its start state is of another ROM set)";
        }
    }
    if (set_identity != 0 && m.set_identity != set_identity) {
        kind = MovieRefusal::OtherSet;
        return "recorded with another ROM set";
    }
    movie = std::move(m);
    kind = MovieRefusal::None;
    return {};
}

std::uint64_t movie_state_hash(const Board& board) {
    std::vector<std::uint8_t> sections;
    sections.reserve(1u << 19);
    board.write_state(sections);
    return fnv1a64(sections);
}

std::uint8_t movie_switch_bits(const Switches& s) {
    return std::uint8_t((s.stage_select ? kMovieStageSelect : 0) | (s.fast_boot ? kMovieFastBoot : 0) |
                        (s.invincible ? kMovieInvincible : 0) | (s.untouchable ? kMovieUntouchable : 0));
}

void set_movie_switches(std::uint8_t bits, Switches& s) {
    s.stage_select = (bits & kMovieStageSelect) != 0;
    s.fast_boot = (bits & kMovieFastBoot) != 0;
    s.invincible = (bits & kMovieInvincible) != 0;
    s.untouchable = (bits & kMovieUntouchable) != 0;
}

} // namespace mw
