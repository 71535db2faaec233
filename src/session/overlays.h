// What the loop draws over the game besides the picture: the corner mark
// (fast-forward, rewind or pause, then the movie's and the video's marks)
// and the statistics overlay's figures. Each is handed to the presenter
// only when it changes or is on; the statistics shown are also burnt into a
// copy of the picture for a video that asks for its overlays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
    // The picture a video records: `picture` as given, or, when `burn` and
    // the statistics are shown, with their figures drawn in `language` into
    // a copy of it.
    std::span<const std::uint32_t> video_picture(std::span<const std::uint32_t> picture, bool burn, int language);

private:
    std::string mark_;         // the mark last handed to the presenter
    bool stats_shown_ = false;
    FrameStats stats_{};       // the figures last handed to the presenter
    std::vector<std::uint32_t> picture_; // the picture with the statistics, for a video that asks
};

} // namespace mw
