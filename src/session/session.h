// The desktop session around the board: it owns the board, the three
// backends, the live options and the parts of the player's features, and
// runs the loop of one pass per frame. Each pass, in this order: events,
// options saving, a restart, the debug window, the player's keys, audio
// settings; then either an idle pass (menu or pause: the last picture again)
// or one frame — before it the input (the devices, scripted presses, the
// movie) and the frozen bytes, the frame itself with run-ahead, then what is
// heard and shown (audio, the picture, video, the rewind history) — and the
// pacing of windowed runs (16.5 ms, vsync, the automatic frame delay).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/audio_backend.h"
#include "platform/input_backend.h"
#include "platform/present_backend.h"
#include "record/movie_deck.h"
#include "record/state_file.h"
#include "record/video_capture.h"
#include "script/script_host.h"
#include "session/competition.h"
#include "session/debug_desk.h"
#include "session/frame_delay.h"
#include "session/frame_stats.h"
#include "session/helper_thread.h"
#include "session/history.h"
#include "session/input_display.h"
#include "session/overlays.h"
#include "session/run_ahead.h"
#include "session/run_clock.h"
#include "session/script_desk.h"
#include "session/slots.h"
#include "shared/notice.h"
#include "shared/prepared_set.h"
#include "shared/run_config.h"
#include "ui/options.h"

namespace mw {

// Prints the board's diagnostic lines on standard output.
class StdoutLog final : public BoardLog {
public:
    void line(const char* text) override { std::fputs(text, stdout); }
};

// The second line of the refusal to run without a sound device.
inline constexpr const char* kNoSoundHint =
    "To play without sound, start with --no-sound or set sound_output=0 in options.cfg";

class Session {
public:
    static constexpr std::int64_t kFramePeriodNs = 16500000; // 16.5 ms

    RunConfig config;
    HelperThread helper; // renders sound and half the picture beside the board; outlives it
    Board board;
    Options options;     // the live options
    std::unique_ptr<IPresentBackend> presenter;
    std::unique_ptr<IAudioBackend> audio;
    std::unique_ptr<IInputBackend> input_backend;
    RunClock clock = system_run_clock();
    bool applied_vsync = true; // vsync state last sent to the presenter
    StdoutLog probe_log;
    PictureWriter write_picture = png_picture_writer(); // the game-picture screenshots

    // The player's side of the loop.
    bool paused = false;
    bool rewinding = false; // the rewind key held, with rewind on
    bool fast_forwarding = false;

    // The parts, in the order the loop calls them around a frame.
    ScriptHost script;      // before: its callbacks and input; the frame with memory hooks; after: its turn
    ScriptDesk scripts;     // after the script's turn: what the Scripts tab shows (path, status, lines)
    MovieDeck movie;        // before: the movie's input; after: checkpoints and writes
    DebugDesk debug;        // before: frozen bytes; between frames: the debug window
    RunAhead ahead;         // the frame and the frames shown past it
    VideoCapture video;     // after: the frame shown and its sound
    History history;        // after: the state kept for rewind and clips
    InputDisplay inputs;    // before: the input the board gets; after: shown over the picture
    Slots slots;            // the player's keys: save slots and screenshots
    FrameStatsTracker frame_stats; // the statistics overlay's figures
    FrameDelay frame_delay;        // the automatic frame delay
    Overlays overlays;             // the corner mark and the statistics over the game
    // The board's sections right after its set was loaded and hard reset:
    // where movies from power-on start.
    std::vector<std::uint8_t> power_on;

    explicit Session(RunConfig cfg);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void set_audio(std::unique_ptr<IAudioBackend> backend);
    void load(const PreparedSet& set);
    void reset(bool soft);
    // One emulated frame from the current inputs and switches, handed to the
    // audio output and recorded for rewind, shown as run-ahead has it.
    void run_frame();
    // Frames shown ahead: "--run-ahead" for this run, else the option (0..2).
    int run_ahead_frames() const;
    std::uint64_t run_ahead_reruns() const { return ahead.reruns(); }
    // Drops the kept frames ahead; whoever changes `board` directly between
    // frames must call it.
    void drop_run_ahead() { ahead.drop(); }
    // The picture the player sees now: the run-ahead picture or the board's.
    std::span<const std::uint32_t> shown_picture() const { return ahead.shown(board); }
    // Completes the backends with null ones and opens the window and the
    // audio output (windowed runs). Raises Error when either cannot be
    // opened. `run` does it when it has not been done.
    void open_outputs();
    // The run loop; returns the frames run.
    int run(int frame_limit);

    // The board's state as a file, written through a temporary file beside
    // it. Raises Error "Cannot write " + path.
    void save_state(const std::filesystem::path& path);
    // Puts a state file back. Raises Error "Cannot load state <path>: <why>"
    // and leaves the board as it was when the file is missing, damaged, of
    // another set or of another format.
    void load_state(const std::filesystem::path& path);
    // The same without raising: the reason it was refused, or empty.
    std::string try_load_state(const std::filesystem::path& path, StateRefusal& kind);

    // The player's keys since the last pass (a menu being open drops them).
    // Returns true when a frame advance was asked for while paused.
    bool handle_player_requests(const PlayerRequests& requests);
    // "<data>/states/<set>-<slot>.mwstate".
    std::filesystem::path slot_path(int slot) const { return slots.path(slot); }
    // Saves into the current slot, keeping the previous file as ".bak".
    bool save_slot();
    // Loads the current slot; the board is left as it was when that fails.
    bool load_slot();
    void toggle_pause();
    // A screenshot into "<data>/screenshots": the game picture, or the
    // window as shown. Returns the file written, or an empty path.
    std::filesystem::path screenshot(bool window);
    // One frame back through the rewind history, shown. False at its end.
    bool rewind_step();
    // F4: the rewind history as a movie (see History::save_clip). Returns
    // the file written, or an empty path.
    std::filesystem::path save_clip();

    // Movies (see MovieDeck), with the parts the board's jump concerns told.
    std::string start_movie_recording(const std::filesystem::path& path, bool from_state);
    bool stop_movie_recording();
    std::string start_movie_playback(const std::filesystem::path& path, MovieRefusal* kind = nullptr);
    bool play_movie(const std::filesystem::path& path);
    // Videos (see VideoCapture) at the option's scale.
    std::string start_video_recording(const std::filesystem::path& path);
    bool stop_video_recording(bool wait) { return video.stop(wait); }
    // A movie or video recording failed (said on standard error) since the run began.
    bool recording_failed() const { return movie.failed() || video.failed(); }

    // Competition mode: "--competition" on this launch, or the option. State
    // loads, rewind, the four switches, the debugger and scripts are then
    // refused, and recordings start from power-on, marked as made in it.
    bool competition() const { return config.competition || options.competition_mode; }
    // In competition mode, tells the player that `what` is off and returns
    // true; else false. A script host asks it (Script) before a script runs.
    bool refuse_in_competition(Assist what);
    // Starts the run's Lua script (config.lua_path) on the board as it
    // stands; false when it failed to load or to reach its first frameadvance.
    bool start_script() { return start_script(config.lua_path); }
    // The same with the script at `path`, any running one stopped first
    // (also false when competition mode refuses it, which changes nothing).
    bool start_script(const std::filesystem::path& path);
    // The movie as the script's movie.* functions see it.
    MovieStatus movie_status() const;

    // A line over the game; a detail also goes to standard error.
    void notify(const Notice& notice);
    void notify(const std::optional<Notice>& notice);

private:
    bool power_on_pending_ = false; // the next hard reset is the one after a load
    bool outputs_open_ = false;     // open_outputs has run
    int frames_run_ = 0;            // frames the loop ran
    bool rewind_refused_ = false;   // the rewind key is held while rewind is off (told once)
    bool rewind_counted_ = false;   // this hold of the rewind key has counted its rerecord
    bool switches_refused_ = false; // competition mode refuses the switches the options ask for (told once)
    bool debugger_refused_ = false; // competition mode refuses the open debug window (told once)
    // The devices' input as the last frame played read them; the
    // debugger's frames take it, so that keys typed into the window press
    // no game buttons.
    InputState polled_input_;
    std::int64_t emulate_ns_ = 0;        // the last frame's emulation, run-ahead included
    std::int64_t present_called_ns_ = 0; // when the last present was called
    std::int64_t present_end_ns_ = 0;    // and when it returned

    // One pass of the loop with nothing emulated (menu, pause); sleeps.
    void idle_pass(bool debugging, bool first);
    // Pacing after a frame of a windowed run: vsync, frame delay, the period.
    void pace(std::int64_t pass_start, std::int64_t& deadline, bool& paced);
    void held_keys(bool menu, const PlayerRequests& keys);
    void play_pass(std::int64_t pass_start, std::int64_t press_age, int frames_run);
    void loop(int frame_limit);
    void finish_run(bool whole);
    void save_options(bool& failure_reported);
    void hand_over_sound();
    void present_shown();
    void set_rewinding(bool on);
    void set_fast_forwarding(bool on);
    void update_stats_overlay();
    // The corner mark: fast-forward or rewind, the movie's and the video's.
    void show_marks();
    Switches option_switches() const;
    // The parts' notices follow the menu's language.
    void sync_language();
    // Why the debugger may not change the board now (a movie or a video
    // records or plays: those frames would escape the recording), or empty.
    std::string debug_refusal() const;
    void debug_window(bool open);
    // One idle pass of the open debug window: its requests run, then the
    // script's request it ended at carried out. True when the board may
    // have changed.
    bool debug_pass();
    // The Scripts tab's or the console's script load, stop or reload.
    void script_action(const DebugRequest& action);
    // The board jumped (a load, a movie, the debugger, a rewind): no frame
    // ahead is kept or shown.
    void board_jumped();
    // What the script asked for after its part of a frame.
    void script_report(const ScriptReport& report);
    bool script_started_ = false;

    std::int64_t idle_deadline_ = 0;
    bool was_idle_ = false;
};

} // namespace mw
