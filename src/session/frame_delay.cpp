// The automatic frame delay (frame_delay.h).
#include "session/frame_delay.h"

#include <algorithm>
#include <cstdlib>

namespace mw {

namespace {

// After this many frames in a row on time, the margin gives back a step.
constexpr int kShrinkAfter = 600;

} // namespace

void FrameDelay::frame(std::int64_t start_ns, std::int64_t present_ns, std::int64_t end_ns, bool past_deadline) {
    const std::int64_t work = std::max<std::int64_t>(0, present_ns - start_ns);
    // The longest recent work, which this frame's delay allowed for.
    const std::int64_t allowed_work = *std::max_element(work_.begin(), work_.end());
    work_[std::size_t(work_next_)] = work;
    work_next_ = (work_next_ + 1) % int(work_.size());
    const std::int64_t waited = std::max<std::int64_t>(0, end_ns - present_ns);
    blocking_ns_ = frames_ == 0 ? waited : (blocking_ns_ * 7 + waited) / 8;
    if (last_end_ns_ >= 0) {
        const std::int64_t interval = end_ns - last_end_ns_;
        // A refresh missed shows as an interval of about two periods.
        if (frames_ >= 8 && interval > period_ns_ * 3 / 2) {
            margin_ns_ = std::min(margin_ns_ + kMarginStepNs, period_ns_ / 2);
            on_time_ = 0;
        } else {
            // The refresh is learnt from the undelayed frames only: a
            // delayed loop's own intervals must not teach it.
            if (!paced_ && interval > 0 && interval < 100'000'000) {
                period_ns_ = (period_ns_ * 15 + interval) / 16;
            }
            if (++on_time_ >= kShrinkAfter) {
                margin_ns_ = std::max(margin_ns_ - kMarginStepNs / 4, kMinMarginNs);
                on_time_ = 0;
            }
        }
    }
    // A display that paces the presents returns from them on its refresh:
    // long waits at regular intervals, past the loop's own deadline. A slow
    // present (a software renderer, a loaded machine) also takes long, but
    // at the loop's deadlines or at irregular intervals.
    const bool regular = last_end_ns_ >= 0 && std::abs((end_ns - last_end_ns_) - period_ns_) < kJitterNs;
    regular_ = regular && past_deadline && waited >= kBlockingNs ? regular_ + 1 : 0;
    last_end_ns_ = end_ns;
    ++frames_;
    // A delayed frame leaves its present the margin to wait, and what its
    // work fell short of the longest the delay allowed for; a present that
    // keeps waiting longer than that is slow, not waiting for the display.
    // (Measured against each frame's own allowance: one long frame widens
    // the allowance of the frames after it while it is remembered, and
    // their longer waits must not count once it is forgotten.)
    if (paced_) {
        const std::int64_t beyond = waited - std::max<std::int64_t>(0, allowed_work - work);
        delayed_wait_ns_ = delayed_frames_ == 0 ? beyond : (delayed_wait_ns_ * 7 + beyond) / 8;
        ++delayed_frames_;
    }
    const bool slow = delayed_frames_ >= 16 && delayed_wait_ns_ > margin_ns_ + kBlockingNs;
    if (!paced_ && regular_ >= 8) {
        paced_ = true;
        delayed_frames_ = 0;
    } else if (paced_ && (slow || blocking_ns_ < kBlockingNs / 20 || margin_ns_ >= period_ns_ / 2)) {
        // Presents stopped waiting, or frames keep missing their refresh
        // whatever the margin: the delay gives up until the next start over.
        paced_ = false;
        given_up_ = true;
    }
    if (given_up_) {
        paced_ = false;
    }
}

void FrameDelay::reset() {
    last_end_ns_ = -1;
    frames_ = 0;
    blocking_ns_ = 0;
    paced_ = false;
    given_up_ = false;
    regular_ = 0;
    delayed_frames_ = 0;
    margin_ns_ = kMinMarginNs;
    work_.fill(0);
    on_time_ = 0;
}

std::int64_t FrameDelay::delay_ns() const {
    if (!display_paced()) {
        return 0;
    }
    const std::int64_t work = *std::max_element(work_.begin(), work_.end());
    return std::clamp<std::int64_t>(period_ns_ - work - margin_ns_, 0, period_ns_ - kMinMarginNs);
}

} // namespace mw
