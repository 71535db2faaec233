// A run clock for the run-loop tests: time stands still until the loop
// sleeps, and every deadline it sleeps to is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "session/session.h"

namespace mw::test {

struct FakeTime {
    std::int64_t now = 1'000'000'000;
    std::vector<std::int64_t> sleeps; // deadlines asked for
    RunClock clock() {
        RunClock c;
        c.now_ns = [this] { return now; };
        c.sleep_until_ns = [this](std::int64_t t) {
            sleeps.push_back(t);
            if (t > now) now = t;
        };
        return c;
    }
};

} // namespace mw::test
