// The session's script: started from the command line, its requests
// (pause, reset, a state loaded, the board changed) carried out by the
// session, its printed lines shown in the window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/system.h"
#include "session/session.h"
#include "shared/file_names.h"

namespace mw {

bool Session::start_script() {
    if (refuse_in_competition(Assist::Script)) {
        std::fprintf(stderr, "Cannot run the script %s: refused in competition mode\n",
                     path_to_system_text(config.lua_path).c_str());
        std::fflush(stderr);
        return false;
    }
    ScriptSetup setup;
    setup.path = config.lua_path;
    setup.scripts_folder = data_subfolder(config.data_folder, "scripts");
    setup.allow_files = config.lua_allow_files;
    setup.time_limit_s = config.lua_time_limit;
    setup.memory_limit = std::size_t(std::max(config.lua_memory_limit, 1)) << 20;
    setup.program_version = MW_VERSION;
    setup.set_name = slots.set_name;
    // In the window the last line printed also shows over the game (a
    // program without a console has no standard output to read).
    setup.print = [this](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (!config.headless && presenter) {
            std::string shown(line);
            while (!shown.empty() && shown.back() == '\n') {
                shown.pop_back();
            }
            presenter->show_message(shown);
        }
    };
    script_started_ = true;
    script_error_told_ = false;
    const bool started = script.start(setup, board, movie_status());
    script_report({});
    return started;
}

MovieStatus Session::movie_status() const {
    MovieStatus s;
    if (movie.recording()) {
        s = {"record", movie.recorder.movie.frames(), movie.recorder.movie.rerecords};
    } else if (movie.playing()) {
        s = {"play", movie.player.movie.frames(), movie.player.movie.rerecords};
    }
    return s;
}

void Session::script_report(const ScriptReport& report) {
    // A script that failed in the window: its line over the game, once (it
    // went to standard error when it failed).
    if (script.failed() && !script_error_told_) {
        script_error_told_ = true;
        if (!config.headless && presenter) {
            presenter->show_message(script.error());
        }
    }
    if (report.state_loaded) {
        board_jumped();
    } else if (report.board_changed) {
        drop_run_ahead();
    }
    if (report.pause && !config.headless) {
        paused = *report.pause;
    }
    if (report.reset) {
        reset(true);
    }
}

} // namespace mw
