// A recording that ends without a stop (the program killed, the system
// down) leaves the file of its last periodic write, and that file proves
// every frame it holds: the write ends it with a checkpoint of the frame it
// reached. A recording stopped normally keeps its checkpoints every 600
// frames and at its end, as before.
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "board/board.h"
#include "record/movie.h"
#include "session/session.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

std::vector<std::uint32_t> checkpoint_frames(const Movie& m) {
    std::vector<std::uint32_t> f;
    for (const MovieCheckpoint& c : m.checkpoints) {
        f.push_back(c.frame);
    }
    return f;
}

TEST(MovieFlushSession, AFileLeftWithoutAStopProvesEveryFrameItHolds) {
    test::TempFolder dir;
    RunConfig cfg;
    cfg.headless = false;
    cfg.data_folder = dir.path();
    Session s(cfg);
    s.load(test::demo_prepared_set());
    s.reset(false);
    test::FakeTime time;
    s.clock = time.clock();
    const std::filesystem::path path = dir / "run.mwmovie";
    const std::filesystem::path cut = dir / "cut.mwmovie";
    // A copy of the movie file as it stands at pass 500, as a kill then
    // would leave it.
    auto presenter = std::make_unique<test::ScriptedPresenter>();
    presenter->on_pump = [&](int pass) {
        if (pass == 500) {
            std::filesystem::copy_file(path, cut);
        }
    };
    s.presenter = std::move(presenter);
    s.set_audio(make_null_audio());
    ASSERT_EQ("", s.start_movie_recording(path, false));
    s.run(700); // written at frame 303 before the copy at pass 500

    Movie left;
    MovieRefusal kind = MovieRefusal::None;
    ASSERT_EQ("", read_movie_file(cut, left, kind, s.board.set_identity));
    EXPECT_EQ(303u, left.frames());
    EXPECT_EQ((std::vector<std::uint32_t>{303}), checkpoint_frames(left));

    auto board = std::make_unique<Board>();
    board->load(test::demo_prepared_set());
    board->reset(false);
    std::vector<std::uint8_t> power_on;
    board->write_state(power_on);
    const MovieVerdict v = verify_movie(left, *board, power_on);
    EXPECT_TRUE(v.proves_all()) << verdict_text(v);
    EXPECT_EQ(303u, v.proven);

    // Stopped at the run's end: the checkpoints of the recording itself.
    Movie stopped;
    ASSERT_EQ("", read_movie_file(path, stopped, kind, s.board.set_identity));
    EXPECT_EQ(700u, stopped.frames());
    EXPECT_EQ((std::vector<std::uint32_t>{600, 700}), checkpoint_frames(stopped));
}

} // namespace
} // namespace mw
