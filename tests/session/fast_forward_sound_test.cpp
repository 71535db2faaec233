// Fast-forward keeps the output muted however often the board asks for it
// to be unmuted: an FM write or a reset during fast-forward must not let
// sped-up sound through, while the same request outside fast-forward does
// unmute it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/fake_time.h"
#include "session/session.h"
#include "board/board_fixture.h"

namespace mw {
namespace {

// Holds the fast-forward key on passes 10-29 and asks for restarts on the
// passes given.
class FastForwardPresenter final : public IPresentBackend {
public:
    std::vector<int> restarts;
    int passes = 0;
    bool init(const char*, int) override { return true; }
    void present(std::span<const std::uint32_t>, int, int) override {}
    bool pump_events(bool& quit) override {
        quit = false;
        ++passes;
        return true;
    }
    bool menu_open() override { return false; }
    bool take_restart_request() override {
        return std::find(restarts.begin(), restarts.end(), passes - 1) != restarts.end();
    }
    void set_vsync(bool) override {}
    void set_fullscreen(bool) override {}
    void shutdown() override {}
    PlayerRequests take_player_requests() override {
        PlayerRequests r;
        r.fast_forward_held = passes - 1 >= 10 && passes - 1 < 30;
        return r;
    }
};

// Notes whether the output was muted when each block arrived. Like a real
// output it starts muted, until the board first asks.
class MuteRecorder final : public IAudioBackend {
public:
    bool muted = true;
    std::vector<bool> muted_at_block;
    bool open(int, int) override { return true; }
    void submit(std::span<const float>) override { muted_at_block.push_back(muted); }
    int sample_rate() const override { return 48000; }
    void set_muted(bool on) override { muted = on; }
    void set_gain(float) override {}
    void set_mono(bool) override {}
    void set_paused(bool) override {}
    void close() override {}
};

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
        auto presenter = std::make_unique<FastForwardPresenter>();
        presenter->restarts = c.restarts;
        s.presenter = std::move(presenter);
        auto audio = std::make_unique<MuteRecorder>();
        const MuteRecorder& out = *audio;
        s.set_audio(std::move(audio));
        s.input_backend = make_null_input();

        ASSERT_EQ(s.run(40), 40) << c.name;
        // Muted until the board first asks (the FM writes from the first
        // frame, the restart on pass 3), and all through fast-forward.
        std::vector<bool> expected(40);
        for (std::size_t b = 0; b < expected.size(); ++b) {
            expected[b] = b < c.first_request || (b >= 10 && b < 30);
        }
        EXPECT_EQ(out.muted_at_block, expected) << c.name;
    }
}

} // namespace
} // namespace mw
