// The system face the menus draw with, and the end of a Dear ImGui context
// that draws through SDL's renderer: shared by the play menu, the message
// lines over the game and the debug window.
#pragma once

#include <string>
#include <vector>

struct ImGuiContext;
struct ImFont;

namespace mw {

// Where the menu's face comes from: the first file of the list that loads.
std::vector<std::string> menu_font_candidates();

// Adds the first candidate face that loads to the current Dear ImGui
// context's atlas at `size`; null when none does. `path` and `line_per_em`
// (the face's line height per em), when given, describe the face loaded.
ImFont* add_menu_face(float size, std::string* path = nullptr, float* line_per_em = nullptr);

// Ends a Dear ImGui context that draws through the SDL renderer backend
// (shutting the backend down when it started) and restores the context
// that was current, unless it was this one.
void destroy_renderer_gui(ImGuiContext* gui);

} // namespace mw
