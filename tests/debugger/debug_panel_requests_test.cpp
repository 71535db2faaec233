// The debugger's panels pressed as a user would, in a Dear ImGui context of
// their own: each button and field sends the request it stands for, typed
// in full, and the console shows the line it reads as.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "debugger/panels/debug_panels.h"
#include "support/demo_prepared_set.h"

namespace mw {
namespace {

class NoTextures final : public IDebugTextures {
public:
    std::uint64_t picture(int, std::span<const std::uint32_t>, int, int) override { return 0; }
};

constexpr const char* kWindow = "Debugger###mw_debugger";

class PanelRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = std::make_unique<Board>();
        board_->load(test::demo_prepared_set());
        board_->reset(false);
        for (int f = 0; f < 30; ++f) board_->run_frame();
        session_ = std::make_unique<DebugSession>(*board_);
    }
    void TearDown() override {
        panels_.reset();
        if (context_ != nullptr) ImGui::DestroyContext(context_);
    }

    // New panels on `tab`, in a new Dear ImGui context: no field is
    // remembered from before.
    void open(DebugTab tab) {
        panels_.reset();
        if (context_ != nullptr) ImGui::DestroyContext(context_);
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1400, 900);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        panels_ = make_debug_panels(*session_, *board_, tab);
        for (int i = 0; i < 6; ++i) frame();
    }
    void frame() {
        ImGui::NewFrame();
        panels_->draw(textures_);
        ImGui::Render();
    }
    // The ID of the item `label` in the tab named `tab`, or in the window
    // itself (its bar of buttons) without one: the ID Dear ImGui hashes from
    // the label inside the tab's own.
    static ImGuiID item(const char* tab, const char* label) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (tab == nullptr) return ImHashStr(label, 0, ImGui::FindWindowByName(kWindow)->ID);
        for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
            ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
            if (bar == nullptr) continue;
            for (ImGuiTabItem& t : bar->Tabs)
                if (std::strcmp(ImGui::TabBarGetTabName(bar, &t), tab) == 0) return ImHashStr(label, 0, t.ID);
        }
        ADD_FAILURE() << "no tab " << tab;
        return 0;
    }
    // Presses the item as the keyboard's activation would.
    void press(const char* tab, const char* label) {
        ImGui::ActivateItemByID(item(tab, label));
        frame();
        frame();
    }
    // Types `text` into a field and presses Enter.
    void type(const char* tab, const char* label, const char* text) {
        ImGui::ActivateItemByID(item(tab, label));
        ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        frame();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
        frame();
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
        frame();
    }
    // The requests queued since the last call, emptied by running them.
    std::vector<DebugSession::Request> sent() {
        std::vector<DebugSession::Request> all(session_->requests().begin(), session_->requests().end());
        session_->pass("");
        return all;
    }

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Board> board_;
    std::unique_ptr<DebugSession> session_;
    std::unique_ptr<IDebugPanels> panels_;
    NoTextures textures_;
};

TEST_F(PanelRequestsTest, ButtonsSendTheirRequests) {
    struct Case {
        DebugTab tab;
        const char* tab_label;  // nullptr: the bar above the tabs
        const char* button;
        DebugRequest request;
        const char* echo;  // what the console shows of it
    };
    const Case cases[] = {
        {DebugTab::Main, "main", "Step", Step{CpuId::Main, 1}, "> step main"},
        {DebugTab::Sub, "sub", "Over", StepOver{CpuId::Sub}, "> over sub"},
        {DebugTab::Sound, "sound", "Out", StepOut{CpuId::Sound}, "> out sound"},
        {DebugTab::Mcu, "mcu", "Back", Back{CpuId::Mcu, 1}, "> back mcu"},
        {DebugTab::Main, nullptr, "Frame", Go{1}, "> go 1"},
        {DebugTab::Main, nullptr, "Back frame", BackFrames{1}, "> back frame"},
        {DebugTab::Breakpoints, "Breakpoints", "Add breakpoint", SetBreakpoint{{CpuId::Main, 0x0000}}, "> bp main 0000"},
        {DebugTab::Breakpoints, "Breakpoints", "Add watchpoint", SetWatchpoint{{CpuId::Main, false, true, 0x0000, 1}},
         "> wp main w 0000 1"},
        {DebugTab::Breakpoints, "Breakpoints", "Clear all##bp", ClearBreakpoints{}, "> bc"},
        {DebugTab::Breakpoints, "Breakpoints", "Clear all##wp", ClearWatchpoints{}, "> wc"},
        {DebugTab::Search, "RAM search", "Start (snapshot)", SearchStart{CpuId::Main, 0x0000, 0x2000, 8, false},
         "> search start main 0000 2000 8 unsigned"},
    };
    for (const Case& c : cases) {
        open(c.tab);
        ASSERT_FALSE(session_->has_requests());
        press(c.tab_label, c.button);
        const auto queued = sent();
        ASSERT_EQ(queued.size(), 1u) << c.button;
        EXPECT_EQ(queued[0].kind, DebugSession::Request::Kind::Command) << c.button;
        EXPECT_TRUE(queued[0].command == c.request) << c.button << ": " << debug_line(queued[0].command);
        const auto& console = session_->console();
        EXPECT_NE(std::find(console.begin(), console.end(), c.echo), console.end()) << c.echo;
    }
}

TEST_F(PanelRequestsTest, FieldsSendWhatWasTypedInThem) {
    open(DebugTab::Breakpoints);
    type("Breakpoints", "##bpaddr", "E314");
    EXPECT_FALSE(session_->has_requests()); // the form only holds it
    press("Breakpoints", "Add breakpoint");
    auto queued = sent();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].command == DebugRequest(SetBreakpoint{{CpuId::Main, 0xE314}})) << debug_line(queued[0].command);
    ASSERT_EQ(session_->debugger().breakpoints().size(), 1u);
    EXPECT_EQ(session_->debugger().breakpoints()[0].address, 0xE314u);
    EXPECT_EQ(session_->console().back(), "> bp main E314");

    // A register edited in its field: sent when Enter is pressed.
    open(DebugTab::Sub);
    type("sub", "##suba", "3C");
    queued = sent();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].command == DebugRequest(SetRegister{CpuId::Sub, "a", 0x3C})) << debug_line(queued[0].command);
    EXPECT_EQ(board_->sub_cpu.a, 0x3C);
    EXPECT_EQ(session_->console().back(), "> reg sub a 3C");
}

TEST_F(PanelRequestsTest, TheSearchOperandIsReadAsTheConsoleReadsIt) {
    session_->queue_line("search start main 0000 100");
    session_->pass("");
    open(DebugTab::Search);
    type("RAM search", "##soperand", "1f");
    press("RAM search", "Narrow");
    auto queued = sent();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].command == DebugRequest(SearchNarrow{RamSearch::Test::Eq, SearchOperand{false, false, 0x1F}}))
        << debug_line(queued[0].command);
    const auto& console = session_->console();
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[console.size() - 2], "> search eq 1F");

    // One that does not read sends nothing.
    open(DebugTab::Search);
    type("RAM search", "##soperand", "zz");
    press("RAM search", "Narrow");
    EXPECT_FALSE(session_->has_requests());
    open(DebugTab::Search);
    type("RAM search", "##soperand", "#-3");
    press("RAM search", "Narrow");
    queued = sent();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].command == DebugRequest(SearchNarrow{RamSearch::Test::Eq, SearchOperand{true, true, 3}}))
        << debug_line(queued[0].command);
    // An unsigned search refuses it when it runs, as it refuses the line.
    EXPECT_EQ(console.back(), "error: value '#-3' does not fit a 8-bit unsigned value");
}

} // namespace
} // namespace mw
