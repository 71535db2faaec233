// Where the audio output's closing report goes: launchers read the program's
// standard output line by line, so the underrun count is written to standard
// error and standard output stays empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/sdl_audio.h"
#include "shared/types.h"

namespace mw {
namespace {

TEST(AudioReport, UnderrunLineGoesToStandardErrorOnly) {
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    {
        SdlAudio audio;
        ASSERT_TRUE(audio.open(kSampleRate, 2)) << SDL_GetError();
        const std::vector<float> block(kFloatsPerBlock, 0.25f);
        audio.submit(block);  // the first submit finds the queue empty
        audio.submit(block);
        const int underruns = audio.underruns;
        const int submits = audio.submits;
        const int clears = audio.guard_clears;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        audio.close();
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "Audio underruns: " + std::to_string(underruns) + " (" + std::to_string(submits) + " blocks, " +
                           std::to_string(clears) + " latency clears)\n");
        EXPECT_EQ(submits, 2);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace
} // namespace mw
