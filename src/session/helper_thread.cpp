// The helper thread and its waits. Claiming a run of items moves `claimed_`
// on by compare-and-swap, so either thread may take the next run; runs are
// then applied strictly in order, each waiting for `consumed_` to reach its
// start. A sleeper announces itself before its last look at the condition
// and the other side looks for a sleeper after its store, both sequentially
// consistent, so one of them always sees the other and no wake-up is lost.
#include "session/helper_thread.h"

#include <algorithm>
#include <limits>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#define MW_SPIN_PAUSE() _mm_pause()
#else
#define MW_SPIN_PAUSE() std::this_thread::yield()
#endif

namespace mw {

namespace {

// Busy-wait rounds before a waiting thread sleeps.
constexpr int kSpinRounds = 4000;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

} // namespace

HelperThread::HelperThread() : thread_([this] { serve(); }) {}

HelperThread::~HelperThread() {
    quit_.store(true, std::memory_order_seq_cst);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_one();
    }
    thread_.join();
}

void HelperThread::attach(Apply apply, void* producer) {
    apply_ = apply;
    producer_ = producer;
    base_ = published_.load(std::memory_order_relaxed);
}

void HelperThread::detach() {
    apply_ = nullptr;
    producer_ = nullptr;
}

void HelperThread::publish(std::uint64_t count) {
    published_.store(base_ + count, std::memory_order_seq_cst);
    if (helper_sleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_one();
    }
}

std::uint64_t HelperThread::wait(std::uint64_t count) {
    const std::uint64_t target = base_ + count;
    while (consumed_.load(std::memory_order_acquire) < target && claim_run(target)) {
    }
    wait_until([this, target] { return consumed_.load(std::memory_order_seq_cst) >= target; });
    return consumed_.load(std::memory_order_acquire) - base_;
}

void HelperThread::split(int parts, Part part, void* context) {
    if (parts <= 0) {
        return;
    }
    part_ = part;
    context_ = context;
    parts_ = parts;
    parts_left_.store(parts, std::memory_order_relaxed);
    job_.store(kOffered, std::memory_order_seq_cst);
    if (helper_sleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_one();
    }
    // Each part taken is one fewer left, so the two ends never take the same part.
    for (int i = 0; parts_left_.fetch_sub(1, std::memory_order_relaxed) > 0; ++i) {
        part(context, i);
    }
    int offered = kOffered;
    if (!job_.compare_exchange_strong(offered, kNoJob, std::memory_order_acq_rel)) {
        // The helper took the offer: its last part may still be running.
        wait_until([this] { return job_.load(std::memory_order_seq_cst) == kHelperDone; });
        job_.store(kNoJob, std::memory_order_relaxed);
    }
}

bool HelperThread::has_work() const {
    return claimed_.load(std::memory_order_seq_cst) < published_.load(std::memory_order_seq_cst) ||
           job_.load(std::memory_order_seq_cst) == kOffered;
}

// Claims the next run of published items, when it starts below `below`, and
// applies it. False when there was none to claim.
bool HelperThread::claim_run(std::uint64_t below) {
    std::uint64_t first = claimed_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t available = published_.load(std::memory_order_acquire);
        if (first >= available || first >= below) {
            return false;
        }
        const std::uint64_t end = std::min(available, first + kBatch);
        if (claimed_.compare_exchange_weak(first, end, std::memory_order_acq_rel)) {
            apply_in_order(first, end);
            return true;
        }
    }
}

void HelperThread::apply_in_order(std::uint64_t first, std::uint64_t end) {
    // The run before may still be in the other thread's hands.
    for (int i = 0; consumed_.load(std::memory_order_acquire) != first; ++i) {
        if (i < kSpinRounds) {
            MW_SPIN_PAUSE();
        } else {
            std::this_thread::yield();
        }
    }
    apply_(producer_, first - base_, end - base_);
    consumed_.store(end, std::memory_order_seq_cst);
    wake_caller();
}

template <typename Done>
void HelperThread::wait_until(Done done) {
    for (int i = 0; i < kSpinRounds; ++i) {
        if (done()) {
            return;
        }
        MW_SPIN_PAUSE();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    caller_sleeping_.store(true, std::memory_order_seq_cst);
    while (!done()) {
        done_.wait(lock);
    }
    caller_sleeping_.store(false, std::memory_order_relaxed);
}

void HelperThread::wake_caller() {
    if (caller_sleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
    }
}

void HelperThread::serve() {
    for (;;) {
        bool idle = true;
        for (int i = 0; i < kSpinRounds && idle; ++i) {
            idle = !has_work();
            if (idle) {
                MW_SPIN_PAUSE();
            }
        }
        if (idle) {
            std::unique_lock<std::mutex> lock(mutex_);
            helper_sleeping_.store(true, std::memory_order_seq_cst);
            while ((idle = !has_work()) && !quit_.load(std::memory_order_seq_cst)) {
                work_.wait(lock);
            }
            helper_sleeping_.store(false, std::memory_order_relaxed);
            if (idle) {
                return; // quit, with nothing left to do
            }
        }
        while (claim_run(kNoLimit)) {
        }
        if (job_.load(std::memory_order_acquire) == kOffered) {
            // The items published before the offer come first.
            while (claim_run(kNoLimit)) {
            }
            int offered = kOffered;
            if (job_.compare_exchange_strong(offered, kTaken, std::memory_order_acq_rel)) {
                const int parts = parts_;
                for (int i = 0; parts_left_.fetch_sub(1, std::memory_order_relaxed) > 0; ++i) {
                    part_(context_, parts - 1 - i);
                }
                job_.store(kHelperDone, std::memory_order_seq_cst);
                wake_caller();
            }
        }
    }
}

} // namespace mw
