// Frame N of the core against the program's probe of N frames: the same
// picture, and every sound sample as the documented int16 conversion of the
// program's samples; with the demo and with a generated set, with a coin on
// Select, with either FM resampler.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"

namespace mw::test {
namespace {

struct FrameCase {
    const char* name;
    bool content;      // the generated set as content; else no content (the demo)
    int frames;
    int coin_frame;    // Select held on frames coin_frame .. +3 (the program's --coin-frame); -1: never
    bool band_limited; // the core's option and the program's --audio-resampler
    bool lively;       // the run draws more than one colour and makes sound (the generated
                       // set's random program does neither: there the boards' states are compared)
};

const FrameCase kFrameCases[] = {
    {"demo", false, 150, -1, false, true},
    {"demo_coin", false, 90, 30, false, true},
    {"demo_band_limited", false, 60, -1, true, true},
    {"set", true, 120, -1, false, false},
    {"set_coin", true, 100, 20, false, false},
};

class CoreFrames : public CoreTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(CoreFrames, MatchTheProgramsProbe) {
    const FrameCase& c = GetParam();
    std::vector<std::string> extra = {"--audio-resampler", c.band_limited ? "1" : "0", "--save-state-at",
                                      std::to_string(c.frames), (dir.path() / "program.mwstate").string()};
    if (c.coin_frame >= 0) {
        extra.insert(extra.end(), {"--coin-frame", std::to_string(c.coin_frame)});
    }
    const ProbeOutput want = probe(dir.path(), c.content ? mame() : fs::path(), c.frames, extra);
    ASSERT_EQ(want.picture.size(), 288u * 224u) << want.err;
    ASSERT_EQ(want.sound.size(), std::size_t(c.frames) * 792 * 2) << want.err;

    auto f = frontend();
    f->option_values["mirewick_fm_resampler"] = c.band_limited ? "band-limited" : "hold";
    // A file of the set's folder stands for the folder.
    ASSERT_TRUE(f->load(c.content ? mame() / "mw_voi-1.bin" : fs::path())) << f->log_text();
    f->run(c.frames, [&](int i) {
        std::set<unsigned> held;
        if (c.coin_frame >= 0 && i >= c.coin_frame && i < c.coin_frame + 4) {
            held.insert(RETRO_DEVICE_ID_JOYPAD_SELECT);
        }
        return held;
    });
    EXPECT_EQ(f->width, 288u);
    EXPECT_EQ(f->height, 224u);
    EXPECT_TRUE(f->picture == want.picture) << "the pictures of frame " << c.frames << " differ";
    ASSERT_EQ(f->batch_frames.size(), std::size_t(c.frames));
    for (std::size_t n : f->batch_frames) {
        ASSERT_EQ(n, 792u);
    }
    const std::vector<std::int16_t> heard = expected_int16(want.sound);
    ASSERT_EQ(f->sound.size(), heard.size());
    std::size_t first = 0;
    while (first < heard.size() && f->sound[first] == heard[first]) {
        ++first;
    }
    EXPECT_EQ(first, heard.size()) << "the sound differs first at sample " << first;
    // The conversion is checked on sound, the picture on one with more than a colour.
    EXPECT_EQ(std::any_of(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; }), c.lively);
    EXPECT_EQ(std::any_of(want.picture.begin(), want.picture.end(), [&](std::uint32_t p) { return p != want.picture[0]; }),
              c.lively);

    // The whole board: the program's state after the same frames, put into
    // the core and written again, is the core's own state to the byte.
    const std::vector<std::uint8_t> own = f->serialize();
    const std::string program_state = slurp(dir.path() / "program.mwstate");
    ASSERT_FALSE(program_state.empty()) << want.err;
    ASSERT_TRUE(f->unserialize(std::vector<std::uint8_t>(program_state.begin(), program_state.end()))) << f->log_text();
    EXPECT_TRUE(f->serialize() == own) << "the boards differ after " << c.frames << " frames";
}

// The coin matters: without it the set's frame differs from the run with it.
TEST_F(CoreTest, SelectIsTheCoin) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(90);
    const std::vector<std::uint32_t> plain = f->picture;
    f->unload();
    ASSERT_TRUE(f->load({}));
    f->run(90, [](int i) { return i >= 30 && i < 34 ? std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_SELECT} : std::set<unsigned>{}; });
    EXPECT_FALSE(f->picture == plain);
}

INSTANTIATE_TEST_SUITE_P(Runs, CoreFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mw::test
