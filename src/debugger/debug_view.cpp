// The debugger's pictures and memory reads (see debug_view.h).
#include "debugger/debug_view.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mw {

namespace {

// Video RAM placement of the six maps; a cell is a big-endian word whose low
// 14 bits are the tile code. Maps 0-3 are 64 cells wide (map 3 32 rows, the
// others 64); the fixed maps 4 and 5 are 36 x 28 cells, 72 bytes a row.
constexpr std::array<std::size_t, 6> kMapOffset = {0x0000, 0x2000, 0x4000, 0x6000, 0x7010, 0x7810};
constexpr std::array<int, 4> kScrollRows = {64, 64, 64, 32};
constexpr int kScrollColumns = 64;
constexpr int kFixedColumns = 36;
constexpr int kFixedRows = 28;
constexpr std::size_t kFixedRowBytes = 72;
constexpr std::size_t kTileBytes = 64;   // one colour offset per pixel
constexpr std::size_t kMaskBytes = 8;    // a row a byte, bit 7 = column 0
constexpr std::size_t kCellBytes = 512;  // a 32 x 32 sprite cell, 4 bits a pixel
constexpr int kShadowColour = 127;
constexpr int kTransparentPen = 15;
constexpr std::uint32_t kShadowPixel = 0x80000000u;

// In the flipped screen mode each scrolling map is shifted left by the
// screen width plus the generator's pipeline delay for that map.
constexpr std::array<int, 4> kScrollAdjust = {48, 46, 45, 44};
constexpr int kScrollBaseX = -288;
constexpr int kScrollBaseY = -248;

// The physical space: program ROM from 0x400000 on, devices and RAM below.
constexpr std::uint32_t kPhysicalRom = 0x400000;
constexpr std::uint32_t kPhysicalSize = 0x800000;

} // namespace

int tile_map_width(int map) { return map < 4 ? kScrollColumns * 8 : kFixedColumns * 8; }

int tile_map_height(int map) {
    return map < 4 ? kScrollRows[std::size_t(std::clamp(map, 0, 3))] * 8 : kFixedRows * 8;
}

void draw_tile_map(const Video& video, int map, std::uint32_t background, Picture& out) {
    map = std::clamp(map, 0, Video::kMapCount - 1);
    const bool scrolling = map < 4;
    const int columns = scrolling ? kScrollColumns : kFixedColumns;
    const int rows = tile_map_height(map) / 8;
    const std::size_t row_bytes = scrolling ? std::size_t(kScrollColumns) * 2 : kFixedRowBytes;
    out.width = tile_map_width(map);
    out.height = tile_map_height(map);
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), background);
    const std::size_t base = std::size_t(video.map_colour_base(map));
    const std::size_t gfx = video.tile_gfx.size();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t at = kMapOffset[std::size_t(map)] + std::size_t(row) * row_bytes + std::size_t(column) * 2;
            if (at + 1 >= video.vram.size()) {
                continue;
            }
            const std::size_t tile = std::size_t((video.vram[at] << 8 | video.vram[at + 1]) & 0x3FFF);
            const std::size_t tile_at = tile * kTileBytes;
            if (scrolling && tile_at + kTileBytes > gfx) {
                continue;
            }
            for (int y = 0; y < 8; ++y) {
                const std::size_t mask_at = tile * kMaskBytes + std::size_t(y);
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
    map = std::clamp(map, 0, 3);
    if (!video.screen_mode()) {
        return {};
    }
    const int x = kScrollBaseX - video.map_scroll_x(map) - kScrollAdjust[std::size_t(map)];
    const int y = kScrollBaseY - video.map_scroll_y(map);
    return {x & (tile_map_width(map) - 1), y & (tile_map_height(map) - 1)};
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
    const std::size_t cell_at = std::size_t(s.code) * kCellBytes;
    if (cell_at + kCellBytes > video.sprite_gfx.size()) {
        return;
    }
    const std::uint8_t* cell = video.sprite_gfx.data() + cell_at;
    for (int r = 0; r < s.height; ++r) {
        const int ty = (s.flip_y ? s.height - 1 - r : r) + s.start_y;
        for (int c = 0; c < s.width; ++c) {
            const int tx = (s.flip_x ? s.width - 1 - c : c) + s.start_x;
            // Four 16 x 16 quadrants of 128 bytes: top left, top right,
            // bottom left, bottom right; the even column in the high nibble.
            const std::uint8_t two = cell[(ty >= 16 ? 256 : 0) + (tx >= 16 ? 128 : 0) + (ty & 15) * 8 + (tx & 15) / 2];
            const int pen = (tx & 1) ? two & 0x0F : two >> 4;
            if (pen == kTransparentPen) {
                continue;
            }
            out.pixels[std::size_t(r) * std::size_t(s.width) + std::size_t(c)] =
                s.colour == kShadowColour ? kShadowPixel : video.colour(std::size_t(s.colour) * 16 + std::size_t(pen));
        }
    }
}

std::vector<Video::Sprite> sprite_list(const Video& video) {
    std::vector<Video::Sprite> list;
    if (video.sprite_ram.size() < Video::kSpriteRamSize) {
        return list;
    }
    for (int e = 0; e < Video::kSpriteEntries; ++e) {
        list.push_back(Video::decode_sprite(video.sprite_ram.data() + std::size_t(e) * 16 + 10));
    }
    return list;
}

std::uint32_t view_size(MemoryView view) { return view == MemoryView::Physical ? kPhysicalSize : 0x10000; }

std::uint8_t physical_peek(Board& board, std::uint32_t address) {
    address &= kPhysicalSize - 1;
    if (const std::uint8_t* page = board.memory.read_page(address)) {
        return page[address & 0x7FF];
    }
    // The random chip's output register advances its generator when read.
    if (address >= 0x2F8000 && address < 0x2FA000 && ((address >> 4) & 7) == 4) {
        return 0;
    }
    return board.memory.read(address);
}

bool view_read_only(const Board& board, MemoryView view, std::uint32_t a) {
    switch (view) {
    case MemoryView::Main: return board.banks.physical(BankMapper::CpuId::Main, std::uint16_t(a)) >= kPhysicalRom;
    case MemoryView::Sub: return board.banks.physical(BankMapper::CpuId::Sub, std::uint16_t(a)) >= kPhysicalRom;
    case MemoryView::Sound: return a < 0x4000 || a >= 0xC000;                          // program ROM, banked and fixed
    case MemoryView::Mcu: return (a >= 0x4000 && a < 0xC000) || (a >= 0xF000 && a <= 0xFFFF); // voice ROM, internal ROM
    case MemoryView::Physical: return a >= kPhysicalRom;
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
