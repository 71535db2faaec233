// The run's video recording as a part of the loop: each emulated frame as
// the player sees it, with the sound it made, handed to the recorder right
// after it is shown. Paused, menu and rewind passes emulate nothing and so
// add nothing; fast-forward adds every frame it runs; after a rewind or a
// state load the recording goes on from the frame shown next, its clock
// counting on. What the player must be told comes back as notices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/video_recorder.h"
#include "shared/notice.h"
#include "shared/types.h"

namespace mw {

class VideoCapture {
public:
    VideoRecorder recorder;
    bool waits = false; // wait for the encoder even in a window (headless runs always do)
    int language = 0;   // of the notices

    bool recording() const { return recorder.recording(); }
    // A recording failed or was dropped (said on standard error) since the run began.
    bool failed() const { return failed_; }

    // Starts recording the frames from the next one on into `to` (".mkv"
    // exact, ".mp4" compact at `scale`). With `waits` (or `headless`) the
    // run waits for the encoder; else the recording is dropped with a
    // message when the encoder falls a whole queue behind. Returns why it
    // cannot (extension, unwritable path), or an empty text.
    std::string start(const std::filesystem::path& to, int scale, bool headless);
    // Ends the recording; `wait` until its file is finished (at the end of
    // a run), else the encoder finishes it on its own. False when the
    // recording had failed (said on standard error).
    bool stop(bool wait);

    // The real frame's sound, kept before run-ahead's frames overwrite the
    // board's block.
    void keep_sound(std::span<const float> samples);
    // After the frame is shown: the picture shown and the kept sound handed
    // on; a recording that ended by itself is told.
    std::optional<Notice> after_frame(std::span<const std::uint32_t> shown);

    // The corner mark: "VIDEO n", or empty.
    std::string mark() const;

    // F3: starts recording into "<folder>/<set>-YYYYMMDD-HHMMSS.<mkv|mp4>"
    // in `format` (0 exact, 1 compact) at `scale`, or ends the recording
    // going on.
    Notice toggle(const std::filesystem::path& folder, const std::string& set_name, int format, int scale,
                  bool headless);

private:
    std::filesystem::path path_; // the recording's file
    bool failed_ = false;
    std::vector<float> sound_ = std::vector<float>(kFloatsPerBlock); // the frame's block (sized once)
};

} // namespace mw
