// The script engine: a Lua state with a bounded allocator and a count hook
// that watches the script's time, the script's body as a coroutine resumed
// once a frame, and its callbacks each in a thread of their own. A failure
// closes the script at the next point where no Lua or debugger frame is
// under way.
#include "script/script_host.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "script/script_state.h"
#include "shared/file_io.h"
#include "shared/system_text.h"

namespace mw {

namespace {

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 1000;

void* bounded_alloc(void* user, void* block, std::size_t old_size, std::size_t new_size) {
    auto& s = *static_cast<ScriptHost::State*>(user);
    const std::size_t old_bytes = block != nullptr ? old_size : 0;
    if (new_size == 0) {
        std::free(block);
        s.used -= old_bytes;
        return nullptr;
    }
    if (new_size > old_bytes && s.used + (new_size - old_bytes) > s.setup.memory_limit) {
        s.memory_hit = true;
        return nullptr;
    }
    void* moved = std::realloc(block, new_size);
    if (moved != nullptr) {
        s.used = s.used - old_bytes + new_size;
    }
    return moved;
}

// Once the limit has passed, every look yields: a yield cannot be caught
// by pcall, so the thread comes back to the engine however the script is
// written.
void clock_hook(lua_State* lua, lua_Debug*) {
    auto& s = script_state(lua);
    if (!s.runaway) {
        const auto spent = std::chrono::steady_clock::now() - s.entered;
        if (spent < std::chrono::duration<double>(s.setup.time_limit_s)) {
            return;
        }
        s.runaway = true;
    }
    if (lua_isyieldable(lua)) {
        lua_yield(lua, 0);
    }
}

std::string limit_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A script file's text as Lua's file loader takes it: a UTF-8 byte order
// mark skipped, and a first line starting with '#' (a "#!" line) blanked,
// its newline kept so that lines keep their numbers.
std::string_view script_text(const std::vector<std::uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (!text.empty() && text.front() == '#') {
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return text;
}

} // namespace

ScriptHost::State& script_state(lua_State* lua) { return **static_cast<ScriptHost::State**>(lua_getextraspace(lua)); }

int raise_text(lua_State* lua, std::string text) {
    lua_pushlstring(lua, text.data(), text.size());
    std::string().swap(text);
    return lua_error(lua);
}

void ScriptHost::State::fail(std::string line) {
    if (dead) {
        return;
    }
    dead = true;
    error = std::move(line);
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
}

bool ScriptHost::State::check(lua_State* thread, int status, bool is_body) {
    if (runaway) {
        fail(name + ": stopped: ran for more than " + limit_text(setup.time_limit_s) +
             " without emu.frameadvance or returning");
        return false;
    }
    if (status == LUA_YIELD) {
        if (!is_body) {
            fail(name + ": a callback may not yield (emu.frameadvance is for the script's body)");
            return false;
        }
        return true;
    }
    if (status == LUA_OK) {
        return true;
    }
    if (status == LUA_ERRMEM || memory_hit) {
        fail(name + ": stopped: the script needs more than its memory limit of " +
             std::to_string(setup.memory_limit >> 20) + " MiB");
        return false;
    }
    const char* message = lua_tostring(thread, -1);
    fail(message != nullptr ? std::string(message) : name + ": error object is not a string");
    return false;
}

bool ScriptHost::State::call(int ref, std::initializer_list<lua_Integer> args) {
    if (dead) {
        return false;
    }
    lua_State* thread = lua_newthread(lua);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, ref);
    for (lua_Integer a : args) {
        lua_pushinteger(thread, a);
    }
    entered = std::chrono::steady_clock::now();
    int results = 0;
    const int status = lua_resume(thread, lua, int(args.size()), &results);
    const bool ok = check(thread, status, false);
    lua_pop(lua, 1); // the thread; the collector takes it
    return ok;
}

void ScriptHost::State::resume_body() {
    if (dead || body_done || body == nullptr) {
        return;
    }
    entered = std::chrono::steady_clock::now();
    in_body = true;
    int results = 0;
    const int status = lua_resume(body, lua, 0, &results);
    in_body = false;
    if (!check(body, status, true)) {
        return;
    }
    if (status == LUA_OK) {
        body_done = true;
    }
    lua_pop(body, results);
}

void ScriptHost::State::purge() {
    std::erase_if(callbacks, [](const Callback& c) { return c.removed; });
}

bool ScriptHost::State::memory_hooked() const {
    for (const Callback& c : callbacks) {
        if (!c.removed && (c.kind == Kind::Exec || c.kind == Kind::Read || c.kind == Kind::Write)) {
            return true;
        }
    }
    return false;
}

bool ScriptHost::State::exec_only() const {
    for (const Callback& c : callbacks) {
        if (!c.removed && (c.kind == Kind::Read || c.kind == Kind::Write)) {
            return false;
        }
    }
    return true;
}

void ScriptHost::State::exec_hit(CpuId cpu, std::uint16_t pc) {
    // By index: a callback may add events (their points wait for the frame's end).
    for (std::size_t i = 0; i < callbacks.size() && !dead; ++i) {
        const Callback& c = callbacks[i];
        if (c.kind == Kind::Exec && !c.removed && c.point != 0 && c.cpu == cpu && c.address == pc) {
            call(c.ref, {lua_Integer(pc)});
        }
    }
}

void ScriptHost::State::Marker::before_6809_step(Cpu6809& c) { state->exec_hit(cpu, c.pc); }
void ScriptHost::State::Marker::before_mcu_step(Cpu63701& c) { state->exec_hit(cpu, c.pc); }

void ScriptHost::State::set_marks(Board& board) {
    bool marked[4] = {};
    for (const Callback& c : callbacks) {
        if (c.kind != Kind::Exec || c.removed || c.point == 0) {
            continue;
        }
        const std::size_t k = std::size_t(c.cpu);
        if (!marks[k]) {
            marks[k] = std::make_unique<ExecMarks>();
        } else if (!marked[k]) {
            marks[k]->clear(); // last frame's
        }
        marked[k] = true;
        marks[k]->set(c.address);
    }
    for (const CpuId id : {CpuId::Main, CpuId::Sub, CpuId::Sound, CpuId::Mcu}) {
        const std::size_t k = std::size_t(id);
        markers[k] = {this, id};
        const ExecMarks* m = marked[k] ? marks[k].get() : nullptr;
        if (id == CpuId::Mcu) {
            board.mcu.exec_marks = m;
            board.mcu.exec_hook = Cpu63701::ExecHook::bind<&Marker::before_mcu_step>(&markers[k]);
        } else {
            Cpu6809& cpu = board.cpu6809(id);
            cpu.exec_marks = m;
            cpu.exec_hook = Cpu6809::StepHook::bind<&Marker::before_6809_step>(&markers[k]);
        }
    }
}

void ScriptHost::State::clear_marks(Board& board) {
    for (const CpuId id : {CpuId::Main, CpuId::Sub, CpuId::Sound}) {
        board.cpu6809(id).exec_marks = nullptr;
        board.cpu6809(id).exec_hook = {};
    }
    board.mcu.exec_marks = nullptr;
    board.mcu.exec_hook = {};
}

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() { stop(); }

bool ScriptHost::start(const ScriptSetup& setup, Board& board, const MovieStatus& movie) {
    stop();
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.setup = setup;
    s.name = system_text(setup.path);
    s.board = &board;
    s.movie = movie;
    s.frame = board.frame_counter;
    s.debugger = std::make_unique<Debugger>(board);
    s.debugger->on_log_point = [&s](const Debugger::Stop& stop) {
        for (const State::Callback& c : s.callbacks) {
            if (c.removed || c.point != stop.point || c.point == 0) {
                continue;
            }
            const std::uint32_t address = stop.physical ? stop.physical_address
                                          : c.kind == State::Kind::Exec ? stop.pc
                                                                         : stop.address;
            if (c.kind == State::Kind::Exec) {
                s.call(c.ref, {lua_Integer(address)});
            } else {
                s.call(c.ref, {lua_Integer(address), lua_Integer(stop.value)});
            }
            return;
        }
    };
    std::error_code ignored;
    std::filesystem::create_directories(setup.scripts_folder, ignored);

    s.lua = lua_newstate(bounded_alloc, &s);
    if (s.lua == nullptr) {
        s.fail(s.name + ": cannot make a Lua state");
        return false;
    }
    *static_cast<State**>(lua_getextraspace(s.lua)) = &s;
    lua_sethook(s.lua, clock_hook, LUA_MASKCOUNT, kHookInstructions); // threads made later inherit it
    open_script_libraries(s.lua, s);
    open_script_api(s.lua);

    s.body = lua_newthread(s.lua);
    s.body_ref = luaL_ref(s.lua, LUA_REGISTRYINDEX);
    // Read here rather than by Lua's own loader, which opens a narrow name
    // (on Windows only names of the ANSI code page): read from the path
    // itself, named as the system shows it.
    std::vector<std::uint8_t> source;
    try {
        source = read_whole_file(setup.path, setup.memory_limit);
    } catch (const FileReadError& e) {
        s.fail("cannot open " + s.name + (e.reason().empty() ? std::string() : ": " + e.reason()));
        return false;
    }
    const std::string_view text = script_text(source);
    const std::string chunk = "@" + s.name;
    const int loaded = luaL_loadbufferx(s.body, text.data(), text.size(), chunk.c_str(), "t");
    std::vector<std::uint8_t>().swap(source);
    if (loaded != LUA_OK) {
        const char* message = lua_tostring(s.body, -1);
        s.fail(message != nullptr ? message : s.name + ": cannot load");
        return false;
    }
    s.resume_body();
    return !s.dead;
}

void ScriptHost::stop() {
    if (!state_) {
        return;
    }
    State& s = *state_;
    if (s.lua != nullptr) {
        lua_close(s.lua);
        s.lua = nullptr;
        s.body = nullptr;
    }
    s.callbacks.clear();
    s.debugger.reset();
    s.drawing.clear();
    s.shown.clear();
    // The error stays for failed(); the rest goes.
    std::string error = std::move(s.error);
    state_ = std::make_unique<State>();
    state_->error = std::move(error);
    state_->dead = true;
}

bool ScriptHost::running() const { return state_ && state_->lua != nullptr && !state_->dead && !state_->body_done; }
bool ScriptHost::finished() const { return state_ && state_->body_done; }

const std::string& ScriptHost::error() const {
    static const std::string none;
    return state_ ? state_->error : none;
}

const std::vector<ScriptDrawing>& ScriptHost::drawings() const {
    static const std::vector<ScriptDrawing> none;
    return state_ ? state_->shown : none;
}

bool ScriptHost::runs_frame() const { return state_ && state_->lua != nullptr && !state_->dead && state_->memory_hooked(); }

ScriptReport ScriptHost::before_frame(Board& board, InputState& in, const MovieStatus& movie) {
    if (!state_ || state_->lua == nullptr) {
        return {};
    }
    State& s = *state_;
    // What the script asked since its last turn (at its start, too) is reported now.
    s.movie = movie;
    s.board = &board;
    s.frame_input = &in;
    for (std::size_t i = 0; i < s.callbacks.size() && !s.dead; ++i) {
        if (s.callbacks[i].kind == State::Kind::FrameStart && !s.callbacks[i].removed) {
            s.call(s.callbacks[i].ref, {});
        }
    }
    s.frame_input = nullptr;
    if (s.pressed_set && !s.dead) {
        for (int k = 0; k < 8; ++k) {
            if (s.pressed & (1u << k)) {
                in.press(kActions[k].byte, kActions[k].bit);
            }
        }
    }
    s.pressed = 0;
    s.pressed_set = false;
    s.purge();
    ScriptReport report = s.report;
    s.report = {};
    if (s.dead) {
        stop();
    }
    return report;
}

void ScriptHost::run_frame(Board& board, const InputState& in) {
    State& s = *state_;
    s.board = &board;
    s.stepping_frame = true;
    if (s.exec_only()) {
        // The frame whole, as it runs without a script, the cores calling
        // out at the marked addresses.
        s.set_marks(board);
        struct Unmark {
            State& s;
            Board& board;
            ~Unmark() { s.clear_marks(board); }
        } unmark{s, board}; // the cores never keep pointers into a script, however the frame ends
        board.run_frame(in);
    } else {
        s.debugger->frame_input = in;
        s.debugger->switches = board.switches;
        s.debugger->go(1);
    }
    s.stepping_frame = false;
    std::vector<std::function<void()>> waiting;
    waiting.swap(s.after_stepping);
    for (const auto& change : waiting) {
        change();
    }
    s.purge();
    if (s.dead) {
        // A callback failed within the frame; the frame ran to its end
        // without calling the others (a dead script calls nothing).
        stop();
    }
}

ScriptReport ScriptHost::after_frame(Board& board, const MovieStatus& movie) {
    if (!state_ || state_->lua == nullptr) {
        return {};
    }
    State& s = *state_;
    // What the events asked within the frame stays with this turn's report.
    s.movie = movie;
    s.board = &board;
    ++s.frame;
    for (std::size_t i = 0; i < s.callbacks.size() && !s.dead; ++i) {
        if (s.callbacks[i].kind == State::Kind::FrameEnd && !s.callbacks[i].removed) {
            s.call(s.callbacks[i].ref, {});
        }
    }
    s.resume_body();
    s.shown.swap(s.drawing);
    s.drawing.clear();
    s.purge();
    ScriptReport report = s.report;
    s.report = {};
    if (s.dead) {
        stop();
    }
    return report;
}

} // namespace mw
