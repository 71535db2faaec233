// The debugger's panels drawn in a Dear ImGui context of their own, with no
// window: every tab draws over the demo board without changing it or queueing
// anything, and the pictures handed to the window are the board's: its
// frame, a tile map as the video chip draws it, the palette's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <imgui.h>

#include "debugger/panels/debug_panels.h"
#include "debugger/debug_view.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

struct Shown {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class RecordingTextures final : public IDebugTextures {
public:
    std::map<int, Shown> slots;
    std::uint64_t picture(int slot, std::span<const std::uint32_t> argb, int width, int height) override {
        slots[slot] = Shown{width, height, std::vector<std::uint32_t>(argb.begin(), argb.begin() + width * height)};
        return std::uint64_t(slot + 1);
    }
};

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1400, 900);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        board_ = std::make_unique<Board>();
        board_->load(test::demo_prepared_set());
        board_->reset(false);
        for (int f = 0; f < 90; ++f) board_->run_frame();
        session_ = std::make_unique<DebugSession>(*board_);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    void frame(IDebugPanels& panels) {
        ImGui::NewFrame();
        panels.draw(textures_);
        ImGui::Render();
    }
    std::vector<std::uint8_t> state() const {
        std::vector<std::uint8_t> s;
        board_->write_state(s);
        return s;
    }

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Board> board_;
    std::unique_ptr<DebugSession> session_;
    RecordingTextures textures_;
};

TEST_F(PanelsTest, EveryTabDrawsWithoutTouchingTheBoard) {
    const std::vector<std::uint8_t> before = state();
    const DebugTab tabs[] = {DebugTab::Main,     DebugTab::Sub,     DebugTab::Sound,  DebugTab::Mcu,
                             DebugTab::Memory,   DebugTab::TileMaps, DebugTab::Sprites, DebugTab::Palette,
                             DebugTab::Search,   DebugTab::Breakpoints, DebugTab::Scripts};
    session_->queue_line("bp main E314");
    session_->queue_line("wp sub w 2000 10");
    session_->queue_line("search start main 0200 100");
    session_->pass("");
    for (const DebugTab tab : tabs) {
        auto panels = make_debug_panels(*session_, *board_, tab);
        for (int i = 0; i < 6; ++i) frame(*panels);
        EXPECT_FALSE(session_->has_requests()) << int(tab);
    }
    EXPECT_EQ(state(), before);
}

TEST_F(PanelsTest, TheOverviewShowsTheBoardsFrame) {
    auto panels = make_debug_panels(*session_, *board_);
    frame(*panels);
    ASSERT_EQ(textures_.slots.count(8), 1u);
    const Shown& s = textures_.slots[8];
    EXPECT_EQ(s.width, 288);
    EXPECT_EQ(s.height, 224);
    EXPECT_EQ(s.pixels, board_->frame);
}

// Where the last frame drew a texture: the box around its vertices (x0, y0, x1, y1).
ImVec4 drawn_box(ImTextureID texture) {
    ImVec4 box(1e9f, 1e9f, -1e9f, -1e9f);
    const ImDrawData* data = ImGui::GetDrawData();
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // The font atlas is never uploaded here (no renderer): only the
            // commands of pictures handed over as ids are compared.
            if (cmd.UserCallback != nullptr || cmd.TexRef._TexData != nullptr || cmd.TexRef._TexID != texture) continue;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])];
                box = ImVec4(std::min(box.x, v.pos.x), std::min(box.y, v.pos.y), std::max(box.z, v.pos.x),
                             std::max(box.w, v.pos.y));
            }
        }
    }
    return box;
}

// The board's picture is drawn in whole steps of 288 x 224 whatever the
// window (a narrower one dropped columns: "STARTS 00" read "STARTS 03"), and
// the debugger follows the game window when it changes size.
TEST_F(PanelsTest, TheBoardsPictureIsScaledByWholeSteps) {
    struct Case {
        float width, height; // the game window
        float picture;       // the picture's width: 1x or 2x
    };
    // The window is 98% of the display less 8 pixels of padding a side; the
    // picture takes 45% of that in whole 288s, at least one, at most two.
    const Case cases[] = {
        {576, 448, 288},   // scale 2: 548 wide, 0.45 x 548 < 288: still 1x
        {864, 672, 288},   // scale 3: 830, 373
        {1400, 900, 576},  // 1356, 610
        {1920, 1080, 576}, // at most 2x
        {576, 448, 288},   // and back: the window follows the display
    };
    auto panels = make_debug_panels(*session_, *board_);
    for (const Case& c : cases) {
        ImGui::GetIO().DisplaySize = ImVec2(c.width, c.height);
        for (int f = 0; f < 3; ++f) frame(*panels); // the layout settles over a frame or two
        const ImVec4 box = drawn_box(ImTextureID(8 + 1));
        EXPECT_EQ(box.z - box.x, c.picture) << c.width << " x " << c.height;
        EXPECT_EQ(box.w - box.y, c.picture * 224.0f / 288.0f) << c.width << " x " << c.height;
        EXPECT_EQ(box.x, std::round(box.x)) << "on whole pixels";
        EXPECT_LE(box.z, c.width) << c.width;
    }
}

TEST_F(PanelsTest, TheVideoTabsShowMapZeroAndTheFirst4096Colours) {
    auto maps = make_debug_panels(*session_, *board_, DebugTab::TileMaps);
    for (int i = 0; i < 6; ++i) frame(*maps);
    ASSERT_EQ(textures_.slots.count(0), 1u);
    Picture expected;
    draw_tile_map(board_->video, 0, 0xFF202020u, expected);
    EXPECT_EQ(textures_.slots[0].width, 512);
    EXPECT_EQ(textures_.slots[0].height, 512);
    EXPECT_EQ(textures_.slots[0].pixels, expected.pixels);

    auto palette = make_debug_panels(*session_, *board_, DebugTab::Palette);
    for (int i = 0; i < 6; ++i) frame(*palette);
    ASSERT_EQ(textures_.slots.count(6), 1u);
    const Shown& p = textures_.slots[6];
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 64);
    const Video& v = board_->video;
    int coloured = 0;
    for (std::size_t i = 0; i < 4096; ++i) {
        const std::uint32_t c = 0xFF000000u | std::uint32_t(v.palette_r[i]) << 16 | std::uint32_t(v.palette_g[i]) << 8 |
                                v.palette_b[i];
        ASSERT_EQ(p.pixels[i], c) << i;
        coloured += c != 0xFF000000u;
    }
    EXPECT_GT(coloured, 16); // the demo has set a palette
}

} // namespace
} // namespace mw
