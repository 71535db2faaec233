// The debugger's panels in the debug window (Dear ImGui): a window with a
// Run / Pause / Frame bar, a tab per processor (registers and flags,
// disassembly around PC with breakpoints, step buttons), memory, video
// (tile maps, sprites, palette), RAM search with a watch list, breakpoints,
// and the console. They read the board while they draw and queue every
// change as a request for the session to run between frames.
#pragma once

#include <memory>

#include "debugger/debug_session.h"
#include "platform/debug_panel_host.h"

namespace mw {

// The tabs; the panels open on `first`.
enum class DebugTab { Main, Sub, Sound, Mcu, Memory, TileMaps, Sprites, Palette, Search, Breakpoints };

std::unique_ptr<IDebugPanels> make_debug_panels(DebugSession& session, Board& board, DebugTab first = DebugTab::Main);

} // namespace mw
