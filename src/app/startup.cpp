// Start-up: from the command line to a loaded board and its run.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/demo_launch.h"
#include "debugger/debug_script.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/system.h"
#include "record/movie.h"
#include "record/wav_recorder.h"
#include "romset/prepared_set.h"
#include "romset/rom_source.h"
#include "session/helper_thread.h"
#include "session/session.h"
#include "shared/error.h"
#include "shared/file_names.h"
#include "ui/options.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// File-system status that treats "not found" as an answer, not a failure.
fs::file_status query_status(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    // A missing path can come back with ec set as well, so the type is tested too. Other errors,
    // such as a denied permission, throw, and so end the whole search in find_rom_source instead
    // of moving on to the next candidate.
    if (ec && st.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", p, ec);
    }
    return st;
}

fs::path canonical_form(const fs::path& p) {
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and only tidies the
    // rest, so a path that is not there yet still gets an answer. The fallback on an error leaves
    // links unresolved.
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p) : c;
}

fs::path absolute_program_path(const fs::path& program_path) {
    std::error_code ec;
    fs::path abs = fs::absolute(program_path, ec);
    return ec ? program_path : abs;
}

// A windowed run: the SDL presenter and input read the session's live
// options; the sound block resamples to the audio backend's rate. No SDL call
// happens before the run loop opens them.
void install_window_backends(Session& session) {
    session.presenter = make_sdl_present(&session.options, data_subfolder(session.config.data_folder, "movies"));
    session.input_backend = make_sdl_input(&session.options);
    session.set_audio(session.config.no_sound ? make_null_audio() : make_sdl_audio());
}

} // namespace

fs::path parent_folder(const fs::path& p) {
    if (p.empty() || p == p.root_path()) {
        return p;
    }
    fs::path q = p;
    // A path that ends in a separator has an empty filename: "/a/b/" first becomes "/a/b", and
    // only then does parent_path give "/a". Without this loop the answer would be "/a/b", the
    // folder itself.
    while (!q.empty() && q != q.root_path() && q.filename().empty()) {
        q = q.parent_path(); // drop trailing separators
    }
    fs::path parent = q.parent_path();
    // A bare name such as "game" has no parent and no root, so the result is empty. Joined with
    // "rom", that is a path relative to the current folder.
    if (parent.empty()) {
        return q.root_path().empty() ? parent : q.root_path();
    }
    return parent;
}

fs::path choose_data_folder(const fs::path& data_option, const char* braventix_data, const fs::path& program_path,
                            const fs::path& installed_data) {
    if (!data_option.empty()) {
        return data_option;
    }
    if (braventix_data != nullptr && braventix_data[0] != 0) {
        return fs::path(braventix_data);
    }
    if (!installed_data.empty()) {
        return installed_data;
    }
    // The last resort. The path is made absolute first, so "build/game" started in "/home/u" gives
    // "/home/u/build"; taking the parent of the relative path would tie the data folder to the
    // current folder.
    return parent_folder(absolute_program_path(program_path));
}

bool is_system_program_folder(const fs::path& folder) {
    static constexpr const char* kFolders[] = {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games",
                                               "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"};
    // This works on the text alone: dots and doubled separators go, links are not followed. A
    // trailing separator stays, so "/usr//bin/" becomes "/usr/bin/", which does not equal
    // "/usr/bin"; the second comparison below catches that form. Subfolders of the listed folders
    // do not match.
    const fs::path f = folder.lexically_normal();
    for (const char* system_folder : kFolders) {
        if (f == fs::path(system_folder) || f == fs::path(system_folder) / "") {
            return true;
        }
    }
    return false;
}

fs::path installed_data_folder(const ProgramFolder& where, const char* xdg_data_home, const char* home) {
    // An unknown program folder counts as not installed. The list is needed beside the write test
    // because root can write to /usr/bin. The empty result makes choose_data_folder fall back to
    // the program's own folder.
    if (where.folder.empty() || (where.writable && !is_system_program_folder(where.folder))) {
        return {};
    }
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute()) {
        return fs::path(xdg_data_home) / "mirewick";
    }
    // An unset, empty or relative XDG_DATA_HOME ends up here. HOME is only tested for being
    // non-empty, not for being absolute.
    if (home != nullptr && home[0] != 0) {
        return fs::path(home) / ".local" / "share" / "mirewick";
    }
    return {};
}

fs::path resolve_data_folder(const fs::path& data_option, const fs::path& program_path) {
    const char* braventix_data = std::getenv("BRAVENTIX_DATA");
    fs::path installed;
    // The same two tests that choose_data_folder makes. When either input already decides, the
    // installed folder is not looked up, and the empty value passed on is never reached.
    if (data_option.empty() && (braventix_data == nullptr || braventix_data[0] == 0)) {
        installed = installed_data_folder(running_program_folder(), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    }
    return choose_data_folder(data_option, braventix_data, program_path, installed);
}

fs::path find_rom_source(const fs::path& program_path, const fs::path& data_folder) {
    const fs::path current = fs::current_path();
    const fs::path program_folder = parent_folder(absolute_program_path(program_path));
    // The order is the priority within each pass below, but the kind of source outranks the
    // folder: a prepared set beside the last candidate wins over a zip in the first. Two
    // candidates may be the same folder, which only costs a repeated look.
    const fs::path candidates[] = {data_folder, current, program_folder, parent_folder(current),
                                   parent_folder(program_folder)};

    for (const fs::path& c : candidates) {
        const fs::path rom = c / "rom";
        if (fs::is_directory(query_status(rom)) && is_prepared_set(rom)) {
            return canonical_form(rom);
        }
    }
    for (const fs::path& c : candidates) {
        // The status is dropped on purpose: the call matters for its exception. A zip that is
        // absent passes quietly, while one whose status cannot be read stops the search with an
        // error.
        query_status(c / "gloamrot.zip");
        const fs::path zip = zip_in_folder(c);
        if (!zip.empty()) {
            return zip;
        }
    }
    for (const fs::path& c : candidates) {
        const fs::path rom = c / "rom";
        if (fs::is_directory(query_status(rom)) && is_mame_rom_folder(rom)) {
            return canonical_form(rom);
        }
        if (fs::is_directory(query_status(c)) && is_mame_rom_folder(c)) {
            return canonical_form(c);
        }
    }
    // Nothing was found. This path need not exist; it is the same folder that run_program uses for
    // the prepared set when no demo is asked for.
    return data_folder / "rom";
}

namespace {

// --verify-movie: the movie replayed headless on a board of its own, its
// verdict on standard output; 1 when it is refused, parts from its recording
// or leaves frames that no checkpoint proves.
int verify_movie_command(const fs::path& path, const PreparedSet& set, bool json) {
    // Sound and half of each picture on a helper thread, as in any run:
    // the outputs are the same to the bit, the replay nearly twice as fast.
    HelperThread helper;
    auto board = std::make_unique<Board>();
    board->set_side_work(&helper);
    board->load(set);
    board->reset(false);
    std::vector<std::uint8_t> power_on;
    board->write_state(power_on);
    Movie movie;
    MovieRefusal kind = MovieRefusal::None;
    std::string refused = read_movie_file(path, movie, kind, board->set_identity);
    MovieVerdict verdict;
    if (refused.empty()) {
        verdict = verify_movie(movie, *board, power_on);
        refused = verdict.refused;
    }
    if (!refused.empty()) {
        std::fprintf(stderr, "Cannot play movie %s: %s\n", path_to_system_text(path).c_str(), refused.c_str());
        std::fflush(stderr);
        return 1;
    }
    const std::string text = json ? verdict_json(verdict, movie, set.name, MW_VERSION) : verdict_text(verdict);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return verdict.holds() ? 0 : 1;
}

} // namespace

void trace_main_cpu(Cpu6809& cpu, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint16_t pc = cpu.pc;
        const int cycles = cpu.step();
        std::printf("PC=%04X A=%02X B=%02X X=%04X Y=%04X U=%04X S=%04X CC=%02X cyc=%d total=%llu\n", pc, cpu.a, cpu.b,
                    cpu.x, cpu.y, cpu.u, cpu.s, cpu.cc, cycles, static_cast<unsigned long long>(cpu.total_cycles));
    }
    std::fflush(stdout);
}

int run_program(int argc, const char* const* argv) {
    CommandLine cl = parse_command_line(argc, argv);
    if (cl.help || cl.version) {
        const std::string text = cl.help ? usage_text(cl.program_path) : version_text();
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }

    const fs::path data_folder = resolve_data_folder(cl.data_folder, cl.program_path);
    {
        std::error_code ignored;
        fs::create_directories(data_folder, ignored);
    }

    const fs::path options_file = data_folder / "options.cfg";
    LoadedOptions loaded = load_options_file(options_file);
    Options options = loaded.options;
    if (loaded.unreadable.empty()) {
        cl.config.options_path = path_to_system_text(options_file);
    } else {
        // Saving would put the defaults over the user's settings: this run
        // keeps its changes to itself (an empty path is never saved).
        std::fprintf(stderr, "Cannot read %s (%s): using the default settings; changes will not be saved\n",
                     path_to_system_text(options_file).c_str(), loaded.unreadable.c_str());
        std::fflush(stderr);
        cl.config.options_path.clear();
    }
    cl.config.data_folder = data_folder;

    fs::path prepared_folder = data_folder / "rom";
    fs::path rom_source = cl.rom_source;
    if (cl.demo) {
        // The demo set, written and prepared in a folder of its own; it takes
        // the place of any ROM path.
        prepared_folder = prepare_demo(data_folder);
        rom_source = prepared_folder;
    } else if (!cl.rom_source_given) {
        rom_source = find_rom_source(cl.program_path, data_folder);
    }

    if (cl.prepare) {
        const bool progress = std::getenv("BRAVENTIX") != nullptr;
        const fs::path ready = find_or_prepare(rom_source, prepared_folder, progress);
        if (!progress) {
            std::printf("Ready: %s\n", path_to_system_text(ready / "mainrom.bin").c_str());
            std::fflush(stdout);
        }
        return 0;
    }

    if (cl.config.input_hold_frames < 1) {
        throw Error("--input-hold must be positive");
    }
    if (cl.config.right_hold_frames < 1) {
        throw Error("--right-hold must be positive");
    }

    PreparedSet set = open_set(rom_source, prepared_folder);
    if (!cl.verify_movie_path.empty()) {
        return verify_movie_command(cl.verify_movie_path, set, cl.verify_json);
    }
    if (!cl.debug_script_path.empty() && (cl.config.competition || options.competition_mode)) {
        throw Error("Cannot run the debugger script " + path_to_system_text(cl.debug_script_path) +
                    ": refused in competition mode");
    }
    if (!cl.debug_script_path.empty()) {
        return debug_script_command(cl.debug_script_path, set,
                                    Switches{options.stage_select, options.skip_checksum, options.invincible,
                                             options.untouchable},
                                    ScriptPlaces{data_folder, cl.debug_trace_anywhere});
    }
    std::printf("Loaded set '%s' (%s)\n", set.name.c_str(), set.description.c_str());
    std::fflush(stdout);

    if (!cl.scale_given) {
        cl.config.scale = options.scale < 1 ? 1 : (options.scale > 6 ? 6 : options.scale);
    }

    cl.config.no_sound = cl.config.no_sound || !options.sound_output;
    Session session(std::move(cl.config));
    session.options = options;
    session.options.skip_checksum = options.skip_checksum || cl.skip_checksum;
    session.options.debug_menu = options.debug_menu || cl.debug;
    session.options.scale = session.config.scale;
    session.options.dirty = false;

    if (!session.config.headless) {
        install_window_backends(session);
    }
    const WavRecorder* wav = nullptr;
    if (!cl.wav_path.empty()) {
        std::unique_ptr<IAudioBackend> inner = session.audio ? std::move(session.audio) : make_null_audio();
        auto recorder = std::make_unique<WavRecorder>(std::move(inner), cl.wav_path);
        wav = recorder.get();
        session.set_audio(std::move(recorder));
    }

    session.load(set);
    session.reset(false);
    Board& board = session.board;
    const unsigned hi = board.banks.read(BankMapper::CpuId::Main, 0xFFFE);
    const unsigned lo = board.banks.read(BankMapper::CpuId::Main, 0xFFFF);
    std::printf("Reset vector %02X%02X  PC=%04X\n", hi, lo, board.main_cpu.pc);
    std::fflush(stdout);
    if (!session.config.load_state_path.empty()) {
        session.load_state(session.config.load_state_path);
    }
    if (!session.config.play_movie_path.empty()) {
        const std::string refused = session.start_movie_playback(session.config.play_movie_path);
        if (!refused.empty()) {
            throw Error("Cannot play movie " + path_to_system_text(session.config.play_movie_path) + ": " + refused);
        }
    }
    if (!session.config.record_movie_path.empty()) {
        const std::string refused = session.start_movie_recording(session.config.record_movie_path,
                                                                  !session.config.load_state_path.empty());
        if (!refused.empty()) {
            throw Error("Cannot record movie " + path_to_system_text(session.config.record_movie_path) + ": " +
                        refused);
        }
    }

    int frames = 0;
    if (session.config.trace_main && session.config.trace_count > 0) {
        trace_main_cpu(board.main_cpu, session.config.trace_count);
    } else {
        // The window and the sound first, the video last: of all that can
        // refuse the run, the video is the only one that makes its file at
        // once (the WAV and the movie are written from the first frame on).
        session.open_outputs();
        if (!session.config.record_video_path.empty()) {
            const std::string refused = session.start_video_recording(session.config.record_video_path);
            if (!refused.empty()) {
                throw Error("Cannot record video " + path_to_system_text(session.config.record_video_path) + ": " +
                            refused);
            }
        }
        if (!session.config.lua_path.empty() && !session.start_script() && session.config.headless) {
            return 1;
        }
        frames = session.run(cl.frame_limit);
    }
    std::printf("Ran %d frame(s). main cycles=%llu\n", frames,
                static_cast<unsigned long long>(board.main_cpu.total_cycles));
    std::fflush(stdout);
    // A recording that failed has said so, and a script's error; an
    // unattended run also says it by its exit code (in the window play
    // went on).
    const bool failed = session.recording_failed() || (wav != nullptr && wav->failed()) || session.script.failed();
    return failed && session.config.headless ? 1 : 0;
}

} // namespace mw
