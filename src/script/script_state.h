// What the script engine's files share: the Lua state with its allocator
// and clock, the board and debugger the API works on, the callbacks and the
// shapes drawn. Only the files of this folder include it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "debugger/debugger.h"
#include "script/script_host.h"

namespace mw {

struct ScriptHost::State {
    ScriptSetup setup;
    std::string name;              // the script's path as the error lines name it
    lua_State* lua = nullptr;      // the main Lua state
    lua_State* body = nullptr;     // the script's own coroutine
    int body_ref = LUA_NOREF;
    Board* board = nullptr;
    std::unique_ptr<Debugger> debugger; // the script's peeks, pokes and points
    MovieStatus movie;
    ScriptReport report;

    std::size_t used = 0;          // bytes the Lua state holds
    bool memory_hit = false;       // an allocation was refused by the limit
    std::chrono::steady_clock::time_point entered; // when Lua was last entered
    bool runaway = false;          // the limit passed: the hook yields until out
    bool in_body = false;          // the body runs (frameadvance may end its turn)
    bool body_done = false;
    bool dead = false;             // failed; closed at the next safe point
    std::string error;

    std::uint64_t frame = 0;       // emu.frame()
    const InputState* frame_input = nullptr; // the frame's input while its start callbacks run
    std::uint8_t pressed = 0;      // joypad.set's actions for the next frame, bit per kActions entry
    bool pressed_set = false;

    enum class Kind : std::uint8_t { FrameStart, FrameEnd, Exec, Read, Write };
    struct Callback {
        int id;
        Kind kind;
        int ref;        // the function, in the registry
        int point = 0;  // the debugger's point for Exec, Read and Write (0 until it is set)
        bool removed = false; // event.remove: dropped at the next safe point
        CpuId cpu = CpuId::Main;   // Exec: the processor
        std::uint16_t address = 0; // Exec: the address in its view
    };
    std::vector<Callback> callbacks;
    int next_id = 1;

    // While the debugger steps a frame its points may not change: additions
    // and removals wait here for the frame's end.
    bool stepping_frame = false;
    std::vector<std::function<void()>> after_stepping;

    // A frame whose only memory events are exec events runs whole, the
    // cores telling the marked addresses as they step there: the points'
    // addresses per processor, set on the cores for that frame only.
    struct Marker {
        State* state = nullptr;
        CpuId cpu = CpuId::Main;
        void before_6809_step(Cpu6809& core);
        void before_mcu_step(Cpu63701& core);
    };
    std::array<Marker, 4> markers;
    std::array<std::unique_ptr<ExecMarks>, 4> marks;

    std::vector<ScriptDrawing> drawing; // shapes of the frame under way
    std::vector<ScriptDrawing> shown;   // shapes of the frame last shown

    // Runs the function at `ref` with the numbers given, in a thread of its
    // own under the clock. False when it failed (the script is then dead).
    bool call(int ref, std::initializer_list<lua_Integer> args);
    // Resumes the body until its next frameadvance or its end.
    void resume_body();
    // Reports a failure: the line on standard error, the script dead.
    void fail(std::string line);
    // After lua_resume returned `status` on `thread`: a failure reported.
    bool check(lua_State* thread, int status, bool body);
    bool memory_hooked() const;
    // The memory events are exec events only (the frame need not be stepped).
    bool exec_only() const;
    // Calls the exec events set on `cpu` at `pc`.
    void exec_hit(CpuId cpu, std::uint16_t pc);
    // The exec events' marks set on the board's cores, or taken off them.
    void set_marks(Board& board);
    void clear_marks(Board& board);
    // Drops the callbacks event.remove took away.
    void purge();
};

// The one State a Lua state belongs to (kept in its extra space).
ScriptHost::State& script_state(lua_State* lua);

// The eight actions joypad.get and joypad.set name, in their order.
struct JoypadAction {
    const char* name;
    int byte;          // InputState byte
    std::uint8_t bit;  // its bit (0 while pressed)
};
extern const JoypadAction kActions[8];

// Opens the libraries a script gets (script_sandbox.cpp).
void open_script_libraries(lua_State* lua, ScriptHost::State& state);
// The API tables: emu, memory, cpu, joypad, savestate, event, gui, movie (script_api.cpp).
void open_script_api(lua_State* lua);
// `name` resolved inside the scripts folder (relative names from it),
// links followed; nullopt and `why` when it leads out of it.
std::optional<std::filesystem::path> inside_scripts_folder(const ScriptHost::State& state, const std::string& name,
                                                           std::string& why);
// Pushes `text` and raises it as a Lua error, freeing the text first.
int raise_text(lua_State* lua, std::string text);

} // namespace mw
