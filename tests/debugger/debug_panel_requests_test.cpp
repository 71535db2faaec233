// The debugger's panels pressed as a user would, in a Dear ImGui context of
// their own: each button and field sends the request it stands for, typed
// in full, and the console shows the line it reads as.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
        panels_ = make_debug_panels(*session_, *board_, tab, &scripts_);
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
    // The script's request the panels queued, as the pass hands it to the
    // session; none when they queued nothing.
    std::optional<DebugRequest> handed() {
        const std::size_t queued = session_->requests().size();
        session_->pass("");
        std::optional<DebugRequest> taken = session_->take_script_action();
        EXPECT_LE(queued, 1u);
        EXPECT_EQ(queued, taken ? 1u : 0u);
        return taken;
    }
    // The text the panels draw in one frame, every line of a list included
    // (a list clips nothing while Dear ImGui logs).
    std::string drawn_text() {
        ImGui::NewFrame();
        ImGui::LogToBuffer();
        panels_->draw(textures_);
        std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::Render();
        std::erase(text, '\r'); // the log ends its lines in "\r\n" on Windows
        return text;
    }
    // The child window whose name ends in `name`.
    static ImGuiWindow* child(const char* name) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).find(name) != std::string_view::npos) return w;
        ADD_FAILURE() << "no window " << name;
        return nullptr;
    }

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Board> board_;
    std::unique_ptr<DebugSession> session_;
    std::unique_ptr<IDebugPanels> panels_;
    NoTextures textures_;
    ScriptConsole scripts_; // what the session would have filled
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

// The Scripts tab: its path field starts from the script the session
// names and follows it; Load, Stop and Reload send the requests the console
// reads as `script load PATH`, `script stop`, `script reload`.
TEST_F(PanelRequestsTest, TheScriptsTabSendsLoadStopAndReload) {
    scripts_.path = "hud.lua";
    scripts_.status = ScriptConsole::Status::Running;
    open(DebugTab::Scripts);
    struct Case {
        const char* button;
        DebugRequest request;
        const char* echo;
    };
    const Case cases[] = {
        {"Load", ScriptLoad{"hud.lua"}, "> script load hud.lua"},
        {"Stop", ScriptStop{}, "> script stop"},
        {"Reload", ScriptReload{}, "> script reload"},
    };
    for (const Case& c : cases) {
        press("Scripts", c.button);
        const std::optional<DebugRequest> r = handed();
        ASSERT_TRUE(r.has_value()) << c.button;
        EXPECT_TRUE(*r == c.request) << c.button << ": " << debug_line(*r);
        EXPECT_EQ(session_->console().back(), c.echo);
    }

    // A path typed: Enter loads it, without the blanks around it.
    type("Scripts", "##scriptpath", "  my dir/bot.lua ");
    std::optional<DebugRequest> r = handed();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r == DebugRequest(ScriptLoad{"my dir/bot.lua"})) << debug_line(*r);
    EXPECT_EQ(session_->console().back(), "> script load my dir/bot.lua");

    // The field follows a script loaded elsewhere (the console, --lua).
    scripts_.path = "other.lua";
    frame();
    press("Scripts", "Load");
    r = handed();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r == DebugRequest(ScriptLoad{"other.lua"})) << debug_line(*r);
}

// Load needs a path, Stop a script that runs (or has finished, its
// callbacks still going), Reload a script asked for before.
TEST_F(PanelRequestsTest, TheScriptsTabSendsNothingItCannotDo) {
    using Status = ScriptConsole::Status;
    struct Case {
        const char* path;
        Status status;
        bool load, stop, reload;
    };
    const Case cases[] = {
        {"", Status::None, false, false, false},
        {"a.lua", Status::Running, true, true, true},
        {"a.lua", Status::Finished, true, true, true},
        {"a.lua", Status::Stopped, true, false, true},
        {"a.lua", Status::Failed, true, false, true},
        {"a.lua", Status::Refused, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(int(c.status)));
        scripts_.path = c.path;
        scripts_.status = c.status;
        open(DebugTab::Scripts);
        press("Scripts", "Load");
        EXPECT_EQ(handed().has_value(), c.load);
        press("Scripts", "Stop");
        EXPECT_EQ(handed().has_value(), c.stop);
        press("Scripts", "Reload");
        EXPECT_EQ(handed().has_value(), c.reload);
    }
    // Blanks typed are no path, Enter or not.
    scripts_.path = "";
    scripts_.status = Status::None;
    open(DebugTab::Scripts);
    type("Scripts", "##scriptpath", "   ");
    EXPECT_FALSE(handed().has_value());
    press("Scripts", "Load");
    EXPECT_FALSE(handed().has_value());
}

// The debugger's console stays at its newest line as lines come, also once
// full and given the line it ended with again.
TEST_F(PanelRequestsTest, TheConsoleFollowsItsNewestLine) {
    for (int i = 0; i < int(DebugSession::kConsoleLines) + 50; ++i) session_->say("line " + std::to_string(i));
    open(DebugTab::Memory);
    frame();
    const ImGuiWindow* lines = child("##console");
    ASSERT_NE(lines, nullptr);
    EXPECT_GT(lines->ScrollMax.y, 0.0f);
    EXPECT_EQ(lines->Scroll.y, lines->ScrollMax.y);
    const float bottom = lines->ScrollMax.y;
    ImGui::SetScrollY(child("##console"), 0.0f);
    frame();
    EXPECT_EQ(lines->Scroll.y, 0.0f);
    session_->say(session_->console().back());
    frame();
    frame();
    EXPECT_EQ(lines->Scroll.y, bottom);
}

// What the tab shows: the status line, and the console's kept lines with
// its newest at the bottom of the view, where it stays as lines come.
TEST_F(PanelRequestsTest, TheScriptsTabShowsTheStatusAndTheNewestLines) {
    scripts_.path = "hud.lua";
    scripts_.status = ScriptConsole::Status::Running;
    for (int i = 0; i < 2050; ++i) scripts_.add("tick " + std::to_string(i) + "\n");
    open(DebugTab::Scripts);
    std::string text = drawn_text();
    EXPECT_NE(text.find("running: hud.lua"), std::string::npos);
    EXPECT_NE(text.find("tick 2049"), std::string::npos);
    EXPECT_NE(text.find("tick 50\n"), std::string::npos);
    EXPECT_EQ(text.find("tick 49\n"), std::string::npos); // dropped with the oldest

    const ImGuiWindow* lines = child("##scriptlines");
    ASSERT_NE(lines, nullptr);
    EXPECT_GT(lines->ScrollMax.y, 0.0f);
    EXPECT_EQ(lines->Scroll.y, lines->ScrollMax.y);
    // The console is full: a new line drops one and keeps the count of
    // lines the same; this one even reads as the last did (a script that
    // prints the same line every frame), yet the view moves on to it.
    const float bottom = lines->ScrollMax.y;
    ImGuiWindow* moved = child("##scriptlines");
    ImGui::SetScrollY(moved, 0.0f);
    frame();
    EXPECT_EQ(lines->Scroll.y, 0.0f);
    scripts_.add("tick 2049\n");
    frame();
    frame();
    EXPECT_EQ(lines->Scroll.y, bottom);

    scripts_.status = ScriptConsole::Status::Failed;
    scripts_.error = "hud.lua:7: attempt to call a nil value";
    scripts_.add(scripts_.error + "\n", true);
    text = drawn_text();
    EXPECT_NE(text.find("hud.lua:7: attempt to call a nil value"), std::string::npos);
    EXPECT_EQ(text.find("running: hud.lua"), std::string::npos);
}

} // namespace
} // namespace mw
