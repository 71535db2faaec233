// The desktop session around the board: it owns the board, the three
// backends, the live options, the run clock and the pacing, and runs the
// loop of one pass per frame — events, options saving, restarts, audio
// settings, the menu pause, one emulated frame, its presentation and sound,
// and the 16.5 ms pacing of windowed runs. The probe dumps and the WAV
// recorder hang off it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/run_config.h"
#include "board/board.h"
#include "platform/audio_backend.h"
#include "platform/input_backend.h"
#include "platform/present_backend.h"
#include "romset/prepared_set.h"
#include "ui/options.h"

namespace mw {

// A monotonic clock in nanoseconds and a sleep until a time point; the run
// loop's pacing goes through it so tests can drive time themselves.
struct RunClock {
    std::function<std::int64_t()> now_ns;
    std::function<void(std::int64_t)> sleep_until_ns;
};
RunClock system_run_clock();

// Prints the board's diagnostic lines on standard output.
class StdoutLog final : public BoardLog {
public:
    void line(const char* text) override { std::fputs(text, stdout); }
};

class Session {
public:
    static constexpr std::int64_t kFramePeriodNs = 16500000; // 16.5 ms

    RunConfig config;
    Board board;
    Options options;                           // the live options
    std::unique_ptr<IPresentBackend> presenter;
    std::unique_ptr<IAudioBackend> audio;
    std::unique_ptr<IInputBackend> input_backend;
    RunClock clock = system_run_clock();
    bool applied_vsync = true;                 // vsync state last sent to the presenter
    StdoutLog probe_log;

    explicit Session(RunConfig cfg);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void set_audio(std::unique_ptr<IAudioBackend> backend);
    void load(const PreparedSet& set) { board.load(set); }
    void reset(bool soft);
    // The frame's input bytes: the input backend's, then the scripted
    // presses of the run configuration.
    InputState frame_input();
    // One emulated frame from the current inputs and switches, presented and
    // handed to the audio output.
    void run_frame();
    // The run loop; returns the frames run.
    int run(int frame_limit);

    // The board's state as a file, written through a temporary file beside
    // it. Raises Error "Cannot write " + path.
    void save_state(const std::filesystem::path& path);
    // Puts a state file back. Raises Error "Cannot load state <path>: <why>"
    // and leaves the board as it was when the file is missing, damaged, of
    // another set or of another format.
    void load_state(const std::filesystem::path& path);

private:
    void hand_over_sound();
};

} // namespace mw
