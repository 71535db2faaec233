// The overlays in a video: with video_overlays on, the exact file's
// pictures are the pictures shown with the overlays that show (the input
// display, the statistics, both) drawn over them; off (the default), or
// with no overlay showing, they are the pictures shown and nothing else.
// The pictures shown never carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/input_pad.h"
#include "platform/stats_plate.h"
#include "record/movie.h"
#include "session/session.h"
#include "support/demo_session.h"
#include "support/fake_time.h"
#include "support/scripted_presenter.h"
#include "support/video_decode.h"
#include "ui/ui_text.h"

namespace mw {
namespace {

// Inside the input display's plate: x 4 to 40, y 201 to 219.
bool in_pad(std::size_t p) {
    const std::size_t x = p % kScreenWidth;
    const std::size_t y = p / kScreenWidth;
    return x >= 4 && x <= 40 && y >= 201 && y <= 219;
}

// Inside the statistics' plate: from (4, 4), 87 rows, 161 columns wide for
// the English lines before a press, 221 for the Spanish ones.
bool in_stats(std::size_t p, int language) {
    const std::size_t x = p % kScreenWidth;
    const std::size_t y = p / kScreenWidth;
    return x >= 4 && x < (language == 0 ? 165u : 225u) && y >= 4 && y <= 90;
}

std::uint32_t quarter(std::uint32_t argb) {
    return 0xFF000000u | (((argb >> 16) & 0xFF) / 4) << 16 | (((argb >> 8) & 0xFF) / 4) << 8 | (argb & 0xFF) / 4;
}

TEST(VideoOverlay, TheOverlaysShownAreInTheVideoOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool overlays; // video_overlays
        bool inputs;   // the input display shown
        bool stats;    // the statistics shown
        int language;
    };
    const Case cases[] = {
        {"not asked", false, true, true, 0},
        {"asked, none shown", true, false, false, 0},
        {"the input display", true, true, false, 0},
        {"the statistics, in Spanish", true, false, true, 1},
        {"both", true, true, true, 0},
    };
    std::optional<std::vector<test::ScriptedPresenter::Picture>> first_shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        test::FakeTime time;
        auto s = test::windowless_demo_session(dir.path(), time);
        auto p = std::make_unique<test::ScriptedPresenter>();
        test::ScriptedPresenter* window = p.get();
        window->keep_pictures = true;
        s->presenter = std::move(p);
        s->set_audio(make_null_audio());
        s->options.show_inputs = c.inputs;
        s->options.show_stats = c.stats;
        s->options.language = c.language;
        s->options.video_overlays = c.overlays;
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
        ASSERT_EQ(c.stats ? 8u : 0u, window->stats_kept.size()); // the figures of each pass, before its frame
        // The window's pictures are the board's alone, whatever the video
        // carries, and so is the picture left for the probe and screenshots.
        const std::span<const std::uint32_t> left = s->shown_picture();
        EXPECT_TRUE(std::equal(left.begin(), left.end(), window->shown.back().begin(), window->shown.back().end()));
        if (first_shown) {
            EXPECT_TRUE(*first_shown == window->shown);
        } else {
            first_shown = window->shown;
        }
        const bool pad = c.overlays && c.inputs;
        const bool stats = c.overlays && c.stats;
        for (std::size_t f = 0; f < 8; ++f) {
            SCOPED_TRACE(f);
            const std::vector<std::uint32_t>& shown = window->shown[f];
            const std::uint32_t* recorded = pictures.data() + f * kFramePixels;
            std::size_t differ_outside = 0;
            std::size_t differ_pad = 0;
            std::size_t differ_stats = 0;
            for (std::size_t q = 0; q < kFramePixels; ++q) {
                const bool differs = recorded[q] != shown[q];
                if (in_pad(q)) {
                    differ_pad += differs;
                } else if (in_stats(q, c.language)) {
                    differ_stats += differs;
                } else {
                    differ_outside += differs;
                }
            }
            EXPECT_EQ(0u, differ_outside);
            EXPECT_EQ(pad, differ_pad > 0);
            EXPECT_EQ(stats, differ_stats > 0);
            if (pad) {
                // The middle of the up button (x 13, y 205): lit amber while up is held, grey before.
                EXPECT_EQ(f >= 4 ? 0xFFFFD040u : 0xFF585858u, recorded[205 * kScreenWidth + 13]);
                // The middle of the down button, never held.
                EXPECT_EQ(0xFF585858u, recorded[215 * kScreenWidth + 13]);
            }
            if (stats) {
                // The plate's corner darkened, the pixel beyond it not; the
                // first letter's top row at (7, 7): 'S' (".####") or 'V' ("#...#").
                EXPECT_EQ(quarter(shown[4 * kScreenWidth + 4]), recorded[4 * kScreenWidth + 4]);
                EXPECT_EQ(shown[3 * kScreenWidth + 3], recorded[3 * kScreenWidth + 3]);
                const std::uint32_t* row = recorded + 7 * kScreenWidth;
                EXPECT_EQ(c.language == 0 ? quarter(shown[7 * kScreenWidth + 7]) : kStatsText, row[7]);
                EXPECT_EQ(c.language == 0 ? kStatsText : quarter(shown[7 * kScreenWidth + 8]), row[8]);
            }
            // Exactly the pictures shown with the overlays asked for drawn over them.
            std::vector<std::uint32_t> expected = shown;
            if (pad) {
                draw_input_pad(expected, f >= 4 ? 0x01 : 0x00);
            }
            if (stats) {
                draw_stats_plate(expected, window->stats_kept[f], ui_text(c.language));
            }
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recorded));
        }
    }
}

} // namespace
} // namespace mw
