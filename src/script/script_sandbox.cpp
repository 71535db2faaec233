// What a script may reach. By default: Lua's base, string, table, math,
// utf8 and coroutine libraries; load takes text chunks only; dofile,
// loadfile, require and io.open reach only files inside the data folder's
// scripts/ folder (names resolved, links followed, nothing out of it); no
// os, no package, no C modules. With allow_files the script gets every
// standard library as Lua has it. print goes where the host says.
#include <string>
#include <system_error>

extern "C" {
#include <lualib.h>
}

#include "script/script_state.h"

namespace mw {

namespace fs = std::filesystem;

std::optional<fs::path> inside_scripts_folder(const ScriptHost::State& state, const std::string& name,
                                              std::string& why) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(state.setup.scripts_folder, ec), ec);
    fs::path wanted = fs::path(name);
    if (wanted.is_relative()) {
        wanted = state.setup.scripts_folder / wanted;
    }
    const fs::path resolved = fs::weakly_canonical(fs::absolute(wanted, ec), ec);
    if (!ec) {
        const fs::path rel = resolved.lexically_relative(folder);
        if (!rel.empty() && *rel.begin() != "..") {
            return resolved;
        }
    }
    why = name + " is outside the scripts folder " + folder.string();
    return std::nullopt;
}

namespace {

int print(lua_State* lua) {
    std::string line;
    const int n = lua_gettop(lua);
    for (int i = 1; i <= n; ++i) {
        std::size_t size = 0;
        const char* text = luaL_tolstring(lua, i, &size);
        if (i > 1) {
            line += '\t';
        }
        line.append(text, size);
        lua_pop(lua, 1);
    }
    line += '\n';
    const auto& out = script_state(lua).setup.print;
    if (out) {
        out(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

// load(chunk [, name [, mode [, env]]]) with text chunks only.
int load_text(lua_State* lua) {
    const char* mode = luaL_optstring(lua, 3, "t");
    if (std::string(mode).find('b') != std::string::npos) {
        return luaL_error(lua, "load: binary chunks are refused");
    }
    lua_settop(lua, 4);
    lua_pushstring(lua, "t");
    lua_replace(lua, 3);
    lua_pushvalue(lua, lua_upvalueindex(1)); // Lua's own load
    lua_insert(lua, 1);
    lua_call(lua, 4, LUA_MULTRET);
    return lua_gettop(lua);
}

// The file a name leads to inside the scripts folder, or a raised error.
std::string checked_file(lua_State* lua, const char* what, const char* name) {
    std::string why;
    const auto path = inside_scripts_folder(script_state(lua), name, why);
    if (!path) {
        std::string message = std::string(what) + ": " + why;
        std::string().swap(why);
        raise_text(lua, std::move(message));
    }
    return path->string();
}

int load_file_chunk(lua_State* lua, const char* what, const char* name) {
    std::string path = checked_file(lua, what, name);
    const int status = luaL_loadfilex(lua, path.c_str(), "t");
    std::string().swap(path);
    return status;
}

int loadfile(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    const bool with_env = !lua_isnone(lua, 3);
    if (load_file_chunk(lua, "loadfile", name) != LUA_OK) {
        lua_pushnil(lua);
        lua_insert(lua, -2);
        return 2;
    }
    if (with_env) {
        lua_pushvalue(lua, 3);
        if (lua_setupvalue(lua, -2, 1) == nullptr) {
            lua_pop(lua, 1);
        }
    }
    return 1;
}

int dofile(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    lua_settop(lua, 1);
    if (load_file_chunk(lua, "dofile", name) != LUA_OK) {
        return lua_error(lua);
    }
    lua_call(lua, 0, LUA_MULTRET);
    return lua_gettop(lua) - 1;
}

// require(name): "<scripts>/<name with dots as folders>.lua", run once.
int require(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    lua_settop(lua, 1);
    lua_getfield(lua, LUA_REGISTRYINDEX, "mirewick.modules");
    lua_getfield(lua, 2, name);
    if (!lua_isnil(lua, -1)) {
        return 1;
    }
    lua_pop(lua, 1);
    std::string file = name;
    for (char& c : file) {
        if (c == '.') {
            c = '/';
        }
    }
    file += ".lua";
    if (load_file_chunk(lua, "require", file.c_str()) != LUA_OK) {
        std::string().swap(file);
        return lua_error(lua);
    }
    std::string().swap(file);
    lua_pushvalue(lua, 1);
    lua_call(lua, 1, 1);
    if (lua_isnil(lua, -1)) {
        lua_pop(lua, 1);
        lua_pushboolean(lua, 1);
    }
    lua_pushvalue(lua, -1);
    lua_setfield(lua, 2, name);
    return 1;
}

// io.open(name [, mode]) inside the scripts folder, by Lua's own io.open.
int open_checked(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    const bool with_mode = !lua_isnoneornil(lua, 2);
    lua_settop(lua, 2);
    std::string path = checked_file(lua, "io.open", name);
    lua_pushvalue(lua, lua_upvalueindex(1));
    lua_pushlstring(lua, path.data(), path.size());
    std::string().swap(path);
    if (with_mode) {
        lua_pushvalue(lua, 2);
    }
    lua_call(lua, with_mode ? 2 : 1, LUA_MULTRET);
    return lua_gettop(lua) - 2;
}

// io.lines(name, ...) inside the scripts folder.
int lines_checked(lua_State* lua) {
    const int n = lua_gettop(lua);
    const char* name = luaL_checkstring(lua, 1);
    std::string path = checked_file(lua, "io.lines", name);
    lua_pushvalue(lua, lua_upvalueindex(1));
    lua_pushlstring(lua, path.data(), path.size());
    std::string().swap(path);
    for (int i = 2; i <= n; ++i) {
        lua_pushvalue(lua, i);
    }
    lua_call(lua, n, LUA_MULTRET);
    return lua_gettop(lua) - n;
}

void open_library(lua_State* lua, const char* name, lua_CFunction open) {
    luaL_requiref(lua, name, open, 1);
    lua_pop(lua, 1);
}

} // namespace

void open_script_libraries(lua_State* lua, ScriptHost::State& state) {
    if (state.setup.allow_files) {
        luaL_openlibs(lua);
    } else {
        open_library(lua, LUA_GNAME, luaopen_base);
        open_library(lua, LUA_STRLIBNAME, luaopen_string);
        open_library(lua, LUA_TABLIBNAME, luaopen_table);
        open_library(lua, LUA_MATHLIBNAME, luaopen_math);
        open_library(lua, LUA_UTF8LIBNAME, luaopen_utf8);
        open_library(lua, LUA_COLIBNAME, luaopen_coroutine);

        lua_getglobal(lua, "load");
        lua_pushcclosure(lua, load_text, 1);
        lua_setglobal(lua, "load");
        lua_register(lua, "loadfile", loadfile);
        lua_register(lua, "dofile", dofile);
        lua_newtable(lua);
        lua_setfield(lua, LUA_REGISTRYINDEX, "mirewick.modules");
        lua_register(lua, "require", require);

        // Lua's io library, kept out of reach but for its files' methods,
        // behind an io table of our own.
        luaL_requiref(lua, LUA_IOLIBNAME, luaopen_io, 0);
        lua_newtable(lua);
        lua_getfield(lua, -2, "open");
        lua_pushcclosure(lua, open_checked, 1);
        lua_setfield(lua, -2, "open");
        lua_getfield(lua, -2, "lines");
        lua_pushcclosure(lua, lines_checked, 1);
        lua_setfield(lua, -2, "lines");
        lua_getfield(lua, -2, "type");
        lua_setfield(lua, -2, "type");
        lua_setglobal(lua, "io");
        lua_pop(lua, 1);
        // luaL_requiref left the whole library in the loaded table.
        lua_getfield(lua, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
        lua_pushnil(lua);
        lua_setfield(lua, -2, LUA_IOLIBNAME);
        lua_pop(lua, 1);
    }
    lua_register(lua, "print", print);
}

} // namespace mw
