#include "support/scripted_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mw::test {

void ScriptedPresenter::begin_pass() {
    ++passes;
    pumped_ = true;
}

bool ScriptedPresenter::init(const char* title, int scale) {
    EXPECT_STREQ(title, "Mirewick");
    ++inits;
    return inner ? inner->init(title, scale) : true;
}

// Every present is the game's whole picture, 288 x 224.
void ScriptedPresenter::present(std::span<const std::uint32_t> pixels, int width, int height) {
    EXPECT_EQ(pixels.size(), 64512u);
    EXPECT_EQ(width, 288);
    EXPECT_EQ(height, 224);
    if (inner) {
        inner->present(pixels, width, height);
    }
    if (time != nullptr) {
        if (vsync_blocks) {
            time->now = (time->now / kRefreshNs + 1) * kRefreshNs;
        } else {
            time->now += render_ns;
        }
        present_times.push_back(time->now);
    }
    ++presents;
    last_shown.assign(pixels.begin(), pixels.end());
    if (keep_pictures) {
        shown.push_back(last_shown);
    }
    if (on_present) {
        on_present(presents);
    }
}

bool ScriptedPresenter::pump_events(bool& quit) {
    begin_pass();
    ++pumps;
    if (time != nullptr) {
        time->now += work_ns;
    }
    quit = false;
    const bool go_on = inner ? inner->pump_events(quit) : true;
    if (on_pump) {
        on_pump(pass());
    }
    if (pass() == quit_at) {
        quit = true;
        return false;
    }
    return go_on;
}

bool ScriptedPresenter::menu_open() {
    return inner ? inner->menu_open() : menu(pass()) || debug_window(pass());
}

bool ScriptedPresenter::take_restart_request() {
    return inner ? inner->take_restart_request()
                 : std::find(restarts.begin(), restarts.end(), pass()) != restarts.end();
}

void ScriptedPresenter::set_vsync(bool on) {
    vsync_calls.push_back(on);
    if (inner) {
        inner->set_vsync(on);
    }
}

void ScriptedPresenter::set_fullscreen(bool on) {
    if (inner) {
        inner->set_fullscreen(on);
    }
}

void ScriptedPresenter::shutdown() {
    if (on_shutdown) {
        on_shutdown();
    }
    ++shutdowns;
    if (inner) {
        inner->shutdown();
    }
}

// Every pass asks once; a headless run pumps nothing, so its passes begin here.
PlayerRequests ScriptedPresenter::take_player_requests() {
    if (!pumped_) {
        begin_pass();
    }
    pumped_ = false;
    return inner ? inner->take_player_requests() : requests(pass());
}

void ScriptedPresenter::show_message(const std::string& text) {
    if (inner) {
        inner->show_message(text);
    }
    messages.push_back(text);
    if (on_message) {
        on_message(text);
    }
}

void ScriptedPresenter::show_mark(const std::string& text) {
    if (inner) {
        inner->show_mark(text);
    }
    marks.push_back(text);
}

void ScriptedPresenter::show_shapes(const std::vector<OverlayShape>& shapes) {
    last_shapes = shapes;
    if (inner) {
        inner->show_shapes(shapes);
    }
}

void ScriptedPresenter::show_stats(const FrameStats* stats) {
    if (inner) {
        inner->show_stats(stats);
    }
    stats_calls.push_back(stats != nullptr);
    if (stats != nullptr) {
        last_stats = *stats;
        if (keep_pictures) {
            stats_kept.push_back(*stats);
        }
    }
}

std::int64_t ScriptedPresenter::take_press_age_ns() {
    if (inner) {
        return inner->take_press_age_ns();
    }
    return pass() % press_every == 0 ? press_age_ns : -1;
}

bool ScriptedPresenter::wants_redraw() { return inner ? inner->wants_redraw() : redraw; }

// Without a window every picture asked for is taken, and its path kept.
bool ScriptedPresenter::save_window_picture(const std::filesystem::path& path, std::string& error) {
    window_pictures.push_back(path);
    return inner ? inner->save_window_picture(path, error) : true;
}

bool ScriptedPresenter::debug_window_open() { return inner ? inner->debug_window_open() : debug_window(pass()); }

void ScriptedPresenter::set_debug_panels(IDebugPanels* p) {
    panels = p;
    if (inner) {
        inner->set_debug_panels(p);
    }
}

} // namespace mw::test
