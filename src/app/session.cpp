// The run loop: completes the backends, opens the outputs, and runs one pass
// per frame — events, options saving, restarts, audio settings, the menu
// pause, one emulated frame, and the 16.5 ms pacing of windowed runs.
#include "app/session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/probe.h"
#include "board/game_addresses.h"
#include "board/state_file.h"
#include "platform/system.h"
#include "romset/file_io.h"
#include "shared/error.h"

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

Session::Session(RunConfig cfg) : config(std::move(cfg)) {
    board.log = config.probe ? &probe_log : nullptr;
}

void Session::set_audio(std::unique_ptr<IAudioBackend> backend) { audio = std::move(backend); }

void Session::reset(bool soft) {
    board.reset(soft);
    hand_over_sound();
}

// The board asks for the output to be unmuted after FM writes and resets.
void Session::hand_over_sound() {
    if (board.sound.wants_unmute) {
        board.sound.wants_unmute = false;
        if (audio) {
            audio->set_muted(false);
        }
    }
}

InputState Session::frame_input() {
    InputState in = board.input;
    if (input_backend) {
        input_backend->poll(in);
    }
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

void Session::run_frame() {
    board.switches = Switches{options.stage_select, options.skip_checksum, options.invincible, options.untouchable};
    board.sound.set_rate(audio ? audio->sample_rate() : Sound::kDefaultRate);
    board.run_frame(frame_input());
    if (presenter) {
        presenter->present(std::span<const std::uint32_t>(board.frame.data(), board.frame.size()), kScreenWidth,
                           kScreenHeight);
    }
    hand_over_sound();
    if (audio) {
        audio->submit(std::span<const float>(board.samples.data(), board.samples.size()));
    }
}

void Session::save_state(const std::filesystem::path& path) {
    write_whole_file(path, encode_state_file(board, MW_VERSION));
}

void Session::load_state(const std::filesystem::path& path) {
    const auto refuse = [&](const std::string& why) {
        return Error("Cannot load state " + path_to_system_text(path) + ": " + why);
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        throw refuse("no such file");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw refuse("not a file");
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kStateHeaderSize + kMaxStatePayload) {
        throw refuse(ec ? "cannot read its size" : "too large to be a state file");
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_whole_file(path);
    } catch (const Error&) {
        throw refuse("cannot read it");
    }
    const std::string why = decode_state_file(bytes, board);
    if (!why.empty()) {
        throw refuse(why);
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
    while (!quit) {
        if (!headless && !presenter->pump_events(quit)) {
            break;
        }
        if (options.dirty && !config.options_path.empty()) {
            if (save_options(config.options_path, options)) {
                options.dirty = false;
            }
        }
        if (presenter->take_restart_request()) {
            reset(true);
        }
        const int volume = options.volume < 0 ? 0 : (options.volume > 100 ? 100 : options.volume);
        audio->set_gain(float(volume) / 100.0f);
        audio->set_mono(options.mono_audio);
        const bool menu = presenter->menu_open();
        audio->set_paused(menu);
        if (menu) {
            if (!options.uncap_fps && options.vsync != applied_vsync) {
                presenter->set_vsync(options.vsync);
                applied_vsync = options.vsync;
            }
            presenter->present(std::span<const std::uint32_t>(board.frame.data(), board.frame.size()),
                               kScreenWidth, kScreenHeight);
            if (!paced) {
                clock.sleep_until_ns(clock.now_ns() + kFramePeriodNs);
            }
            continue;
        }
        run_frame();
        ++frames_run;
        if (config.save_state_at > 0 && frames_run == config.save_state_at) {
            save_state(config.save_state_path);
        }
        if (frame_limit > 0 && frames_run >= frame_limit) {
            break;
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
            // A menu pass may have turned vsync back on.
            if (paced || applied_vsync) {
                presenter->set_vsync(false);
                applied_vsync = false;
                paced = false;
            }
            continue;
        }
        if (!paced || options.vsync != applied_vsync) {
            presenter->set_vsync(options.vsync);
            applied_vsync = options.vsync;
            if (!paced) {
                deadline = clock.now_ns();
                paced = true;
            }
        }
        deadline += kFramePeriodNs;
        const std::int64_t now = clock.now_ns();
        if (now < deadline) {
            clock.sleep_until_ns(deadline);
        } else {
            deadline = now;
        }
    }

    if (config.probe) {
        write_probe_dumps(*this, frames_run);
    }
    presenter->shutdown();
    audio->close();
    return frames_run;
}

} // namespace mw
