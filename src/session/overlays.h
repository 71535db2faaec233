// What the loop draws over the game besides the picture: the corner mark
// (fast-forward, rewind or pause, then the movie's and the video's marks)
// and the statistics overlay's figures. Each is handed to the presenter
// only when it changes or is on.
#pragma once

#include <string>

#include "platform/audio_backend.h"
#include "platform/present_backend.h"
#include "session/frame_delay.h"
#include "session/frame_stats.h"

namespace mw {

// What moves the game other than playing, for the corner mark.
struct Motion {
    int fast_forward = 0; // the fast-forward's speed; 0: none
    bool rewinding = false;
    bool paused = false;
};

class Overlays {
public:
    // The corner mark from the parts' marks and the motion, in `language`.
    void mark(IPresentBackend* presenter, const std::string& movie_mark, const std::string& video_mark,
              const Motion& motion, int language);
    // The statistics overlay on (with the figures now) or off.
    void stats(IPresentBackend* presenter, bool on, const FrameStatsTracker& tracker, const IAudioBackend* audio,
               const FrameDelay& delay);

private:
    std::string mark_;         // the mark last handed to the presenter
    bool stats_shown_ = false;
};

} // namespace mw
