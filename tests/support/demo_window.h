// The window tests' set-up: a private X server, a data folder with the demo
// set prepared in it, and a windowed session over them — the SDL presenter
// (with the debug window when asked) behind the scripted presenter, SDL
// input and (dummy) audio, the demo loaded and reset. Real X events
// (xdotool) go to the window; every message is noted with the board as it
// was when it came, and with keep_presented every picture with its frame.
// Linux only: X11 and a POSIX shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"
#include "session/session.h"
#include "support/scripted_presenter.h"

namespace mw::test {

class DemoWindow : public ::testing::Test {
public:
    struct Message {
        std::string text;
        std::uint64_t frame;             // the board's frame counter then
        std::uint64_t hash;              // movie_state_hash of the board then
        std::vector<std::uint8_t> state; // the board's whole state then
    };
    struct Shown {
        std::uint64_t frame;
        std::vector<std::uint32_t> picture;
    };

protected:
    // Starts the X server and prepares the demo set in the data folder.
    void SetUp() override;
    // The windowed session, scaled by `scale`, its data in the data folder.
    Session& open_window(int scale, bool with_debug_window = false);
    // Real X events to the window (it takes the focus first), e.g. "key F5".
    void xdotool(const std::string& what);

    Xvfb x;
    TempFolder data;
    PreparedSet set;
    std::unique_ptr<Session> session;
    ScriptedPresenter* presenter = nullptr; // what the session presents to
    SdlPresent* window = nullptr;           // the window behind it
    bool keep_presented = false;
    std::function<void(int presents)> after_present; // after each present, once it is noted
    std::vector<Shown> presented;                    // with keep_presented
    std::vector<Message> messages;
};

// The first message that starts with `start`, or null.
const DemoWindow::Message* message_starting(const std::vector<DemoWindow::Message>& all, const std::string& start);

} // namespace mw::test
