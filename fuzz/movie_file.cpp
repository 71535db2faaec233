// Playback's preparation on fuzzed bytes: the movie reader, then the
// player's start on a board — the embedded state put back, or the power-on
// sections — and the first frames with their events. The checksums would
// stop nearly every mutation at a header, so the first byte picks the form:
//
//   bits 0-1  0  a whole file as given: the header, sizes and checksum
//             1  a body as given, behind a right header (sizes, frame count
//                from the body's own, checksum): every field of the body;
//                bit 4 set, a header of format 1 (today's format without it)
//             2  the body of a real movie that starts from a state of the
//                board, with the edits below applied, behind a right header
//   bit 2     form 2: the embedded state's checksum made right after the
//             edits, so that they reach its sizes and sections
//   bit 3     form 2: the embedded state stored uncompressed (the edits
//             land in the board's sections, not in zstd's bytes)
//
// An edit is [op and offset, 3 bytes][n][n bytes]: op (the low 2 bits)
// writes the bytes over the body at the offset, or over the embedded state,
// cuts the body at the offset, or inserts the bytes there.
//
// A refused movie must leave the reader's movie as it was and the board
// exactly as it stood; an accepted one must encode again and read back as
// the very same movie, and the board then holds its start.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <zstd.h>

#include "board/board.h"
#include "record/movie.h"
#include "record/state_file.h"
#include "shared/bytes.h"

namespace {

void put(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = std::uint8_t(v >> (8 * i));
    }
}

std::uint32_t get32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// The body behind a header that agrees with it.
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> body, std::uint64_t set_identity, std::uint32_t format) {
    std::vector<std::uint8_t> file(mw::kMovieHeaderSize + ZSTD_compressBound(body.size()));
    const std::size_t n = ZSTD_compress(file.data() + mw::kMovieHeaderSize, file.size() - mw::kMovieHeaderSize,
                                        body.data(), body.size(), 1);
    if (ZSTD_isError(n)) {
        std::abort();
    }
    file.resize(mw::kMovieHeaderSize + n);
    std::memcpy(file.data(), "MWMOVIE\x1A", 8);
    put(file.data() + 8, format, 4);
    put(file.data() + 32, set_identity, 8);
    // The frame count sits after the author text and the state; a guess from
    // the fields as given, so most bodies agree with their header.
    std::uint32_t frames = 0;
    std::size_t at = 4;
    for (int field = 0; field < 2 && at + 4 <= body.size(); ++field) {
        at += 4 + std::size_t(get32(body.data() + at));
    }
    if (at + 4 <= body.size()) {
        frames = get32(body.data() + at);
    }
    put(file.data() + 40, frames, 4);
    put(file.data() + 48, body.size(), 4);
    put(file.data() + 52, n, 4);
    const std::span<const std::uint8_t> all(file);
    put(file.data() + 56, mw::fnv1a64(all.subspan(mw::kMovieHeaderSize), mw::fnv1a64(all.first(56))), 8);
    return file;
}

// The body of an encoded movie file.
std::vector<std::uint8_t> body_of(const std::vector<std::uint8_t>& file) {
    const std::span<const std::uint8_t> stored = std::span(file).subspan(mw::kMovieHeaderSize);
    std::vector<std::uint8_t> body(std::size_t(ZSTD_getFrameContentSize(stored.data(), stored.size())));
    if (ZSTD_isError(ZSTD_decompress(body.data(), body.size(), stored.data(), stored.size()))) {
        std::abort();
    }
    return body;
}

// A board on a small set of blank images, loaded and reset: its power-on
// sections, and two movies from a state of it after one frame (the state
// compressed, or stored as it is), three frames long with a soft reset, a
// change of switches, a script taking over and a checkpoint.
struct Rig {
    mw::Board board;
    std::vector<std::uint8_t> power_on;
    std::vector<std::uint8_t> start;      // the board's sections, as each input finds them
    std::vector<std::uint8_t> bodies[2];  // packed state, plain state
    std::size_t state_at = 0;             // where the embedded state starts in a body
    bool dirty = false;
    std::vector<std::uint8_t> after;

    Rig() {
        mw::PreparedSet set;
        set.name = "fuzz";
        set.main_rom.assign(4194304, 0x12); // NOPs everywhere
        set.audio_cpu_rom.assign(65536, 0x12);
        set.mcu_rom.assign(4096, 0x01);     // NOPs for the MCU
        set.voice_rom.assign(65536, 0x80);
        set.tile_gfx.assign(64 * 256, 1);
        set.tile_mask.assign(8 * 256, 0xFF);
        set.sprite_gfx.assign(512 * 16, 1);
        board.load(set);
        board.reset(false);
        board.write_state(power_on);
        board.run_frame(mw::InputState{});
        for (int plain = 0; plain < 2; ++plain) {
            mw::Movie m;
            m.program_version = "fuzz";
            m.set_identity = board.set_identity;
            m.start = mw::MovieStart::State;
            m.start_state = mw::encode_state_file(board, "fuzz", plain ? 0 : 3);
            m.inputs.resize(3);
            m.events = {{1, mw::MovieEventKind::SoftReset, 0},
                        {2, mw::MovieEventKind::Switches, mw::kMovieInvincible},
                        {2, mw::MovieEventKind::ScriptInput, 1}};
            m.assists.switch_frames[2] = 1;
            m.assists.script_frames = 1;
            m.assists.state_loads = 2;
            m.checkpoints = {{3, 0x0123456789ABCDEFull}};
            bodies[plain] = body_of(mw::encode_movie(m, 1));
        }
        board.write_state(start);
        state_at = 4 + 4 + 4; // no author text
    }

    void restore() {
        if (dirty) {
            if (!board.read_state(start).empty()) {
                __builtin_trap();
            }
            dirty = false;
        }
    }

    bool board_is(std::span<const std::uint8_t> sections) {
        after.clear();
        board.write_state(after);
        return std::equal(after.begin(), after.end(), sections.begin(), sections.end());
    }
};

// Applies the edits in `in` to `body`, whose embedded state is `state_size`
// bytes from Rig::state_at.
void apply_edits(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& body, std::size_t state_at,
                 std::size_t state_size) {
    std::size_t p = 0;
    while (in.size() - p >= 4) {
        const std::size_t word = std::size_t(in[p]) | std::size_t(in[p + 1]) << 8 | std::size_t(in[p + 2]) << 16;
        const std::size_t op = word & 3;
        const std::size_t offset = word >> 2;
        const std::size_t n = std::min<std::size_t>(in[p + 3], in.size() - p - 4);
        const std::uint8_t* src = in.data() + p + 4;
        p += 4 + n;
        if (body.empty()) {
            return;
        }
        if (op == 0 || op == 1) {
            std::size_t begin = 0;
            std::size_t end = body.size();
            if (op == 1) {
                begin = std::min(body.size(), state_at);
                end = std::min(body.size(), state_at + state_size);
            }
            if (end <= begin) {
                continue;
            }
            const std::size_t at = begin + offset % (end - begin);
            std::memcpy(body.data() + at, src, std::min(n, end - at));
        } else if (op == 2) {
            body.resize(std::min(body.size(), offset));
        } else {
            const std::size_t at = std::min(body.size(), offset);
            body.insert(body.begin() + std::ptrdiff_t(at), src, src + n);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size == 0) {
        return 0;
    }
    rig.restore();
    const std::uint8_t form = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<std::uint8_t> file;
    switch (form & 3) {
    case 0: file.assign(rest.begin(), rest.end()); break;
    case 1: file = wrap(rest, rig.board.set_identity, (form & 16) != 0 ? 1 : mw::kMovieFormat); break;
    default: {
        const bool plain = (form & 8) != 0;
        std::vector<std::uint8_t> body = rig.bodies[plain ? 1 : 0];
        const std::size_t state_size = get32(body.data() + rig.state_at - 4);
        apply_edits(rest, body, rig.state_at, state_size);
        if ((form & 4) && body.size() >= rig.state_at + state_size && state_size >= mw::kStateHeaderSize) {
            const std::span<const std::uint8_t> state(body.data() + rig.state_at, state_size);
            put(body.data() + rig.state_at + 56, mw::fnv1a64(state.subspan(mw::kStateHeaderSize), mw::fnv1a64(state.first(56))),
                8);
        }
        file = wrap(body, rig.board.set_identity, mw::kMovieFormat);
        break;
    }
    }

    // As the session prepares a movie to play: the reader, then the start.
    mw::MoviePlayer player;
    player.movie.author = "kept";
    const mw::Movie before = player.movie;
    mw::MovieRefusal kind = mw::MovieRefusal::None;
    const std::string refused = mw::decode_movie(file, player.movie, kind, rig.board.set_identity);
    if (!refused.empty()) {
        if (kind == mw::MovieRefusal::None || !(player.movie == before)) {
            std::abort();
        }
        return 0;
    }
    mw::Movie again;
    if (!mw::decode_movie(mw::encode_movie(player.movie, 1), again, kind).empty() || !(again == player.movie)) {
        std::abort();
    }
    if (!player.start(rig.board, rig.power_on).empty()) {
        if (!rig.board_is(rig.start)) {
            __builtin_trap(); // a refused start changed the board
        }
        return 0;
    }
    rig.dirty = true;
    if (player.movie.start == mw::MovieStart::PowerOn && !rig.board_is(rig.power_on)) {
        __builtin_trap(); // the board is not at power-on
    }
    // The first frames, their events and any checkpoint among them.
    for (int f = 0; f < 3 && player.playing(); ++f) {
        rig.board.run_frame(player.next(rig.board));
        player.frame_done(rig.board);
    }
    return 0;
}
