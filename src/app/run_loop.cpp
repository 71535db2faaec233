// The run loop: completes the backends, opens the outputs, and runs one pass
// per frame — events, options saving, restarts, audio settings, the menu
// pause, one emulated frame, and the 16.5 ms pacing of windowed runs.
#include <cstdio>

#include "app/probe.h"
#include "board/machine.h"
#include "shared/error.h"
#include "ui/options.h"

namespace mw {

namespace {

// Drives the machine from launch to exit, either tracing instructions or running frames.
// Machine::run fills in null backends where none are set, then repeats a pass that handles the
// window and options before emulating and pacing a frame. The paced flag and applied_vsync carry
// the display's timing state between passes, so that vsync is switched only on a change.
constexpr bool in_uncapped_range(std::uint16_t pc) { return pc >= 0xC481 && pc <= 0xC510; }

} // namespace

// Returns the number of frames emulated, or 0 after a trace. A limit of zero or less means none in
// a window, but a headless run then stops after three frames.
int Machine::run(int frame_limit) {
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
        for (std::uint64_t i = 0; i < config.trace_count; ++i) {
            // Saved before the step moves it, so a trace line pairs the instruction's address with
            // the registers as they stand afterwards.
            const std::uint16_t pc = main_cpu.pc;
            const int cycles = main_cpu.step();
            std::printf("PC=%04X A=%02X B=%02X X=%04X Y=%04X U=%04X S=%04X CC=%02X cyc=%d total=%llu\n", pc,
                        main_cpu.a, main_cpu.b, main_cpu.x, main_cpu.y, main_cpu.u, main_cpu.s, main_cpu.cc, cycles,
                        static_cast<unsigned long long>(main_cpu.total_cycles));
        }
        std::fflush(stdout);
        return 0;
    }

    bool quit = false;
    int frames_run = 0;
    std::int64_t deadline = clock.now_ns();
    bool paced = true;
    bool save_failure_reported = false;
    while (!quit) {
        if (!headless && !presenter->pump_events(quit)) {
            break;
        }
        if (options.dirty && !config.options_path.empty()) {
            if (save_options(config.options_path, options)) {
                // Cleared only on success, so a failed save stays pending.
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
        // Handled ahead of the menu check, so a restart requested with the menu open takes effect
        // on that same pass.
        if (presenter->take_restart_request()) {
            reset(true);
        }
        const int volume = options.volume < 0 ? 0 : (options.volume > 100 ? 100 : options.volume);
        audio->set_gain(float(volume) / 100.0f);
        audio->set_mono(options.mono_audio);
        const bool menu = presenter->menu_open();
        audio->set_paused(menu);
        if (menu) {
            // While uncapped, vsync must stay off whatever the option says.
            if (!options.uncap_fps && options.vsync != applied_vsync) {
                presenter->set_vsync(options.vsync);
                applied_vsync = options.vsync;
            }
            presenter->present(std::span<const std::uint32_t>(frame.data(), frame.size()), kScreenWidth,
                               kScreenHeight);
            // After an uncapped frame vsync may be off, so this sleep keeps the menu from
            // spinning.
            if (!paced) {
                clock.sleep_until_ns(clock.now_ns() + kFramePeriodNs);
            }
            continue;
        }
        run_frame();
        ++frames_run;
        if (frame_limit > 0 && frames_run >= frame_limit) {
            break;
        }
        if (headless) {
            if (frame_limit <= 0 && frames_run >= 3) {
                break;
            }
            continue;
        }
        const bool uncapped = in_uncapped_range(main_cpu.pc) || (options.skip_checksum && !patches.boot_done) ||
                              options.uncap_fps;
        if (uncapped) {
            // Only the first uncapped frame switches vsync off; later ones find paced already
            // false.
            if (paced) {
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
                // The old deadline dates from before the uncapped stretch; starting from now gives
                // the first paced frame a full period.
                deadline = clock.now_ns();
                paced = true;
            }
        }
        // Adding to the deadline, not to the current time, stops small oversleeps from piling up:
        // waking at 16.7 ms still leaves the next frame due at 33.0.
        deadline += kFramePeriodNs;
        const std::int64_t now = clock.now_ns();
        if (now < deadline) {
            clock.sleep_until_ns(deadline);
        } else {
            // A late frame, such as the first after a long menu pause, moves the schedule to now,
            // so no burst of fast frames follows to catch up.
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
