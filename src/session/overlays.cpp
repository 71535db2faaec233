// The corner mark and the statistics overlay (see overlays.h).
#include "session/overlays.h"

#include "platform/stats_plate.h"
#include "ui/ui_text.h"

namespace mw {

void Overlays::mark(IPresentBackend* presenter, const std::string& movie_mark, const std::string& video_mark,
                    const Motion& motion, int language) {
    const UiText& t = ui_text(language);
    std::string mark = movie_mark;
    if (!video_mark.empty()) {
        mark += (mark.empty() ? "" : "  ") + video_mark;
    }
    // Fast-forward, rewind and a pause say so whatever else shows; the
    // pause for as long as it lasts, across frame advances.
    std::string moving;
    if (motion.fast_forward > 0) {
        moving = fill_text(t.mark_fast_forward, motion.fast_forward);
    } else if (motion.rewinding) {
        moving = t.mark_rewinding;
    } else if (motion.paused) {
        moving = t.mark_paused;
    }
    if (!moving.empty()) {
        mark = mark.empty() ? moving : moving + "  " + mark;
    }
    if (mark != mark_ && presenter != nullptr) {
        presenter->show_mark(mark);
    }
    mark_ = mark;
}

void Overlays::stats(IPresentBackend* presenter, bool on, const FrameStatsTracker& tracker,
                     const IAudioBackend* audio, const FrameDelay& delay) {
    if (presenter == nullptr) {
        return;
    }
    if (!on) {
        if (stats_shown_) {
            presenter->show_stats(nullptr);
            stats_shown_ = false;
        }
        return;
    }
    FrameStats s;
    tracker.fill(s);
    if (audio != nullptr) {
        s.audio_queued_ms = float(audio->queued_ms());
        s.rate_correction = float((audio->rate_ratio() - 1.0) * 100.0);
    }
    s.frame_delay_ms = float(double(delay.delay_ns()) * 1e-6);
    presenter->show_stats(&s);
    stats_ = s;
    stats_shown_ = true;
}

std::span<const std::uint32_t> Overlays::video_picture(std::span<const std::uint32_t> picture, bool burn,
                                                       int language) {
    if (!burn || !stats_shown_) {
        return picture;
    }
    picture_.assign(picture.begin(), picture.end());
    draw_stats_plate(picture_, stats_, ui_text(language));
    return picture_;
}

} // namespace mw
