// The session's side work: one helper thread beside the emulation thread.
// It applies the producer's queue as the producer publishes it, and takes
// part in split jobs from the last part down while the caller works from the
// first part up. Whoever waits helps: a caller waiting for the queue applies
// the runs nobody has taken yet itself, and a split job whose parts the
// caller has all taken ends without the helper, so a helper kept off the
// processor delays nothing it has not started. Waits spin briefly, then
// sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "shared/side_work.h"

namespace mw {

class HelperThread final : public SideWork {
public:
    HelperThread();  // starts the thread; it sleeps until there is work
    ~HelperThread() override;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void attach(Apply apply, void* producer) override;
    void detach() override;
    void publish(std::uint64_t count) override;
    std::uint64_t wait(std::uint64_t count) override;
    void split(int parts, Part part, void* context) override;

private:
    enum Job : int { kNoJob, kOffered, kTaken, kHelperDone };
    static constexpr std::uint64_t kBatch = 256; // items claimed at once

    bool has_work() const;
    bool claim_run(std::uint64_t below);
    void apply_in_order(std::uint64_t first, std::uint64_t end);
    template <typename Done>
    void wait_until(Done done);
    void wake_caller();
    void serve();

    // Set by the caller while nothing is outstanding; read with the items.
    Apply apply_ = nullptr;
    void* producer_ = nullptr;
    std::uint64_t base_ = 0;      // the lane's count at attach: the producer's item 0
    Part part_ = nullptr;         // the split job on offer
    void* context_ = nullptr;
    int parts_ = 0;
    // The lane's counters only grow; each on a cache line of its own, as
    // one thread at a time writes it.
    alignas(64) std::atomic<std::uint64_t> published_{0}; // items that may be claimed
    alignas(64) std::atomic<std::uint64_t> claimed_{0};   // items claimed by either thread
    alignas(64) std::atomic<std::uint64_t> consumed_{0};  // items applied
    alignas(64) std::atomic<int> parts_left_{0};          // parts of the split job not taken
    std::atomic<int> job_{kNoJob};
    std::atomic<bool> helper_sleeping_{false};
    std::atomic<bool> caller_sleeping_{false};
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable work_;  // the helper waits here for work
    std::condition_variable done_;  // the caller waits here for the helper
    std::thread thread_;
};

} // namespace mw
