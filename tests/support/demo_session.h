// A player's session on the demo set without a window: it runs as a
// windowed one does (paced, presenting, polling), on the fake clock, with
// fast boot off and its data in the folder given. The caller keeps the
// clock alive as long as the session runs.
#pragma once

#include <filesystem>
#include <memory>

#include "session/session.h"
#include "support/demo_prepared_set.h"
#include "support/fake_time.h"

namespace mw::test {

inline std::unique_ptr<Session> windowless_demo_session(const std::filesystem::path& data, FakeTime& time) {
    RunConfig cfg;
    cfg.headless = false;
    cfg.data_folder = data;
    auto s = std::make_unique<Session>(cfg);
    s->load(demo_prepared_set());
    s->reset(false);
    s->clock = time.clock();
    s->options.skip_checksum = false;
    return s;
}

} // namespace mw::test
