// The run loop: completes the backends, opens the outputs, and runs one pass
// per frame — events, options saving, restarts, the player's keys, audio
// settings, the menu and player pauses, one emulated frame (or one frame
// back through the rewind history), and the 16.5 ms pacing of windowed runs.
#include "session/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "record/probe.h"
#include "board/game_addresses.h"
#include "record/state_file.h"
#include "platform/png_writer.h"
#include "platform/system.h"
#include "shared/file_io.h"
#include "shared/error.h"
#include "ui/ui_text.h"

namespace mw {

RunClock system_run_clock() {
    RunClock c;
    c.now_ns = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    // Sleeps in whole milliseconds, rounding up, until the time point has passed.
    c.sleep_until_ns = [now = c.now_ns](std::int64_t deadline) {
        for (std::int64_t t = now(); t < deadline; t = now()) {
            const std::int64_t ms = (deadline - t + 999999) / 1000000;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };
    return c;
}

PictureWriter png_picture_writer() {
    return [](const std::filesystem::path& path, std::span<const std::uint32_t> argb, int width, int height,
              std::string& error) { return write_png(path, argb, width, height, error); };
}

std::filesystem::path screenshot_path(const std::filesystem::path& folder, const std::string& set_name,
                                      const std::tm& t, const char* extension) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    const std::string base = set_name + "-" + stamp;
    std::filesystem::path p = folder / (base + extension);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(p, ec); ++n) {
        p = folder / (base + "-" + std::to_string(n) + extension);
    }
    return p;
}

std::string format_text(const char* format, int number, const std::string& text) {
    char buf[512];
    const std::string f = format;
    if (f.find("%d") != std::string::npos) {
        std::snprintf(buf, sizeof buf, format, number, text.c_str());
    } else {
        std::snprintf(buf, sizeof buf, format, text.c_str());
    }
    return buf;
}

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#if defined(_WIN32)
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

namespace {

// A path given as UTF-8 text (what SDL's dialogs hand out).
std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

const char* refusal_text(const UiText& t, StateRefusal kind) {
    switch (kind) {
    case StateRefusal::NotAState: return t.reason_not_a_state;
    case StateRefusal::NewerFormat: return t.reason_newer;
    case StateRefusal::OlderFormat: return t.reason_older;
    case StateRefusal::OtherSet: return t.reason_other_set;
    case StateRefusal::Damaged: return t.reason_damaged;
    case StateRefusal::None: break;
    }
    return t.reason_unreadable;
}

// A set name as it may stand in a file name.
std::string file_name_part(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        out += plain ? c : '_';
    }
    return out.empty() ? std::string("mirewick") : out;
}

} // namespace

Session::Session(RunConfig cfg) : config(std::move(cfg)) {
    board.log = config.probe ? &probe_log : nullptr;
    board.set_side_work(&helper);
}

void Session::load(const PreparedSet& set) {
    board.load(set);
    drop_run_ahead();
    set_name = file_name_part(set.name);
    rewind.clear();
    clip_frames_.clear();
    power_on.clear();
    power_on_pending_ = true;
}

void Session::set_audio(std::unique_ptr<IAudioBackend> backend) { audio = std::move(backend); }

void Session::reset(bool soft) {
    board.reset(soft);
    drop_run_ahead();
    hand_over_sound();
    if (!soft && power_on_pending_) {
        power_on.clear();
        board.write_state(power_on);
        power_on_pending_ = false;
    }
    if (soft) {
        movie_soft_reset();
        clip_reset_pending_ = true;
    } else {
        clip_jumped_ = true;
    }
}

// The board asks for the output to be unmuted after FM writes and resets;
// fast-forward keeps it muted.
void Session::hand_over_sound() {
    if (board.sound.wants_unmute) {
        board.sound.wants_unmute = false;
        if (audio && !fast_forwarding) {
            audio->set_muted(false);
        }
    }
}

InputState Session::frame_input() {
    InputState in = board.input;
    if (input_backend) {
        input_backend->poll(in);
    }
    polled_input_ = in;
    return with_scripted_presses(in);
}

InputState Session::with_scripted_presses(InputState in) const {
    // Scripted presses, by the board's frame number since its last reset.
    const std::uint64_t f = board.frame_counter;
    const auto held = [f](std::int32_t first, std::int32_t hold) {
        return first >= 0 && f >= std::uint64_t(first) && f - std::uint64_t(first) < std::uint64_t(std::int64_t(hold));
    };
    if (held(config.coin_frame, config.input_hold_frames)) {
        in.press(InputState::kSystem, InputState::kCoin1);
    }
    if (held(config.start_frame, config.input_hold_frames)) {
        in.press(InputState::kPlayer, InputState::kStart1);
    }
    if (held(config.right_frame, config.right_hold_frames)) {
        in.press(InputState::kPlayer, InputState::kRight);
    }
    return in;
}

int Session::run_ahead_frames() const {
    const int n = config.run_ahead >= 0 ? config.run_ahead : options.run_ahead;
    return std::clamp(n, 0, 2);
}

std::span<const std::uint32_t> Session::shown_picture() const {
    const std::vector<std::uint32_t>& p = showing_ahead ? ahead_picture : board.frame;
    return std::span<const std::uint32_t>(p.data(), p.size());
}

void Session::present_shown() {
    show_marks();
    present_called_ns_ = clock.now_ns();
    if (presenter) {
        presenter->present(shown_picture(), kScreenWidth, kScreenHeight);
    }
    present_end_ns_ = clock.now_ns();
}

void Session::update_stats_overlay() {
    if (!presenter) {
        return;
    }
    if (!options.show_stats) {
        if (stats_shown_) {
            presenter->show_stats(nullptr);
            stats_shown_ = false;
        }
        return;
    }
    FrameStats s;
    frame_stats.fill(s);
    if (audio) {
        s.audio_queued_ms = float(audio->queued_ms());
        s.rate_correction = float((audio->rate_ratio() - 1.0) * 100.0);
    }
    s.frame_delay_ms = float(double(frame_delay.delay_ns()) * 1e-6);
    presenter->show_stats(&s);
    stats_shown_ = true;
}

namespace {

// Keeps the diagnostic lines of a frame run ahead, each ended by a zero
// byte, for the real log when the frame becomes real.
class KeptLog final : public BoardLog {
public:
    explicit KeptLog(std::string& into) : into_(into) {}
    void line(const char* text) override {
        into_.append(text);
        into_.push_back('\0');
    }

private:
    std::string& into_;
};

bool same_switches(const Switches& a, const Switches& b) {
    return a.stage_select == b.stage_select && a.fast_boot == b.fast_boot && a.invincible == b.invincible &&
           a.untouchable == b.untouchable;
}

} // namespace

void Session::run_frame() {
    if (!movie_player.playing()) {
        board.switches = Switches{options.stage_select, options.skip_checksum, options.invincible, options.untouchable};
    }
    board.sound.set_rate(audio ? audio->sample_rate() : Sound::kDefaultRate);
    board.sound.set_band_limited(config.audio_resampler >= 0 ? config.audio_resampler != 0 : options.audio_resampler);
    InputState in = frame_input();
    const bool movie_reset = movie_resets_next();
    movie_before_frame(in);
    const std::int64_t emulate_start = clock.now_ns();
    if (movie_reset) {
        drop_run_ahead(); // the movie reset the board before its frame
    }
    // Bytes frozen in the debugger hold in play as well, but not while a
    // movie or video records: they would change frames it cannot tell.
    // Frames run ahead before the write would not have seen them.
    const bool frozen = debug && !debug->debugger().frozen().empty() && debug_refusal().empty();
    if (frozen) {
        debug->debugger().write_frozen();
        drop_run_ahead();
    }
    // Fast-forward shows the real frames: latency means nothing at that speed.
    const int ahead = fast_forwarding || frozen ? 0 : run_ahead_frames();
    const bool kept = ahead > 0 && ahead_still_holds(in, ahead);
    if (kept) {
        take_frame_ahead(in, ahead);
    } else {
        board.run_frame(in);
    }
    movie_after_frame();
    hand_over_sound();
    if (audio) {
        audio->submit(std::span<const float>(board.samples.data(), board.samples.size()));
    }
    if (video.recording()) {
        // Run-ahead's frames below overwrite the board's block.
        video_sound_.assign(board.samples.begin(), board.samples.end());
    }
    if (kept) {
        keep_ahead(in, ahead);
    } else if (ahead > 0) {
        run_all_ahead(in, ahead);
    } else {
        showing_ahead = false;
        drop_run_ahead();
    }
    emulate_ns_ = clock.now_ns() - emulate_start;
    present_shown();
    record_video_frame();
    // Only a player at a window can rewind: headless and probe runs keep no
    // history (it would cost a state and its difference every frame).
    if (options.rewind && !config.headless) {
        // The history leaves the picture out (it is most of a state's change
        // from frame to frame) and composes it again on the way back; an
        // idle frame cannot be composed, so it is kept with its picture.
        const bool whole = board.video.idle();
        rewind_state.clear();
        rewind_state.push_back(whole ? 1 : 0);
        board.write_state(rewind_state, whole);
        rewind.push(rewind_state);
        clip_frames_.push_back(
            {in, movie_switch_bits(board.switches), clip_reset_pending_ || movie_reset, clip_jumped_});
        if (clip_frames_.size() > RewindBuffer::kMaxFrames + 1) {
            clip_frames_.pop_front();
        }
    }
    clip_reset_pending_ = false;
    clip_jumped_ = false;
}

// The kept frames ahead are the board's future when they start from the
// real board as it stands and ran with what this frame runs with.
bool Session::ahead_still_holds(const InputState& in, int ahead) const {
    return ahead_kept_ == ahead && showing_ahead && in.bytes == ahead_input_.bytes &&
           same_switches(board.switches, ahead_switches_) && board.sound.rate == ahead_rate_ &&
           board.sound.band_limited == ahead_band_limited_ && (board.log != nullptr) == ahead_logged_ &&
           board.frame_counter == ahead_from_frame_ && board.main_cpu.total_cycles == ahead_from_cycles_;
}

// One frame ahead from the board as it stands, silent and without lines in
// the real log: its sound, lines and state go into `into`.
void Session::run_one_ahead(const InputState& in, AheadFrame& into) {
    BoardLog* const log = board.log;
    KeptLog kept_log(into.log);
    into.log.clear();
    if (log != nullptr && into.log.capacity() < 4096) {
        into.log.reserve(4096); // once: a frame's few lines then never grow it
    }
    board.log = log != nullptr ? &kept_log : nullptr;
    board.sound.wants_unmute = false;
    board.run_frame(in);
    into.unmute = board.sound.wants_unmute;
    board.log = log;
    board.samples.swap(into.samples);
    into.state.clear();
    board.write_state(into.state);
}

// The frames ahead all run again from the real board after its frame; the
// last one's picture is shown and the real board put back.
void Session::run_all_ahead(const InputState& in, int ahead) {
    frame_state.clear();
    board.write_state(frame_state);
    for (int i = 0; i < ahead; ++i) {
        run_one_ahead(in, ahead_frame(i));
    }
    run_ahead_reruns_ += std::uint64_t(ahead);
    // Keep the picture; putting the state back restores the real one.
    ahead_picture.swap(board.frame);
    const std::string refused = board.read_state(frame_state);
    showing_ahead = refused.empty();
    if (!showing_ahead) {
        ahead_picture.swap(board.frame); // cannot happen: the bytes are the board's own
        drop_run_ahead();
        return;
    }
    board.frame.resize(kFramePixels);
    keep_ahead(in, ahead);
}

// The input is the one the frames ahead assumed: the first of them is this
// real frame. One new frame is run at the far end from the last, its
// picture is shown, and the board becomes the first one, with the sound,
// the lines and the unmute request its frame gave.
void Session::take_frame_ahead(const InputState& in, int ahead) {
    const bool unmute_before = board.sound.wants_unmute;
    AheadFrame& spare = ahead_frame(ahead);
    // Neither state can be refused: the bytes are the board's own.
    std::string refused = board.read_state(ahead_frame(ahead - 1).state);
    if (!refused.empty()) {
        throw Error("Cannot put back a frame run ahead: " + refused);
    }
    run_one_ahead(in, spare);
    ahead_picture.swap(board.frame);
    AheadFrame& real = ahead_frame(0);
    frame_state.swap(real.state);
    refused = board.read_state(frame_state);
    if (!refused.empty()) {
        throw Error("Cannot put back a frame run ahead: " + refused);
    }
    board.frame.resize(kFramePixels);
    board.samples.swap(real.samples);
    if (board.log != nullptr) {
        for (std::size_t at = 0; at < real.log.size(); at += std::char_traits<char>::length(&real.log[at]) + 1) {
            board.log->line(&real.log[at]);
        }
    }
    board.sound.wants_unmute = unmute_before || real.unmute;
    // The real frame's buffers are the spare ones from now on.
    std::rotate(ahead_order_.begin(), ahead_order_.begin() + 1, ahead_order_.begin() + ahead + 1);
}

// Notes what the frames ahead now kept assumed, after the real frame's own
// unmute request was handed over: theirs wait for the next real frame.
void Session::keep_ahead(const InputState& in, int ahead) {
    bool unmute = false;
    for (int i = 0; i < ahead; ++i) {
        unmute = unmute || ahead_frame(i).unmute;
    }
    board.sound.wants_unmute = unmute;
    ahead_kept_ = ahead;
    ahead_input_ = in;
    ahead_switches_ = board.switches;
    ahead_rate_ = board.sound.rate;
    ahead_band_limited_ = board.sound.band_limited;
    ahead_logged_ = board.log != nullptr;
    ahead_from_frame_ = board.frame_counter;
    ahead_from_cycles_ = board.main_cpu.total_cycles;
}

void Session::save_state(const std::filesystem::path& path) {
    write_whole_file(path, encode_state_file(board, MW_VERSION, 3, movie_for_state()));
}

std::string Session::try_load_state(const std::filesystem::path& path, StateRefusal& kind) {
    kind = StateRefusal::None;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return "no such file";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a file";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return "cannot read its size";
    }
    if (size > kStateHeaderSize + kMaxStatePayload) {
        kind = StateRefusal::NotAState;
        return "too large to be a state file";
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_whole_file(path);
    } catch (const Error&) {
        return "cannot read it";
    }
    // A carried movie is checked once the state is: the board goes back to
    // where it was when the movie is refused.
    const std::span<const std::uint8_t> movie_bytes = state_file_movie(bytes);
    std::vector<std::uint8_t> before;
    if (!movie_bytes.empty()) {
        board.write_state(before);
    }
    const std::string why = decode_state_file(bytes, board, kind);
    if (!why.empty()) {
        return why;
    }
    std::optional<Movie> carried;
    if (!movie_bytes.empty()) {
        carried.emplace();
        MovieRefusal movie_kind = MovieRefusal::None;
        const std::string refused = decode_movie(movie_bytes, *carried, movie_kind, board.set_identity);
        if (!refused.empty()) {
            board.read_state(before);
            drop_run_ahead();
            kind = StateRefusal::Damaged;
            return "damaged (the movie it carries: " + refused + ")";
        }
    }
    drop_run_ahead();
    showing_ahead = false; // the loaded state's picture is the board's
    clip_jumped_ = true;
    movie_state_loaded(std::move(carried));
    return {};
}

void Session::load_state(const std::filesystem::path& path) {
    StateRefusal kind = StateRefusal::None;
    const std::string why = try_load_state(path, kind);
    if (!why.empty()) {
        throw Error("Cannot load state " + path_to_system_text(path) + ": " + why);
    }
}

void Session::notify(const std::string& text) {
    if (presenter) {
        presenter->show_message(text);
    }
}

void Session::notify_error(const std::string& text, const std::string& detail) {
    std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
    notify(text);
}

std::filesystem::path Session::slot_path(int slot) const {
    const std::filesystem::path folder = config.data_folder.empty() ? std::filesystem::path(".") : config.data_folder;
    return folder / "states" / (set_name + "-" + std::to_string(slot) + ".mwstate");
}

bool Session::save_slot() {
    const UiText& t = ui_text(options.language);
    const int slot = std::clamp(options.state_slot, 0, 9);
    const std::filesystem::path path = slot_path(slot);
    std::filesystem::path backup = path;
    backup += ".bak";
    try {
        const std::vector<std::uint8_t> file = encode_state_file(board, MW_VERSION, 3, movie_for_state());
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec); // else the write says so
        write_keeping_backup(path, backup, file);
    } catch (const std::exception& e) {
        notify_error(format_text(t.msg_save_failed, slot, t.reason_unwritable),
                     "Cannot save state " + path_to_system_text(path) + ": " + e.what());
        return false;
    }
    notify(format_text(t.msg_state_saved, slot));
    return true;
}

bool Session::load_slot() {
    const UiText& t = ui_text(options.language);
    const int slot = std::clamp(options.state_slot, 0, 9);
    const std::filesystem::path path = slot_path(slot);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        notify(format_text(t.msg_slot_empty, slot));
        return false;
    }
    StateRefusal kind = StateRefusal::None;
    const std::string why = try_load_state(path, kind);
    if (!why.empty()) {
        notify_error(format_text(t.msg_load_failed, slot, refusal_text(t, kind)),
                     "Cannot load state " + path_to_system_text(path) + ": " + why);
        return false;
    }
    notify(format_text(t.msg_state_loaded, slot));
    return true;
}

void Session::step_slot(int step) {
    const int slot = ((std::clamp(options.state_slot, 0, 9) + step) % 10 + 10) % 10;
    options.state_slot = slot;
    options.dirty = true;
    notify(format_text(ui_text(options.language).msg_slot, slot));
}

void Session::toggle_pause() {
    paused = !paused;
    const UiText& t = ui_text(options.language);
    notify(paused ? t.msg_paused : t.msg_resumed);
}

std::filesystem::path Session::screenshot(bool window) {
    const UiText& t = ui_text(options.language);
    const std::filesystem::path data = config.data_folder.empty() ? std::filesystem::path(".") : config.data_folder;
    const std::filesystem::path folder = data / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = screenshot_path(folder, set_name, local_time_now());
    std::string error;
    bool ok = false;
    if (window) {
        ok = presenter && presenter->save_window_picture(path, error);
        if (!presenter) {
            error = "no window";
        }
    } else {
        ok = write_picture && write_picture(path, shown_picture(), kScreenWidth, kScreenHeight, error);
    }
    if (!ok) {
        notify_error(format_text(t.msg_screenshot_failed, 0, error),
                     "Cannot save the screenshot " + path_to_system_text(path) + ": " + error);
        return {};
    }
    notify(format_text(t.msg_screenshot, 0, path_to_system_text(path.filename())));
    return path;
}

bool Session::handle_player_requests(const PlayerRequests& r) {
    if (r.slot_step != 0) {
        step_slot(r.slot_step);
    }
    if (r.save_state) {
        save_slot();
    }
    if (r.load_state) {
        load_slot();
    }
    if (r.toggle_pause) {
        toggle_pause();
    }
    if (r.screenshot_game) {
        screenshot(false);
    }
    if (r.screenshot_window) {
        screenshot(true);
    }
    if (r.movie_record) {
        toggle_movie_recording();
    }
    if (!r.movie_to_play.empty()) {
        play_movie(path_from_utf8(r.movie_to_play));
    }
    if (r.save_clip) {
        save_clip();
    }
    if (r.toggle_stats) {
        options.show_stats = !options.show_stats;
        options.dirty = true;
    }
    if (r.video_record) {
        toggle_video_recording();
    }
    return r.advance_frame && paused;
}

bool Session::rewind_step() {
    // A recording cannot go back past its own start.
    if (!movie_may_rewind() || !rewind.step_back()) {
        return false;
    }
    const std::vector<std::uint8_t>& state = rewind.newest();
    const std::string refused =
        state.empty() ? "empty" : board.read_state(std::span(state).subspan(1), state.front() != 0);
    if (!refused.empty()) {
        // Cannot happen: the bytes are the board's own. Keep the board.
        rewind.clear();
        clip_frames_.clear();
        return false;
    }
    drop_run_ahead();
    showing_ahead = false;
    if (!clip_frames_.empty()) {
        clip_frames_.pop_back();
    }
    clip_reset_pending_ = false;
    clip_jumped_ = false;
    movie_rewound(!movie_rewind_counted_);
    movie_rewind_counted_ = true;
    return true;
}

// Rewinding is silent: what was queued before it is dropped, nothing is
// queued while it lasts.
void Session::set_rewinding(bool on) {
    if (on == rewinding) {
        return;
    }
    rewinding = on;
    movie_rewind_counted_ = false;
    if (on && audio) {
        audio->clear_queue();
    }
}

// Fast-forward mutes the output; the silence it queued is dropped when it
// ends, so normal play starts without a backlog.
void Session::set_fast_forwarding(bool on) {
    if (on == fast_forwarding) {
        return;
    }
    fast_forwarding = on;
    if (audio) {
        audio->set_muted(on);
        if (!on) {
            audio->clear_queue();
        }
    }
}

int Session::run(int frame_limit) {
    if (!presenter) {
        presenter = make_null_present();
    }
    if (!audio) {
        set_audio(make_null_audio());
    }
    if (!input_backend) {
        input_backend = make_null_input();
    }
    const bool headless = config.headless;
    if (!headless) {
        if (!presenter->init("Mirewick", config.scale)) {
            throw Error("Failed to create the game window (SDL video init)");
        }
        if (!audio->open(kSampleRate, 2)) {
            throw Error("Failed to open audio output (SDL audio init)");
        }
    }

    if (config.trace_main && config.trace_count > 0) {
        Cpu6809& cpu = board.main_cpu;
        for (std::uint64_t i = 0; i < config.trace_count; ++i) {
            const std::uint16_t pc = cpu.pc;
            const int cycles = cpu.step();
            std::printf("PC=%04X A=%02X B=%02X X=%04X Y=%04X U=%04X S=%04X CC=%02X cyc=%d total=%llu\n", pc, cpu.a,
                        cpu.b, cpu.x, cpu.y, cpu.u, cpu.s, cpu.cc, cycles,
                        static_cast<unsigned long long>(cpu.total_cycles));
        }
        std::fflush(stdout);
        return 0;
    }

    bool quit = false;
    int frames_run = 0;
    if (config.save_state_at == 0) {
        save_state(config.save_state_path);
    }
    std::int64_t deadline = clock.now_ns();
    bool paced = true;
    bool save_failure_reported = false;
    bool was_idle = false;
    std::int64_t idle_deadline = 0;
    while (!quit) {
        const std::int64_t pass_start = clock.now_ns();
        if (!headless && !presenter->pump_events(quit)) {
            break;
        }
        if (options.dirty && !config.options_path.empty()) {
            if (save_options(config.options_path, options)) {
                options.dirty = false;
                save_failure_reported = false;
            } else if (!save_failure_reported) {
                // Tried again on every pass; said once.
                std::fprintf(stderr, "Cannot write %s: the settings stay unsaved until it can be written\n",
                             config.options_path.c_str());
                std::fflush(stderr);
                save_failure_reported = true;
            }
        }
        const bool debugging = presenter->debug_window_open();
        if (debugging != debug_open_) {
            debugging ? debug_opened() : debug_closed();
        }
        if (presenter->take_restart_request()) {
            if (debug) {
                debug->finish_frame();
            }
            reset(true);
            if (debug && debug_open_) {
                debug->renew(); // its kept frame starts lead to the board before the reset
            }
        }
        const bool menu = presenter->menu_open();
        // The presenter ignores the player's keys while a menu is open.
        const PlayerRequests keys = presenter->take_player_requests();
        const bool advance = !menu && handle_player_requests(keys);
        const std::int64_t press_age = presenter->take_press_age_ns();
        if (!headless) {
            update_stats_overlay();
        }
        if (!options.rewind && rewind.newest().size() > 0) {
            rewind.clear(); // turned off in the menu: give the memory back
            clip_frames_.clear();
        }
        const bool rewind_key = !menu && keys.rewind_held;
        if (rewind_key && !options.rewind && !rewind_refused_) {
            notify(ui_text(options.language).msg_rewind_disabled);
        }
        rewind_refused_ = rewind_key && !options.rewind;
        set_rewinding(rewind_key && options.rewind);
        set_fast_forwarding(!menu && keys.fast_forward_held && !paused && !rewinding);
        const int volume = options.volume < 0 ? 0 : (options.volume > 100 ? 100 : options.volume);
        audio->set_gain(float(volume) / 100.0f);
        audio->set_mono(options.mono_audio);
        const bool idle = menu || (paused && !advance && !rewinding);
        audio->set_paused(idle || rewinding);
        if (idle) {
            // The last picture again, with the menus over it.
            if (!options.uncap_fps && options.vsync != applied_vsync) {
                presenter->set_vsync(options.vsync);
                applied_vsync = options.vsync;
            }
            // Nothing runs: the picture is drawn again only when something
            // over it changed, at most once a frame period, and the loop
            // sleeps in between whatever vsync does.
            frame_stats.gap();
            frame_delay.reset();
            const bool moved = debugging && debug_pass();
            const std::int64_t now = clock.now_ns();
            if (!was_idle || moved || presenter->wants_redraw()) {
                present_shown();
            }
            idle_deadline = was_idle ? std::max(idle_deadline + kFramePeriodNs, now) : now + kFramePeriodNs;
            was_idle = true;
            clock.sleep_until_ns(idle_deadline);
            continue;
        }
        was_idle = false;
        if (rewinding) {
            frame_stats.gap();
            frame_delay.reset();
            rewind_step(); // at the oldest frame it stays there
            present_shown();
        } else {
            if (press_age >= 0) {
                frame_stats.press(pass_start - press_age);
            }
            const std::uint64_t reruns_before = run_ahead_reruns();
            run_frame();
            frame_stats.presented(present_end_ns_);
            frame_stats.frame(pass_start, emulate_ns_, int(run_ahead_reruns() - reruns_before));
            ++frames_run;
            if (config.save_state_at > 0 && frames_run == config.save_state_at) {
                save_state(config.save_state_path);
            }
            if (frame_limit > 0 && frames_run >= frame_limit) {
                break;
            }
        }
        if (headless) {
            if (frame_limit <= 0 && frames_run >= 3) {
                break;
            }
            continue;
        }
        // Fast boot: the game's power-on tests run unpaced until the boot
        // replacement has run. They run while the other processors are still
        // held; a program that releases them first (the demo) is paced at once.
        const bool fast_boot = options.skip_checksum && !board.patches.boot_done && board.sub_held;
        const bool uncapped = game::kBusyB.contains(board.main_cpu.pc) || fast_boot || options.uncap_fps;
        if (uncapped) {
            frame_delay.reset();
            // A menu pass may have turned vsync back on.
            if (paced || applied_vsync) {
                presenter->set_vsync(false);
                applied_vsync = false;
                paced = false;
            }
            continue;
        }
        // Fast-forward paces at a fraction of the period, without vsync.
        const bool want_vsync = options.vsync && !fast_forwarding;
        if (!paced || want_vsync != applied_vsync) {
            presenter->set_vsync(want_vsync);
            applied_vsync = want_vsync;
            if (!paced) {
                deadline = clock.now_ns();
                paced = true;
            }
        }
        // The automatic frame delay, where the display paces the presents:
        // the next frame starts as late before the next refresh as is safe.
        if (options.frame_delay_auto && applied_vsync && !fast_forwarding) {
            frame_delay.frame(pass_start, present_called_ns_, present_end_ns_,
                              present_end_ns_ >= deadline + kFramePeriodNs - kFramePeriodNs / 64);
            if (frame_delay.display_paced()) {
                clock.sleep_until_ns(present_end_ns_ + frame_delay.delay_ns());
                deadline = clock.now_ns();
                continue;
            }
        } else {
            frame_delay.reset();
        }
        const int speed = fast_forwarding ? std::clamp(options.fast_forward_max, 2, 16) : 1;
        deadline += kFramePeriodNs / speed;
        const std::int64_t now = clock.now_ns();
        if (now < deadline) {
            clock.sleep_until_ns(deadline);
        } else {
            deadline = now;
        }
    }

    if (debug_open_) {
        debug_closed();
    }
    stop_movie_recording();
    stop_video_recording(true);
    if (config.probe) {
        write_probe_dumps(board, config, shown_picture(), frames_run);
    }
    presenter->shutdown();
    audio->close();
    return frames_run;
}

} // namespace mw
