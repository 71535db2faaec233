// The run loop: completes the backends, opens the outputs, and runs one pass
// per frame in the order session.h gives, calling the parts at their fixed
// points, and paces windowed runs.
#include "session/session.h"

#include <algorithm>

#include "record/probe.h"
#include "shared/error.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

Session::Session(RunConfig cfg) : config(std::move(cfg)) {
    board.log = config.probe ? &probe_log : nullptr;
    board.set_side_work(&helper);
    slots.data_folder = config.data_folder;
}

void Session::load(const PreparedSet& set) {
    board.load(set);
    drop_run_ahead();
    slots.set_name = file_name_part(set.name);
    history.clear();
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
        notify(movie.soft_reset());
        history.note_reset();
    } else {
        history.note_jump();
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

int Session::run_ahead_frames() const {
    const int n = config.run_ahead >= 0 ? config.run_ahead : options.run_ahead;
    return std::clamp(n, 0, 2);
}

void Session::sync_language() { movie.language = video.language = slots.language = options.language; }

Switches Session::option_switches() const {
    if (competition()) {
        return Switches{};
    }
    return Switches{options.stage_select, options.skip_checksum, options.invincible, options.untouchable};
}

void Session::notify(const Notice& notice) {
    if (!notice.detail.empty()) {
        std::fprintf(stderr, "%s\n", notice.detail.c_str());
        std::fflush(stderr);
    }
    if (presenter && !notice.text.empty()) {
        presenter->show_message(notice.text);
    }
}

void Session::notify(const std::optional<Notice>& notice) {
    if (notice) {
        notify(*notice);
    }
}

void Session::present_shown() {
    show_marks();
    present_called_ns_ = clock.now_ns();
    if (presenter) {
        presenter->present(shown_picture(), kScreenWidth, kScreenHeight);
    }
    present_end_ns_ = clock.now_ns();
}

void Session::show_marks() {
    sync_language();
    const int speed = fast_forwarding ? std::clamp(options.fast_forward_max, 2, 16) : 0;
    overlays.mark(presenter.get(), movie.mark(), video.mark(), Motion{speed, rewinding, paused}, options.language);
}

void Session::update_stats_overlay() {
    overlays.stats(presenter.get(), options.show_stats, frame_stats, audio.get(), frame_delay);
}

void Session::run_frame() {
    // Before the frame: switches and sound settings, then the input — the
    // devices', the scripted presses, the movie's in place of both — and
    // the frozen bytes.
    sync_language();
    const bool switches_asked = options.stage_select || options.skip_checksum || options.invincible || options.untouchable;
    if (competition() && switches_asked && !switches_refused_ && !movie.playing()) {
        refuse_in_competition(Assist::Switches);
    }
    switches_refused_ = competition() && switches_asked;
    if (!movie.playing()) {
        board.switches = option_switches();
    }
    if (movie.recording() && !competition()) {
        movie.recorder.movie.assists.competition = false; // turned off while it records
    }
    board.sound.set_rate(audio ? audio->sample_rate() : Sound::kDefaultRate);
    board.sound.set_band_limited(config.audio_resampler >= 0 ? config.audio_resampler != 0 : options.audio_resampler);
    InputState in = board.input;
    if (input_backend) {
        input_backend->poll(in);
    }
    polled_input_ = in;
    in = config.presses().apply(board.frame_counter, in);
    const InputState before_script = in;
    script_report(script.before_frame(board, in, movie_status()));
    if (in.bytes != before_script.bytes) {
        movie.script_input(); // the script changed what the board gets
    }
    const bool movie_reset = movie.resets_next();
    movie.before_frame(board, in, FrameHelp{paused, run_ahead_frames() > 0});
    inputs.frame_input(in); // what the board gets: the player's, the movie's or a script's
    const std::int64_t emulate_start = clock.now_ns();
    if (movie_reset) {
        drop_run_ahead(); // the movie reset the board before its frame
    }
    // Frames run ahead before the write would not have seen the frozen bytes.
    const bool frozen = debug.before_frame(debug_refusal().empty());
    if (frozen) {
        drop_run_ahead();
    }

    // The frame. Fast-forward shows the real frames: latency means nothing at that speed.
    // A script's memory hooks need the frame stepped: nothing runs ahead of it.
    const bool scripted_frame = script.runs_frame();
    const int frames_ahead = fast_forwarding || frozen || scripted_frame ? 0 : run_ahead_frames();
    if (scripted_frame) {
        drop_run_ahead();
        script.run_frame(board, in);
    } else {
        ahead.real_frame(board, in, frames_ahead);
    }

    // What is heard, then what is shown.
    notify(movie.after_frame(board));
    hand_over_sound();
    const std::span<const float> sound(board.samples.data(), board.samples.size());
    if (audio) {
        audio->submit(sound);
    }
    video.keep_sound(sound); // run-ahead's frames below overwrite the board's block
    script_report(script.after_frame(board, movie_status()));
    if (presenter && (script_started_ || !script.drawings().empty())) {
        presenter->show_shapes(script.drawings());
    }
    if (scripted_frame) {
        ahead.show_board();
    } else {
        ahead.frames_ahead(board, in, frames_ahead);
    }
    emulate_ns_ = clock.now_ns() - emulate_start;
    inputs.show(presenter.get(), options.show_inputs);
    present_shown();
    const bool burn = video.recording() && options.video_overlays;
    const auto with_pad = inputs.video_picture(shown_picture(), burn && options.show_inputs);
    notify(video.after_frame(overlays.video_picture(with_pad, burn, options.language)));
    // Only a player at a window can rewind: headless and probe runs keep no
    // history (it would cost a state and its difference every frame).
    history.after_frame(board, in, movie_reset, options.rewind && !config.headless);
}

// Rewinding is silent: what was queued before it is dropped, nothing is
// queued while it lasts.
void Session::set_rewinding(bool on) {
    if (on == rewinding) {
        return;
    }
    rewinding = on;
    rewind_counted_ = false;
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

// One frame played, measured for the overlay; the state saved after it
// when the command line asks for this one.
void Session::play_pass(std::int64_t pass_start, std::int64_t press_age, int frames_run) {
    if (press_age >= 0) {
        frame_stats.press(pass_start - press_age);
    }
    const std::uint64_t reruns_before = run_ahead_reruns();
    run_frame();
    frame_stats.presented(present_end_ns_);
    frame_stats.frame(pass_start, emulate_ns_, int(run_ahead_reruns() - reruns_before));
    if (config.save_state_at > 0 && frames_run == config.save_state_at) {
        save_state(config.save_state_path);
    }
}

// The keys held (rewind, fast-forward) and the sound settings, each pass.
void Session::held_keys(bool menu, const PlayerRequests& keys) {
    if (!options.rewind && !history.empty()) {
        history.clear(); // turned off in the menu: give the memory back
    }
    const bool rewind_key = !menu && keys.rewind_held;
    const bool competing = competition();
    if (rewind_key && competing && !rewind_refused_) {
        refuse_in_competition(Assist::Rewind);
    } else if (rewind_key && !options.rewind && !rewind_refused_) {
        notify(Notice{ui_text(options.language).msg_rewind_disabled, {}});
    }
    rewind_refused_ = rewind_key && (!options.rewind || competing);
    set_rewinding(rewind_key && options.rewind && !competing);
    set_fast_forwarding(!menu && keys.fast_forward_held && !paused && !rewinding);
    audio->set_gain(float(std::clamp(options.volume, 0, 100)) / 100.0f);
    audio->set_mono(options.mono_audio);
}

void Session::save_options(bool& failure_reported) {
    if (!options.dirty || config.options_path.empty()) {
        return;
    }
    if (mw::save_options(config.options_path, options)) {
        options.dirty = false;
        failure_reported = false;
    } else if (!failure_reported) {
        // Tried again on every pass; said once.
        std::fprintf(stderr, "Cannot write %s: the settings stay unsaved until it can be written\n",
                     config.options_path.c_str());
        std::fflush(stderr);
        failure_reported = true;
    }
}

// Nothing runs: the picture is drawn again only when something over it
// changed, at most once a frame period, and the loop sleeps in between
// whatever vsync does.
void Session::idle_pass(bool debugging, bool first) {
    if (!options.uncap_fps && options.vsync != applied_vsync) {
        presenter->set_vsync(options.vsync);
        applied_vsync = options.vsync;
    }
    frame_stats.gap();
    frame_delay.reset();
    bool moved = false;
    if (debugging && debug.session) {
        moved = debug_pass();
        if (moved) {
            board_jumped();
        }
    }
    const std::int64_t now = clock.now_ns();
    if (first || moved || presenter->wants_redraw()) {
        present_shown();
    }
    idle_deadline_ = first ? now + kFramePeriodNs : std::max(idle_deadline_ + kFramePeriodNs, now);
    clock.sleep_until_ns(idle_deadline_);
}

void Session::pace(std::int64_t pass_start, std::int64_t& deadline, bool& paced) {
    // The busy wait, and the power-on tests with fast boot, run unpaced.
    const bool uncapped = board.runs_unpaced(option_switches().fast_boot) || options.uncap_fps;
    if (uncapped) {
        frame_delay.reset();
        // A menu pass may have turned vsync back on.
        if (paced || applied_vsync) {
            presenter->set_vsync(false);
            applied_vsync = false;
            paced = false;
        }
        return;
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
            return;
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

void Session::open_outputs() {
    if (outputs_open_) {
        return;
    }
    if (!presenter) {
        presenter = make_null_present();
    }
    if (!audio) {
        set_audio(make_null_audio());
    }
    if (!input_backend) {
        input_backend = make_null_input();
    }
    if (!config.headless) {
        if (!presenter->init("Mirewick", config.scale)) {
            throw Error("Failed to create the game window (SDL video init)");
        }
        if (!audio->open(kSampleRate, 2)) {
            throw Error(std::string("Failed to open audio output (SDL audio init)\n") + kNoSoundHint);
        }
    }
    outputs_open_ = true;
}

int Session::run(int frame_limit) {
    open_outputs();
    frames_run_ = 0;
    // Every way out of the loop, a failure included, finishes every recording.
    try {
        loop(frame_limit);
    } catch (...) {
        finish_run(false);
        throw;
    }
    finish_run(true);
    return frames_run_;
}

void Session::loop(int frame_limit) {
    const bool headless = config.headless;
    bool quit = false;
    if (config.save_state_at == 0) {
        save_state(config.save_state_path);
    }
    std::int64_t deadline = clock.now_ns();
    bool paced = true;
    bool save_failure_reported = false;
    while (!quit) {
        const std::int64_t pass_start = clock.now_ns();
        if (!headless && !presenter->pump_events(quit)) {
            break;
        }
        save_options(save_failure_reported);
        const bool debugging = presenter->debug_window_open();
        debug_window(debugging);
        if (presenter->take_restart_request()) {
            debug.before_restart();
            reset(true);
            debug.after_restart();
        }
        const bool menu = presenter->menu_open();
        // The presenter ignores the player's keys while a menu is open.
        const PlayerRequests keys = presenter->take_player_requests();
        const bool advance = !menu && handle_player_requests(keys);
        const std::int64_t press_age = presenter->take_press_age_ns();
        if (!headless) {
            update_stats_overlay();
            if (options.show_inputs != inputs.shown()) {
                inputs.show(presenter.get(), options.show_inputs); // turned on or off, paused or not
            }
        }
        held_keys(menu, keys);
        const bool idle = menu || (paused && !advance && !rewinding);
        audio->set_paused(idle || rewinding);
        if (idle) {
            idle_pass(debugging, !was_idle_);
            was_idle_ = true;
            continue;
        }
        was_idle_ = false;
        if (rewinding) {
            frame_stats.gap();
            frame_delay.reset();
            rewind_step(); // at the oldest frame it stays there
            present_shown();
        } else {
            play_pass(pass_start, press_age, ++frames_run_);
            if (frame_limit > 0 && frames_run_ >= frame_limit) {
                break;
            }
        }
        if (headless) {
            // A script's run ends with it; a failed one ends the run at once.
            if (script_started_ && (script.failed() || (frame_limit <= 0 && !script.running()))) {
                break;
            }
            if (!script_started_ && frame_limit <= 0 && frames_run_ >= 3) {
                break;
            }
            continue;
        }
        pace(pass_start, deadline, paced);
    }
}

// The recordings finished, the outputs closed; after a whole run the probe's
// dumps written.
void Session::finish_run(bool whole) {
    debug_window(false);
    stop_movie_recording();
    stop_video_recording(true);
    if (whole && config.probe) {
        write_probe_dumps(board, config, shown_picture(), frames_run_);
    }
    script.stop();
    presenter->shutdown();
    audio->close();
}

} // namespace mw
