// "status.json", field by field: each value seeded distinctly at its own
// source (a run-configuration field, a register, a RAM cell read as the main
// CPU sees it, a count over video RAM), so a field that reads another's
// source shows. And the file as written: the same bytes as the text, line
// feeds only, whatever the platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "record/probe.h"
#include "session/session.h"

namespace fs = std::filesystem;

namespace mw {
namespace {

PreparedSet blank_set() {
    PreparedSet set;
    set.name = "test";
    set.description = "blank";
    set.main_rom.assign(4194304, 0);
    set.audio_cpu_rom.assign(131072, 0xFF);
    set.mcu_rom.assign(4096, 0xFF);
    set.voice_rom.assign(65536, 0);
    set.tile_gfx.assign(64, 0);
    set.tile_mask.assign(8, 0);
    set.sprite_gfx.assign(512, 0);
    return set;
}

struct Seeds {
    bool sub_held;
    bool mcu_held;
};

// A reset board with every source of the summary set to its own value.
std::unique_ptr<Session> seeded_board(const Seeds& s) {
    RunConfig cfg;
    cfg.headless = true;
    cfg.probe = true;
    cfg.coin_frame = 101;
    cfg.start_frame = 202;
    cfg.input_hold_frames = 7;
    cfg.right_frame = 303;
    cfg.right_hold_frames = 9;
    auto m = std::make_unique<Session>(std::move(cfg));
    m->load(blank_set());
    m->reset(false);
    m->board.banks.hold_register = 1;
    m->board.memory.shared_ram[0] = 0x21;
    m->board.mcu_patch = 0xA6;
    m->board.main_cpu.pc = 0x1234;
    m->board.sub_cpu.pc = 0x2345;
    m->board.sound_cpu.pc = 0x3456;
    m->board.mcu.pc = 0x4567;
    // Main CPU window 0 is the first 8 KiB of work RAM after a reset.
    auto& ram = m->board.memory.work_ram;
    ram[0x002C] = 0x41;          // game mode
    ram[0x147A] = 0x42;          // max hearts
    ram[0x147E] = 0x43;          // control byte
    ram[0x0039] = 3;             // player slot
    ram[0x0139 + 3 * 64] = 0x45; // health of slot 3
    ram[0x014F + 3 * 64] = 0x46; // lives of slot 3
    ram[0x0FA2] = 0x47;          // hearts in the score area
    ram[0x0139] = 0x91;          // slot 0's cells, which must not be read
    ram[0x014F] = 0x92;
    auto& vram = m->board.video.vram;
    vram[0x0010] = 0x07;
    vram[0x5FFE] = 0x01;  // 0x01FF words: before 0x6000 not counted...
    vram[0x5FFF] = 0xFF;
    vram[0x6000] = 0x01;  // ...from 0x6000 on counted on even offsets...
    vram[0x6001] = 0xFF;
    vram[0x6003] = 0x01;  // ...not across a word boundary...
    vram[0x6004] = 0xFF;
    vram[0x7FFE] = 0x01;  // ...up to the last word
    vram[0x7FFF] = 0xFF;
    m->board.video.sprite_latch_requests = 123456789012ull;
    m->board.sub_held = s.sub_held;
    m->board.mcu_held = s.mcu_held;
    return m;
}

// The "name": value pairs of the summary, in file order.
std::vector<std::pair<std::string, std::string>> fields(const std::string& json) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(json);
    std::string line;
    while (std::getline(in, line)) {
        const auto open = line.find('"');
        const auto close = line.find("\": ");
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::string value = line.substr(close + 3);
        if (!value.empty() && value.back() == ',') {
            value.pop_back();
        }
        out.emplace_back(line.substr(open + 1, close - open - 1), value);
    }
    return out;
}

TEST(StatusJson, EveryFieldReadsItsOwnSource) {
    for (const Seeds s : {Seeds{false, true}, Seeds{true, false}}) {
        auto m = seeded_board(s);
        const std::string json = probe_status_json(m->board, m->config, 4321);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"frames", "4321"},
            {"coin_frame", "101"},
            {"start_frame", "202"},
            {"input_hold_frames", "7"},
            {"right_frame", "303"},
            {"right_hold_frames", "9"},
            {"subres", "1"},
            {"triram0", "33"},
            {"mcu_patch", "166"},
            {"main_pc", "4660"},
            {"sub_pc", "9029"},
            {"audio_pc", "13398"},
            {"mcu_pc", "17767"},
            {"game_mode", "65"},
            {"max_hearts", "66"},
            {"control_147e", "67"},
            {"player_slot", "3"},
            {"player_health", "69"},
            {"player_lives", "70"},
            {"hud_hearts", "71"},
            {"vram_nz", "9"},
            {"sprite_latch_requests", "123456789012"},
            {"pf3_01ff", "2"},
            {"sub_held", s.sub_held ? "true" : "false"},
            {"mcu_held", s.mcu_held ? "true" : "false"},
        };
        EXPECT_EQ(fields(json), expected) << json;
        EXPECT_EQ(json.front(), '{');
        EXPECT_EQ(json.substr(json.size() - 3), "\n}\n");
    }
}

TEST(StatusJson, FileHoldsExactlyTheTextWithLineFeedsOnly) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("mw-status-" + std::to_string(rd()) + std::to_string(rd()));
    auto m = seeded_board(Seeds{false, true});
    m->config.probe_out_dir = dir.string();
    ::testing::internal::CaptureStdout();
    write_probe_dumps(m->board, m->config, m->shown_picture(), 4321);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "probe: frames=4321 subres=1 triram0=21 main=1234 sub=2345 audio=3456 mcu=4567 vram_nz=9 "
                       "pf3_01ff=2\n");

    std::ifstream in(dir / "status.json", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_EQ(bytes, probe_status_json(m->board, m->config, 4321));
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace mw
