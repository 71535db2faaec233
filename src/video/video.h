// The board's video hardware: video RAM with six tile maps, the palette chip
// (three 8-bit colour planes and eight 16-bit registers), sprite RAM whose
// last entry carries the sprite generator's control bytes, and the 32 tile-map
// control registers. The CPUs reach it through the bank controller's physical
// map; at the end of every frame the board latches the sprites and composes the
// picture into a FrameBuffer; the probe dumps the memories directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shared/state_io.h"
#include "shared/types.h"
#include "video/screen_bits.h"

namespace mw {

class Video {
public:
    static constexpr std::size_t kVramSize = 32768;
    static constexpr std::size_t kPaletteColours = 8192;   // per plane
    static constexpr std::size_t kSpriteRamSize = 2048;    // 128 entries of 16 bytes
    static constexpr std::size_t kControlCount = 32;
    static constexpr int kMapCount = 6;
    static constexpr int kSpriteEntries = 127;              // entry 127 holds control bytes
    static constexpr std::uint32_t kBlack = 0xFF000000u;

    // Tile maps. A cell is a big-endian word of video RAM whose low 14 bits
    // are the tile code. Maps 0-3 scroll and wrap: 64 cells wide and 64 rows
    // high (map 3 32 rows), 128 bytes a row. Maps 4 and 5 are fixed screens
    // of 36 x 28 cells, 72 bytes a row.
    static constexpr int kScrollMapCount = 4;
    static constexpr int kTileSize = 8;               // pixels a side
    static constexpr std::size_t kTileBytes = 64;     // tile_gfx: one colour offset a pixel
    static constexpr std::size_t kTileMaskBytes = 8;  // tile_mask: a row a byte, bit 7 = column 0
    static constexpr std::uint16_t kTileCodeMask = 0x3FFF;
    static constexpr std::array<std::size_t, kMapCount> kMapOffset = {0x0000, 0x2000, 0x4000, 0x6000, 0x7010, 0x7810};
    static constexpr bool map_scrolls(int m) { return m < kScrollMapCount; }
    static constexpr int map_columns(int m) { return map_scrolls(m) ? 64 : 36; }
    static constexpr int map_rows(int m) { return m == 3 ? 32 : map_scrolls(m) ? 64 : 28; }
    static constexpr std::size_t map_row_bytes(int m) { return map_scrolls(m) ? 128 : 72; }
    // Video RAM offset of the cell at (column, row) of map m (0-5).
    static constexpr std::size_t map_cell_at(int m, int column, int row) {
        return kMapOffset[std::size_t(m)] + std::size_t(row) * map_row_bytes(m) + std::size_t(column) * 2;
    }

    // Sprite cells: 32 x 32 pixels of 4 bits in four 16 x 16 quadrants of
    // 128 bytes (top left, top right, bottom left, bottom right), 8 bytes a
    // quadrant row, the even column in the high nibble. Pen 15 is
    // transparent; colour 127 darkens what lies beneath instead.
    static constexpr std::size_t kSpriteCellBytes = 512;
    static constexpr std::size_t kSpriteQuadrantBytes = 128;
    static constexpr std::size_t kSpriteQuadrantRowBytes = 8;
    static constexpr std::uint8_t kTransparentPen = 15;
    static constexpr int kShadowColour = 127;
    static constexpr std::size_t kSpriteEntryBytes = 16;
    static constexpr std::size_t kLatchedAt = 10;     // the latched attributes in an entry
    // The pen of pixel (x, y), 0-31 each, of the cell at `cell`.
    static constexpr std::uint8_t cell_pen(const std::uint8_t* cell, int x, int y) {
        const std::uint8_t two = cell[(y >= 16 ? 2 * kSpriteQuadrantBytes : 0) + (x >= 16 ? kSpriteQuadrantBytes : 0) +
                                      std::size_t(y & 15) * kSpriteQuadrantRowBytes + std::size_t(x & 15) / 2];
        return (x & 1) ? two & 0x0F : two >> 4;
    }

    std::vector<std::uint8_t> vram;                 // six tile maps, cells are big-endian words
    std::vector<std::uint8_t> palette_r;            // colour index i -> red byte i
    std::vector<std::uint8_t> palette_g;            // colour index i -> green byte i
    std::vector<std::uint8_t> palette_b;            // colour index i -> blue byte i
    std::array<std::uint16_t, 8> palette_regs{};    // stored and readable, not used by rendering
    std::vector<std::uint8_t> sprite_ram;           // 128 x 16 bytes; 0x7F0-0x7FF control bytes
    std::array<std::uint8_t, kControlCount> tmap_control{}; // tile-map control registers
    std::vector<std::uint8_t> tile_gfx;             // 64 bytes per tile, one colour offset per pixel
    std::vector<std::uint8_t> tile_mask;            // 8 bytes per tile, bit 7-c = column c drawn
    std::vector<std::uint8_t> sprite_gfx;           // 512 bytes per 32x32 cell, 4 bits per pixel
    std::vector<std::uint8_t> layer_priority;       // per pixel: level of the top tile-map pixel
    std::vector<std::uint8_t> sprite_coverage;      // per pixel: 1 once a sprite pixel landed
    std::vector<std::uint32_t> last_frame;          // last composed frame, 0xAARRGGBB
    bool have_last_frame = false;
    bool sprite_latch_pending = false;              // 0x7F2 written since the last latch
    std::uint64_t sprite_latch_requests = 0;        // writes to 0x7F2 since reset

    // CPU-side access. Offsets beyond a memory read 0 and drop writes.
    std::uint8_t palette_read(std::uint32_t offset) const;          // window 0x0000-0x7FFF
    void palette_write(std::uint32_t offset, std::uint8_t value);
    std::uint8_t vram_read(std::uint32_t offset) const;
    void vram_write(std::uint32_t offset, std::uint8_t value);
    std::uint8_t sprite_ram_read(std::uint32_t offset) const;
    void sprite_ram_write(std::uint32_t offset, std::uint8_t value); // 0x7F2 requests a latch
    std::uint8_t control_read(int index) const;                      // index = address & 0x1F
    void control_write(int index, std::uint8_t value);

    // The memories, registers, latch state and the last composed frame (an
    // idle frame shows it again); not the graphics images. Without the
    // picture, the last composed frame is neither written nor read.
    void write_state(StateWriter& out, bool with_picture = true) const;
    void read_state(StateReader& in, bool with_picture = true);
    // True while the program has cleared the first 0x200 bytes of video RAM
    // and the first eight sprite entries (fewer than four non-zero words and
    // bytes): such a frame shows the last composed picture again.
    bool idle() const;

    void set_graphics(std::span<const std::uint8_t> tiles, std::span<const std::uint8_t> mask,
                      std::span<const std::uint8_t> sprites);
    void reset();

    // End of frame: copy the committed attributes (bytes 4-9 of every entry)
    // to the latched copy (bytes 10-15) when a latch was requested.
    void latch_sprites();
    // Composes one frame: tile maps, then sprites over them. Needs at least
    // kFramePixels pixels; only the first kFramePixels are written.
    void render_frame(std::span<std::uint32_t> frame);
    // render_frame in three steps, so that the rows may be composed in bands:
    // begin_compose settles the frame (an idle frame is finished there and
    // gives false); then compose_rows for row bands that together cover the
    // screen, at the same time for different bands; then end_compose.
    bool begin_compose(std::span<std::uint32_t> frame);
    void compose_rows(std::span<std::uint32_t> frame, int first_row, int end_row);
    void end_compose();
    // The tile-map pass alone, into a frame and a per-pixel level buffer of
    // kFramePixels entries each.
    void draw_tile_maps(std::span<std::uint32_t> frame, std::span<std::uint8_t> priority);

    // Tile-map control registers.
    //
    //   0x00+4p 0x01+4p   scroll X of map p (0-3), high byte first
    //   0x02+4p 0x03+4p   scroll Y of map p (0-3), high byte first
    //   0x10+m            7 6 5 4 3 2 1 0      (m = 0-5)
    //                     . . . . D P P P      P: priority 0-7, D: map not drawn
    //   0x16 0x17         stored only
    //   0x18+m            7 6 5 4 3 2 1 0
    //                     . . . . . B B B      B: colour bank, base 0x800 + 256 B
    //   0x1E 0x1F         stored only
    int map_priority(int m) const { return tmap_control[std::size_t(0x10 + m)] & 7; }
    bool map_disabled(int m) const { return (tmap_control[std::size_t(0x10 + m)] & 0x08) != 0; }
    int map_colour_bank(int m) const { return tmap_control[std::size_t(0x18 + m)] & 7; }
    int map_colour_base(int m) const { return 0x800 + 256 * map_colour_bank(m); }
    int map_scroll_x(int p) const { return control_word(4 * p); }
    int map_scroll_y(int p) const { return control_word(4 * p + 2); }
    // The map pixel at screen (0, 0) of scrolling map p, before it wraps to
    // the map's size: 0 in the normal screen mode. In the flipped mode each
    // map is shifted left by the screen width plus the generator's pipeline
    // delay, which differs from map to map.
    int map_origin_x(int p) const {
        constexpr int kScrollBaseX = -288;
        constexpr std::array<int, kScrollMapCount> kPipelineDelay = {48, 46, 45, 44};
        return screen_mode() ? kScrollBaseX - map_scroll_x(p) - kPipelineDelay[std::size_t(p)] : 0;
    }
    int map_origin_y(int p) const {
        constexpr int kScrollBaseY = -248;
        return screen_mode() ? kScrollBaseY - map_scroll_y(p) : 0;
    }

    // Sprite control bytes in the last sprite RAM entry (0 while sprite RAM
    // is not allocated).
    //
    //   0x7F2             any write requests a sprite latch
    //   0x7F4 0x7F5       sprite X offset, 16-bit, high byte first
    //   0x7F6             7 6 5 4 3 2 1 0
    //                     . . . . . . . S      S: screen mode (selects coordinate formulas)
    //   0x7F7             sprite Y offset
    int sprite_x_offset() const { return sprite_ram_read(0x7F4) * 256 + sprite_ram_read(0x7F5); }
    int sprite_y_offset() const { return sprite_ram_read(0x7F7); }
    bool screen_mode() const { return (sprite_ram_read(0x7F6) & 1) != 0; }

    // One sprite, decoded from the latched bytes 10-15 of its entry.
    //
    //   b10  7 6 5 4 3 2 1 0     W: width code (0:16 1:8 2:32 3:4), M: mirror X,
    //        W W M X X C C C     X: horizontal start in the cell, C: code bits 8-10
    //   b11  code bits 0-7
    //   b12  K K K K K K K 8     K: colour 0-127 (127 = shadow), 8: X bit 8
    //   b13  X bits 0-7
    //   b14  P P P Y Y H H V     P: priority, Y: vertical start, H: height code,
    //                            V: mirror Y
    //   b15  Y position
    struct Sprite {
        int width, height;     // 4, 8, 16 or 32 pixels
        bool flip_x, flip_y;
        int start_x, start_y;  // offset of the shown part inside the 32x32 cell
        int code;              // 0-2047
        int colour;            // 0-127
        int x, y;              // raw 9-bit X and 8-bit Y positions
        int priority;          // 0-7
        bool skipped;          // entry marked empty
    };
    static constexpr int size_from_code(int code) {
        constexpr int kSizes[4] = {16, 8, 32, 4};
        return kSizes[code & 3];
    }
    static Sprite decode_sprite(const std::uint8_t* latched); // points at byte 10 of an entry
    // Entry e (0-126) from its latched bytes; needs the sprite RAM allocated.
    Sprite latched_sprite(int e) const {
        return decode_sprite(sprite_ram.data() + std::size_t(e) * kSpriteEntryBytes + kLatchedAt);
    }

    // Colour index (0-8191) to 0xAARRGGBB; indices beyond the planes are black.
    std::uint32_t colour(std::size_t index) const;

private:
    int control_word(int index) const {
        return tmap_control[std::size_t(index)] * 256 + tmap_control[std::size_t(index + 1)];
    }
    // One tile map being drawn, screen row by screen row: its settings and
    // the cells of the current band (the screen rows that show one row of
    // map cells), read once per band, left to right.
    struct MapPass {
        static constexpr int kMaxCells = 37;            // 288 pixels starting inside a cell
        int map = 0;
        std::uint8_t level = 0;
        const std::uint32_t* pal = nullptr;             // colours of the map's bank
        int offset_y = 0;                               // scrolling maps: map row at screen row 0
        int first_column = 0;                           // map cell column at screen x 0
        int lead = 0;                                   // column inside that cell
        int count = 0;                                  // cells touched by a screen row
        int band_start = 0, band_end = 0;               // screen rows of the current band
        int band_row = 0;                               // tile row shown at band_start
        // Per cell k: offset of its tile in tile_gfx minus 8k, so that virtual
        // column v (screen x + lead) of tile row r reads source[v / 8] + 8r + v.
        std::array<std::ptrdiff_t, kMaxCells> source{};
        // Per tile row r and cell k: the pixels to draw, bit c = column c.
        std::array<std::array<std::uint8_t, kMaxCells>, 8> columns{};
    };
    MapPass start_map(int m, int level) const;
    void make_tile_rows();
    void read_band(MapPass& pass, int y) const;
    void draw_map_row(MapPass& pass, int y, std::uint32_t* frame, std::uint8_t* priority);
    // The tile maps on rows first_row .. end_row - 1; colours_ refreshed before.
    void draw_tile_rows(std::uint32_t* frame, std::uint8_t* priority, int first_row, int end_row);
    // Runs after the tile maps of the same rows, whose tiles_above_ planes
    // stand for the layer_priority test; colours_ refreshed before.
    void draw_sprites(std::uint32_t* frame, int first_row, int end_row);
    void refresh_colours(std::size_t first, std::size_t count);

    // Per tile code (0-0x3FFF): its eight mask rows as the bytes of one
    // word, row r in bits 8r-8r+7 with bit c = column c; made from tile_mask
    // by set_graphics.
    std::vector<std::uint64_t> tile_rows_;
    // Colours 0x000-0xFFF (sprites then tile maps) converted once per frame;
    // nothing shown uses an index above 0xFFF.
    std::array<std::uint32_t, 0x1000> colours_{};
    bool compose_tiles_ = false;   // this frame draws tile maps (set by begin_compose)
    bool compose_sprites_ = false; // ... and sprites
    // Tile-map pixels already drawn by a map above the one being drawn.
    ScreenBits tiles_drawn_;
    // Per sprite priority p: the pixels whose tile-map level is above p,
    // which hide a sprite of priority p.
    std::array<ScreenBits, 8> tiles_above_;
    // Pixels a sprite has covered this frame (mirrors sprite_coverage).
    ScreenBits sprites_drawn_;
};

} // namespace mw
