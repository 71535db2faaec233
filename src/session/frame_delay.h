// The automatic frame delay. When the display paces the loop (vsync holds
// each present until the screen takes it), a frame computed right after the
// last present waits almost a whole refresh before it is seen, and so does
// the input it read. The delay starts each frame as late before the next
// refresh as is safe: the refresh period and the work of a frame are
// measured, and a margin grows after a frame that missed its refresh and
// shrinks slowly while none do.
#pragma once

#include <array>
#include <cstdint>

namespace mw {

class FrameDelay {
public:
    static constexpr std::int64_t kMinMarginNs = 1'500'000;
    static constexpr std::int64_t kMarginStepNs = 1'000'000;
    // A present that takes this long on average waits for the display.
    static constexpr std::int64_t kBlockingNs = 2'000'000;
    // How far a paced present's return may stray from the refresh period.
    static constexpr std::int64_t kJitterNs = 1'000'000;

    // A paced frame: its work (input, emulation, drawing) started at
    // `start_ns`, its present was called at `present_ns` and returned at
    // `end_ns`, at or after the loop's deadline for the next frame when
    // `past_deadline`.
    void frame(std::int64_t start_ns, std::int64_t present_ns, std::int64_t end_ns, bool past_deadline);
    // Fast-forward, a pause, a menu or unpaced running: the measures start over.
    void reset();
    // Whether the display paces the presents (else the delay does nothing:
    // the loop's own deadlines already present each frame as soon as done).
    bool display_paced() const { return paced_; }
    // How long after the last present returned the next frame should start;
    // 0 when the display does not pace the loop.
    std::int64_t delay_ns() const;
    std::int64_t margin_ns() const { return margin_ns_; }
    std::int64_t period_ns() const { return period_ns_; }

private:
    std::int64_t last_end_ns_ = -1;
    std::int64_t period_ns_ = 16'666'667; // the display's refresh, smoothed
    std::int64_t blocking_ns_ = 0;        // how long a present waits, smoothed
    std::array<std::int64_t, 16> work_{}; // the last frames' work
    int work_next_ = 0;
    int frames_ = 0;
    std::int64_t margin_ns_ = kMinMarginNs;
    int on_time_ = 0; // frames in a row that met their refresh
    // Found from the undelayed frames (a delayed present waits only the
    // margin); given up when presents stop waiting at all.
    bool paced_ = false;
    bool given_up_ = false; // until reset(): frames missed their refresh at the widest margin
    int regular_ = 0;       // waiting presents in a row at the refresh period
    std::int64_t delayed_wait_ns_ = 0; // how long a delayed frame's present waits past its work's allowance, smoothed
    int delayed_frames_ = 0;
};

} // namespace mw
