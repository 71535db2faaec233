// The run loop's clock (see run_clock.h).
#include "session/run_clock.h"

#include <chrono>
#include <thread>

namespace mw {

RunClock system_run_clock() {
    RunClock c;
    c.now_ns = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    c.sleep_until_ns = [now = c.now_ns](std::int64_t deadline) {
        for (std::int64_t t = now(); t < deadline; t = now()) {
            const std::int64_t ms = (deadline - t + 999999) / 1000000;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };
    return c;
}

} // namespace mw
