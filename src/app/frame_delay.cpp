// The automatic frame delay (frame_delay.h).
#include "app/frame_delay.h"

#include <algorithm>

namespace mw {

namespace {

// After this many frames in a row on time, the margin gives back a step.
constexpr int kShrinkAfter = 600;

} // namespace

void FrameDelay::frame(std::int64_t start_ns, std::int64_t present_ns, std::int64_t end_ns) {
    work_[std::size_t(work_next_)] = std::max<std::int64_t>(0, present_ns - start_ns);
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
            if (interval > 0 && interval < 100'000'000) {
                period_ns_ = (period_ns_ * 15 + interval) / 16;
            }
            if (++on_time_ >= kShrinkAfter) {
                margin_ns_ = std::max(margin_ns_ - kMarginStepNs / 4, kMinMarginNs);
                on_time_ = 0;
            }
        }
    }
    last_end_ns_ = end_ns;
    ++frames_;
    if (!paced_ && frames_ >= 8 && blocking_ns_ >= kBlockingNs) {
        paced_ = true;
    } else if (paced_ && blocking_ns_ < kBlockingNs / 20) {
        paced_ = false;
    }
}

void FrameDelay::reset() {
    last_end_ns_ = -1;
    frames_ = 0;
    blocking_ns_ = 0;
    paced_ = false;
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
