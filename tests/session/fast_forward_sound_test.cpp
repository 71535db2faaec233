// Fast-forward keeps the output muted however often the board asks for it
// to be unmuted: an FM write or a reset during fast-forward must not let
// sped-up sound through, while the same request outside fast-forward does
// unmute it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/fake_time.h"
#include "support/recording_audio.h"
#include "support/scripted_presenter.h"
#include "session/session.h"
#include "board/board_fixture.h"

namespace mw {
namespace {

using test::RecordingAudio;
using test::ScriptedPresenter;

// The sound CPU writes an FM register over and over.
constexpr const char* kFmWriter = R"(
  org $C000
sstart: lda #$08
        sta $4000
        clr $4001
        bra sstart
  org $FFFE
  fdb sstart
)";

struct Case {
    const char* name;
    bool fm_writes;             // the sound CPU runs kFmWriter; else no FM write at all
    std::vector<int> restarts;  // passes that restart the board
    std::size_t first_request;  // the first block after the board asked to unmute
};

TEST(FastForwardSound, RequestsToUnmuteAreRefusedWhileFastForwarding) {
    const Case cases[] = {
        {"FM writes every frame", true, {}, 0},
        {"restarts before and during fast-forward", false, {3, 20}, 3},
    };
    for (const Case& c : cases) {
        test::BoardPrograms programs;
        if (c.fm_writes) {
            programs.main = test::kReleasingMain;
            programs.sound = kFmWriter;
        }
        RunConfig cfg;
        cfg.headless = false;
        Session s(cfg);
        s.load(test::make_set(programs));
        s.reset(false);
        test::FakeTime time;
        s.clock = time.clock();
        s.options.skip_checksum = false;
        // The fast-forward key held on passes 10-29, restarts on the passes given.
        auto presenter = std::make_unique<ScriptedPresenter>();
        presenter->restarts = c.restarts;
        presenter->requests = [](int pass) {
            PlayerRequests r;
            r.fast_forward_held = pass >= 10 && pass < 30;
            return r;
        };
        s.presenter = std::move(presenter);
        // Like a real output it starts muted, until the board first asks.
        auto audio = std::make_unique<RecordingAudio>();
        audio->muted = true;
        const RecordingAudio& out = *audio;
        s.set_audio(std::move(audio));
        s.input_backend = make_null_input();

        ASSERT_EQ(s.run(40), 40) << c.name;
        // Muted until the board first asks (the FM writes from the first
        // frame, the restart on pass 3), and all through fast-forward.
        std::vector<bool> expected(40);
        for (std::size_t b = 0; b < expected.size(); ++b) {
            expected[b] = b < c.first_request || (b >= 10 && b < 30);
        }
        EXPECT_EQ(out.muted_at_submit, expected) << c.name;
    }
}

} // namespace
} // namespace mw
