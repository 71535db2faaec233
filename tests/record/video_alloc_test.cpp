// Handing frames to a video recording allocates nothing on the emulation
// thread: the frames go into buffers allocated when the recording starts.
// (The encoder thread's libraries allocate with malloc, which is not
// counted; the recorder's own code there allocates nothing per frame.)
#include <gtest/gtest.h>

#include <vector>

#include "../counting_new.h"
#include "record/video_recorder.h"
#include "romset/fake_set.h"
#include "shared/types.h"

namespace mw {
namespace {

TEST(VideoAlloc, HandingOverFramesAllocatesNothing) {
    for (const char* name : {"run.mkv", "run.mp4"}) {
        test::TempFolder t;
        VideoRecorder rec;
        VideoSettings settings;
        settings.scale = 1;
        settings.wait_when_full = true; // every frame is taken, the slow ones too
        ASSERT_EQ("", rec.start(t / name, settings)) << name;
        std::vector<std::uint32_t> picture(kFramePixels, 0xFF102030u);
        std::vector<float> sound(kFloatsPerBlock, 0.25f);
        for (int f = 0; f < 10; ++f) {
            rec.add_frame(picture, sound);
        }
        const std::uint64_t before = g_allocations;
        for (int f = 0; f < 300; ++f) {
            picture[std::size_t(f)] = 0xFFFFFFFFu;
            rec.add_frame(picture, sound);
        }
        const std::uint64_t after = g_allocations;
        EXPECT_EQ(before, after) << name;
        EXPECT_EQ(310u, rec.frames()) << name;
        EXPECT_EQ("", rec.stop().text) << name;
    }
}

} // namespace
} // namespace mw
