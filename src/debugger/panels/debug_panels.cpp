// The debugger's Dear ImGui panels (see debug_panels.h). Each frame the
// panels are a plain function of the board and the debugger: nothing here
// writes the board; buttons, edits and the console queue requests.
#include "debugger/panels/debug_panels.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "debugger/debug_view.h"

namespace mw {

namespace {

constexpr std::array<CpuId, 4> kCpus = {CpuId::Main, CpuId::Sub, CpuId::Sound, CpuId::Mcu};
constexpr std::array<const char*, 5> kViewNames = {"main", "sub", "sound", "mcu", "physical"};
constexpr std::uint32_t kMapBackground = 0xFF202020u;   // where no tile draws
constexpr std::uint32_t kSpriteBackground = 0x00000000u;
constexpr int kMemoryRows = 32;                          // a page of the hex view: 32 rows of 16 bytes
constexpr std::uint32_t kPageBytes = kMemoryRows * 16;
constexpr int kDisassemblyBefore = 8;
constexpr int kDisassemblyAfter = 24;
// Texture slots: the six maps, the palette, the sprite preview.
constexpr int kMapSlot = 0;
constexpr int kPaletteSlot = 6;
constexpr int kSpriteSlot = 7;
constexpr int kScreenSlot = 8;

const ImVec4 kPcColour(1.0f, 0.85f, 0.2f, 1.0f);
const ImVec4 kBreakColour(1.0f, 0.35f, 0.35f, 1.0f);
const ImVec4 kChangedColour(1.0f, 0.4f, 0.3f, 1.0f);
const ImVec4 kRomColour(0.6f, 0.6f, 0.65f, 1.0f);

// The text without the blanks around it.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The address a disassembly line starts with ("E200: 86 12 ...").
std::uint16_t line_address(const std::string& line) {
    return std::uint16_t(std::strtoul(line.substr(0, 4).c_str(), nullptr, 16));
}

// A hexadecimal field that hands back a value when Enter is pressed in it.
bool hex_field(const char* id, unsigned& value, int digits, float width) {
    ImGui::SetNextItemWidth(width);
    // A text field rather than InputScalar, which takes no EnterReturnsTrue:
    // while it is being typed in, Dear ImGui keeps its own copy of the text,
    // and the value is taken only when Enter is pressed.
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    if (!ImGui::InputText(id, text, std::size_t(digits) + 1,
                          ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
        return false;
    }
    char* end = nullptr;
    const unsigned long typed = std::strtoul(text, &end, 16);
    if (end == text) {
        return false;
    }
    value = unsigned(typed);
    return true;
}

class DebugPanels final : public IDebugPanels {
public:
    DebugPanels(DebugSession& session, Board& board, DebugTab first, const ScriptConsole* scripts)
        : session_(session), board_(board), scripts_(scripts != nullptr ? *scripts : no_scripts_), select_(first) {}
    void draw(IDebugTextures& textures) override;

private:
    DebugSession& session_;
    Board& board_;
    ScriptConsole no_scripts_;
    const ScriptConsole& scripts_;
    DebugTab select_;
    ImVec2 laid_out_for_{0.0f, 0.0f}; // the display size the window was last fitted to
    // A tab bar takes a frame to show a tab selected, and the video tab's
    // own bar only exists from the frame after: the first few frames select.
    int select_frames_ = 4;
    // Per processor: follow PC, or the address typed.
    std::array<bool, 4> follow_pc_{true, true, true, true};
    std::array<unsigned, 4> dasm_address_{};
    // Memory view.
    int view_ = 0;
    unsigned page_ = 0;
    std::uint32_t selected_ = 0;
    bool have_selection_ = false;
    ChangeTracker changes_;
    std::vector<std::uint8_t> page_bytes_;
    // Video.
    int map_ = 0;
    float map_zoom_ = 1.0f;
    int palette_page_ = 0;
    bool hide_empty_sprites_ = true;
    Picture picture_;
    // RAM search form.
    int search_cpu_ = 0;
    unsigned search_first_ = 0x0000;
    unsigned search_length_ = 0x2000;
    bool search_16_ = false;
    bool search_signed_ = false;
    int search_test_ = 0;
    char search_operand_[24] = "";
    // Breakpoint forms.
    int bp_cpu_ = 0;
    unsigned bp_address_ = 0;
    int wp_cpu_ = 0;
    int wp_kind_ = 1;
    unsigned wp_address_ = 0;
    unsigned wp_length_ = 1;
    // Console.
    char input_[256] = "";
    bool focus_console_ = false;
    std::vector<std::string> history_;  // lines entered, oldest first
    int history_at_ = -1;               // the line Up and Down have brought back; -1: a new one
    static int console_keys(ImGuiInputTextCallbackData* data);
    std::uint64_t console_seen_ = 0; // the console's lines said when last scrolled to its end
    // Scripts.
    char script_path_[1024] = "";
    std::string script_path_shown_;    // the script's path last put in the field
    std::uint64_t script_lines_seen_ = 0; // lines the script's console had when it last scrolled

    void send(DebugRequest request) { session_.queue(std::move(request)); }
    // A tab item, selected on the first frame when it is the tab asked for.
    bool tab(const char* label, DebugTab which) {
        const bool select = select_frames_ > 0 && select_ == which;
        return ImGui::BeginTabItem(label, nullptr, select ? ImGuiTabItemFlags_SetSelected : 0);
    }
    void toolbar();
    // The board's picture, the four processors' registers and the watch list.
    void overview(IDebugTextures& textures, float width);
    void processor(CpuId cpu);
    void registers(CpuId cpu);
    void disassembly(CpuId cpu);
    void memory();
    void video(IDebugTextures& textures);
    void tile_maps(IDebugTextures& textures);
    void sprites(IDebugTextures& textures);
    void palette(IDebugTextures& textures);
    void search();
    void breakpoints();
    void scripts();
    void console();
    std::uint8_t view_byte(std::uint32_t address);
    void remove_breakpoint(std::size_t index);
    void remove_watchpoint(std::size_t index);
};

void DebugPanels::draw(IDebugTextures& textures) {
    const ImGuiIO& io = ImGui::GetIO();
    // The window fills the game window when it opens and again whenever the
    // game window changes size; in between the player may move it.
    const bool resized = io.DisplaySize.x != laid_out_for_.x || io.DisplaySize.y != laid_out_for_.y;
    laid_out_for_ = io.DisplaySize;
    const ImGuiCond fit = resized ? ImGuiCond_Always : ImGuiCond_Appearing;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.01f, io.DisplaySize.y * 0.01f), fit);
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.98f, io.DisplaySize.y * 0.98f), fit);
    // Opaque: the game switches' window lies under it.
    ImGui::SetNextWindowBgAlpha(1.0f);
    if (!ImGui::Begin("Debugger###mw_debugger")) {
        ImGui::End();
        return;
    }
    // Opened: what is typed goes to the console.
    focus_console_ = focus_console_ || ImGui::IsWindowAppearing();
    toolbar();
    const float console_height = std::max(120.0f, ImGui::GetContentRegionAvail().y * 0.28f);
    // The board's picture in whole steps, 1x or 2x: a picture shrunk by
    // nearest sampling drops columns, and the game's text reads wrong. The
    // column keeps room for a scroll bar beside it.
    const int steps = std::clamp(int(ImGui::GetContentRegionAvail().x * 0.45f) / kScreenWidth, 1, 2);
    const float picture_width = float(kScreenWidth * steps);
    const float screen_width = picture_width + ImGui::GetStyle().ScrollbarSize;
    if (ImGui::BeginChild("##overview", ImVec2(screen_width, -console_height))) {
        overview(textures, picture_width);
    }
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("##panels", ImVec2(0, -console_height))) {
        if (ImGui::BeginTabBar("##tabs")) {
            for (const CpuId cpu : kCpus) {
                if (tab(cpu_name(cpu), DebugTab(int(cpu)))) {
                    processor(cpu);
                    ImGui::EndTabItem();
                }
            }
            if (tab("Memory", DebugTab::Memory)) {
                memory();
                ImGui::EndTabItem();
            }
            const bool video_tab = select_ == DebugTab::TileMaps || select_ == DebugTab::Sprites || select_ == DebugTab::Palette;
            if (tab("Video", video_tab ? select_ : DebugTab::TileMaps)) {
                video(textures);
                ImGui::EndTabItem();
            }
            if (tab("RAM search", DebugTab::Search)) {
                search();
                ImGui::EndTabItem();
            }
            if (tab("Breakpoints", DebugTab::Breakpoints)) {
                breakpoints();
                ImGui::EndTabItem();
            }
            if (tab("Scripts", DebugTab::Scripts)) {
                scripts();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::EndChild();
    console();
    ImGui::End();
    if (select_frames_ > 0) --select_frames_;
}

void DebugPanels::toolbar() {
    if (session_.running()) {
        if (ImGui::Button("Pause")) {
            session_.queue({DebugSession::Request::Kind::Pause, {}});
        }
    } else if (ImGui::Button("Run")) {
        session_.queue({DebugSession::Request::Kind::Run, {}});
    }
    ImGui::SameLine();
    if (ImGui::Button("Frame")) {
        send(Go{1});
    }
    ImGui::SetItemTooltip("Runs to the end of the frame (go 1)");
    ImGui::SameLine();
    if (ImGui::Button("Back frame")) {
        send(BackFrames{});
    }
    ImGui::SameLine();
    if (ImGui::Button("Game switches")) {
        ImGui::SetWindowFocus("###mw_debug"); // the switches' window, brought to the front
    }
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ImGui::Text("frame %llu, %s", static_cast<unsigned long long>(board_.frame_counter),
                session_.running()              ? "running"
                : board_.cursor.in_frame ? "stopped inside the frame"
                                                : "between frames");
}

void DebugPanels::overview(IDebugTextures& textures, float width) {
    const Debugger& dbg = session_.debugger();
    const std::uint64_t id = textures.picture(kScreenSlot, board_.frame, kScreenWidth, kScreenHeight);
    if (id != 0) {
        ImGui::Image(ImTextureRef(ImTextureID(id)), ImVec2(width, width * float(kScreenHeight) / float(kScreenWidth)));
    }
    for (const CpuId cpu : kCpus) {
        const std::string regs = dbg.registers_line(cpu);
        // "main pc=C012 a=00 ..." without the cycle count, which the tabs show.
        ImGui::TextWrapped("%s", regs.substr(0, regs.find(" cycles=")).c_str());
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Watch list");
    // The debugger's own list, so that `watch` typed in the console and the
    // buttons here fill the same one.
    const std::vector<Debugger::Watch>& watches = dbg.watches;
    if (watches.empty()) ImGui::TextDisabled("(add from the memory view or the RAM search)");
    for (std::size_t k = 0; k < watches.size(); ++k) {
        const Debugger::Watch& w = watches[k];
        const bool wide = w.bits == 16;
        const unsigned value = wide ? unsigned(dbg.peek(w.cpu, w.address) << 8 | dbg.peek(w.cpu, std::uint16_t(w.address + 1)))
                                    : dbg.peek(w.cpu, w.address);
        ImGui::PushID(int(k));
        if (ImGui::SmallButton("x")) send(DeleteWatch{k + 1});
        ImGui::SameLine();
        ImGui::Text("%s %04X: %0*X (%u)", cpu_name(w.cpu), unsigned(w.address), wide ? 4 : 2, value, value);
        ImGui::PopID();
    }
}

void DebugPanels::processor(CpuId cpu) {
    const std::string name = cpu_name(cpu);
    if (ImGui::Button("Step")) send(Step{cpu});
    ImGui::SetItemTooltip("One instruction (step %s)", name.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Over")) send(StepOver{cpu});
    ImGui::SetItemTooltip("Over a call (over %s)", name.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Out")) send(StepOut{cpu});
    ImGui::SetItemTooltip("Out of the routine (out %s)", name.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Back")) send(Back{cpu});
    ImGui::SetItemTooltip("One instruction back (back %s)", name.c_str());
    registers(cpu);
    ImGui::Separator();
    disassembly(cpu);
}

void DebugPanels::registers(CpuId cpu) {
    const std::string name = cpu_name(cpu);
    struct Field {
        const char* label;
        unsigned value;
        int digits;
    };
    std::vector<Field> fields;
    unsigned cc = 0;
    std::uint64_t cycles = 0;
    if (cpu == CpuId::Mcu) {
        const Cpu63701& m = board_.mcu;
        fields = {{"pc", m.pc, 4}, {"a", m.a, 2}, {"b", m.b, 2}, {"x", m.x, 4}, {"sp", m.sp, 4}};
        cc = unsigned(m.cc | Cpu63701::kCcHighBits);
        cycles = m.total_cycles;
    } else {
        const Cpu6809& c = board_.cpu6809(cpu);
        fields = {{"pc", c.pc, 4}, {"a", c.a, 2}, {"b", c.b, 2}, {"x", c.x, 4}, {"y", c.y, 4},
                  {"u", c.u, 4},   {"s", c.s, 4}, {"dp", c.dp, 2}};
        cc = c.cc;
        cycles = c.total_cycles;
    }
    fields.push_back({"cc", cc, 2});
    // Label and field go on the line so far while they fit; a narrow window
    // wraps them.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const auto next_fits = [&](float width) {
        if (ImGui::GetItemRectMax().x + spacing + width < right) ImGui::SameLine();
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        const float width = float(f.digits) * 9.0f + 14.0f;
        // The condition codes start the line of flags.
        if (i > 0 && i + 1 < fields.size()) next_fits(ImGui::CalcTextSize(f.label).x + spacing + width);
        ImGui::TextUnformatted(f.label);
        ImGui::SameLine();
        const std::string id = "##" + name + f.label;
        if (hex_field(id.c_str(), f.value, f.digits, width)) {
            send(SetRegister{cpu, f.label, f.value});
        }
    }
    // The flags, bit 7 first; the HD63701's two top bits always read 1.
    const char* const names = cpu == CpuId::Mcu ? "11HINZVC" : "EFHINZVC";
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize("E").x;
    for (int bit = 7; bit >= 0; --bit) {
        const char flag = names[7 - bit];
        if (flag == '1') continue;
        bool on = (cc >> bit) & 1;
        const char label[2] = {flag, 0};
        next_fits(box);
        const std::string id = std::string(label) + "##flag" + name;
        if (ImGui::Checkbox(id.c_str(), &on)) {
            send(SetRegister{cpu, "cc", (cc & ~(1u << bit)) | (unsigned(on) << bit)});
        }
    }
    char cycles_text[48];
    std::snprintf(cycles_text, sizeof cycles_text, "  cycles %llu", static_cast<unsigned long long>(cycles));
    next_fits(ImGui::CalcTextSize(cycles_text).x);
    ImGui::TextUnformatted(cycles_text);
}

void DebugPanels::disassembly(CpuId cpu) {
    const std::size_t i = std::size_t(cpu);
    const std::string name = cpu_name(cpu);
    const Debugger& dbg = session_.debugger();
    const std::uint16_t pc = board_.pc_of(cpu);
    ImGui::Checkbox(("Follow PC##" + name).c_str(), &follow_pc_[i]);
    ImGui::SameLine();
    ImGui::TextUnformatted("from");
    ImGui::SameLine();
    unsigned typed = follow_pc_[i] ? pc : dasm_address_[i];
    if (hex_field(("##dasm" + name).c_str(), typed, 4, 50.0f)) {
        dasm_address_[i] = typed & 0xFFFF;
        follow_pc_[i] = false;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("click a line: breakpoint; right click: run to it");
    const std::uint16_t centre = follow_pc_[i] ? pc : std::uint16_t(dasm_address_[i]);
    // Lines before the centre: of the starts a few bytes back whose
    // instructions run into the centre exactly, the one that decodes with
    // the fewest bytes left as data, and of those the one that shows most.
    std::vector<std::string> lines;
    int best_data = 1 << 30;
    for (int back = 3 * kDisassemblyBefore; back > 0; --back) {
        const std::uint16_t from = std::uint16_t(centre - back);
        std::vector<std::string> before = dbg.disassembly(cpu, from, kDisassemblyBefore + 1);
        for (std::size_t k = 0; k < before.size(); ++k) {
            if (line_address(before[k]) != centre) continue;
            int data = 0;
            for (std::size_t j = 0; j < k; ++j) data += before[j].find("fcb") != std::string::npos;
            if (data < best_data || (data == best_data && k > lines.size())) {
                best_data = data;
                lines.assign(before.begin(), before.begin() + std::ptrdiff_t(k));
            }
            break;
        }
    }
    const std::vector<std::string> after = dbg.disassembly(cpu, centre, kDisassemblyAfter);
    lines.insert(lines.end(), after.begin(), after.end());
    if (ImGui::BeginChild(("##dasmlist" + name).c_str(), ImVec2(0, 0), ImGuiChildFlags_Borders)) {
        for (const std::string& text : lines) {
            const std::uint16_t address = line_address(text);
            bool has_bp = false;
            for (const Debugger::Breakpoint& b : dbg.breakpoints()) has_bp = has_bp || (b.cpu == cpu && b.address == address);
            ImGui::PushID(int(address));
            // The breakpoint's red dot in a margin of one line's height.
            const float h = ImGui::GetTextLineHeight();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(h, h));
            if (has_bp) {
                ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + h * 0.5f, at.y + h * 0.5f), h * 0.35f,
                                                            ImGui::GetColorU32(kBreakColour));
            }
            ImGui::SameLine();
            const bool at_pc = address == pc;
            if (at_pc) ImGui::PushStyleColor(ImGuiCol_Text, kPcColour);
            if (ImGui::Selectable(((at_pc ? "> " : "  ") + text).c_str(), at_pc)) {
                if (has_bp) {
                    const auto& all = dbg.breakpoints();
                    for (std::size_t k = 0; k < all.size(); ++k) {
                        if (all[k].cpu == cpu && all[k].address == address) {
                            remove_breakpoint(k);
                            break;
                        }
                    }
                } else {
                    send(SetBreakpoint{{cpu, address}});
                }
            }
            if (at_pc) ImGui::PopStyleColor();
            if (ImGui::BeginPopupContextItem("##line")) {
                if (ImGui::MenuItem("Run to here")) send(RunTo{cpu, address});
                if (ImGui::MenuItem(has_bp ? "Remove breakpoint" : "Set breakpoint")) {
                    if (has_bp) {
                        const auto& all = dbg.breakpoints();
                        for (std::size_t k = 0; k < all.size(); ++k)
                            if (all[k].cpu == cpu && all[k].address == address) {
                                remove_breakpoint(k);
                                break;
                            }
                    } else {
                        send(SetBreakpoint{{cpu, address}});
                    }
                }
                if (ImGui::MenuItem("Show in memory")) {
                    view_ = int(i);
                    page_ = address & ~(kPageBytes - 1);
                    selected_ = address;
                    have_selection_ = true;
                    changes_.clear();
                }
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

void DebugPanels::remove_breakpoint(std::size_t index) {
    session_.queue({DebugSession::Request::Kind::RemoveBreakpoint, {}, index});
}

void DebugPanels::remove_watchpoint(std::size_t index) {
    session_.queue({DebugSession::Request::Kind::RemoveWatchpoint, {}, index});
}

std::uint8_t DebugPanels::view_byte(std::uint32_t address) {
    const auto view = MemoryView(view_);
    if (view == MemoryView::Physical) return physical_peek(board_, address);
    return session_.debugger().peek(kCpus[std::size_t(view_)], std::uint16_t(address));
}

void DebugPanels::memory() {
    const auto view = MemoryView(view_);
    const std::uint32_t size = view_size(view);
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::Combo("##view", &view_, kViewNames.data(), int(kViewNames.size()))) {
        changes_.clear();
        have_selection_ = false;
        page_ &= view_size(MemoryView(view_)) - 1;
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("go to");
    ImGui::SameLine();
    unsigned go = page_;
    if (hex_field("##goto", go, view == MemoryView::Physical ? 6 : 4, 70.0f)) {
        go &= size - 1;
        page_ = go & ~(kPageBytes - 1);
        selected_ = go;
        have_selection_ = true;
    }
    ImGui::SameLine();
    if (ImGui::ArrowButton("##prev", ImGuiDir_Up)) page_ = (page_ - kPageBytes) & (size - 1);
    ImGui::SameLine();
    if (ImGui::ArrowButton("##next", ImGuiDir_Down)) page_ = (page_ + kPageBytes) & (size - 1);
    ImGui::SameLine();
    ImGui::TextDisabled("red: changed since the board last moved; grey: ROM");

    page_bytes_.resize(kPageBytes);
    for (std::uint32_t k = 0; k < kPageBytes; ++k) page_bytes_[k] = view_byte((page_ + k) & (size - 1));
    changes_.show(page_, page_bytes_, session_.moment());

    // The selected byte's editor.
    if (have_selection_) {
        const std::uint32_t a = selected_ & (size - 1);
        ImGui::Text("%s %0*X =", kViewNames[std::size_t(view_)], view == MemoryView::Physical ? 6 : 4, unsigned(a));
        ImGui::SameLine();
        unsigned value = view_byte(a);
        const bool physical = view == MemoryView::Physical;
        const CpuId cpu = physical ? CpuId::Main : kCpus[std::size_t(view_)];
        // Written on by the main or the sub CPU: a physical point's processor.
        const Debugger::Watchpoint on_write{cpu, false, true, a, 1, {}, false, physical};
        if (view_read_only(board_, view, a)) {
            ImGui::Text("%02X  (ROM)", value);
        } else if (physical) {
            // Frozen bytes and the watch list belong to a processor's view.
            if (hex_field("##poke", value, 2, 34.0f)) send(Poke{cpu, true, a, {std::uint8_t(value)}});
            ImGui::SameLine();
            if (ImGui::Button("Break on write")) send(SetWatchpoint{on_write});
        } else {
            const auto at = std::uint16_t(a);
            if (hex_field("##poke", value, 2, 34.0f)) send(Poke{cpu, false, a, {std::uint8_t(value)}});
            ImGui::SameLine();
            if (ImGui::Button("Freeze")) send(Freeze{cpu, at, std::uint8_t(value)});
            ImGui::SetItemTooltip("Write this value before every frame");
            ImGui::SameLine();
            if (ImGui::Button("Unfreeze")) send(Unfreeze{cpu, at});
            ImGui::SameLine();
            if (ImGui::Button("Watch")) send(AddWatch{{cpu, at, 8}});
            ImGui::SameLine();
            if (ImGui::Button("Break on write")) send(SetWatchpoint{on_write});
        }
    }
    const int digits = view == MemoryView::Physical ? 6 : 4;
    if (ImGui::BeginTable("##hex", 18, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg)) {
        for (int row = 0; row < kMemoryRows; ++row) {
            ImGui::TableNextRow();
            const std::uint32_t first = (page_ + std::uint32_t(row) * 16) & (size - 1);
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%0*X:", digits, unsigned(first));
            char ascii[17] = {};
            for (int k = 0; k < 16; ++k) {
                ImGui::TableNextColumn();
                const std::uint32_t a = (first + std::uint32_t(k)) & (size - 1);
                const std::uint8_t b = page_bytes_[std::size_t(row * 16 + k)];
                ascii[k] = b >= 0x20 && b < 0x7F ? char(b) : '.';
                const bool changed = changes_.changed(a);
                const bool rom = view_read_only(board_, view, a);
                if (changed) ImGui::PushStyleColor(ImGuiCol_Text, kChangedColour);
                else if (rom) ImGui::PushStyleColor(ImGuiCol_Text, kRomColour);
                char text[16];
                std::snprintf(text, sizeof text, "%02X##%X", b, unsigned(a));
                if (ImGui::Selectable(text, have_selection_ && selected_ == a, 0, ImGui::CalcTextSize("00"))) {
                    selected_ = a;
                    have_selection_ = true;
                }
                if (changed || rom) ImGui::PopStyleColor();
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(ascii);
        }
        ImGui::EndTable();
    }
}

void DebugPanels::video(IDebugTextures& textures) {
    if (ImGui::BeginTabBar("##video")) {
        if (tab("Tile maps", DebugTab::TileMaps)) {
            tile_maps(textures);
            ImGui::EndTabItem();
        }
        if (tab("Sprites", DebugTab::Sprites)) {
            sprites(textures);
            ImGui::EndTabItem();
        }
        if (tab("Palette", DebugTab::Palette)) {
            palette(textures);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
}

void DebugPanels::tile_maps(IDebugTextures& textures) {
    const Video& v = board_.video;
    for (int m = 0; m < Video::kMapCount; ++m) {
        if (m > 0) ImGui::SameLine();
        ImGui::RadioButton(("map " + std::to_string(m)).c_str(), &map_, m);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    ImGui::SliderFloat("zoom", &map_zoom_, 0.5f, 3.0f, "%.1fx");
    char scroll[48] = "";
    if (map_ < 4) {
        std::snprintf(scroll, sizeof scroll, ", scroll x %04X y %04X (the frame: the screen)",
                      unsigned(v.map_scroll_x(map_)), unsigned(v.map_scroll_y(map_)));
    }
    ImGui::Text("priority %d%s, colours %03X-%03X%s", v.map_priority(map_), v.map_disabled(map_) ? " (off)" : "",
                unsigned(v.map_colour_base(map_)), unsigned(v.map_colour_base(map_) + 255), scroll);
    draw_tile_map(v, map_, kMapBackground, picture_);
    const std::uint64_t id = textures.picture(kMapSlot + map_, picture_.pixels, picture_.width, picture_.height);
    if (id != 0 && ImGui::BeginChild("##map", ImVec2(0, 0), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar)) {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 size(float(picture_.width) * map_zoom_, float(picture_.height) * map_zoom_);
        ImGui::Image(ImTextureRef(ImTextureID(id)), size);
        if (map_ < 4) {
            // The part the screen shows, wrapping around the map's edges.
            const MapPoint at = map_screen_origin(v, map_);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            dl->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
            for (const int dx : {0, -picture_.width}) {
                for (const int dy : {0, -picture_.height}) {
                    const ImVec2 a(origin.x + float(at.x + dx) * map_zoom_, origin.y + float(at.y + dy) * map_zoom_);
                    dl->AddRect(a, ImVec2(a.x + kScreenWidth * map_zoom_, a.y + kScreenHeight * map_zoom_),
                                IM_COL32(255, 220, 60, 255), 0.0f, 0, 2.0f);
                }
            }
            dl->PopClipRect();
        }
        if (ImGui::IsItemHovered()) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            const int column = int((mouse.x - origin.x) / map_zoom_) / 8;
            const int row = int((mouse.y - origin.y) / map_zoom_) / 8;
            const std::size_t at = Video::map_cell_at(map_, column, row);
            if (at + 1 < v.vram.size()) {
                ImGui::SetTooltip("cell %d,%d  video RAM %04X  tile %04X", column, row, unsigned(at),
                                  unsigned((v.vram[at] << 8 | v.vram[at + 1]) & Video::kTileCodeMask));
            }
        }
    }
    if (id != 0) ImGui::EndChild();
}

void DebugPanels::sprites(IDebugTextures& textures) {
    const Video& v = board_.video;
    ImGui::Checkbox("Hide empty entries", &hide_empty_sprites_);
    ImGui::SameLine();
    ImGui::Text("offset x %d y %d, %s screen", v.sprite_x_offset(), v.sprite_y_offset(), v.screen_mode() ? "flipped" : "normal");
    const std::vector<Video::Sprite> list = sprite_list(v);
    constexpr const char* kHeads[] = {"#", "x", "y", "size", "code", "colour", "prio", "flip", "start", "empty"};
    if (!ImGui::BeginTable("##sprites", 10, ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                                ImGuiTableFlags_SizingFixedFit)) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* h : kHeads) ImGui::TableSetupColumn(h);
    ImGui::TableHeadersRow();
    for (std::size_t e = 0; e < list.size(); ++e) {
        const Video::Sprite& s = list[e];
        if (s.skipped && hide_empty_sprites_) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        char label[24];
        std::snprintf(label, sizeof label, "%3u", unsigned(e));
        ImGui::Selectable(label, false, ImGuiSelectableFlags_SpanAllColumns);
        if (ImGui::IsItemHovered() && ImGui::BeginTooltip()) {
            Picture p;
            draw_sprite(v, s, kSpriteBackground, p);
            const std::uint64_t id = textures.picture(kSpriteSlot, p.pixels, p.width, p.height);
            if (id != 0) ImGui::Image(ImTextureRef(ImTextureID(id)), ImVec2(float(p.width) * 4, float(p.height) * 4));
            ImGui::Text("entry %u at sprite RAM %03X", unsigned(e), unsigned(e * 16));
            ImGui::EndTooltip();
        }
        ImGui::TableNextColumn();
        ImGui::Text("%03X", unsigned(s.x));
        ImGui::TableNextColumn();
        ImGui::Text("%02X", unsigned(s.y));
        ImGui::TableNextColumn();
        ImGui::Text("%dx%d", s.width, s.height);
        ImGui::TableNextColumn();
        ImGui::Text("%03X", unsigned(s.code));
        ImGui::TableNextColumn();
        ImGui::Text("%02X%s", unsigned(s.colour), s.colour == 127 ? " shadow" : "");
        ImGui::TableNextColumn();
        ImGui::Text("%d", s.priority);
        ImGui::TableNextColumn();
        ImGui::Text("%s%s", s.flip_x ? "x" : "", s.flip_y ? "y" : "");
        ImGui::TableNextColumn();
        ImGui::Text("%d,%d", s.start_x, s.start_y);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(s.skipped ? "yes" : "");
    }
    ImGui::EndTable();
}

void DebugPanels::palette(IDebugTextures& textures) {
    const Video& v = board_.video;
    ImGui::RadioButton("colours 000-FFF (sprites, tile maps)", &palette_page_, 0);
    ImGui::SameLine();
    ImGui::RadioButton("colours 1000-1FFF", &palette_page_, 1);
    const int first = palette_page_ * 0x1000;
    draw_palette(v, first, 0x1000, 64, kMapBackground, picture_);
    const std::uint64_t id = textures.picture(kPaletteSlot, picture_.pixels, picture_.width, picture_.height);
    if (id == 0) return;
    const float side = std::clamp(std::min(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y) / 64.0f, 4.0f, 12.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Image(ImTextureRef(ImTextureID(id)), ImVec2(64 * side, 64 * side));
    if (ImGui::IsItemHovered()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const int index = first + int((mouse.y - origin.y) / side) * 64 + int((mouse.x - origin.x) / side);
        const std::uint32_t c = v.colour(std::size_t(index));
        ImGui::SetTooltip("colour %04X: R %02X G %02X B %02X", unsigned(index), unsigned(c >> 16 & 0xFF),
                          unsigned(c >> 8 & 0xFF), unsigned(c & 0xFF));
    }
}

void DebugPanels::search() {
    const Debugger& dbg = session_.debugger();
    const RamSearch& rs = dbg.search;
    ImGui::SetNextItemWidth(80.0f);
    ImGui::Combo("##scpu", &search_cpu_, kViewNames.data(), 4);
    ImGui::SameLine();
    ImGui::TextUnformatted("from");
    ImGui::SameLine();
    hex_field("##sfirst", search_first_, 4, 50.0f);
    ImGui::SameLine();
    ImGui::TextUnformatted("length");
    ImGui::SameLine();
    hex_field("##slength", search_length_, 4, 50.0f);
    ImGui::SameLine();
    ImGui::Checkbox("16-bit", &search_16_);
    ImGui::SameLine();
    ImGui::Checkbox("signed", &search_signed_);
    ImGui::SameLine();
    if (ImGui::Button("Start (snapshot)")) {
        send(SearchStart{kCpus[std::size_t(search_cpu_)], std::uint16_t(search_first_), std::min(search_length_, 0x10000u),
                         search_16_ ? 16 : 8, search_signed_});
    }
    constexpr std::array<const char*, 8> kTestNames = {"= value (or last)", "!= value (or last)", "< value (or last)",
                                                       "> value (or last)", "changed", "unchanged",
                                                       "went up by (any)", "went down by (any)"};
    ImGui::SetNextItemWidth(160.0f);
    ImGui::Combo("##stest", &search_test_, kTestNames.data(), int(kTestNames.size()));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
    ImGui::InputTextWithHint("##soperand", "hex, or #dec", search_operand_, sizeof search_operand_);
    ImGui::SameLine();
    // The operand as the console reads one; none: the values last kept.
    const auto test = RamSearch::Test(search_test_);
    SearchNarrow narrow{test, std::nullopt};
    std::string operand_refused;
    const std::string_view operand = trimmed(search_operand_);
    if (test != RamSearch::Test::Changed && test != RamSearch::Test::Unchanged && !operand.empty()) {
        SearchOperand typed;
        operand_refused = parse_search_operand(operand, typed);
        if (operand_refused.empty()) narrow.operand = typed;
    }
    ImGui::BeginDisabled(!rs.started());
    ImGui::BeginDisabled(!operand_refused.empty());
    // Dear ImGui still presses a disabled button activated by its ID.
    if (ImGui::Button("Narrow") && operand_refused.empty()) send(narrow);
    if (!operand_refused.empty()) ImGui::SetItemTooltip("%s", operand_refused.c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Undo")) send(SearchUndo{});
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Text("%u candidates", unsigned(rs.candidates().size()));

    if (ImGui::BeginChild("##results", ImVec2(0, 0), ImGuiChildFlags_Borders)) {
        const auto& all = rs.candidates();
        ImGuiListClipper clipper;
        clipper.Begin(int(all.size()));
        while (clipper.Step()) {
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                const RamSearch::Candidate& c = all[std::size_t(k)];
                ImGui::PushID(k);
                if (ImGui::SmallButton("watch")) send(AddWatch{{rs.cpu(), c.address, rs.bits()}});
                ImGui::SameLine();
                const unsigned now = rs.bits() == 16 ? unsigned(dbg.peek(rs.cpu(), c.address) << 8 |
                                                                 dbg.peek(rs.cpu(), std::uint16_t(c.address + 1)))
                                                      : dbg.peek(rs.cpu(), c.address);
                ImGui::Text("%04X: %0*X (%lld)   now %0*X", unsigned(c.address), rs.bits() / 4, unsigned(c.value),
                            static_cast<long long>(rs.number(c.value)), rs.bits() / 4, now);
                ImGui::PopID();
            }
        }
    }
    ImGui::EndChild();
}

void DebugPanels::breakpoints() {
    const Debugger& dbg = session_.debugger();
    ImGui::SetNextItemWidth(80.0f);
    ImGui::Combo("##bpcpu", &bp_cpu_, kViewNames.data(), 4);
    ImGui::SameLine();
    hex_field("##bpaddr", bp_address_, 4, 50.0f);
    ImGui::SameLine();
    if (ImGui::Button("Add breakpoint")) send(SetBreakpoint{{kCpus[std::size_t(bp_cpu_)], bp_address_ & 0xFFFF}});
    ImGui::SameLine();
    if (ImGui::Button("Clear all##bp")) send(ClearBreakpoints{});

    constexpr std::array<const char*, 3> kKinds = {"r", "w", "rw"};  // as wp_kind_ counts them
    ImGui::SetNextItemWidth(80.0f);
    ImGui::Combo("##wpcpu", &wp_cpu_, kViewNames.data(), 4);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(50.0f);
    ImGui::Combo("##wpkind", &wp_kind_, kKinds.data(), 3);
    ImGui::SameLine();
    hex_field("##wpaddr", wp_address_, 4, 50.0f);
    ImGui::SameLine();
    ImGui::TextUnformatted("length");
    ImGui::SameLine();
    hex_field("##wplen", wp_length_, 4, 50.0f);
    ImGui::SameLine();
    if (ImGui::Button("Add watchpoint")) {
        send(SetWatchpoint{{kCpus[std::size_t(wp_cpu_)], wp_kind_ != 1, wp_kind_ != 0, wp_address_ & 0xFFFF,
                            std::max(1u, std::min(wp_length_, 0x10000u))}});
    }
    ImGui::SameLine();
    if (ImGui::Button("Clear all##wp")) send(ClearWatchpoints{});

    ImGui::Separator();
    const auto& bps = dbg.breakpoints();
    for (std::size_t k = 0; k < bps.size(); ++k) {
        ImGui::PushID(int(k));
        if (ImGui::SmallButton("x")) remove_breakpoint(k);
        ImGui::SameLine();
        ImGui::Text("break  %-5s %04X", cpu_name(bps[k].cpu), unsigned(bps[k].address));
        ImGui::PopID();
    }
    const auto& wps = dbg.watchpoints();
    for (std::size_t k = 0; k < wps.size(); ++k) {
        const Debugger::Watchpoint& w = wps[k];
        ImGui::PushID(int(1000 + k));
        if (ImGui::SmallButton("x")) remove_watchpoint(k);
        ImGui::SameLine();
        ImGui::Text("watch  %-5s %-2s %04X length %X", cpu_name(w.cpu), w.on_read && w.on_write ? "rw" : w.on_read ? "r" : "w",
                    unsigned(w.first), unsigned(w.length));
        ImGui::PopID();
    }
    if (bps.empty() && wps.empty()) ImGui::TextDisabled("No breakpoints or watchpoints.");
}

void DebugPanels::scripts() {
    const ScriptConsole& sc = scripts_;
    using Status = ScriptConsole::Status;
    // The field follows the script loaded (by the tab, the console or --lua);
    // in between it holds what is typed.
    const ImGuiID field = ImGui::GetID("##scriptpath");
    if (sc.path != script_path_shown_) {
        script_path_shown_ = sc.path;
        std::snprintf(script_path_, sizeof script_path_, "%s", sc.path.c_str());
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(field)) state->ReloadUserBufAndMoveToEnd();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons = ImGui::CalcTextSize("LoadStopReload").x + 6 * style.FramePadding.x + 3 * style.ItemSpacing.x;
    ImGui::SetNextItemWidth(std::max(100.0f, ImGui::GetContentRegionAvail().x - buttons));
    const bool entered = ImGui::InputTextWithHint("##scriptpath", "a Lua script's path (docs/scripting.md)", script_path_,
                                                  sizeof script_path_, ImGuiInputTextFlags_EnterReturnsTrue);
    const std::string_view typed = trimmed(script_path_);
    ImGui::SameLine();
    ImGui::BeginDisabled(typed.empty());
    // Dear ImGui still presses a disabled button activated by its ID.
    if ((ImGui::Button("Load") || entered) && !typed.empty()) send(ScriptLoad{std::string(typed)});
    ImGui::SetItemTooltip("Starts the script at this path, stopping any running (script load PATH)");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool live = sc.status == Status::Running || sc.status == Status::Finished;
    ImGui::BeginDisabled(!live);
    if (ImGui::Button("Stop") && live) send(ScriptStop{});
    ImGui::SetItemTooltip("Stops the script, its callbacks and drawings with it (script stop)");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(sc.path.empty());
    if (ImGui::Button("Reload") && !sc.path.empty()) send(ScriptReload{});
    ImGui::SetItemTooltip("Stops the script and starts %s again, read anew (script reload)", sc.path.c_str());
    ImGui::EndDisabled();
    const std::string status = sc.status_line();
    if (sc.status == Status::Failed || sc.status == Status::Refused) ImGui::TextColored(kBreakColour, "%s", status.c_str());
    else ImGui::TextUnformatted(status.c_str());

    const auto& lines = sc.lines();
    if (ImGui::BeginChild("##scriptlines", ImVec2(0, 0), ImGuiChildFlags_Borders)) {
        ImGuiListClipper clipper;
        clipper.Begin(int(lines.size()));
        while (clipper.Step()) {
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                const ScriptConsole::Line& line = lines[std::size_t(k)];
                if (line.error) ImGui::TextColored(kBreakColour, "%s", line.text.c_str());
                else ImGui::TextUnformatted(line.text.c_str());
            }
        }
        // New lines scroll to the newest; the count goes on past the lines kept.
        if (sc.added() != script_lines_seen_) {
            ImGui::SetScrollHereY(1.0f);
            script_lines_seen_ = sc.added();
        }
    }
    ImGui::EndChild();
}

void DebugPanels::console() {
    const auto& lines = session_.console();
    const float input_height = ImGui::GetFrameHeightWithSpacing();
    if (ImGui::BeginChild("##console", ImVec2(0, -input_height), ImGuiChildFlags_Borders)) {
        ImGuiListClipper clipper;
        clipper.Begin(int(lines.size()));
        while (clipper.Step()) {
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                const std::string& text = lines[std::size_t(k)];
                if (text.starts_with("error:") || text.starts_with("refused:")) ImGui::TextColored(kBreakColour, "%s", text.c_str());
                else if (text.starts_with("> ")) ImGui::TextDisabled("%s", text.c_str());
                else ImGui::TextUnformatted(text.c_str());
            }
        }
        // New lines scroll the log to its end.
        if (session_.console_said() != console_seen_) {
            ImGui::SetScrollHereY(1.0f);
            console_seen_ = session_.console_said();
        }
    }
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-1.0f);
    // Enter keeps the line active: letting it go would stop the system's
    // text input, whose restart can lose the next keys typed.
    ImGui::GetIO().ConfigInputTextEnterKeepActive = true;
    if (focus_console_) {
        ImGui::SetKeyboardFocusHere();
        focus_console_ = false;
    }
    if (ImGui::InputTextWithHint("##input", "command (bp main C012, step sub 10, dump main 2000 40, ...)", input_,
                                 sizeof input_, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory,
                                 &DebugPanels::console_keys, this)) {
        if (input_[0] != 0) {
            session_.queue_line(input_);
            if (history_.empty() || history_.back() != input_) history_.emplace_back(input_);
        }
        history_at_ = -1;
        input_[0] = 0;
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID())) {
            state->ReloadUserBufAndMoveToEnd();
        }
    }
}

// Up and Down walk through the lines entered before.
int DebugPanels::console_keys(ImGuiInputTextCallbackData* data) {
    auto& self = *static_cast<DebugPanels*>(data->UserData);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory || self.history_.empty()) return 0;
    const int last = int(self.history_.size()) - 1;
    int& at = self.history_at_;
    if (data->EventKey == ImGuiKey_UpArrow) at = at < 0 ? last : std::max(0, at - 1);
    else if (data->EventKey == ImGuiKey_DownArrow && at >= 0) at = at >= last ? -1 : at + 1;
    data->DeleteChars(0, data->BufTextLen);
    if (at >= 0) data->InsertChars(0, self.history_[std::size_t(at)].c_str());
    return 0;
}

} // namespace

std::unique_ptr<IDebugPanels> make_debug_panels(DebugSession& session, Board& board, DebugTab first,
                                                const ScriptConsole* scripts) {
    return std::make_unique<DebugPanels>(session, board, first, scripts);
}

} // namespace mw
