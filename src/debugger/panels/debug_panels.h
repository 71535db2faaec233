// The debugger's panels in the debug window (Dear ImGui): a window with a
// Run / Pause / Frame bar, a tab per processor (registers and flags,
// disassembly around PC with breakpoints, step buttons), memory, video
// (tile maps, sprites, palette), RAM search with a watch list, breakpoints,
// the Lua script beside play, and the console. They read the board while
// they draw and queue every change as a request for the session to run
// between frames.
#pragma once

#include <memory>

#include "debugger/debug_session.h"
#include "debugger/script_console.h"
#include "platform/debug_panel_host.h"

namespace mw {

// The tabs; the panels open on `first`.
enum class DebugTab { Main, Sub, Sound, Mcu, Memory, TileMaps, Sprites, Palette, Search, Breakpoints, Scripts };

// `scripts` is what the Scripts tab shows, kept by the session (it must
// outlive the panels); without it the tab shows an empty one.
std::unique_ptr<IDebugPanels> make_debug_panels(DebugSession& session, Board& board, DebugTab first = DebugTab::Main,
                                                const ScriptConsole* scripts = nullptr);

} // namespace mw
