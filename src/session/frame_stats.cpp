// The statistics overlay's figures (frame_stats.h).
#include "session/frame_stats.h"

namespace mw {

namespace {

constexpr double kBoardFramesPerSecond = 48000.0 / 792.0; // 60.606

} // namespace

void FrameStatsTracker::frame(std::int64_t start_ns, std::int64_t emulate_ns, int reruns) {
    // An interval is complete when the next one starts: it holds the
    // emulation and the rerun count of the frame that began it.
    if (last_start_ns_ >= 0 && start_ns > last_start_ns_) {
        Interval& i = intervals_[std::size_t(next_)];
        i.ms = float(double(start_ns - last_start_ns_) * 1e-6);
        i.emulate_ms = float(double(last_emulate_ns_) * 1e-6);
        i.reruns = last_reruns_;
        next_ = (next_ + 1) % FrameStats::kGraphFrames;
        if (count_ < FrameStats::kGraphFrames) {
            ++count_;
        }
    }
    last_start_ns_ = start_ns;
    last_emulate_ns_ = emulate_ns;
    last_reruns_ = reruns;
}

void FrameStatsTracker::press(std::int64_t at_ns) {
    if (pending_press_ns_ < 0 || at_ns < pending_press_ns_) {
        pending_press_ns_ = at_ns;
    }
}

void FrameStatsTracker::presented(std::int64_t now_ns) {
    if (pending_press_ns_ < 0) {
        return;
    }
    latencies_[std::size_t(latency_next_)] = float(double(now_ns - pending_press_ns_) * 1e-6);
    latency_next_ = (latency_next_ + 1) % kLatencyPresses;
    if (latency_count_ < kLatencyPresses) {
        ++latency_count_;
    }
    pending_press_ns_ = -1;
}

void FrameStatsTracker::fill(FrameStats& out) const {
    out.graph_count = count_;
    const int first = (next_ - count_ + FrameStats::kGraphFrames) % FrameStats::kGraphFrames;
    for (int k = 0; k < count_; ++k) {
        out.frame_ms[std::size_t(k)] = intervals_[std::size_t((first + k) % FrameStats::kGraphFrames)].ms;
    }
    // The newest intervals that make up a second (all of them if fewer).
    double total_ms = 0, emulate_ms = 0, reruns = 0;
    int frames = 0;
    for (int k = count_ - 1; k >= 0 && total_ms < 1000.0; --k) {
        const Interval& i = intervals_[std::size_t((first + k) % FrameStats::kGraphFrames)];
        total_ms += i.ms;
        emulate_ms += i.emulate_ms;
        reruns += i.reruns;
        ++frames;
    }
    if (frames > 0 && total_ms > 0) {
        out.speed_percent = float(100.0 * frames / (total_ms * 1e-3) / kBoardFramesPerSecond);
        out.emulating_percent = float(100.0 * emulate_ms / total_ms);
        out.reruns_per_second = float(reruns / (total_ms * 1e-3));
    } else {
        out.speed_percent = out.emulating_percent = out.reruns_per_second = 0;
    }
    out.latency_presses = latency_count_;
    if (latency_count_ > 0) {
        double sum = 0;
        for (int k = 0; k < latency_count_; ++k) {
            sum += latencies_[std::size_t(k)];
        }
        out.latency_ms = float(sum / latency_count_);
    } else {
        out.latency_ms = -1;
    }
}

} // namespace mw
