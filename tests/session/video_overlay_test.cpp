// The overlays in a video: with video_overlays on, the exact file's
// pictures are the pictures shown with the input display drawn over them;
// off (the default), they are the pictures shown and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "record/movie.h"
#include "session/session.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "support/video_decode.h"

namespace mw {
namespace {

// Inside the input display's plate: x 4 to 40, y 201 to 219.
bool in_plate(std::size_t p) {
    const std::size_t x = p % kScreenWidth;
    const std::size_t y = p / kScreenWidth;
    return x >= 4 && x <= 40 && y >= 201 && y <= 219;
}

TEST(VideoOverlay, TheInputDisplayIsInTheVideoOnlyWhenAsked) {
    for (const bool overlays : {false, true}) {
        SCOPED_TRACE(overlays ? "overlays" : "no overlays");
        test::TempFolder dir;
        test::FakeTime time;
        auto s = test::windowless_demo_session(dir.path(), time);
        auto p = std::make_unique<test::ScriptedPresenter>();
        test::ScriptedPresenter* window = p.get();
        window->keep_pictures = true;
        s->presenter = std::move(p);
        s->set_audio(make_null_audio());
        s->options.show_inputs = true;
        s->options.video_overlays = overlays;
        s->video.waits = true;
        // Up held on the frames from 4 to 7 (the movie's), nothing before.
        Movie m;
        m.program_version = "test";
        m.set_identity = s->board.set_identity;
        m.inputs.resize(8);
        for (int f = 4; f < 8; ++f) {
            m.inputs[std::size_t(f)].bytes[InputState::kPlayer] = 0xF7;
        }
        const auto movie = dir / "up.mwmovie";
        std::string error;
        ASSERT_TRUE(write_movie_file(movie, m, error)) << error;
        ASSERT_EQ("", s->start_movie_playback(movie));
        const auto video = dir / "run.mkv";
        ASSERT_EQ("", s->start_video_recording(video));
        ASSERT_EQ(8, s->run(8));

        const std::vector<std::uint32_t> pictures = test::decoded_pictures(video);
        ASSERT_EQ(8u * kFramePixels, pictures.size());
        ASSERT_EQ(8u, window->shown.size());
        for (std::size_t f = 0; f < 8; ++f) {
            SCOPED_TRACE(f);
            const std::vector<std::uint32_t>& shown = window->shown[f];
            const std::uint32_t* recorded = pictures.data() + f * kFramePixels;
            std::size_t differ_outside = 0;
            std::size_t differ_inside = 0;
            for (std::size_t q = 0; q < kFramePixels; ++q) {
                (in_plate(q) ? differ_inside : differ_outside) += recorded[q] != shown[q] ? 1 : 0;
            }
            EXPECT_EQ(0u, differ_outside);
            if (!overlays) {
                EXPECT_EQ(0u, differ_inside);
                continue;
            }
            EXPECT_GT(differ_inside, 0u);
            // The middle of the up button (x 13, y 205): lit amber while up is held, grey before.
            EXPECT_EQ(f >= 4 ? 0xFFFFD040u : 0xFF585858u, recorded[205 * kScreenWidth + 13]);
            // The middle of the down button, never held.
            EXPECT_EQ(0xFF585858u, recorded[215 * kScreenWidth + 13]);
        }
    }
}

} // namespace
} // namespace mw
