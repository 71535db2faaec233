// The run loop's clock: monotonic nanoseconds and a sleep until a time
// point. The loop's pacing goes through it so tests can drive time
// themselves.
#pragma once

#include <cstdint>
#include <functional>

namespace mw {

struct RunClock {
    std::function<std::int64_t()> now_ns;
    std::function<void(std::int64_t)> sleep_until_ns;
};

// The system's steady clock; the sleep in whole milliseconds, rounding up,
// until the time point has passed.
RunClock system_run_clock();

} // namespace mw
