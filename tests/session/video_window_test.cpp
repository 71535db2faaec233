// F3 as a player presses it: a windowed demo run under a private X server,
// with real X key events (xdotool) sent to its window. F3 starts a video
// recording into videos/ with its mark in the corner, F3 stops it, and the
// file holds the frames the message counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/shown_in.h"
#include "support/demo_window.h"
#include "support/video_decode.h"

namespace mw {
namespace {

using test::shown_in;


using test::message_starting;

class VideoWindow : public test::DemoWindow {};

TEST_F(VideoWindow, F3RecordsAVideoIntoTheVideosFolder) {
    Session& s = open_window(2);
    s.video.waits = true; // a busy test machine must not drop the recording

    int step = 0;
    int at = 0;
    after_present = [&](int n) {
        const auto next = [&](const char* keys, bool ready = true) {
            if (ready && n >= at + 40) {
                xdotool(keys);
                at = n;
                ++step;
            }
        };
        switch (step) {
        case 0: next("key F3", n >= 30); break;
        case 1: next("key F3", message_starting(messages, "Recording video ") != nullptr); break;
        default: break;
        }
    };
    ASSERT_EQ(s.run(200), 200);
    ASSERT_EQ(step, 2) << "the keys did not all go out";

    const auto* started = message_starting(messages, "Recording video ");
    const auto* saved = message_starting(messages, "Video saved: ");
    ASSERT_NE(started, nullptr);
    ASSERT_NE(saved, nullptr);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(data.path() / "videos")) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string name = "" + shown_in("videos", files[0]);
    EXPECT_EQ(".mkv", files[0].extension());
    EXPECT_EQ("Recording video " + name, started->text);
    // "Video saved: N frames, NAME": the file holds those N frames.
    const std::size_t colon = saved->text.find(": ");
    const int frames = std::atoi(saved->text.c_str() + colon + 2);
    EXPECT_GE(frames, 40);
    EXPECT_EQ("Video saved: " + std::to_string(frames) + " frames, " + name, saved->text);
    EXPECT_EQ("codec_name=h264|profile=High 4:4:4 Predictive|nb_read_frames=" + std::to_string(frames),
              test::probed_stream(files[0], "v:0", "codec_name,profile,nb_read_frames"));
    // The corner mark counted the frames and went away.
    ASSERT_GE(presenter->marks.size(), 3u);
    EXPECT_EQ(presenter->marks.front(), "VIDEO 0");
    EXPECT_EQ(presenter->marks.back(), "");
}

} // namespace
} // namespace mw
