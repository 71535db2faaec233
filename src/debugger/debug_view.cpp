// The debugger's pictures and memory reads (see debug_view.h).
#include "debugger/debug_view.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mw {

namespace {

constexpr std::uint32_t kShadowPixel = 0x80000000u;

} // namespace

int tile_map_width(int map) { return Video::map_columns(map) * Video::kTileSize; }

int tile_map_height(int map) { return Video::map_rows(map) * Video::kTileSize; }

void draw_tile_map(const Video& video, int map, std::uint32_t background, Picture& out) {
    map = std::clamp(map, 0, Video::kMapCount - 1);
    const bool scrolling = Video::map_scrolls(map);
    const int columns = Video::map_columns(map);
    const int rows = Video::map_rows(map);
    out.width = tile_map_width(map);
    out.height = tile_map_height(map);
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), background);
    const std::size_t base = std::size_t(video.map_colour_base(map));
    const std::size_t gfx = video.tile_gfx.size();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t at = Video::map_cell_at(map, column, row);
            if (at + 1 >= video.vram.size()) {
                continue;
            }
            const std::size_t tile = std::size_t((video.vram[at] << 8 | video.vram[at + 1]) & Video::kTileCodeMask);
            const std::size_t tile_at = tile * Video::kTileBytes;
            if (scrolling && tile_at + Video::kTileBytes > gfx) {
                continue;
            }
            for (int y = 0; y < 8; ++y) {
                const std::size_t mask_at = tile * Video::kTileMaskBytes + std::size_t(y);
                const std::uint8_t mask = mask_at < video.tile_mask.size() ? video.tile_mask[mask_at] : 0xFF;
                for (int x = 0; x < 8; ++x) {
                    const std::size_t pixel = tile_at + std::size_t(y) * 8 + std::size_t(x);
                    if ((mask & (0x80 >> x)) == 0 || pixel >= gfx) {
                        continue;
                    }
                    out.pixels[std::size_t(row * 8 + y) * std::size_t(out.width) + std::size_t(column * 8 + x)] =
                        video.colour(base + video.tile_gfx[pixel]);
                }
            }
        }
    }
}

MapPoint map_screen_origin(const Video& video, int map) {
    map = std::clamp(map, 0, Video::kScrollMapCount - 1);
    return {video.map_origin_x(map) & (tile_map_width(map) - 1), video.map_origin_y(map) & (tile_map_height(map) - 1)};
}

void draw_palette(const Video& video, int first, int count, int columns, std::uint32_t background, Picture& out) {
    columns = std::max(columns, 1);
    count = std::max(count, 0);
    out.width = columns;
    out.height = (count + columns - 1) / columns;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), background);
    for (int i = 0; i < count; ++i) {
        out.pixels[std::size_t(i)] = video.colour(std::size_t(first + i));
    }
}

void draw_sprite(const Video& video, const Video::Sprite& s, std::uint32_t background, Picture& out) {
    out.width = s.width;
    out.height = s.height;
    out.pixels.assign(std::size_t(s.width) * std::size_t(s.height), background);
    const std::size_t cell_at = std::size_t(s.code) * Video::kSpriteCellBytes;
    if (cell_at + Video::kSpriteCellBytes > video.sprite_gfx.size()) {
        return;
    }
    const std::uint8_t* cell = video.sprite_gfx.data() + cell_at;
    for (int r = 0; r < s.height; ++r) {
        const int ty = (s.flip_y ? s.height - 1 - r : r) + s.start_y;
        for (int c = 0; c < s.width; ++c) {
            const int tx = (s.flip_x ? s.width - 1 - c : c) + s.start_x;
            const int pen = Video::cell_pen(cell, tx, ty);
            if (pen == Video::kTransparentPen) {
                continue;
            }
            out.pixels[std::size_t(r) * std::size_t(s.width) + std::size_t(c)] =
                s.colour == Video::kShadowColour ? kShadowPixel : video.colour(std::size_t(s.colour) * 16 + std::size_t(pen));
        }
    }
}

std::vector<Video::Sprite> sprite_list(const Video& video) {
    std::vector<Video::Sprite> list;
    if (video.sprite_ram.size() < Video::kSpriteRamSize) {
        return list;
    }
    for (int e = 0; e < Video::kSpriteEntries; ++e) {
        list.push_back(video.latched_sprite(e));
    }
    return list;
}

std::uint32_t view_size(MemoryView view) { return view == MemoryView::Physical ? MemoryMap::kSize : 0x10000; }

std::uint8_t physical_peek(Board& board, std::uint32_t address) { return board.memory.peek(address); }

bool view_read_only(const Board& board, MemoryView view, std::uint32_t a) {
    switch (view) {
    case MemoryView::Main: return board.banks.physical(CpuId::Main, std::uint16_t(a)) >= MemoryMap::kProgramRomBase;
    case MemoryView::Sub: return board.banks.physical(CpuId::Sub, std::uint16_t(a)) >= MemoryMap::kProgramRomBase;
    case MemoryView::Sound: return Board::sound_rom_at(a);
    case MemoryView::Mcu: return Board::mcu_voice_at(a) || (a >= Cpu63701::kRomBase && a <= 0xFFFF);
    case MemoryView::Physical: return a >= MemoryMap::kProgramRomBase;
    }
    return true;
}

void ChangeTracker::show(std::uint32_t first, std::span<const std::uint8_t> bytes, std::uint64_t moment) {
    if (have_ && moment != moment_) {
        before_first_ = shown_first_;
        before_.swap(shown_);
    }
    shown_first_ = first;
    shown_.assign(bytes.begin(), bytes.end());
    moment_ = moment;
    have_ = true;
}

bool ChangeTracker::changed(std::uint32_t address) const {
    const std::uint32_t in_shown = address - shown_first_;
    const std::uint32_t in_before = address - before_first_;
    return in_shown < shown_.size() && in_before < before_.size() && shown_[in_shown] != before_[in_before];
}

void ChangeTracker::clear() {
    have_ = false;
    shown_.clear();
    before_.clear();
}

} // namespace mw
