// The board as the page drives it: the functions its script calls. One
// board, no thread (the sound's side work runs in line, the board's
// default), the frame exactly as the desktop runs it from the same input,
// switches and output rate.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "demo/demo_set.h"
#include "record/movie.h"
#include "record/movie_file.h"
#include "record/state_file.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "shared/system_text.h"
#include "ui/options.h"
#include "web/zip_entries.h"

namespace fs = std::filesystem;

namespace {

struct Page {
    std::unique_ptr<mw::Board> board = std::make_unique<mw::Board>();
    mw::Options defaults;
    // The four user switches and the resampler at the desktop's defaults
    // until the page's settings say otherwise.
    mw::Switches switches{defaults.stage_select, defaults.skip_checksum, defaults.invincible, defaults.untouchable};
    bool band_limited = defaults.audio_resampler;
    std::string text;                 // the last message handed to the script
    std::vector<std::uint8_t> bytes;  // the last bytes handed to the script
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(mw::kFramePixels * 4);
    std::vector<mw::web::ZipEntry> zip; // entries handed over, until staged
    // The board's sections right after its set was loaded and hard reset:
    // where movies from power-on start.
    std::vector<std::uint8_t> power_on;
    mw::MovieRecorder recorder;
    mw::MoviePlayer player;
    bool movie_ended = false; // a movie played to its end (or desynchronised) since last asked
    std::int64_t desync_frame = -1;
};
Page& page() {
    static Page p;
    return p;
}

// A board loaded with the set and hard reset (power-on), or the reason the
// set was refused in the program's own words.
std::string power_on(const mw::PreparedSet& set) {
    auto board = std::make_unique<mw::Board>();
    board->load(set);
    board->reset(false);
    page().power_on.clear();
    board->write_state(page().power_on);
    page().board = std::move(board);
    page().recorder = mw::MovieRecorder{};
    page().player = mw::MoviePlayer{};
    return {};
}

const char* said(std::string text) {
    page().text = std::move(text);
    return page().text.c_str();
}

} // namespace

extern "C" {

// Writes the demo set and prepares it as the program's "--demo" does, then
// powers the board on with it. Empty text, or why not.
EMSCRIPTEN_KEEPALIVE const char* mw_start_demo() {
    try {
        const fs::path mame = "/mw/demo/mame";
        const fs::path prepared = "/mw/demo/rom";
        mw::demo::write_demo_set(mame);
        mw::prepare_set(mw::scan_rom_folder(mame), prepared, false);
        return said(power_on(mw::load_prepared_set(prepared)));
    } catch (const std::exception& e) {
        return said(mw::message_text(e));
    }
}

// Opens what the player gave (a zip, a folder of ROM files, a prepared
// folder) as the program's open_set does, preparing into `prepared`; the
// board is powered on with it, or keeps its set when refused.
EMSCRIPTEN_KEEPALIVE const char* mw_open_set(const char* source, const char* prepared) {
    try {
        const mw::PreparedSet set = mw::open_set(source, prepared);
        mw::web::clear_staged_zip();
        return said(power_on(set));
    } catch (const std::exception& e) {
        mw::web::clear_staged_zip();
        return said(mw::message_text(e));
    }
}

// The zip entries, one by one (flags: 1 a folder, 2 its bytes could not be
// inflated), then the archive they came from.
EMSCRIPTEN_KEEPALIVE void mw_zip_entry(const char* name, int flags, std::uint32_t crc, const std::uint8_t* data,
                                       int size) {
    mw::web::ZipEntry e;
    e.name = name;
    e.folder = (flags & 1) != 0;
    e.unreadable = (flags & 2) != 0;
    e.crc = crc;
    e.data.assign(data, data + size);
    page().zip.push_back(std::move(e));
}
EMSCRIPTEN_KEEPALIVE void mw_zip_staged(const char* path, int readable) {
    mw::web::stage_zip(path, readable != 0, std::move(page().zip));
    page().zip.clear();
}

// The desktop's default binding of action 0..7 (up, down, left, right,
// attack, jump, start, coin): an SDL scancode, or an SDL gamepad button.
EMSCRIPTEN_KEEPALIVE int mw_default_binding(int action, int pad) {
    if (action < 0 || action >= 8) {
        return -1;
    }
    return pad != 0 ? page().defaults.pads[std::size_t(action)] : page().defaults.keys[std::size_t(action)];
}
EMSCRIPTEN_KEEPALIVE int mw_default_switch(int which) {
    const mw::Options& d = page().defaults;
    const bool v[] = {d.stage_select, d.skip_checksum, d.invincible, d.untouchable};
    return which >= 0 && which < 4 ? int(v[which]) : 0;
}

// Fast-forward's speed: the desktop's default, within its limits.
EMSCRIPTEN_KEEPALIVE int mw_fast_forward_max() { return std::clamp(int(page().defaults.fast_forward_max), 2, 16); }

EMSCRIPTEN_KEEPALIVE void mw_set_switches(int stage_select, int fast_boot, int invincible, int untouchable) {
    page().switches = mw::Switches{stage_select != 0, fast_boot != 0, invincible != 0, untouchable != 0};
}

// One frame from the page's input bytes as the desktop's devices give them
// (the player's controls, the DIP switches, the system byte; pressed bits
// 0). Returns the sample floats it made.
EMSCRIPTEN_KEEPALIVE int mw_run_frame(int player, int dips, int system) {
    Page& pg = page();
    mw::Board& b = *pg.board;
    if (!pg.player.playing()) {
        b.switches = pg.switches; // a movie plays with its own
    }
    b.sound.set_rate(mw::Sound::kDefaultRate);
    b.sound.set_band_limited(page().band_limited);
    mw::InputState in = b.input;
    in.bytes[mw::InputState::kPlayer] = std::uint8_t(player);
    in.bytes[mw::InputState::kControl2] = 0xFF;
    in.bytes[mw::InputState::kSpare] = 0; // never read; 0 as the program's headless input leaves it
    in.bytes[mw::InputState::kDips] = std::uint8_t(dips);
    in.bytes[mw::InputState::kSystem] = std::uint8_t(system);
    // The movie's input in place of the player's, or the player's recorded,
    // as the desktop's movie deck does around the frame.
    if (pg.player.playing()) {
        in = pg.player.next(b);
    } else if (pg.recorder.recording()) {
        const std::uint8_t bits = mw::movie_switch_bits(b.switches);
        if (bits != pg.recorder.switches_now()) {
            pg.recorder.event(mw::MovieEventKind::Switches, bits);
        }
        pg.recorder.input(in);
    }
    b.run_frame(in);
    b.sound.wants_unmute = false;
    if (pg.player.playing() || pg.player.position() > 0) {
        if (!pg.player.frame_done(b) && pg.player.desync_frame >= 0 && pg.desync_frame < 0) {
            pg.desync_frame = pg.player.desync_frame;
        }
        if (!pg.player.playing()) {
            pg.player = mw::MoviePlayer{};
            pg.movie_ended = true;
        }
    } else if (pg.recorder.recording()) {
        pg.recorder.frame_done(b);
    }
    return int(b.samples.size());
}

EMSCRIPTEN_KEEPALIVE const float* mw_samples() { return page().board->samples.data(); }

EMSCRIPTEN_KEEPALIVE double mw_frame_counter() { return double(page().board->frame_counter); }

// The last picture as RGBA bytes, rows from the top.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_picture() {
    const std::vector<std::uint32_t>& f = page().board->frame;
    std::uint8_t* out = page().rgba.data();
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint32_t p = f[i];
        out[4 * i + 0] = std::uint8_t(p >> 16);
        out[4 * i + 1] = std::uint8_t(p >> 8);
        out[4 * i + 2] = std::uint8_t(p);
        out[4 * i + 3] = 0xFF;
    }
    return out;
}

// The state file of the board as it stands, as the program writes it.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_save_state() {
    page().bytes = mw::encode_state_file(*page().board, MW_VERSION);
    return page().bytes.data();
}
EMSCRIPTEN_KEEPALIVE int mw_bytes_size() { return int(page().bytes.size()); }

// Puts a state file back; empty text, or why it was refused (the board
// then as it was). A movie playing ends there.
EMSCRIPTEN_KEEPALIVE const char* mw_load_state(const std::uint8_t* data, int size) {
    std::string why = mw::decode_state_file(std::span<const std::uint8_t>(data, std::size_t(size)), *page().board);
    if (why.empty()) {
        page().player = mw::MoviePlayer{};
    }
    return said(std::move(why));
}

// Movies, in the desktop's file format: a recording from the board as it
// stands (its state embedded, as the desktop's movie key records), stopped
// into the file's bytes; a movie file played from its start.
EMSCRIPTEN_KEEPALIVE const char* mw_movie_record() {
    Page& pg = page();
    if (pg.player.playing()) {
        return said("a movie is playing");
    }
    pg.recorder = mw::MovieRecorder{};
    pg.recorder.start(*pg.board, MW_VERSION, mw::encode_state_file(*pg.board, MW_VERSION));
    return said("");
}
// The recording's file (empty when none records), the recording ended.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_movie_stop() {
    Page& pg = page();
    pg.bytes.clear();
    if (pg.recorder.recording()) {
        pg.recorder.stop(*pg.board);
        pg.bytes = mw::encode_movie(pg.recorder.movie);
    }
    pg.recorder = mw::MovieRecorder{};
    return pg.bytes.data();
}
EMSCRIPTEN_KEEPALIVE const char* mw_movie_play(const std::uint8_t* data, int size) {
    Page& pg = page();
    if (pg.recorder.recording()) {
        return said("a movie is recording");
    }
    mw::Movie movie;
    mw::MovieRefusal kind = mw::MovieRefusal::None;
    std::string why = mw::decode_movie(std::span<const std::uint8_t>(data, std::size_t(size)), movie, kind,
                                       pg.board->set_identity);
    if (!why.empty()) {
        return said(std::move(why));
    }
    mw::MoviePlayer player;
    player.movie = std::move(movie);
    why = player.start(*pg.board, pg.power_on);
    if (why.empty()) {
        pg.player = std::move(player);
        pg.movie_ended = false;
        pg.desync_frame = -1;
    }
    return said(std::move(why));
}
// 0 no movie, 1 recording, 2 playing; 3 a movie ended since last asked,
// 4 it ended desynchronised (at mw_movie_desync_frame()).
EMSCRIPTEN_KEEPALIVE int mw_movie_status() {
    Page& pg = page();
    if (pg.recorder.recording()) {
        return 1;
    }
    if (pg.player.playing()) {
        return 2;
    }
    if (pg.movie_ended) {
        pg.movie_ended = false;
        return pg.desync_frame >= 0 ? 4 : 3;
    }
    return 0;
}
EMSCRIPTEN_KEEPALIVE double mw_movie_desync_frame() { return double(page().desync_frame); }

} // extern "C"
