// The player's keys as a player presses them: a windowed demo run under a
// private X server, with real X key events (xdotool) sent to its window.
// F5 saves the slot, F7 loads it back exactly, and Backspace held walks
// back through the frames shown; play goes on from there.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_launch.h"
#include "session/session.h"
#include "record/state_file.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "shared/file_io.h"
#include "romset/prepared_set.h"

namespace mw {
namespace {

std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

// Forwards to the SDL presenter; after every present it tells the test,
// and it notes every on-screen message with the board as it was then.
class WatchingPresenter final : public IPresentBackend {
public:
    WatchingPresenter(std::unique_ptr<SdlPresent> p, const Session& s) : inner(std::move(p)), session(s) {}
    bool init(const char* title, int scale) override { return inner->init(title, scale); }
    void present(std::span<const std::uint32_t> px, int w, int h) override {
        inner->present(px, w, h);
        shown.push_back({session.board.frame_counter, std::vector<std::uint32_t>(px.begin(), px.end())});
        if (after_present) {
            after_present(int(shown.size()));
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
        messages.push_back({text, session.board.frame_counter, state_of(session.board)});
    }
    bool save_window_picture(const std::filesystem::path& path, std::string& error) override {
        return inner->save_window_picture(path, error);
    }

    // Real X key events to the window (it takes the focus first).
    void keys(const std::string& what) {
        const long long wid =
            SDL_GetNumberProperty(SDL_GetWindowProperties(inner->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
        ASSERT_NE(wid, 0);
        const std::string cmd = "xdotool windowfocus --sync " + std::to_string(wid) + " " + what + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    struct Shown {
        std::uint64_t frame;
        std::vector<std::uint32_t> picture;
    };
    struct Message {
        std::string text;
        std::uint64_t frame;
        std::vector<std::uint8_t> state;
    };
    std::unique_ptr<SdlPresent> inner;
    const Session& session;
    std::function<void(int)> after_present;
    std::vector<Shown> shown;
    std::vector<Message> messages;
};

const WatchingPresenter::Message* find_message(const std::vector<WatchingPresenter::Message>& all,
                                               const std::string& text) {
    for (const auto& m : all) {
        if (m.text == text) {
            return &m;
        }
    }
    return nullptr;
}

TEST(PlayerWindow, KeysSaveLoadAndRewindTheRunningGame) {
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
    ASSERT_TRUE(s.options.rewind);
    ASSERT_EQ(s.options.state_slot, 0);

    // The keys go out once the game has run a while; each waits for the
    // previous one to have shown its effect.
    constexpr int kSaveAt = 40;
    constexpr int kHeldPresents = 120; // two seconds of rewind
    int load_sent_at = 0, rewind_down_at = 0, rewind_up_at = 0;
    w->after_present = [&](int n) {
        const bool saved = find_message(w->messages, "State 0 saved") != nullptr;
        const bool loaded = find_message(w->messages, "State 0 loaded") != nullptr;
        if (n == kSaveAt) {
            w->keys("key F5");
        } else if (saved && load_sent_at == 0 && n >= kSaveAt + 60) {
            w->keys("key F7");
            load_sent_at = n;
        } else if (loaded && rewind_down_at == 0 && n >= load_sent_at + 150) {
            w->keys("keydown BackSpace");
            rewind_down_at = n;
        } else if (rewind_down_at > 0 && rewind_up_at == 0 && n >= rewind_down_at + kHeldPresents) {
            w->keys("keyup BackSpace");
            rewind_up_at = n;
        }
    };
    constexpr int kFrames = 420;
    ASSERT_EQ(s.run(kFrames), kFrames);
    ASSERT_GT(rewind_up_at, 0) << "the keys did not all go out";

    // F5 wrote the slot: the board as it was when the message came.
    const auto* saved = find_message(w->messages, "State 0 saved");
    ASSERT_NE(saved, nullptr);
    const std::filesystem::path slot = t.path() / "states" / "gloamrot-0.mwstate";
    ASSERT_TRUE(std::filesystem::exists(slot));
    Board from_file;
    from_file.load(set);
    from_file.reset(false);
    ASSERT_EQ(decode_state_file(read_whole_file(slot), from_file), "");
    EXPECT_EQ(state_of(from_file), saved->state);

    // F7 put that board back exactly, frames after it was saved.
    const auto* loaded = find_message(w->messages, "State 0 loaded");
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->frame, 0u);
    EXPECT_EQ(loaded->frame, saved->frame);
    EXPECT_EQ(loaded->state, saved->state);
    bool went_on_before_load = false;
    for (const auto& shown : w->shown) {
        went_on_before_load |= shown.frame > saved->frame + 30;
    }
    EXPECT_TRUE(went_on_before_load);

    // Backspace held: the frames shown went back one at a time, each the
    // picture first shown for that frame, then forwards again after release.
    std::map<std::uint64_t, const std::vector<std::uint32_t>*> first_shown;
    std::size_t longest_back = 0, run = 0, mismatched = 0;
    for (std::size_t i = 0; i < w->shown.size(); ++i) {
        const auto& shown = w->shown[i];
        if (i > 0 && shown.frame + 1 == w->shown[i - 1].frame) {
            ++run;
            longest_back = std::max(longest_back, run);
            const auto it = first_shown.find(shown.frame);
            mismatched += it == first_shown.end() || *it->second != shown.picture;
        } else {
            run = 0;
            first_shown.emplace(shown.frame, &shown.picture);
        }
    }
    // The key's press and release reach the loop a pass or two late.
    EXPECT_GE(longest_back, std::size_t(kHeldPresents - 10));
    EXPECT_LE(longest_back, std::size_t(kHeldPresents + 10));
    EXPECT_EQ(mismatched, 0u);
    ASSERT_FALSE(w->shown.empty());
    EXPECT_GT(w->shown.back().frame, w->shown[std::size_t(rewind_up_at) - 1].frame);

    // Play went on from the rewound frame as if it had always been there.
    RunConfig probe;
    probe.headless = true;
    Session straight(probe);
    straight.load(set);
    straight.reset(false);
    while (straight.board.frame_counter < s.board.frame_counter) {
        straight.run_frame();
    }
    EXPECT_EQ(state_of(straight.board), state_of(s.board));
}

} // namespace
} // namespace mw
