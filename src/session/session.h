// The desktop session around the board: it owns the board, the three
// backends, the live options, the run clock and the pacing, and runs the
// loop of one pass per frame — events, options saving, restarts, the
// player's keys, audio settings, the menu pause, one emulated frame, its
// presentation and sound, and the 16.5 ms pacing of windowed runs. The
// player's keys give save slots, pause and frame advance, rewind,
// fast-forward and screenshots; run-ahead shows each frame as the board will
// be a frame or two later. The probe dumps, the WAV recorder and the video
// recorder (F3, --record-video) hang off it too.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "debugger/debug_session.h"
#include "session/frame_delay.h"
#include "session/frame_stats.h"
#include "session/helper_thread.h"
#include "record/movie.h"
#include "session/rewind.h"
#include "shared/run_config.h"
#include "record/video_recorder.h"
#include "board/board.h"
#include "record/state_file.h"
#include "platform/audio_backend.h"
#include "platform/debug_panel_host.h"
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

// Writes a picture (0xAARRGGBB pixels, rows from the top) as a PNG file;
// false with a reason.
using PictureWriter = std::function<bool(const std::filesystem::path&, std::span<const std::uint32_t>, int width,
                                         int height, std::string& error)>;
PictureWriter png_picture_writer();

// A new screenshot's path in `folder`: "<set>-YYYYMMDD-HHMMSS.png" from the
// local time, with "-2", "-3", ... before the extension when that name is
// taken.
std::filesystem::path screenshot_path(const std::filesystem::path& folder, const std::string& set_name,
                                      const std::tm& local_time, const char* extension = ".png");
// The local time now.
std::tm local_time_now();

// A message line from its printf format (ui_text's msg_* texts): the
// number where it has a %d, then the text where it has a %s.
std::string format_text(const char* format, int number, const std::string& text = {});

// Prints the board's diagnostic lines on standard output.
class StdoutLog final : public BoardLog {
public:
    void line(const char* text) override { std::fputs(text, stdout); }
};

class Session {
public:
    static constexpr std::int64_t kFramePeriodNs = 16500000; // 16.5 ms

    RunConfig config;
    HelperThread helper;                       // renders sound and half the picture beside the board; outlives it
    Board board;
    Options options;                           // the live options
    std::unique_ptr<IPresentBackend> presenter;
    std::unique_ptr<IAudioBackend> audio;
    std::unique_ptr<IInputBackend> input_backend;
    RunClock clock = system_run_clock();
    bool applied_vsync = true;                 // vsync state last sent to the presenter
    StdoutLog probe_log;
    std::string set_name = "mirewick";         // short name of the loaded set; names the slot files
    PictureWriter write_picture = png_picture_writer(); // the game-picture screenshots

    // The player's side of the loop.
    bool paused = false;
    bool rewinding = false;                    // the rewind key held, with rewind on
    bool fast_forwarding = false;
    RewindBuffer rewind;                       // the states of the frames run, newest last
    std::vector<std::uint8_t> frame_state;     // the board's state after the last real frame (run-ahead)
    std::vector<std::uint8_t> rewind_state;    // the same for the history: a byte "with picture", the state
    std::vector<std::uint32_t> ahead_picture = std::vector<std::uint32_t>(kFramePixels); // run-ahead's picture
    bool showing_ahead = false;                // the last shown picture is ahead_picture

    FrameStatsTracker frame_stats;             // the statistics overlay's figures
    FrameDelay frame_delay;                    // the automatic frame delay

    // Input movies (session_movie.cpp).
    std::vector<std::uint8_t> power_on;        // the board's sections right after its set was loaded and hard reset
    MovieRecorder movie_recorder;
    MoviePlayer movie_player;
    std::filesystem::path movie_path;          // where the recording goes
    // The movie the last loaded state carried, until the next frame runs: a
    // recording started from that state goes on with its timeline.
    std::optional<Movie> loaded_movie;

    // Video recording (session_video.cpp): each emulated frame as shown, with its sound.
    VideoRecorder video;
    std::filesystem::path video_path;          // the recording's file
    bool video_waits = false;                  // wait for the encoder even in a window (headless runs always do)

    explicit Session(RunConfig cfg);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void set_audio(std::unique_ptr<IAudioBackend> backend);
    void load(const PreparedSet& set);
    void reset(bool soft);
    // The frame's input bytes: the input backend's, then the scripted
    // presses of the run configuration.
    InputState frame_input();
    // One emulated frame from the current inputs and switches, handed to the
    // audio output and recorded for rewind; then, with run-ahead, the board
    // runs on silently with the same inputs, that picture is shown, and the
    // board is put back. Presents the picture.
    //
    // The frames ahead are kept from one frame to the next: while the real
    // input (and the switches and sound settings) stay those they assumed,
    // the first of them is the next real frame — its state, sound and
    // diagnostic lines are taken instead of running it again — and only one
    // new frame is run at the far end. Any other input runs them all again.
    // What is shown and heard is the same to the bit either way.
    void run_frame();
    // Frames shown ahead: "--run-ahead" for this run, else the option (0..2).
    int run_ahead_frames() const;
    // Frames ahead run again since the session began: the frames ahead of
    // each real frame whose input was not the one they assumed, or after the
    // board was changed other than by a frame. A frame kept costs one frame;
    // a frame that runs them again costs this many more.
    std::uint64_t run_ahead_reruns() const { return run_ahead_reruns_; }
    // Drops the kept frames ahead. The session does it on every change of
    // the board other than a frame (resets, state loads, rewinds, movies);
    // whoever changes `board` directly between frames must call it.
    void drop_run_ahead() { ahead_kept_ = 0; }
    // The picture the player sees now: the run-ahead picture or the board's.
    std::span<const std::uint32_t> shown_picture() const;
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
    std::filesystem::path slot_path(int slot) const;
    // Saves into the current slot, keeping the previous file as ".bak".
    bool save_slot();
    // Loads the current slot; the board is left as it was when that fails.
    bool load_slot();
    // Moves the current slot by `step` (wrapping within 0..9).
    void step_slot(int step);
    void toggle_pause();
    // A screenshot into "<data>/screenshots": the game picture, or the
    // window as shown. Returns the file written, or an empty path.
    std::filesystem::path screenshot(bool window);
    // One frame back through the rewind history, shown. False at its end.
    bool rewind_step();
    // A line over the game; errors also go to standard error as `detail`.
    void notify(const std::string& text);
    void notify_error(const std::string& text, const std::string& detail);

    // Starts recording the run from the board as it stands: from power-on,
    // or with the board's state held in the movie. The file is written at
    // once and then every few seconds. Returns why it cannot (the path
    // cannot be written, a movie plays), or an empty text.
    std::string start_movie_recording(const std::filesystem::path& path, bool from_state);
    // Ends the recording and writes the whole movie; false when the file
    // could not be written (said on standard error).
    bool stop_movie_recording();
    // Plays a movie in place of the player's inputs: the board goes to its
    // start. Returns why it was refused (the board then as it was), or
    // empty; `kind` gets the refusal's kind when given.
    std::string start_movie_playback(const std::filesystem::path& path, MovieRefusal* kind = nullptr);
    // "<data>/movies".
    std::filesystem::path movies_folder() const;
    // Insert: starts recording into "<data>/movies/<set>-YYYYMMDD-HHMMSS.mwmovie"
    // from the board as it stands (its state held in the movie), or ends the
    // recording going on. Says so in a message line either way.
    void toggle_movie_recording();
    // Shift+Insert: plays the movie at `path`, with a message line either way.
    bool play_movie(const std::filesystem::path& path);
    // F4: the rewind history as a movie that starts from its oldest state
    // (back to the last state load) and ends at the board as it is now,
    // into "<data>/movies/<set>-clip-YYYYMMDD-HHMMSS.mwmovie". Returns the
    // file written, or an empty path.
    std::filesystem::path save_clip();

    // Starts recording a video of the frames from the next one on into
    // `path` (".mkv" exact, ".mp4" compact at the option's scale). Headless
    // runs wait for the encoder; a window's recording is dropped with a
    // message when the encoder falls a whole queue behind. Returns why it
    // cannot (extension, unwritable path), or an empty text.
    std::string start_video_recording(const std::filesystem::path& path);
    // The debug window's debugger (session_debug.cpp): made when the window
    // first opens, its requests run in the idle passes while it is open.
    std::unique_ptr<DebugSession> debug;
    // Why the debugger may not change the board now (a movie or a video
    // records or plays: those frames would escape the recording), or empty.
    std::string debug_refusal() const;
    // The window opened: the debugger made (or renewed when the board ran on
    // without it) and its panels handed to the presenter.
    void debug_opened();
    // One idle pass with the window open: the debugger's requests and, while
    // it runs, one frame. True when the board may have changed.
    bool debug_pass();
    // The window closed: a frame the debugger stopped inside is run to its
    // end, so that normal play goes on from between frames.
    void debug_closed();

    // Ends the recording; `wait` until its file is finished (at the end of
    // a run), else the encoder finishes it on its own. False when the
    // recording had failed (said on standard error).
    bool stop_video_recording(bool wait);
    // "<data>/videos".
    std::filesystem::path videos_folder() const;
    // F3: starts recording into "<data>/videos/<set>-YYYYMMDD-HHMMSS.<mkv|mp4>"
    // in the option's format, or ends the recording going on. Says so in a
    // message line either way.
    void toggle_video_recording();

private:
    // One frame ahead of the real one: the board after it, and what the frame
    // gives out beside its state, to be handed on when it becomes real.
    struct AheadFrame {
        std::vector<std::uint8_t> state;                                // the board after it
        std::vector<float> samples = std::vector<float>(kFloatsPerBlock); // its sound block
        std::string log;    // its diagnostic lines, each ended by a zero byte (with a log installed)
        bool unmute = false; // it asked for the output to be unmuted
    };
    // The frames ahead, in the order of `ahead_order_`: the first
    // `ahead_kept_` of them follow the real board, and one more is spare.
    std::array<AheadFrame, 3> ahead_frames_;
    std::array<std::uint8_t, 3> ahead_order_{0, 1, 2};
    int ahead_kept_ = 0;             // frames ahead kept; 0: none (run them all on the next frame)
    // What the kept frames assumed: the real input and the settings they ran with.
    InputState ahead_input_;
    Switches ahead_switches_;
    int ahead_rate_ = 0;
    bool ahead_band_limited_ = false;
    bool ahead_logged_ = false;
    // The real board they follow, as a check that nothing else moved it.
    std::uint64_t ahead_from_frame_ = 0;   // its frame counter
    std::uint64_t ahead_from_cycles_ = 0;  // its main CPU's cycle count
    std::uint64_t run_ahead_reruns_ = 0;
    AheadFrame& ahead_frame(int i) { return ahead_frames_[ahead_order_[std::size_t(i)]]; }
    bool ahead_still_holds(const InputState& in, int ahead) const;
    void run_one_ahead(const InputState& in, AheadFrame& into);
    void run_all_ahead(const InputState& in, int ahead);
    void take_frame_ahead(const InputState& in, int ahead);
    void keep_ahead(const InputState& in, int ahead);

    void hand_over_sound();
    void present_shown();
    void set_rewinding(bool on);
    void set_fast_forwarding(bool on);
    // Hands the overlay its figures while it is on, and hides it once off.
    void update_stats_overlay();
    std::int64_t emulate_ns_ = 0;          // the last frame's emulation, run-ahead included
    std::int64_t present_called_ns_ = 0;   // when the last present was called
    std::int64_t present_end_ns_ = 0;      // and when it returned
    bool stats_shown_ = false;
    bool rewind_refused_ = false;  // the rewind key is held while rewind is off (told once)
    bool power_on_pending_ = false; // the next hard reset is the one after a load
    bool movie_rewind_counted_ = false; // this hold of the rewind key has counted its rerecord
    std::uint32_t movie_flushed_at = 0; // frames of the recording in its file
    bool movie_desync_told = false;
    void movie_before_frame(InputState& in);
    void movie_after_frame();
    void movie_soft_reset();
    bool movie_may_rewind() const;
    void movie_rewound(bool first_step);
    // The movie a state saved now carries: the recording as it stands.
    std::vector<std::uint8_t> movie_for_state() const;
    void movie_state_loaded(std::optional<Movie> carried);
    // Whether the movie playing has a soft reset due before its next frame.
    bool movie_resets_next() const;
    // The corner mark for the presenter: fast-forward or rewind, "REC"/"PLAY",
    // and the video's beside them.
    void show_marks();
    // Hands the frame just shown and its sound to the video recording, and
    // tells of a recording that ended by itself.
    void record_video_frame();
    void check_video_failure();
    std::vector<float> video_sound_ = std::vector<float>(kFloatsPerBlock); // the frame's block for the video (sized once)

    // What a clip needs beside the rewind history: the input of each frame
    // that led to one of its states, newest last, aligned with it from the
    // newest back.
    struct ClipFrame {
        InputState input;
        std::uint8_t switches = 0;  // movie switch bits the frame ran with
        bool reset_before = false;  // a soft reset came before the frame
        bool after_jump = false;    // the frame ran from a state outside the history (a load)
    };
    std::deque<ClipFrame> clip_frames_;
    bool clip_reset_pending_ = false; // a soft reset since the last frame
    bool clip_jumped_ = false;        // the board left the history since the last frame
    std::string movie_mark_;          // the mark last handed to the presenter

    // The devices' input as the last frame played read them; the
    // debugger's frames take it (with the scripted presses), so that keys
    // typed into the window press no game buttons.
    InputState polled_input_;
    InputState with_scripted_presses(InputState in) const;
    std::unique_ptr<IDebugPanels> debug_panels_;
    bool debug_open_ = false;         // the debug window was open at the last pass
    // Where the board stood when the window last closed (frame, main CPU cycles).
    std::uint64_t debug_left_frame_ = 0;
    std::uint64_t debug_left_cycles_ = 0;
    // After the debugger moved the board: no frame ahead is kept or shown.
    void debug_moved();
};

} // namespace mw
