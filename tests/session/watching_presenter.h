// A presenter for the window tests: forwards to the SDL presenter, tells the
// test after every present, notes every message with the board's hash then
// and every mark, and sends real X key events (xdotool) to its window.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"
#include "platform/sdl_present.h"

namespace mw::test {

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

inline const WatchingPresenter::Message* message_starting(const std::vector<WatchingPresenter::Message>& all,
                                                   const std::string& start) {
    for (const auto& m : all) {
        if (m.text.rfind(start, 0) == 0) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace mw::test
