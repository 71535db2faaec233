// The demo set's pictures and sounds, drawn by code. Everything here is
// integer arithmetic on fixed seeds, so regenerating the set gives the same
// bytes on any machine.
#include "demo/demo_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "shared/error.h"
#include "shared/pixel_font.h"

namespace mw::demo {

namespace {

// ---------------------------------------------------------------------------
// Image sizes of the prepared set.
constexpr std::size_t kTileGfxSize = 786432;  // 12288 tiles of 64 bytes
// This has more room than the pixel data needs: TileSheet::put takes only codes below kTileCodes,
// so the masks of codes 12288 to 16383 stay 0.
constexpr std::size_t kTileMaskSize = 131072; // 16384 tiles of 8 bytes
// Room for 2048 codes of 512 bytes, each a 32 x 32 cell with two pixels to the byte.
constexpr std::size_t kSpriteGfxSize = 1048576;
constexpr int kTileCodes = int(kTileGfxSize / 64);
// TileSheet::intern counts upwards from here without looking at what put has drawn, so the fixed
// tiles (letters, title pages, bulbs) need lower codes, or a map tile replaces them.
constexpr int kFirstSharedTile = 0x400;       // background tiles from here on

// Canvas::to_cells cuts this into 64 columns of 8, and wave() relies on 512 * 128 being one full
// turn of isin, so the width can't change alone.
constexpr int kMapWidth = 512;   // a scrolling map, in pixels
constexpr int kMapRows = 28;     // cell rows on screen (scroll Y puts rows 0-27 there)
constexpr int kMapHeight = kMapRows * 8;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Gives `a` at num = 0 and `b` at num = den; num has to stay between them for the result to fit a
// byte. The division drops the fraction towards `a`: from 255 to 140 at 1/7 is 255 - 115 / 7 =
// 239.
Rgb mix(Rgb a, Rgb b, int num, int den) {
    auto m = [&](int x, int y) { return std::uint8_t(x + (y - x) * num / den); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A small linear congruential generator: the same stars and textures on
// every platform.
struct Lcg {
    // Each draw depends on all the draws before it, so adding, dropping or reordering one changes
    // everything painted later from the same generator.
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped and 24
        // bits remain.
        return state >> 8;
    }
    // Gives 0 to n - 1; n must be positive.
    int below(int n) { return int(next() % std::uint32_t(n)); }
};

// 4 x 4 ordered dither thresholds, 0-15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// ---------------------------------------------------------------------------
// Tiles: 64 pixel bytes (colour offsets in the map's bank, 0 = transparent)
// and the mask derived from them.
using TilePixels = std::array<std::uint8_t, 64>;

// Holds the pixel and mask images that both maps and the fixed tiles share. Fixed tiles go in by
// put under a chosen code, map tiles by intern, which chooses the code. Both images start as 0, so
// a code not drawn is a transparent tile.
class TileSheet {
public:
    TileSheet() : gfx_(kTileGfxSize, 0), mask_(kTileMaskSize, 0) {}

    // Draws over whatever the code held before. It does not enter the tile in `known_`, so intern
    // won't reuse a tile that was put directly.
    void put(int code, const TilePixels& px) {
        if (code < 0 || code >= kTileCodes) {
            throw Error("demo art: tile code out of range");
        }
        std::memcpy(&gfx_[std::size_t(code) * 64], px.data(), 64);
        for (int r = 0; r < 8; ++r) {
            std::uint8_t m = 0;
            for (int c = 0; c < 8; ++c) {
                if (px[std::size_t(r * 8 + c)] != 0) {
                    m = std::uint8_t(m | (0x80 >> c));
                }
            }
            // One byte per row with the leftmost pixel in bit 7: a row with pixels only in columns
            // 0 and 2 gives 0xA0.
            mask_[std::size_t(code) * 8 + std::size_t(r)] = m;
        }
    }

    // Code 0 for a fully transparent tile, else the code of an identical
    // tile drawn before, else a new one.
    int intern(const TilePixels& px) {
        // This relies on tile 0 staying blank in the sheet, since no pixels are written for it
        // here.
        if (std::all_of(px.begin(), px.end(), [](std::uint8_t v) { return v == 0; })) {
            return 0;
        }
        // Tiles are compared by colour offsets alone, so both maps may share one code although
        // they use different palette banks.
        auto it = known_.find(px);
        if (it != known_.end()) {
            return it->second;
        }
        // From 0x400 there is room for 11264 different tiles; two maps of 28 x 64 cells need at
        // most 3584.
        if (next_ >= kTileCodes) {
            throw Error("demo art: out of tile codes");
        }
        const int code = next_++;
        put(code, px);
        known_.emplace(px, code);
        return code;
    }

    std::vector<std::uint8_t> gfx_;
    std::vector<std::uint8_t> mask_;

private:
    // An ordered map serves here because std::array already compares element by element, so no
    // hash is needed.
    std::map<TilePixels, int> known_;
    int next_ = kFirstSharedTile;
};

// A scrolling map painted as pixels, 512 wide (wrapping) and 224 high.
class Canvas {
public:
    Canvas() : px_(std::size_t(kMapWidth) * kMapHeight, 0) {}
    // Rows outside the picture are dropped while columns wrap, so shapes may hang over any edge
    // without a check of their own.
    void set(int x, int y, int v) {
        if (y < 0 || y >= kMapHeight) {
            return;
        }
        // The remainder of a negative number is negative in C++, hence the second step: x = -1
        // gives -1 + 512 = 511.
        x = ((x % kMapWidth) + kMapWidth) % kMapWidth;
        px_[std::size_t(y) * kMapWidth + std::size_t(x)] = std::uint8_t(v);
    }
    // Wraps x like set but doesn't check y, which must be 0 to kMapHeight - 1.
    int get(int x, int y) const {
        x = ((x % kMapWidth) + kMapWidth) % kMapWidth;
        return px_[std::size_t(y) * kMapWidth + std::size_t(x)];
    }
    void fill_rect(int x0, int y0, int x1, int y1, int v) { // inclusive
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                set(x, y, v);
            }
        }
    }

    // Cuts the picture into tiles: 64 x 64 cells, high byte first; the rows
    // below the picture stay 0.
    std::vector<std::uint8_t> to_cells(TileSheet& sheet) const {
        // 64 x 64 cells of two bytes. The picture fills the first 28 rows, 3584 bytes.
        std::vector<std::uint8_t> cells(8192, 0);
        for (int row = 0; row < kMapRows; ++row) {
            for (int col = 0; col < 64; ++col) {
                TilePixels t{};
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) {
                        t[std::size_t(r * 8 + c)] = std::uint8_t(get(col * 8 + c, row * 8 + r));
                    }
                }
                // Cells are visited row by row, and new codes are given in that order, so the
                // visiting order decides the bytes of both the map and the tile sheet.
                const int code = sheet.intern(t);
                const std::size_t at = std::size_t(row * 64 + col) * 2;
                // Code 0x412 is stored as 0x04, 0x12.
                cells[at] = std::uint8_t(code >> 8);
                cells[at + 1] = std::uint8_t(code);
            }
        }
        return cells;
    }

private:
    std::vector<std::uint8_t> px_;
};

// sin over a 512-pixel period times `amplitude`, `cycles` times per map width.
int wave(int x, int cycles, int amplitude, std::uint32_t phase) {
    // x = 512 adds `cycles` * 65536 to the phase, and isin looks at the low 16 bits only, so with
    // whole cycles the curve meets itself at the map's seam. The result lies within plus and minus
    // `amplitude`, rounded towards 0.
    return isin(std::uint32_t(x * cycles * 128) + phase) * amplitude / 32767;
}

// ---------------------------------------------------------------------------
// Palettes: 256 colours per tile-map bank (0x800 + 256 * bank), 16 pens per
// sprite colour (colour * 16 + pen).
struct Palettes {
    // Both tables start black, and entries that fill_palettes doesn't set stay so. The accessors
    // check no range: banks are 0-7, sprite colours 0-127.
    std::array<Rgb, 2048> sprites{};
    std::array<Rgb, 2048> tiles{};
    Rgb& tile(int bank, int offset) { return tiles[std::size_t(bank * 256 + offset)]; }
    Rgb& sprite(int colour, int pen) { return sprites[std::size_t(colour * 16 + pen)]; }
};

// Splits the colours into three planes of 0x800 bytes, red, green, then blue: colour 5 ends up at
// 0x005, 0x805 and 0x1005.
std::vector<std::uint8_t> planes(const std::array<Rgb, 2048>& colours) {
    std::vector<std::uint8_t> out(0x1800);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        out[i] = colours[i].r;
        out[0x800 + i] = colours[i].g;
        out[0x1000 + i] = colours[i].b;
    }
    return out;
}

// Colour offsets of map 0 (bank 0).
constexpr int kMoon = 8;       // 8-15, light to shade
// These offsets are shared between fill_palettes, which colours them, and the painters, which draw
// with them. The star, window and bulb offsets come from ArtSymbols instead and must stay clear of
// the ranges used in the same bank.
constexpr int kSky = 16;       // 16-47, top to horizon
constexpr int kFarHills = 48;  // 48-55
constexpr int kNearHills = 56; // 56-63

// Map 1 (bank 1).
constexpr int kDarkWindow = 3;
constexpr int kPine = 16;      // 16-19
constexpr int kTrunk = 20;     // 20-21
constexpr int kStone = 24;     // 24-27, light to dark
constexpr int kMortar = 28;
constexpr int kRoof = 32;      // 32-34
constexpr int kDoor = 36;
constexpr int kDoorFrame = 37;
constexpr int kGrass = 40;     // 40-41
constexpr int kSoil = 42;      // 42-44
constexpr int kIron = 48;

// Fixed map 4 (bank 2).
constexpr int kText = 1;
constexpr int kTextShadow = 2;
constexpr int kTitleLight = 3;
constexpr int kTitleShadow = 4;
constexpr int kBand = 5;
constexpr int kBandEdge = 6;
constexpr int kTitleDeep = 7;
constexpr int kMarquee = 9;
constexpr int kMarqueeTrim = 10;

void fill_palettes(Palettes& p, const ArtSymbols& s) {
    // Map 0: night sky.
    for (int k = 0; k < 4; ++k) {
        // All four entries get the same colour, so stars painted with different ones look alike
        // until the entries are changed separately.
        p.tile(0, s.star_colour + k) = {200, 200, 255};
    }
    for (int k = 0; k < 8; ++k) {
        p.tile(0, kMoon + k) = mix({255, 250, 224}, {140, 130, 120}, k, 7);
    }
    const Rgb top{6, 6, 30}, middle{40, 22, 84}, horizon{176, 70, 112};
    for (int k = 0; k < 32; ++k) {
        // Two ramps joined at the middle colour: k = 0 is the top, k = 19 and k = 20 are both the
        // middle, and k = 31 is the horizon.
        p.tile(0, kSky + k) = k < 20 ? mix(top, middle, k, 19) : mix(middle, horizon, k - 20, 11);
    }
    for (int k = 0; k < 8; ++k) {
        p.tile(0, kFarHills + k) = mix({70, 46, 110}, {34, 24, 66}, k, 7);
        p.tile(0, kNearHills + k) = mix({38, 40, 74}, {16, 18, 38}, k, 7);
    }
    // Map 1: trees, manor, ground.
    p.tile(1, s.window_colour) = {255, 200, 80};
    p.tile(1, s.window_colour + 1) = {250, 180, 70};
    p.tile(1, kDarkWindow) = {26, 26, 46};
    for (int k = 0; k < 4; ++k) {
        p.tile(1, kPine + k) = mix({28, 74, 50}, {6, 24, 20}, k, 3);
        p.tile(1, kStone + k) = mix({104, 100, 120}, {46, 42, 60}, k, 3);
    }
    p.tile(1, kTrunk) = {70, 46, 32};
    p.tile(1, kTrunk + 1) = {44, 28, 22};
    p.tile(1, kMortar) = {32, 28, 42};
    p.tile(1, kRoof) = {84, 44, 66};
    p.tile(1, kRoof + 1) = {62, 32, 52};
    p.tile(1, kRoof + 2) = {42, 22, 38};
    p.tile(1, kDoor) = {56, 32, 22};
    p.tile(1, kDoorFrame) = {96, 70, 44};
    p.tile(1, kGrass) = {36, 84, 44};
    p.tile(1, kGrass + 1) = {24, 60, 34};
    p.tile(1, kSoil) = {56, 40, 32};
    p.tile(1, kSoil + 1) = {44, 30, 26};
    p.tile(1, kSoil + 2) = {32, 24, 22};
    p.tile(1, kIron) = {14, 14, 22};
    // Fixed map 4: text, title band, marquee.
    p.tile(2, kText) = {240, 240, 250};
    p.tile(2, kTextShadow) = {20, 16, 40};
    p.tile(2, kTitleLight) = {255, 236, 120};
    p.tile(2, kTitleShadow) = {70, 30, 10};
    p.tile(2, kBand) = {24, 32, 104};
    p.tile(2, kBandEdge) = {90, 120, 220};
    p.tile(2, kTitleDeep) = {255, 160, 40};
    p.tile(2, kMarquee) = {60, 10, 24};
    p.tile(2, kMarqueeTrim) = {200, 150, 40};
    for (int k = 0; k < 4; ++k) {
        // One of the four is lit. Each bulb tile is drawn with its own entry, so which bulb shines
        // depends on the palette, not on the pixels.
        p.tile(2, s.bulb_colour + k) = k == 0 ? Rgb{255, 240, 144} : Rgb{96, 40, 16};
    }

    // Sprites. Orbs: pens 1-7 from the highlight to the rim, 8 the outline.
    const Rgb orb[3][3] = {{{255, 255, 255}, {80, 130, 240}, {14, 20, 80}},
                           {{255, 255, 236}, {240, 110, 70}, {70, 14, 20}},
                           {{255, 255, 255}, {80, 200, 100}, {10, 60, 24}}};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 7; ++k) {
            // Pen 1 is the highlight, pen 4 (k = 3) exactly the body colour, and pen 7 three
            // quarters of the way to the dark colour.
            p.sprite(1 + c, 1 + k) = k < 3 ? mix(orb[c][0], orb[c][1], k, 3) : mix(orb[c][1], orb[c][2], k - 3, 4);
        }
        // The outline is half as bright as the dark colour, which sets it off from pen 7 beside
        // it.
        p.sprite(1 + c, 8) = mix(orb[c][2], {0, 0, 0}, 1, 2);
    }
    p.sprite(4, 1) = {240, 244, 255}; // ghost
    p.sprite(4, 2) = {184, 196, 236};
    p.sprite(4, 4) = {20, 20, 50};
    p.sprite(4, 5) = {130, 40, 84};
    p.sprite(5, 1) = {84, 52, 104};   // bat
    p.sprite(5, 2) = {126, 74, 156};
    p.sprite(5, 3) = {52, 24, 66};
    p.sprite(5, 4) = {255, 64, 40};
    p.sprite(6, 1) = {255, 255, 255}; // sparkle
    p.sprite(6, 2) = {255, 236, 120};
    p.sprite(6, 3) = {250, 160, 40};
    p.sprite(7, 1) = {124, 26, 44};   // player
    p.sprite(7, 2) = {184, 52, 62};
    p.sprite(7, 3) = {250, 204, 160};
    p.sprite(7, 4) = {44, 32, 66};
    p.sprite(7, 5) = {255, 220, 90};
    p.sprite(7, 6) = {255, 255, 210};
    p.sprite(7, 7) = {104, 62, 32};
    p.sprite(7, 8) = {12, 10, 20};
    p.sprite(7, 9) = {255, 255, 255};
    p.sprite(7, 10) = {206, 164, 64};
}

// ---------------------------------------------------------------------------
// Map 0: night sky with stars and a moon over two ranges of hills.
Canvas paint_sky(const ArtSymbols& s) {
    // Painted from back to front, sky, stars, moon, hills, because each layer simply replaces the
    // pixels under it.
    Canvas c;
    for (int y = 0; y < kMapHeight; ++y) {
        for (int x = 0; x < kMapWidth; ++x) {
            // The level counts sixteenths of a colour step and reaches the last colour, 31, at row
            // 186. The threshold decides which pixels round up: in row 3 the level is 8, and
            // thresholds 15, 7, 13, 5 give steps 1, 0, 1, 0, an even mix of two colours.
            int level = (y * 31 * 16) / 186 + kBayer[y & 3][x & 3];
            // Below row 186 the level would pass the 32 sky colours, hence the limit.
            c.set(x, y, kSky + std::min(31, level / 16));
        }
    }
    Lcg rng{20240607u};
    for (int n = 0; n < 150; ++n) {
        // Each draw has its own statement to fix the order of the draws; as arguments of a single
        // call their order would be left to the compiler.
        const int x = rng.below(kMapWidth);
        // Stars lie in rows 2 to 137, so the rays stay inside the picture; those low enough to
        // meet the hills are painted over later.
        const int y = 2 + rng.below(136);
        const int v = s.star_colour + rng.below(4);
        c.set(x, y, v);
        if (rng.below(10) == 0) { // a brighter star with short rays
            c.set(x - 1, y, v);
            c.set(x + 1, y, v);
            c.set(x, y - 1, v);
            c.set(x, y + 1, v);
        }
    }
    // The moon: lit from the upper left, with three craters.
    const int mx = 392, my = 44, mr = 17;
    const int craters[3][3] = {{386, 38, 4}, {399, 50, 3}, {390, 53, 2}};
    for (int y = my - mr; y <= my + mr; ++y) {
        for (int x = mx - mr; x <= mx + mr; ++x) {
            const int d2 = (x - mx) * (x - mx) + (y - my) * (y - my);
            if (d2 > mr * mr) {
                continue;
            }
            // Distance is measured from a point 8 pixels left of and above the centre, which puts
            // the light there.
            const int lx = x - (mx - 8), ly = y - (my - 8);
            // The root is cut to a whole number before scaling. On the disc it is at most 28, and
            // 28 * 7 / 34 = 5, so a crater's extra 2 still ends within the eight moon colours.
            int shade = int(std::sqrt(double(lx * lx + ly * ly))) * 7 / 34;
            for (const auto& cr : craters) {
                if ((x - cr[0]) * (x - cr[0]) + (y - cr[1]) * (y - cr[1]) <= cr[2] * cr[2]) {
                    shade += 2;
                }
            }
            c.set(x, y, kMoon + std::min(7, shade));
        }
    }
    // Far and near hills: sums of sines with whole periods across the map.
    for (int x = 0; x < kMapWidth; ++x) {
        // The amplitudes add up to 17, so the far ridge stays in rows 125 to 159.
        const int far = 142 + wave(x, 2, 10, 0x2000) + wave(x, 5, 5, 0x5000) + wave(x, 11, 2, 0);
        for (int y = far; y < kMapHeight; ++y) {
            // One shade darker every 6 rows below the ridge, then constant from 42 rows down.
            c.set(x, y, kFarHills + std::min(7, (y - far) / 6));
        }
        // The near ridge stays in rows 157 to 183 and is painted second, covering the far hills'
        // lower part.
        const int near = 170 + wave(x, 3, 9, 0x9000) + wave(x, 7, 4, 0x1000);
        for (int y = near; y < kMapHeight; ++y) {
            c.set(x, y, kNearHills + std::min(7, (y - near) / 5));
        }
    }
    return c;
}

// ---------------------------------------------------------------------------
// Map 1: pines, the manor and the ground; transparent above.
void pine(Canvas& c, int cx, int height, int ground) {
    // `ground` is the first ground row under the trunk; the tree ends one row above it.
    const int top = ground - height;
    // The trunk is 10 rows high, but the branches drawn next reach down over its top two, leaving
    // 8 in view.
    for (int y = ground - 10; y < ground; ++y) {
        for (int x = cx - 2; x <= cx + 1; ++x) {
            c.set(x, y, kTrunk + (x >= cx ? 1 : 0));
        }
    }
    for (int y = top; y < ground - 8; ++y) {
        const int from_top = y - top;
        // Branches come in tiers of 14 rows. The middle term widens each tier and starts again at
        // the next, while the last grows down the whole tree: row 13 has half width 1 + 8 + 3 =
        // 12, row 14 drops to 1 + 0 + 3 = 4.
        const int half = 1 + (from_top % 14) * 5 / 8 + from_top / 4;
        for (int x = cx - half; x <= cx + half; ++x) {
            int v = kPine + (x < cx ? 0 : 1);
            // The darkest green outlines the sides and fills each tier's last row, so the tiers
            // stand apart.
            if (x == cx - half || x == cx + half || (from_top % 14) == 13) {
                v = kPine + 3;
            } else if ((x + y) % 7 == 0) {
                v = kPine + 2;
            }
            c.set(x, y, v);
        }
    }
}

void stone_wall(Canvas& c, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // A course is five rows of stone and one of mortar. Blocks are 12 wide, and odd
            // courses shift by 6: upright joints fall at x0 + 11, x0 + 23 in even courses and x0 +
            // 5, x0 + 17 in odd ones.
            const int course = (y - y0) / 6;
            const bool joint = (y - y0) % 6 == 5 || (x - x0 + (course & 1) * 6) % 12 == 11;
            int v = joint ? kMortar : kStone + ((x * 7 + y * 3) % 11 == 0 ? 2 : 1);
            // The outer columns replace stone and mortar alike, light on the left and dark on the
            // right, giving the wall its lit and shaded edges.
            if (x == x0) {
                v = kStone;
            } else if (x == x1) {
                v = kStone + 3;
            }
            c.set(x, y, v);
        }
    }
}

// A window (or door) of w x h pixels with an arched top; `mullion` adds the
// cross of a window frame.
void window_at(Canvas& c, int x0, int y0, int w, int h, int v, bool mullion) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // Only the top w / 2 rows are rounded; the rest is a plain rectangle.
            if (y - y0 < w / 2) {
                // Distances are doubled so that the middle between two pixels is a whole number.
                // For w = 8 the top row has dy = -8 and dx odd, at least 1 + 64 > 64, so it stays
                // empty; the next has dy = -6 and keeps the six pixels with |dx| up to 5.
                const int dx = 2 * x - (2 * x0 + w - 1), dy = 2 * y - (2 * y0 + w);
                if (dx * dx + dy * dy > w * w) {
                    continue;
                }
            }
            const bool frame = mullion && (x - x0 == w / 2 || y - y0 == h / 2);
            c.set(x, y, frame ? kMortar : v);
        }
    }
}

void roof(Canvas& c, int cx, int top, int bottom, int half_at_bottom, int shade) {
    for (int y = top; y <= bottom; ++y) {
        // Widens evenly to exactly half_at_bottom in the last row. Adding 1 keeps the divisor
        // above 0 for a roof of a single row.
        const int half = half_at_bottom * (y - top + 1) / (bottom - top + 1);
        for (int x = cx - half; x <= cx + half; ++x) {
            // Every fourth row is dark, as the edge of a row of tiles, whatever `shade` is.
            c.set(x, y, kRoof + ((y - top) % 4 == 3 ? 2 : shade));
        }
    }
}

Canvas paint_manor(const ArtSymbols& s) {
    Canvas c;
    // Between 196 and 200, with four whole waves so that it joins at the seam. The pines, the soil
    // and the fence all stand on this same line.
    auto ground_at = [](int x) { return 198 + wave(x, 4, 2, 0); };

    // Pines behind the fence, around the manor.
    const int pines[][2] = {{22, 72}, {64, 54}, {108, 86}, {150, 62}, {196, 48}, {228, 70}, {468, 68}, {500, 52}};
    // The pine at 500 has branches as wide as 19, reaching x = 519, which Canvas::set wraps to 7
    // on the left side of the map.
    for (const auto& p : pines) {
        pine(c, p[0], p[1], ground_at(p[0]));
    }

    // The manor: a main block, a tall tower on the left, a smaller one on
    // the right, lit and dark windows, and a door.
    stone_wall(c, 262, 128, 438, 199);
    // The main roof comes before the towers, which then cover it where they rise in front.
    roof(c, 350, 98, 127, 96, 0);
    // The walls end in row 199 since the ground starts at 200 at the lowest; the ground painted
    // later hides their uneven foot.
    stone_wall(c, 288, 84, 322, 199);
    roof(c, 305, 40, 83, 22, 1);
    stone_wall(c, 402, 100, 426, 199);
    roof(c, 414, 70, 99, 16, 1);
    // Row 110 is deep enough for the whole foot of the chimney to meet the roof, even on its outer
    // side.
    c.fill_rect(372, 86, 380, 110, kStone + 2); // chimney
    c.fill_rect(370, 84, 382, 86, kStone + 3);
    int n = 0;
    for (int row = 0; row < 2; ++row) {
        for (int x = 334; x <= 390; x += 20) {
            // `n` runs on over both rows of three windows. The test gives 0 for n = 0 in the upper
            // row and for n = 4, (20 + 1) % 3, in the lower, so those two are dark; the others
            // alternate between the two window colours.
            const int lit = (n * 5 + row) % 3 != 0 ? s.window_colour + (n & 1) : kDarkWindow;
            window_at(c, x, 140 + row * 24, 8, 12, lit, true);
            ++n;
        }
    }
    window_at(c, 301, 100, 8, 14, s.window_colour, true);
    window_at(c, 301, 130, 8, 14, kDarkWindow, true);
    window_at(c, 411, 120, 6, 10, s.window_colour + 1, false);
    window_at(c, 272, 146, 8, 12, s.window_colour + 1, true);
    window_at(c, 411, 150, 6, 10, kDarkWindow, false);
    window_at(c, 344, 184, 14, 16, kDoorFrame, false);
    // Smaller than the frame by 2 pixels on the left, right and top, and painted over it, so the
    // frame shows as a border.
    window_at(c, 346, 186, 10, 14, kDoor, false);

    // Ground with grass on top.
    Lcg rng{77u};
    // One generator serves all columns from left to right, and the number of draws depends on the
    // depth, so a change to the ground line alters the texture of every column after it.
    for (int x = 0; x < kMapWidth; ++x) {
        const int g = ground_at(x);
        for (int y = g; y < kMapHeight; ++y) {
            const int depth = y - g;
            int v;
            // The first two rows are always grass. The next two are grass one time in three, which
            // frays the lower edge; the draw is made only at those depths.
            if (depth < 2 || (depth < 4 && rng.below(3) == 0)) {
                v = kGrass + rng.below(2);
            } else {
                // Soil darkens at depths 8 and 16. One pixel in five takes the next shade early,
                // which blurs the steps.
                v = kSoil + std::min(2, depth / 8 + (rng.below(5) == 0 ? 1 : 0));
            }
            c.set(x, y, v);
        }
        if (rng.below(4) == 0) {
            c.set(x, g - 1, kGrass); // tufts
        }
    }

    // An iron fence in front of everything but the manor's gate.
    for (int x = 0; x < kMapWidth; ++x) {
        // The gap, columns 337 to 365, is wider than the door frame at 344 to 357.
        if (x > 336 && x < 366) {
            continue;
        }
        const int g = ground_at(x);
        // A post every 6 pixels; the two rails below run through every column outside the gap.
        if (x % 6 == 0) {
            for (int y = g - 14; y < g; ++y) {
                c.set(x, y, kIron);
            }
            c.set(x, g - 15, kIron);
        }
        c.set(x, g - 11, kIron);
        c.set(x, g - 4, kIron);
    }
    return c;
}

// ---------------------------------------------------------------------------
// The letters of the pixel font the demo's tiles hold, in the order they
// are put: upper case, digits and the programs' punctuation.
constexpr std::string_view kTileLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.:!,'/?()";

// Page 0: white letters with a shadow, on nothing (transparent).
TilePixels small_letter(const Glyph& g) {
    TilePixels t{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The letter takes columns 1 to 5 and rows 0 to 6, its shadow one pixel right and
            // down, so both fit in the tile. The letter is tested first and wins where they
            // overlap.
            if (glyph_pixel(g, x - 1, y)) {
                t[std::size_t(y * 8 + x)] = kText;
            } else if (glyph_pixel(g, x - 2, y - 1)) {
                t[std::size_t(y * 8 + x)] = kTextShadow;
            }
        }
    }
    return t;
}

// The title letters: 8 x 16, rows doubled, light yellow turning orange, a
// dark shadow, on the blue band with a light edge at its top and bottom.
void title_letter(const Glyph* g, TilePixels& top, TilePixels& bottom) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            int v = (y == 0 || y == 15) ? kBandEdge : kBand;
            // A null glyph gives the bare band. Either way all pixels of both tiles are written,
            // so the caller can reuse the same two arrays.
            if (g != nullptr) {
                // The limits on y are needed: (0 - 1) / 2 is 0 in C++, so without them the glyph's
                // first row would also appear in row 0, on the band's edge. The colour changes at
                // the tile border, inside the glyph's doubled row 3.
                if (y >= 1 && y <= 14 && glyph_pixel(*g, x - 1, (y - 1) / 2)) {
                    v = y < 8 ? kTitleLight : kTitleDeep;
                } else if (y >= 2 && y <= 15 && glyph_pixel(*g, x - 2, (y - 2) / 2)) {
                    v = kTitleShadow;
                }
            }
            (y < 8 ? top : bottom)[std::size_t((y & 7) * 8 + x)] = std::uint8_t(v);
        }
    }
}

// A marquee bulb on a dark strip with gold trim.
TilePixels bulb(int colour) {
    TilePixels t{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Twice the distance from the tile's centre, which lies between pixels, so both values
            // are odd.
            const int dx = 2 * x - 7, dy = 2 * y - 7;
            int v = (y == 0 || y == 7) ? kMarqueeTrim : kMarquee;
            // 25 + 1 = 26 is inside and 25 + 9 = 34 is not, so rows 1 to 6 are 2, 4, 6, 6, 4 and 2
            // pixels wide and the trim rows stay untouched.
            if (dx * dx + dy * dy <= 26) {
                v = colour;
            }
            t[std::size_t(y * 8 + x)] = std::uint8_t(v);
        }
    }
    return t;
}

void draw_fixed_tiles(TileSheet& sheet, const ArtSymbols& s) {
    TilePixels top{}, bottom{};
    title_letter(nullptr, top, bottom); // the band without a letter (space)
    sheet.put(s.title_top_page * 256 + ' ', top);
    sheet.put(s.title_bottom_page * 256 + ' ', bottom);
    for (const char ch : kTileLetters) {
        const Glyph* g = find_glyph(ch);
        if (g == nullptr) {
            throw Error("demo art: no glyph for a tile letter");
        }
        const int c = static_cast<unsigned char>(ch);
        sheet.put(c, small_letter(*g));
        title_letter(g, top, bottom);
        sheet.put(s.title_top_page * 256 + c, top);
        sheet.put(s.title_bottom_page * 256 + c, bottom);
    }
    for (int k = 0; k < 4; ++k) {
        sheet.put(s.bulb_code + k, bulb(s.bulb_colour + k));
    }
}

// ---------------------------------------------------------------------------
// Sprites: 32 x 32 cells of 4-bit pens, four 16 x 16 quadrants.
class SpriteSheet {
public:
    // Every pixel starts as pen 15, the transparent one for sprites, unlike the tiles, where it is
    // 0.
    SpriteSheet() : gfx_(kSpriteGfxSize, 0xFF) {}
    // Nothing is checked: x and y must be 0 to 31, and `pen` 0 to 15, since a larger one would
    // spill into the neighbouring pixel or be cut off.
    void set(int code, int x, int y, int pen) {
        const std::size_t quadrant = std::size_t((y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0));
        // A quadrant is 128 bytes, 8 per row, in the order upper left, upper right, lower left,
        // lower right. Pixel (17, 5) is at 128 + 5 * 8 + 0 = 168 within its cell.
        const std::size_t at = std::size_t(code) * 512 + quadrant * 128 + std::size_t(y & 15) * 8 +
                               std::size_t((x & 15) >> 1);
        // Even columns are the high half of the byte; the other half must be kept, as it may
        // already be drawn.
        if (x & 1) {
            gfx_[at] = std::uint8_t((gfx_[at] & 0xF0) | pen);
        } else {
            gfx_[at] = std::uint8_t((gfx_[at] & 0x0F) | (pen << 4));
        }
    }
    // Rows of text art: '.' transparent, '1'-'9' and 'A'-'E' pens 1-14.
    template <std::size_t N>
    void art(int code, int x0, int y0, const char* const (&rows)[N]) {
        for (std::size_t y = 0; y < N; ++y) {
            // Catches a row mistyped in the tables below, which would otherwise shift the picture
            // or read past its end. Arrays must hold as many strings as they declare, because a
            // left-out row would be a null pointer here.
            if (std::strlen(rows[y]) != 16) {
                throw Error("demo art: sprite rows must be 16 wide");
            }
            for (int x = 0; x < 16; ++x) {
                const char ch = rows[y][x];
                // Dots are skipped rather than written, so art can be laid over pixels already
                // drawn.
                if (ch != '.') {
                    set(code, x0 + x, y0 + int(y), ch <= '9' ? ch - '0' : ch - 'A' + 10);
                }
            }
        }
    }
    std::vector<std::uint8_t> gfx_;
};

constexpr const char* kGhostA[16] = {
    "................", ".....111111.....", "...1111111111...", "..111111111111..",
    "..114411114411..", ".11144111144111.", ".11111111111111.", ".11111155111111.",
    ".11111555511111.", ".21111155111112.", ".22111111111122.", ".22211111111222.",
    ".22222222222222.", ".222.2222.2222..", ".22...22...22...", "................",
};
// The same as kGhostA but for the hem, which is mirrored left to right, so alternating the two
// makes it sway.
constexpr const char* kGhostB[16] = {
    "................", ".....111111.....", "...1111111111...", "..111111111111..",
    "..114411114411..", ".11144111144111.", ".11111111111111.", ".11111155111111.",
    ".11111555511111.", ".21111155111112.", ".22111111111122.", ".22211111111222.",
    ".22222222222222.", "..2222.2222.222.", "...22...22...22.", "................",
};
constexpr const char* kBatUp[16] = {
    "................", "2..............2", "22............22", "322...1..1...223",
    "3222..1111..2223", "3222211441122223", "3322211111122233", ".332221111222333",
    "..3322211222333.", "...3322112233...", "....33.11.33....", ".......11.......",
    "................", "................", "................", "................",
};
// Ears and eyes are in the same rows as in kBatUp, so the head holds still while the wings move.
constexpr const char* kBatDown[16] = {
    "................", "................", "................", "......1..1......",
    "......1111......", ".....114411.....", "....21111112....", "...2221111222...",
    "..322221122223..", ".332222112222333", "332222.11.222233", "32222..11..22223",
    "3222........2223", "322..........223", "32............23", "3..............3",
};
// Shared by both hero frames. Its 24 rows and the 8 rows of legs make up the 32 of a cell.
constexpr const char* kHeroTop[24] = {
    "......88........", ".....8448.......", ".....84448......", "....844448......",
    "....8444448.....", "...844444448....", ".8888888888888..", "....8333338.....",
    "....8393938.....", "....8333338.....", ".....83338......", "....8111118.....",
    "...812222218....", "..81222222218...", "..81221222218...", "..812212222188..",
    "..81221222218668", "..8122AA22218558", "..81221222218668", "..812212222218..",
    "..812212222218..", "..812212222218..", "..811111111118..", "...8111111118...",
};
constexpr const char* kHeroStand[8] = {
    "...8111881118...", "....811..118....", "....811..118....", "....877..778....",
    "....877..778....", "...8777..7778...", "...8888..8888...", "................",
};
constexpr const char* kHeroStride[8] = {
    "...81118.8118...", "...8118..8118...", "..8118....8118..", "..8778....8778..",
    "..8778....8778..", ".87778....87778.", ".88888....88888.", "................",
};

// A shaded ball: pens 1-7 by distance from a highlight up and left of the
// centre, pen 8 on the rim.
void orb(SpriteSheet& s, int code, int size) {
    // Coordinates are doubled here too, so the radius `size` / 2 becomes `size` and the centre
    // falls between pixels. `size` can be at most 32, one cell.
    const int r2 = size * size; // radius size/2, in half-pixels squared below
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;
            const int d2 = dx * dx + dy * dy;
            if (d2 > r2) {
                continue;
            }
            // A ring one pixel wide, since 2 in doubled units is one pixel.
            if (d2 > (size - 2) * (size - 2)) {
                s.set(code, x, y, 8);
                continue;
            }
            // The highlight is a third of the way in from the left and the top; for size 32 it is
            // the pixel (10, 10).
            const int hx = 2 * x + 1 - size * 2 / 3, hy = 2 * y + 1 - size * 2 / 3;
            const int h = int(std::sqrt(double(hx * hx + hy * hy)));
            // For size 32 the divisor is 48: pixel (16, 16) has h = 16 and 16 * 7 / 48 = 2, giving
            // pen 3, and the far side, with h up to 45, gives pen 7.
            s.set(code, x, y, 1 + std::min(6, h * 7 / (size * 3 / 2)));
        }
    }
}

void draw_sprites(SpriteSheet& s, const ArtSymbols& sym) {
    orb(s, sym.sprite_orb, 32);
    // The small ball fills just the upper left quadrant of its cell. Each symbol needs a code of
    // its own, as drawings under the same code would mix.
    orb(s, sym.sprite_small, 16);
    s.art(sym.sprite_ghost, 0, 0, kGhostA);
    s.art(sym.sprite_ghost, 16, 0, kGhostB);
    s.art(sym.sprite_bat, 0, 0, kBatUp);
    s.art(sym.sprite_bat, 16, 0, kBatDown);
    s.art(sym.sprite_hero, 0, 0, kHeroTop);
    s.art(sym.sprite_hero, 0, 24, kHeroStand);
    s.art(sym.sprite_hero, 16, 0, kHeroTop);
    s.art(sym.sprite_hero, 16, 24, kHeroStride);

    // Sparkles: four 8 x 8 frames along the top row, growing and shrinking
    // crosses; below them 4 x 4 dots.
    const int arms[4] = {0, 1, 3, 2};
    for (int f = 0; f < 4; ++f) {
        const int cx = f * 8 + 3, cy = 3;
        s.set(sym.sprite_spark, cx, cy, 1);
        for (int a = 1; a <= arms[f]; ++a) {
            const int pen = a == 1 ? 2 : 3;
            s.set(sym.sprite_spark, cx - a, cy, pen);
            s.set(sym.sprite_spark, cx + a, cy, pen);
            s.set(sym.sprite_spark, cx, cy - a, pen);
            s.set(sym.sprite_spark, cx, cy + a, pen);
        }
        // The two larger crosses also get their inner corners filled, for a fuller middle.
        if (arms[f] >= 2) {
            s.set(sym.sprite_spark, cx - 1, cy - 1, 3);
            s.set(sym.sprite_spark, cx + 1, cy + 1, 3);
            s.set(sym.sprite_spark, cx + 1, cy - 1, 3);
            s.set(sym.sprite_spark, cx - 1, cy + 1, 3);
        }
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inner = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const bool edge = (x >= 1 && x <= 2) || (y >= 1 && y <= 2);
            // The four corner pixels fail both tests and stay transparent, which rounds the dot.
            if (edge) {
                s.set(sym.sprite_spark, x, 8 + y, inner ? 2 : 3);
            }
        }
    }

    // The shadow: a 16 x 8 ellipse (any pen; the colour makes it a shadow).
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 7;
            if (dx * dx * 16 + dy * dy * 64 <= 16 * 64 + 64) {
                s.set(sym.sprite_shade, x, y, 1);
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
int isin(std::uint32_t phase) {
    // Bhaskara I: sin x = 16 x (pi - x) / (5 pi^2 - 4 x (pi - x)) on a half
    // wave, with pi mapped to 32768.
    const std::uint32_t p = phase & 0xFFFFu;
    // Position within the half wave; bit 15 of the phase, tested at the end, chooses the sign.
    const std::int64_t h = std::int64_t(p & 0x7FFFu);
    const std::int64_t half = 32768;
    const std::int64_t q = h * (half - h);
    // The product needs 64 bits, as it passes 2^46. At a quarter turn q = 2^28, so 2^32 * 32767 /
    // 2^32 gives exactly 32767. The divisor is at least 2^32, so it can't be 0.
    const std::int64_t v = 16 * q * 32767 / (5 * half * half - 4 * q);
    return p >= 0x8000u ? -int(v) : int(v);
}

DemoArt draw_demo_art(const ArtSymbols& symbols) {
    // One sheet for the fixed tiles and both maps, so equal tiles are stored once. Map 0 is cut
    // first and gets the lower codes; swapping the two changes the generated bytes.
    TileSheet tiles;
    draw_fixed_tiles(tiles, symbols);
    DemoArt art;
    art.map0 = paint_sky(symbols).to_cells(tiles);
    art.map1 = paint_manor(symbols).to_cells(tiles);
    // The images are moved out only after both maps are cut, because to_cells still adds tiles to
    // the sheet.
    art.tile_gfx = std::move(tiles.gfx_);
    art.tile_mask = std::move(tiles.mask_);

    SpriteSheet sprites;
    draw_sprites(sprites, symbols);
    art.sprite_gfx = std::move(sprites.gfx_);

    Palettes pal;
    fill_palettes(pal, symbols);
    art.palette_sprites = planes(pal.sprites);
    art.palette_tiles = planes(pal.tiles);
    return art;
}

std::vector<std::uint8_t> synth_chime(int rate) {
    // Two bell strokes, B5 and a seventh of a second later E6, each a
    // fundamental (fading over a quarter second) and an inharmonic partial at
    // 2.76 times its pitch (fading in a thirtieth of a second). Phases are
    // 32-bit fractions of a cycle; envelopes decay by a fixed fraction per
    // sample.
    if (rate < 1000) {
        throw Error("demo art: chime rate too low");
    }
    struct Stroke {
        int start;               // sample where it begins
        // In thousandths of a hertz, so that the pitch stays exact enough in integers.
        std::uint64_t millihertz;
        std::uint32_t phase = 0, partial_phase = 0;
        // 2^24 stands for full volume.
        std::int64_t env = std::int64_t(1) << 24, partial_env = std::int64_t(1) << 24;
    };
    Stroke strokes[2] = {{0, 987767}, {rate / 7, 1318510}};
    // At 8000 samples a second this is 5600 samples; the second stroke enters at 1142 and the
    // closing fade takes the last 700.
    const int length = rate * 7 / 10;
    const int fade = length / 8;
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(length) + 1);
    for (int i = 0; i < length; ++i) {
        std::int64_t sum = 0; // in units of 2^-24
        for (Stroke& s : strokes) {
            if (i < s.start) {
                continue;
            }
            const int t = i - s.start;
            // The first 24 samples of a stroke rise from 0, so that it doesn't start with a click.
            const std::int64_t attack = t < 24 ? t : 24;
            // The upper 16 bits of the phase are what isin takes as a full turn. A full-volume
            // sine comes out as plus or minus 65536, the scale that the conversion to bytes
            // divides by.
            sum += std::int64_t(isin(s.phase >> 16)) * (s.env >> 8) / 32767 * attack / 24;
            sum += std::int64_t(isin(s.partial_phase >> 16)) * (s.partial_env >> 8) * 3 / 10 / 32767 * attack / 24;
            // The step is the fraction of a cycle per sample, scaled to 2^32. The phase overflows
            // once per cycle, which is harmless as unsigned arithmetic wraps.
            s.phase += std::uint32_t((s.millihertz << 32) / (std::uint64_t(rate) * 1000));
            // Multiplication and division bind tighter than the shift, so the pitch is scaled by
            // 2.76 first; the shifted value still fits 64 bits.
            s.partial_phase += std::uint32_t((s.millihertz * 276 / 100 << 32) / (std::uint64_t(rate) * 1000));
            // Losing 1/2048 per sample takes about a quarter second at 8000 samples a second, and
            // 1/256 about a thirtieth. The decay counts samples, not time, so a higher rate
            // shortens the ring.
            s.env -= s.env >> 11;
            s.partial_env -= s.partial_env >> 8;
        }
        if (i >= length - fade) {
            // Falls from 1 at the start of the last eighth to 1 / fade at the last sample, so the
            // sound doesn't break off.
            sum = sum * (length - i) / fade;
        }
        // 128 is silence. One stroke with its partial can swing by about 72 either way, so two
        // together could leave the byte range without the clamp.
        const std::int64_t v = 128 + sum * 56 / (std::int64_t(1) << 16);
        out.push_back(std::uint8_t(std::clamp<std::int64_t>(v, 1, 255)));
    }
    // The clamp keeps samples at 1 or above, so this closing 0 is the only one in the data and
    // marks its end.
    out.push_back(0);
    return out;
}

} // namespace mw::demo
