// Probe dumps: the last frame as a PPM, the video memories, a slice of the
// game's object RAM, and a JSON summary of the board's state.
#include "record/probe.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "board/game_addresses.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

struct ProbeValues {
    unsigned subres, triram0, mcu_patch, main_pc, sub_pc, audio_pc, mcu_pc;
    unsigned game_mode, max_hearts, control_147e, player_slot, player_health, player_lives, hud_hearts;
    std::size_t vram_nz, pf3_01ff;
    unsigned long long sprite_latch_requests;
};

ProbeValues gather(Board& m) {
    using Cpu = BankMapper::CpuId;
    auto rd = [&](std::uint16_t a) { return unsigned(m.banks.read(Cpu::Main, a)); };
    ProbeValues v{};
    v.subres = m.banks.hold_register;
    v.triram0 = m.memory.shared_ram[game::kSharedStatus];
    v.mcu_patch = m.mcu_patch;
    v.main_pc = m.main_cpu.pc;
    v.sub_pc = m.sub_cpu.pc;
    v.audio_pc = m.sound_cpu.pc;
    v.mcu_pc = m.mcu.pc;
    v.game_mode = rd(game::kGameMode);
    v.max_hearts = rd(game::kMaxHearts);
    v.control_147e = rd(game::kControlByte);
    const unsigned slot = rd(game::kPlayerSlot);
    v.player_slot = slot;
    v.player_health = rd(game::object_health(slot));
    v.player_lives = rd(game::object_lives(slot));
    v.hud_hearts = rd(game::kHudHearts);
    const auto& vram = m.video.vram;
    v.vram_nz = static_cast<std::size_t>(std::count_if(vram.begin(), vram.end(), [](std::uint8_t b) { return b != 0; }));
    v.pf3_01ff = 0;
    for (std::size_t off = Video::kMapOffset[3]; off + 1 < vram.size(); off += 2) {
        v.pf3_01ff += (vram[off] == 0x01 && vram[off + 1] == 0xFF);
    }
    v.sprite_latch_requests = static_cast<unsigned long long>(m.video.sprite_latch_requests);
    return v;
}

// Every dump, the JSON summary included, is written in binary mode so that
// the files are the same bytes on every platform.
void write_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return; // an unopenable dump is skipped
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, bytes.data(), bytes.size());
}

} // namespace

std::string probe_status_json(Board& m, const RunConfig& c, int frames) {
    const ProbeValues v = gather(m);
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "{\n"
                  "  \"frames\": %d,\n"
                  "  \"coin_frame\": %d,\n"
                  "  \"start_frame\": %d,\n"
                  "  \"input_hold_frames\": %d,\n"
                  "  \"right_frame\": %d,\n"
                  "  \"right_hold_frames\": %d,\n"
                  "  \"subres\": %u,\n"
                  "  \"triram0\": %u,\n"
                  "  \"mcu_patch\": %u,\n"
                  "  \"main_pc\": %u,\n"
                  "  \"sub_pc\": %u,\n"
                  "  \"audio_pc\": %u,\n"
                  "  \"mcu_pc\": %u,\n"
                  "  \"game_mode\": %u,\n"
                  "  \"max_hearts\": %u,\n"
                  "  \"control_147e\": %u,\n"
                  "  \"player_slot\": %u,\n"
                  "  \"player_health\": %u,\n"
                  "  \"player_lives\": %u,\n"
                  "  \"hud_hearts\": %u,\n"
                  "  \"vram_nz\": %zu,\n"
                  "  \"sprite_latch_requests\": %llu,\n"
                  "  \"pf3_01ff\": %zu,\n"
                  "  \"sub_held\": %s,\n"
                  "  \"mcu_held\": %s\n"
                  "}\n",
                  frames, c.coin_frame, c.start_frame, c.input_hold_frames, c.right_frame, c.right_hold_frames,
                  v.subres, v.triram0, v.mcu_patch, v.main_pc, v.sub_pc, v.audio_pc, v.mcu_pc, v.game_mode,
                  v.max_hearts, v.control_147e, v.player_slot, v.player_health, v.player_lives, v.hud_hearts,
                  v.vram_nz, v.sprite_latch_requests, v.pf3_01ff, m.sub_held ? "true" : "false",
                  m.mcu_held ? "true" : "false");
    return buf;
}

void write_probe_dumps(Board& m, const RunConfig& config, std::span<const std::uint32_t> picture, int frames) {
    const fs::path dir(config.probe_out_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        throw fs::filesystem_error("create_directories", dir, ec);
    }

    {
        std::vector<std::uint8_t> ppm;
        const char* header = "P6\n288 224\n255\n";
        ppm.insert(ppm.end(), header, header + std::char_traits<char>::length(header));
        ppm.reserve(ppm.size() + picture.size() * 3);
        for (std::uint32_t px : picture) {
            ppm.push_back(std::uint8_t(px >> 16));
            ppm.push_back(std::uint8_t(px >> 8));
            ppm.push_back(std::uint8_t(px));
        }
        write_bytes(dir / "last_frame.ppm", ppm);
    }
    {
        std::vector<std::uint8_t> spr(2048);
        for (std::uint32_t i = 0; i < 2048; ++i) {
            spr[i] = m.video.sprite_ram_read(i);
        }
        write_bytes(dir / "last_spriteram.bin", spr);
    }
    {
        std::vector<std::uint8_t> objects(1024);
        for (std::uint32_t i = 0; i < 1024; ++i) {
            objects[i] = m.banks.read(BankMapper::CpuId::Main, std::uint16_t(game::kObjectTable + i));
        }
        write_bytes(dir / "last_objects.bin", objects);
    }
    write_bytes(dir / "last_vram.bin", m.video.vram);
    write_bytes(dir / "last_palette_r.bin", m.video.palette_r);
    write_bytes(dir / "last_palette_g.bin", m.video.palette_g);
    write_bytes(dir / "last_palette_b.bin", m.video.palette_b);
    {
        std::vector<std::uint8_t> ctrl(32);
        for (int i = 0; i < 32; ++i) {
            ctrl[std::size_t(i)] = m.video.control_read(i);
        }
        write_bytes(dir / "last_tmap_control.bin", ctrl);
    }
    const std::string json = probe_status_json(m, config, frames);
    write_file(dir / "status.json", json.data(), json.size());

    const ProbeValues v = gather(m);
    std::printf("probe: frames=%d subres=%u triram0=%02X main=%04X sub=%04X audio=%04X mcu=%04X vram_nz=%zu pf3_01ff=%zu\n",
                frames, v.subres, v.triram0, v.main_pc, v.sub_pc, v.audio_pc, v.mcu_pc, v.vram_nz, v.pf3_01ff);
    std::fflush(stdout);
}

} // namespace mw
