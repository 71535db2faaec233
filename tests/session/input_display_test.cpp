// The input display in a (windowless) session: what the presenter is told
// each frame is the input the board got — here a movie's, frame by frame —
// and it is hidden again when the option goes off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "record/movie.h"
#include "session/session.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"

namespace mw {
namespace {

// Eight frames from power-on, each holding the inputs listed, active-low.
Movie pad_movie(const Session& s) {
    Movie m;
    m.program_version = "test";
    m.set_identity = s.board.set_identity;
    const std::uint8_t player[8] = {0xFF, 0xF7, 0xFB, 0xFD, 0xFE, 0xEF, 0xDF, 0x7F};
    const std::uint8_t system[8] = {0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int f = 0; f < 8; ++f) {
        InputState in;
        in.bytes[InputState::kPlayer] = player[f];
        in.bytes[InputState::kSystem] = system[f];
        m.inputs.push_back(in);
    }
    return m;
}

TEST(InputDisplay, ShowsTheActionsOfTheMovieFrameByFrame) {
    test::TempFolder dir;
    test::FakeTime time;
    auto s = test::windowless_demo_session(dir.path(), time);
    auto p = std::make_unique<test::ScriptedPresenter>();
    test::ScriptedPresenter* window = p.get();
    s->presenter = std::move(p);
    s->set_audio(make_null_audio());
    s->options.show_inputs = true;
    const auto path = dir / "pad.mwmovie";
    std::string error;
    ASSERT_TRUE(write_movie_file(path, pad_movie(*s), error)) << error;
    ASSERT_EQ("", s->start_movie_playback(path));
    ASSERT_EQ(8, s->run(8));
    // Shown at once with nothing held, before the first frame; then coin;
    // up; down; left; right; attack; jump; start.
    EXPECT_EQ((std::vector<int>{0x00, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}), window->inputs_calls);

    // Off: hidden once, then nothing more is handed over.
    s->options.show_inputs = false;
    ASSERT_EQ(3, s->run(3));
    EXPECT_EQ(10u, window->inputs_calls.size());
    EXPECT_EQ(-1, window->inputs_calls.back());
}

} // namespace
} // namespace mw
