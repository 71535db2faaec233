// F3 as a player presses it: a windowed demo run under a private X server,
// with real X key events (xdotool) sent to its window. F3 starts a video
// recording into videos/ with its mark in the corner, F3 stops it, and the
// file holds the frames the message counted.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_launch.h"
#include "app/session.h"
#include "app/video_decode.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"

namespace mw {
namespace {

// Forwards to the SDL presenter; after every present it tells the test, and
// it notes every message with the board's hash then, and every mark.
class WatchingPresenter final : public IPresentBackend {
public:
    WatchingPresenter(std::unique_ptr<SdlPresent> p, const Session& s) : inner(std::move(p)), session(s) {}
    bool init(const char* title, int scale) override { return inner->init(title, scale); }
    void present(std::span<const std::uint32_t> px, int w, int h) override {
        inner->present(px, w, h);
        if (after_present) {
            after_present(++presents);
        }
    }
    bool pump_events(bool& quit) override { return inner->pump_events(quit); }
    bool menu_open() override { return inner->menu_open(); }
    bool take_restart_request() override { return inner->take_restart_request(); }
    void set_vsync(bool on) override { inner->set_vsync(on); }
    void set_fullscreen(bool on) override { inner->set_fullscreen(on); }
    void shutdown() override { inner->shutdown(); }
    PlayerRequests take_player_requests() override { return inner->take_player_requests(); }
    void show_message(const std::string& text) override {
        inner->show_message(text);
        messages.push_back({text, movie_state_hash(session.board)});
    }
    void show_mark(const std::string& text) override {
        inner->show_mark(text);
        marks.push_back(inner->overlay.mark());
    }

    // Real X key events to the window (it takes the focus first).
    void keys(const std::string& what) {
        const long long wid =
            SDL_GetNumberProperty(SDL_GetWindowProperties(inner->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
        ASSERT_NE(wid, 0);
        const std::string cmd = "xdotool windowfocus --sync " + std::to_string(wid) + " " + what + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    struct Message {
        std::string text;
        std::uint64_t hash;
    };
    std::unique_ptr<SdlPresent> inner;
    const Session& session;
    std::function<void(int)> after_present;
    int presents = 0;
    std::vector<Message> messages;
    std::vector<std::string> marks;
};

const WatchingPresenter::Message* message_starting(const std::vector<WatchingPresenter::Message>& all,
                                                   const std::string& start) {
    for (const auto& m : all) {
        if (m.text.rfind(start, 0) == 0) {
            return &m;
        }
    }
    return nullptr;
}

TEST(VideoWindow, F3RecordsAVideoIntoTheVideosFolder) {
    test::Xvfb x;
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    test::TempFolder t;
    const PreparedSet set = load_prepared_set(prepare_demo(t.path()));

    RunConfig windowed;
    windowed.scale = 2;
    windowed.data_folder = t.path();
    Session s(windowed);
    auto watching = std::make_unique<WatchingPresenter>(std::make_unique<SdlPresent>(&s.options), s);
    WatchingPresenter* w = watching.get();
    s.presenter = std::move(watching);
    s.input_backend = make_sdl_input(&s.options);
    s.set_audio(make_sdl_audio());
    s.load(set);
    s.reset(false);
    s.video_waits = true; // a busy test machine must not drop the recording

    int step = 0;
    int at = 0;
    w->after_present = [&](int n) {
        const auto next = [&](const char* keys, bool ready = true) {
            if (ready && n >= at + 40) {
                w->keys(keys);
                at = n;
                ++step;
            }
        };
        switch (step) {
        case 0: next("key F3", n >= 30); break;
        case 1: next("key F3", message_starting(w->messages, "Recording video ") != nullptr); break;
        default: break;
        }
    };
    ASSERT_EQ(s.run(200), 200);
    ASSERT_EQ(step, 2) << "the keys did not all go out";

    const auto* started = message_starting(w->messages, "Recording video ");
    const auto* saved = message_starting(w->messages, "Video saved: ");
    ASSERT_NE(started, nullptr);
    ASSERT_NE(saved, nullptr);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(t.path() / "videos")) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(".mkv", files[0].extension());
    EXPECT_EQ("Recording video " + name, started->text);
    // "Video saved: N frames, NAME": the file holds those N frames.
    const std::size_t colon = saved->text.find(": ");
    const int frames = std::atoi(saved->text.c_str() + colon + 2);
    EXPECT_GE(frames, 40);
    EXPECT_EQ("Video saved: " + std::to_string(frames) + " frames, " + name, saved->text);
    EXPECT_EQ("codec_name=ffv1|nb_read_frames=" + std::to_string(frames),
              test::probed_stream(files[0], "v:0", "codec_name,nb_read_frames"));
    // The corner mark counted the frames and went away.
    ASSERT_GE(w->marks.size(), 3u);
    EXPECT_EQ(w->marks.front(), "VIDEO 0");
    EXPECT_EQ(w->marks.back(), "");
}

} // namespace
} // namespace mw
