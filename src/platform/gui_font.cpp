// The system face the menus draw with, found and loaded into a Dear ImGui
// atlas, and the end of a Dear ImGui context that draws through SDL's
// renderer.
#include "platform/gui_font.h"

#include <cstdio>
#include <fstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_impl_sdlrenderer3.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace mw {

namespace {

bool read_file(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return false;
    }
    bytes.resize(std::size_t(size));
    in.seekg(0, std::ios::beg);
    return bool(in.read(bytes.data(), size));
}

// Height of the face's line (ascender to descender) per em. Dear ImGui's
// FreeType rasteriser sizes a face by that line height, the menu's sizes
// are em sizes, so every size is multiplied by this.
float line_per_em(const std::vector<char>& bytes) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return 1.0f;
    }
    float scale = 1.0f;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) ==
        0) {
        if (face->units_per_EM > 0 && face->ascender - face->descender > 0) {
            scale = float(face->ascender - face->descender) / float(face->units_per_EM);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return scale;
}

} // namespace

std::vector<std::string> menu_font_candidates() {
#ifdef _WIN32
    char folder[MAX_PATH] = "C:\\Windows";
    if (GetWindowsDirectoryA(folder, MAX_PATH) == 0) {
        std::snprintf(folder, sizeof folder, "%s", "C:\\Windows");
    }
    const std::string fonts = std::string(folder) + "\\Fonts\\";
    return {fonts + "segoeui.ttf", fonts + "arial.ttf", fonts + "tahoma.ttf"};
#else
    // DejaVu Sans from fonts-dejavu-core, else Liberation Sans (both layouts
    // of the fonts-liberation packages).
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};
#endif
}

ImFont* add_menu_face(float size, std::string* path, float* line_per_em_out) {
    ImGuiIO& io = ImGui::GetIO();
    for (const std::string& candidate : menu_font_candidates()) {
        std::vector<char> bytes;
        if (!read_file(candidate, bytes)) {
            continue;
        }
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the atlas keeps its own copy
        ImFont* font = io.Fonts->AddFontFromMemoryTTF(bytes.data(), int(bytes.size()), size, &config);
        if (font == nullptr) {
            continue;
        }
        if (path != nullptr) {
            *path = candidate;
        }
        if (line_per_em_out != nullptr) {
            *line_per_em_out = line_per_em(bytes);
        }
        return font;
    }
    return nullptr;
}

void destroy_renderer_gui(ImGuiContext* gui) {
    if (gui == nullptr) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui);
    if (ImGui::GetIO().BackendRendererUserData != nullptr) {
        ImGui_ImplSDLRenderer3_Shutdown();
    }
    ImGui::DestroyContext(gui);
    ImGui::SetCurrentContext(previous == gui ? nullptr : previous);
}

} // namespace mw
