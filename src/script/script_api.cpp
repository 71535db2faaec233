// The script's API over the board: emu, memory, cpu, joypad, savestate,
// event, gui and movie (docs/scripting.md). Memory is read as the
// debugger's peek reads it (no side effects, no cycles) and written as its
// poke writes; the memory events are the debugger's log-only points.
#include <cstring>
#include <string>

#include "record/state_file.h"
#include "script/script_state.h"
#include "shared/error.h"
#include "shared/file_io.h"

namespace mw {

const JoypadAction kActions[8] = {
    {"up", InputState::kPlayer, InputState::kUp},         {"down", InputState::kPlayer, InputState::kDown},
    {"left", InputState::kPlayer, InputState::kLeft},     {"right", InputState::kPlayer, InputState::kRight},
    {"attack", InputState::kPlayer, InputState::kAttack}, {"jump", InputState::kPlayer, InputState::kJump},
    {"start", InputState::kPlayer, InputState::kStart1},  {"coin", InputState::kSystem, InputState::kCoin1},
};

namespace {

using State = ScriptHost::State;

constexpr std::uint32_t kPhysicalSize = 1u << 23; // the bank controller's 23-bit space
constexpr std::size_t kMaxShapes = 16384;          // gui shapes in one frame

// A memory space: one processor's view, or the physical space.
struct Space {
    bool physical = false;
    CpuId cpu = CpuId::Main;
    std::uint32_t size() const { return physical ? kPhysicalSize : 0x10000; }
};

// Raises "<what>: <why>", freeing `why` first.
int raise_reason(lua_State* lua, const char* what, std::string& why) {
    std::string message = std::string(what) + ": " + why;
    std::string().swap(why);
    return raise_text(lua, std::move(message));
}

Space check_space(lua_State* lua, int arg) {
    const char* name = luaL_checkstring(lua, arg);
    if (std::strcmp(name, "phys") == 0) {
        return Space{true, CpuId::Main};
    }
    const auto cpu = cpu_from_name(name);
    if (!cpu) {
        luaL_argerror(lua, arg, "a space is \"main\", \"sub\", \"sound\", \"mcu\" or \"phys\"");
    }
    return Space{false, *cpu};
}

CpuId check_cpu(lua_State* lua, int arg) {
    const auto cpu = cpu_from_name(luaL_checkstring(lua, arg));
    if (!cpu) {
        luaL_argerror(lua, arg, "a processor is \"main\", \"sub\", \"sound\" or \"mcu\"");
    }
    return *cpu;
}

std::uint32_t check_address(lua_State* lua, int arg, const Space& space) {
    const lua_Integer a = luaL_checkinteger(lua, arg);
    luaL_argcheck(lua, a >= 0 && a < lua_Integer(space.size()), arg, "address outside the space");
    return std::uint32_t(a);
}

std::uint8_t peek(State& s, const Space& space, std::uint32_t address) {
    return space.physical ? s.debugger->peek_physical(address % kPhysicalSize)
                          : s.debugger->peek(space.cpu, std::uint16_t(address));
}

// Edits would escape a movie recording or part a playback from its file.
void refuse_edit_during_movie(lua_State* lua, State& s, const char* what) {
    if (s.movie.mode != nullptr) {
        luaL_error(lua, "%s: refused while a movie records or plays", what);
    }
}

// ---- emu ----

int emu_frame(lua_State* lua) {
    lua_pushinteger(lua, lua_Integer(script_state(lua).frame));
    return 1;
}

int emu_frameadvance(lua_State* lua) {
    State& s = script_state(lua);
    if (!s.in_body || lua != s.body) {
        return luaL_error(lua, "emu.frameadvance: only the script's body may wait for a frame, not a callback or a coroutine of its own");
    }
    return lua_yield(lua, 0);
}

int emu_reset(lua_State* lua) {
    script_state(lua).report.reset = true;
    return 0;
}

int emu_pause(lua_State* lua) {
    script_state(lua).report.pause = true;
    return 0;
}

int emu_unpause(lua_State* lua) {
    script_state(lua).report.pause = false;
    return 0;
}

int emu_set(lua_State* lua) {
    const std::string& name = script_state(lua).setup.set_name;
    lua_pushlstring(lua, name.data(), name.size());
    return 1;
}

// ---- memory ----

int memory_read(lua_State* lua) {
    State& s = script_state(lua);
    const Space space = check_space(lua, 1);
    const std::uint32_t address = check_address(lua, 2, space);
    lua_pushinteger(lua, peek(s, space, address));
    return 1;
}

// High byte first, as the 6809 reads a word; the second byte wraps in the space.
int memory_read16(lua_State* lua) {
    State& s = script_state(lua);
    const Space space = check_space(lua, 1);
    const std::uint32_t address = check_address(lua, 2, space);
    const std::uint32_t next = (address + 1) % space.size();
    lua_pushinteger(lua, lua_Integer(peek(s, space, address)) << 8 | peek(s, space, next));
    return 1;
}

int memory_readrange(lua_State* lua) {
    State& s = script_state(lua);
    const Space space = check_space(lua, 1);
    const std::uint32_t address = check_address(lua, 2, space);
    const lua_Integer length = luaL_checkinteger(lua, 3);
    luaL_argcheck(lua, length >= 0 && length <= lua_Integer(space.size()), 3, "length outside the space");
    luaL_Buffer buffer;
    char* bytes = luaL_buffinitsize(lua, &buffer, std::size_t(length));
    for (lua_Integer i = 0; i < length; ++i) {
        bytes[i] = char(peek(s, space, std::uint32_t((address + i) % space.size())));
    }
    luaL_pushresultsize(&buffer, std::size_t(length));
    return 1;
}

int memory_write(lua_State* lua) {
    State& s = script_state(lua);
    const Space space = check_space(lua, 1);
    const std::uint32_t address = check_address(lua, 2, space);
    const lua_Integer value = luaL_checkinteger(lua, 3);
    luaL_argcheck(lua, value >= 0 && value <= 0xFF, 3, "a byte is 0 to 255");
    refuse_edit_during_movie(lua, s, "memory.write");
    std::string why = space.physical ? s.debugger->poke_physical(address, std::uint8_t(value))
                                     : s.debugger->poke(space.cpu, std::uint16_t(address), std::uint8_t(value));
    if (!why.empty()) {
        return raise_reason(lua, "memory.write", why);
    }
    s.report.board_changed = true;
    return 0;
}

// ---- cpu ----

void set_field(lua_State* lua, const char* name, lua_Integer value) {
    lua_pushinteger(lua, value);
    lua_setfield(lua, -2, name);
}

int cpu_registers(lua_State* lua) {
    State& s = script_state(lua);
    const CpuId cpu = check_cpu(lua, 1);
    lua_newtable(lua);
    if (cpu == CpuId::Mcu) {
        const Cpu63701& m = s.board->mcu;
        set_field(lua, "pc", m.pc);
        set_field(lua, "a", m.a);
        set_field(lua, "b", m.b);
        set_field(lua, "d", m.a << 8 | m.b);
        set_field(lua, "x", m.x);
        set_field(lua, "sp", m.sp);
        set_field(lua, "cc", m.cc);
        return 1;
    }
    const Cpu6809& c = s.board->cpu6809(cpu);
    set_field(lua, "pc", c.pc);
    set_field(lua, "a", c.a);
    set_field(lua, "b", c.b);
    set_field(lua, "d", c.a << 8 | c.b);
    set_field(lua, "x", c.x);
    set_field(lua, "y", c.y);
    set_field(lua, "u", c.u);
    set_field(lua, "s", c.s);
    set_field(lua, "dp", c.dp);
    set_field(lua, "cc", c.cc);
    return 1;
}

int cpu_setregister(lua_State* lua) {
    State& s = script_state(lua);
    const CpuId cpu = check_cpu(lua, 1);
    const char* name = luaL_checkstring(lua, 2);
    const lua_Integer value = luaL_checkinteger(lua, 3);
    luaL_argcheck(lua, value >= 0 && value <= 0xFFFF, 3, "a register holds 0 to 65535");
    refuse_edit_during_movie(lua, s, "cpu.setregister");
    std::string why = s.debugger->set_register(cpu, name, std::uint32_t(value));
    if (!why.empty()) {
        return raise_reason(lua, "cpu.setregister", why);
    }
    s.report.board_changed = true;
    return 0;
}

// ---- joypad ----

int joypad_get(lua_State* lua) {
    State& s = script_state(lua);
    const InputState& in = s.frame_input != nullptr ? *s.frame_input : s.board->input;
    lua_createtable(lua, 0, 8);
    for (const JoypadAction& a : kActions) {
        lua_pushboolean(lua, in.pressed(a.byte, a.bit));
        lua_setfield(lua, -2, a.name);
    }
    return 1;
}

int joypad_set(lua_State* lua) {
    State& s = script_state(lua);
    luaL_checktype(lua, 1, LUA_TTABLE);
    std::uint8_t pressed = 0;
    lua_pushnil(lua);
    while (lua_next(lua, 1) != 0) {
        int found = -1;
        if (lua_type(lua, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(lua, -2);
            for (int k = 0; k < 8; ++k) {
                if (std::strcmp(key, kActions[k].name) == 0) {
                    found = k;
                }
            }
        }
        if (found < 0) {
            return luaL_error(lua, "joypad.set: %s is not an action (up down left right attack jump start coin)",
                              luaL_tolstring(lua, -2, nullptr));
        }
        if (lua_toboolean(lua, -1)) {
            pressed = std::uint8_t(pressed | 1u << found);
        }
        lua_pop(lua, 1);
    }
    s.pressed = pressed;
    s.pressed_set = true;
    return 0;
}

// ---- savestate ----

void refuse_within_frame(lua_State* lua, State& s, const char* what) {
    if (s.stepping_frame || s.board->cursor.in_frame) {
        luaL_error(lua, "%s: only between frames", what);
    }
}

int push_state(lua_State* lua, State& s) {
    std::vector<std::uint8_t> bytes = encode_state_file(*s.board, s.setup.program_version, 1);
    lua_pushlstring(lua, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 1;
}

// Puts a state file image back; an error raised with the reason when it is
// refused, the board then untouched.
void load_state_bytes(lua_State* lua, State& s, std::span<const std::uint8_t> bytes, const char* what) {
    StateRefusal kind = StateRefusal::None;
    std::string why = decode_state_file(bytes, *s.board, kind);
    if (!why.empty()) {
        raise_reason(lua, what, why);
    }
    s.frame = s.board->frame_counter;
    s.report.state_loaded = true;
}

int savestate_save(lua_State* lua) {
    State& s = script_state(lua);
    refuse_within_frame(lua, s, "savestate.save");
    return push_state(lua, s);
}

int savestate_load(lua_State* lua) {
    State& s = script_state(lua);
    std::size_t size = 0;
    const char* bytes = luaL_checklstring(lua, 1, &size);
    refuse_within_frame(lua, s, "savestate.load");
    refuse_edit_during_movie(lua, s, "savestate.load");
    load_state_bytes(lua, s, {reinterpret_cast<const std::uint8_t*>(bytes), size}, "savestate.load");
    return 0;
}

std::filesystem::path check_state_file(lua_State* lua, State& s, const char* what) {
    const char* name = luaL_checkstring(lua, 1);
    std::string why;
    auto path = inside_scripts_folder(s, name, why);
    if (!path) {
        raise_reason(lua, what, why);
    }
    return *path;
}

int savestate_savefile(lua_State* lua) {
    State& s = script_state(lua);
    refuse_within_frame(lua, s, "savestate.savefile");
    std::string failure;
    {
        const std::filesystem::path path = check_state_file(lua, s, "savestate.savefile");
        try {
            write_whole_file(path, encode_state_file(*s.board, s.setup.program_version, 3));
        } catch (const std::exception& e) {
            failure = std::string("savestate.savefile: ") + e.what();
        }
    }
    if (!failure.empty()) {
        return raise_text(lua, std::move(failure));
    }
    return 0;
}

int savestate_loadfile(lua_State* lua) {
    State& s = script_state(lua);
    refuse_within_frame(lua, s, "savestate.loadfile");
    refuse_edit_during_movie(lua, s, "savestate.loadfile");
    std::string failure;
    std::vector<std::uint8_t> bytes;
    {
        const std::filesystem::path path = check_state_file(lua, s, "savestate.loadfile");
        try {
            bytes = read_whole_file(path, kMaxStatePayload + kStateHeaderSize + (std::uintmax_t(16) << 20));
        } catch (const std::exception& e) {
            failure = std::string("savestate.loadfile: ") + e.what();
        }
    }
    if (!failure.empty()) {
        return raise_text(lua, std::move(failure));
    }
    StateRefusal kind = StateRefusal::None;
    failure = decode_state_file(bytes, *s.board, kind);
    std::vector<std::uint8_t>().swap(bytes);
    if (!failure.empty()) {
        return raise_reason(lua, "savestate.loadfile", failure);
    }
    s.frame = s.board->frame_counter;
    s.report.state_loaded = true;
    return 0;
}

// ---- event ----

int add_callback(lua_State* lua, State::Kind kind, int function_arg, int point) {
    State& s = script_state(lua);
    luaL_checktype(lua, function_arg, LUA_TFUNCTION);
    lua_pushvalue(lua, function_arg);
    const int ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    const int id = s.next_id++;
    s.callbacks.push_back({id, kind, ref, point});
    lua_pushinteger(lua, id);
    return 1;
}

int event_onframestart(lua_State* lua) { return add_callback(lua, State::Kind::FrameStart, 1, 0); }
int event_onframeend(lua_State* lua) { return add_callback(lua, State::Kind::FrameEnd, 1, 0); }

// Sets the point now, or at the end of the frame the debugger steps.
void set_point(State& s, int id, std::function<int(Debugger&)> add) {
    auto apply = [&s, id, add = std::move(add)] {
        for (State::Callback& c : s.callbacks) {
            if (c.id == id && !c.removed) {
                c.point = add(*s.debugger);
            }
        }
    };
    if (s.stepping_frame) {
        s.after_stepping.push_back(std::move(apply));
    } else {
        apply();
    }
}

int event_onexec(lua_State* lua) {
    State& s = script_state(lua);
    const CpuId cpu = check_cpu(lua, 1);
    const std::uint32_t address = check_address(lua, 2, Space{false, cpu});
    luaL_checktype(lua, 3, LUA_TFUNCTION);
    add_callback(lua, State::Kind::Exec, 3, 0);
    s.callbacks.back().cpu = cpu;
    s.callbacks.back().address = std::uint16_t(address);
    const int id = int(lua_tointeger(lua, -1));
    set_point(s, id, [cpu, address](Debugger& d) {
        Debugger::Breakpoint b{cpu, address};
        b.log_only = true;
        return d.add_breakpoint(b);
    });
    return 1;
}

int add_watch(lua_State* lua, bool write) {
    State& s = script_state(lua);
    const Space space = check_space(lua, 1);
    const std::uint32_t address = check_address(lua, 2, space);
    const lua_Integer length = luaL_checkinteger(lua, 3);
    luaL_argcheck(lua, length >= 1 && length <= lua_Integer(space.size()), 3, "length outside the space");
    luaL_checktype(lua, 4, LUA_TFUNCTION);
    add_callback(lua, write ? State::Kind::Write : State::Kind::Read, 4, 0);
    const int id = int(lua_tointeger(lua, -1));
    set_point(s, id, [space, address, length, write](Debugger& d) {
        Debugger::Watchpoint w{space.cpu, !write, write, address, std::uint32_t(length)};
        w.log_only = true;
        w.physical = space.physical;
        return d.add_watchpoint(w);
    });
    return 1;
}

int event_onread(lua_State* lua) { return add_watch(lua, false); }
int event_onwrite(lua_State* lua) { return add_watch(lua, true); }

int event_remove(lua_State* lua) {
    State& s = script_state(lua);
    const lua_Integer id = luaL_checkinteger(lua, 1);
    for (State::Callback& c : s.callbacks) {
        if (c.id != id || c.removed) {
            continue;
        }
        c.removed = true;
        luaL_unref(lua, LUA_REGISTRYINDEX, c.ref);
        const int point = c.point;
        if (point != 0) {
            auto drop = [&s, point] { s.debugger->remove_point(point); };
            if (s.stepping_frame) {
                s.after_stepping.push_back(drop);
            } else {
                drop();
            }
        }
        lua_pushboolean(lua, 1);
        return 1;
    }
    lua_pushboolean(lua, 0);
    return 1;
}

// ---- gui ----

std::uint32_t opt_colour(lua_State* lua, int arg, std::uint32_t fallback) {
    if (lua_isnoneornil(lua, arg)) {
        return fallback;
    }
    const lua_Integer c = luaL_checkinteger(lua, arg);
    luaL_argcheck(lua, c >= 0 && c <= 0xFFFFFFFF, arg, "a colour is 0xAARRGGBB");
    return std::uint32_t(c);
}

int coordinate(lua_State* lua, int arg) {
    const lua_Integer v = luaL_checkinteger(lua, arg);
    luaL_argcheck(lua, v >= -100000 && v <= 100000, arg, "coordinate out of range");
    return int(v);
}

int add_shape(lua_State* lua, ScriptDrawing shape) {
    State& s = script_state(lua);
    if (s.drawing.size() >= kMaxShapes) {
        return luaL_error(lua, "gui: more than %d shapes in one frame", int(kMaxShapes));
    }
    s.drawing.push_back(std::move(shape));
    return 0;
}

int gui_text(lua_State* lua) {
    lua_settop(lua, 4); // the text's string is pushed above the colour, given or not
    ScriptDrawing d;
    d.kind = ScriptDrawing::Kind::Text;
    d.x1 = coordinate(lua, 1);
    d.y1 = coordinate(lua, 2);
    d.text = luaL_tolstring(lua, 3, nullptr);
    d.colour = opt_colour(lua, 4, 0xFFFFFFFF);
    return add_shape(lua, std::move(d));
}

int gui_box(lua_State* lua) {
    ScriptDrawing d;
    d.kind = ScriptDrawing::Kind::Box;
    d.x1 = coordinate(lua, 1);
    d.y1 = coordinate(lua, 2);
    d.x2 = coordinate(lua, 3);
    d.y2 = coordinate(lua, 4);
    d.fill = opt_colour(lua, 5, 0);
    d.colour = opt_colour(lua, 6, 0xFFFFFFFF);
    return add_shape(lua, std::move(d));
}

int gui_line(lua_State* lua) {
    ScriptDrawing d;
    d.kind = ScriptDrawing::Kind::Line;
    d.x1 = coordinate(lua, 1);
    d.y1 = coordinate(lua, 2);
    d.x2 = coordinate(lua, 3);
    d.y2 = coordinate(lua, 4);
    d.colour = opt_colour(lua, 5, 0xFFFFFFFF);
    return add_shape(lua, std::move(d));
}

int gui_pixel(lua_State* lua) {
    ScriptDrawing d;
    d.kind = ScriptDrawing::Kind::Pixel;
    d.x1 = d.x2 = coordinate(lua, 1);
    d.y1 = d.y2 = coordinate(lua, 2);
    d.colour = opt_colour(lua, 3, 0xFFFFFFFF);
    return add_shape(lua, std::move(d));
}

// ---- movie ----

int movie_mode(lua_State* lua) {
    const char* mode = script_state(lua).movie.mode;
    if (mode == nullptr) {
        lua_pushnil(lua);
    } else {
        lua_pushstring(lua, mode);
    }
    return 1;
}

int movie_frames(lua_State* lua) {
    lua_pushinteger(lua, script_state(lua).movie.frames);
    return 1;
}

int movie_rerecords(lua_State* lua) {
    lua_pushinteger(lua, script_state(lua).movie.rerecords);
    return 1;
}

void library(lua_State* lua, const char* name, const luaL_Reg* functions) {
    lua_newtable(lua);
    luaL_setfuncs(lua, functions, 0);
    lua_setglobal(lua, name);
}

} // namespace

void open_script_api(lua_State* lua) {
    static constexpr luaL_Reg emu[] = {{"frame", emu_frame},     {"frameadvance", emu_frameadvance},
                                       {"reset", emu_reset},     {"pause", emu_pause},
                                       {"unpause", emu_unpause}, {"set", emu_set},
                                       {nullptr, nullptr}};
    static constexpr luaL_Reg memory[] = {{"read", memory_read},
                                          {"read16", memory_read16},
                                          {"readrange", memory_readrange},
                                          {"write", memory_write},
                                          {nullptr, nullptr}};
    static constexpr luaL_Reg cpu[] = {{"registers", cpu_registers}, {"setregister", cpu_setregister}, {nullptr, nullptr}};
    static constexpr luaL_Reg joypad[] = {{"get", joypad_get}, {"set", joypad_set}, {nullptr, nullptr}};
    static constexpr luaL_Reg savestate[] = {{"save", savestate_save},
                                             {"load", savestate_load},
                                             {"savefile", savestate_savefile},
                                             {"loadfile", savestate_loadfile},
                                             {nullptr, nullptr}};
    static constexpr luaL_Reg event[] = {{"onframestart", event_onframestart},
                                         {"onframeend", event_onframeend},
                                         {"onexec", event_onexec},
                                         {"onread", event_onread},
                                         {"onwrite", event_onwrite},
                                         {"remove", event_remove},
                                         {nullptr, nullptr}};
    static constexpr luaL_Reg gui[] = {
        {"text", gui_text}, {"box", gui_box}, {"line", gui_line}, {"pixel", gui_pixel}, {nullptr, nullptr}};
    static constexpr luaL_Reg movie[] = {
        {"mode", movie_mode}, {"frames", movie_frames}, {"rerecords", movie_rerecords}, {nullptr, nullptr}};
    library(lua, "emu", emu);
    library(lua, "memory", memory);
    library(lua, "cpu", cpu);
    library(lua, "joypad", joypad);
    library(lua, "savestate", savestate);
    library(lua, "event", event);
    library(lua, "gui", gui);
    library(lua, "movie", movie);
}

} // namespace mw
