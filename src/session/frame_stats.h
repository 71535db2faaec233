// The figures of the statistics overlay, gathered by the run loop: the
// interval from one frame's start to the next, the time spent emulating in
// it, the frames run again for run-ahead, and the time from a key press to
// the picture computed with it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/present_backend.h"

namespace mw {

class FrameStatsTracker {
public:
    static constexpr int kLatencyPresses = 8; // the latency is the average of the last presses

    // A frame's pass started at `start_ns`; emulating it (run-ahead
    // included) took `emulate_ns`, of which `reruns` frames were run again.
    void frame(std::int64_t start_ns, std::int64_t emulate_ns, int reruns);
    // The loop stopped running frames (paused, a menu, a rewind): the next
    // frame starts a new interval.
    void gap() { last_start_ns_ = -1; }
    // A key was pressed at `at_ns`; the next frame presented reads it.
    void press(std::int64_t at_ns);
    // The frame that read the pending press was presented at `now_ns`.
    void presented(std::int64_t now_ns);
    // The figures over the last second (the graph: the last intervals).
    void fill(FrameStats& out) const;

private:
    struct Interval {
        float ms = 0;
        float emulate_ms = 0;
        std::int32_t reruns = 0;
    };
    std::array<Interval, FrameStats::kGraphFrames> intervals_{};
    int count_ = 0; // intervals held, up to the array's size
    int next_ = 0;  // where the next one goes
    std::int64_t last_start_ns_ = -1;
    std::int64_t last_emulate_ns_ = 0;
    int last_reruns_ = 0;
    std::int64_t pending_press_ns_ = -1;
    std::array<float, kLatencyPresses> latencies_{};
    int latency_count_ = 0;
    int latency_next_ = 0;
};

} // namespace mw
