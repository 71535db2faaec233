#include "support/demo_window.h"

#include <SDL3/SDL.h>

#include <cstdlib>

#include "app/demo_launch.h"
#include "platform/debug_window.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "record/movie_file.h"

namespace mw::test {

void DemoWindow::SetUp() {
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    set = load_prepared_set(prepare_demo(data.path()));
}

Session& DemoWindow::open_window(int scale, bool with_debug_window) {
    RunConfig windowed;
    windowed.scale = scale;
    windowed.data_folder = data.path();
    session = std::make_unique<Session>(windowed);
    Session& s = *session;
    if (with_debug_window) {
        s.options.debug_menu = true;
    }
    auto sdl = with_debug_window ? std::make_unique<SdlPresent>(&s.options, nullptr, make_debug_window())
                                 : std::make_unique<SdlPresent>(&s.options);
    window = sdl.get();
    auto scripted = std::make_unique<ScriptedPresenter>();
    scripted->inner = std::move(sdl);
    presenter = scripted.get();
    presenter->on_present = [this](int presents) {
        if (keep_presented) {
            presented.push_back({session->board.frame_counter, presenter->last_shown});
        }
        if (after_present) {
            after_present(presents);
        }
    };
    presenter->on_message = [this](const std::string& text) {
        const Board& b = session->board;
        std::vector<std::uint8_t> state;
        b.write_state(state);
        messages.push_back({text, b.frame_counter, movie_state_hash(b), std::move(state)});
    };
    s.presenter = std::move(scripted);
    s.input_backend = make_sdl_input(&s.options);
    s.set_audio(make_sdl_audio());
    s.load(set);
    s.reset(false);
    return s;
}

void DemoWindow::xdotool(const std::string& what) {
    ASSERT_NE(window, nullptr);
    const long long wid =
        SDL_GetNumberProperty(SDL_GetWindowProperties(window->window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    ASSERT_NE(wid, 0);
    const std::string cmd = "xdotool windowfocus --sync " + std::to_string(wid) + " " + what + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

const DemoWindow::Message* message_starting(const std::vector<DemoWindow::Message>& all, const std::string& start) {
    for (const auto& m : all) {
        if (m.text.rfind(start, 0) == 0) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace mw::test
