// The session's script: started from the command line or the debug
// window (its Scripts tab and console), its requests (pause, reset, a state
// loaded, the board changed) carried out by the session, its printed lines
// shown in the window and kept for the Scripts tab.
#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>

#include "platform/system.h"
#include "session/session.h"
#include "shared/file_names.h"

namespace mw {

bool Session::start_script(const std::filesystem::path& path) {
    scripts.asked(path);
    if (refuse_in_competition(Assist::Script)) {
        const std::string line = "Cannot run the script " + path_to_system_text(path) + ": refused in competition mode";
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        scripts.refused(line);
        return false;
    }
    ScriptSetup setup;
    setup.path = path;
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
        scripts.printed(line);
        if (!config.headless && presenter) {
            std::string shown(line);
            while (!shown.empty() && shown.back() == '\n') {
                shown.pop_back();
            }
            presenter->show_message(shown);
        }
    };
    script_started_ = true;
    scripts.starting();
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
    const std::string failure = scripts.update(script);
    if (!failure.empty() && !config.headless && presenter) {
        presenter->show_message(failure);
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

void Session::script_action(const DebugRequest& action) {
    DebugSession& console = *debug.session; // it handed the action over
    if (std::holds_alternative<ScriptStop>(action)) {
        if (!script.running() && !script.finished()) {
            console.say("error: script stop: no script is running");
            return;
        }
        script.stop();
        scripts.stopped();
        console.say(scripts.console.status_line());
        return;
    }
    std::filesystem::path path;
    if (const ScriptLoad* load = std::get_if<ScriptLoad>(&action)) {
        path = std::filesystem::path(std::u8string(load->path.begin(), load->path.end()));
    } else if (scripts.has_path()) {
        path = scripts.path();
    } else {
        console.say("error: script reload: no script has been loaded");
        return;
    }
    // Frames run ahead knew nothing of what the script's first part wrote.
    const bool started = start_script(path);
    drop_run_ahead();
    const bool refused = scripts.console.status == ScriptConsole::Status::Refused;
    console.say((started ? "" : refused ? "refused: " : "error: ") + scripts.console.status_line());
}

} // namespace mw
