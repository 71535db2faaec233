// The headless audio backend.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio_backend.h"

namespace mw {
namespace {

// The headless backend: remembers what it was opened with and reports that rate.
TEST(NullAudio, ReportsTheRateItWasOpenedWith) {
    auto backend = make_null_audio();
    EXPECT_EQ(backend->sample_rate(), 48000);
    EXPECT_TRUE(backend->open(44100, 2));
    EXPECT_EQ(backend->sample_rate(), 44100);
    auto& null = static_cast<NullAudio&>(*backend);
    EXPECT_EQ(null.channel_count, 2);
    EXPECT_TRUE(backend->open(22050, 1));
    EXPECT_EQ(null.channel_count, 1);
    EXPECT_EQ(backend->sample_rate(), 22050);
    // everything else does nothing and changes nothing
    backend->set_muted(true);
    backend->set_gain(0.5f);
    backend->set_mono(true);
    backend->set_paused(true);
    const std::vector<float> block(1584);
    backend->submit(block);
    backend->close();
    EXPECT_EQ(backend->sample_rate(), 22050);
}

} // namespace
} // namespace mw
