// Video memories and registers: the CPU-side access paths (palette window,
// video RAM, sprite RAM with its latch request, control registers), reset, the
// sprite latch and the frame composition. The tile-map pass lives in
// tilemap.cpp and the sprite pass in sprites.cpp.
#include "video/video.h"

#include <algorithm>

namespace mw {

namespace {

// The palette window is four banks of 0x2000 bytes; each bank holds 0x800
// red, 0x800 green and 0x800 blue bytes, then the register area, whose eight
// 16-bit registers repeat through its 0x800 bytes.
constexpr std::uint32_t kPaletteWindow = 0x8000;
// The fourth value, 3, has no name here: it is the register area, which the default branches of
// palette_read and palette_write handle.
constexpr std::uint32_t kPlaneRed = 0, kPlaneGreen = 1, kPlaneBlue = 2;

// Bits 11 and 12 choose the 0x800-byte block within a bank. Offset 0x2805 gives 5 AND 3 = 1, the
// green plane.
constexpr std::uint32_t palette_plane(std::uint32_t a) { return (a >> 11) & 3; }
// Bank number times 0x800 plus the low 11 bits: offset 0x2805 is bank 1, entry 5, so index 0x805.
// For offsets below 0x8000 the largest result is 0x1FFF, the last entry of a full plane.
constexpr std::size_t palette_index(std::uint32_t a) { return std::size_t(a >> 13) * 0x800 + (a & 0x7FF); }
// Bit 0 is dropped because it picks the byte within the register. Offsets 0x1800 and 0x1810 both
// reach register 0.
constexpr std::size_t palette_register(std::uint32_t a) { return (a >> 1) & 7; }

// The check uses the vector's current size, so a memory that has not been allocated yet reads as
// 0.
std::uint8_t read_byte(const std::vector<std::uint8_t>& mem, std::uint32_t offset) {
    return offset < mem.size() ? mem[offset] : 0;
}

void write_byte(std::vector<std::uint8_t>& mem, std::uint32_t offset, std::uint8_t value) {
    if (offset < mem.size()) {
        mem[offset] = value;
    }
}

} // namespace

std::uint8_t Video::palette_read(std::uint32_t offset) const {
    // Needed for the register area above all: the helpers keep only some address bits, so 0x9800
    // would otherwise alias to register 0.
    if (offset >= kPaletteWindow) {
        return 0;
    }
    const std::uint32_t plane = palette_plane(offset);
    const auto index = static_cast<std::uint32_t>(palette_index(offset));
    switch (plane) {
    case kPlaneRed: return read_byte(palette_r, index);
    case kPlaneGreen: return read_byte(palette_g, index);
    case kPlaneBlue: return read_byte(palette_b, index);
    default: {
        const std::uint16_t reg = palette_regs[palette_register(offset)];
        // even offsets hold the high byte
        return (offset & 1) ? std::uint8_t(reg & 0xFF) : std::uint8_t(reg >> 8);
    }
    }
}

void Video::palette_write(std::uint32_t offset, std::uint8_t value) {
    if (offset >= kPaletteWindow) {
        return;
    }
    const std::uint32_t plane = palette_plane(offset);
    const auto index = static_cast<std::uint32_t>(palette_index(offset));
    switch (plane) {
    case kPlaneRed: write_byte(palette_r, index, value); break;
    case kPlaneGreen: write_byte(palette_g, index, value); break;
    case kPlaneBlue: write_byte(palette_b, index, value); break;
    default: {
        std::uint16_t& reg = palette_regs[palette_register(offset)];
        // Only the addressed half changes. With 0x1234 stored, writing 0xAB to the even offset
        // gives 0xAB34, to the odd offset 0x12AB.
        reg = (offset & 1) ? std::uint16_t((reg & 0xFF00) | value) : std::uint16_t((reg & 0x00FF) | (value << 8));
        break;
    }
    }
}

std::uint8_t Video::vram_read(std::uint32_t offset) const { return read_byte(vram, offset); }

void Video::vram_write(std::uint32_t offset, std::uint8_t value) { write_byte(vram, offset, value); }

std::uint8_t Video::sprite_ram_read(std::uint32_t offset) const { return read_byte(sprite_ram, offset); }

void Video::sprite_ram_write(std::uint32_t offset, std::uint8_t value) {
    write_byte(sprite_ram, offset, value);
    // The byte has already been stored like any other. Several writes before the next latch each
    // raise the counter, but lead to a single latch.
    if (offset == 0x7F2) {
        // Any value: the sprite generator latches at the end of the frame.
        ++sprite_latch_requests;
        sprite_latch_pending = true;
    }
}

std::uint8_t Video::control_read(int index) const {
    if (index < 0 || index >= int(kControlCount)) {
        return 0;
    }
    return tmap_control[std::size_t(index)];
}

void Video::control_write(int index, std::uint8_t value) {
    if (index < 0 || index >= int(kControlCount)) {
        return;
    }
    tmap_control[std::size_t(index)] = value;
}

// One list serves both directions: Self is const when writing and mutable when reading, so the two
// orders cannot drift apart. The order is the layout of the saved state, and both sides must pass
// the same with_picture. The converted colours are left out because begin_compose rebuilds them
// from the planes before they are drawn with.
template <typename Io, typename Self>
void video_state(Io& io, Self& v, bool with_picture) {
    io.bytes(v.vram);
    io.bytes(v.palette_r);
    io.bytes(v.palette_g);
    io.bytes(v.palette_b);
    io.field(v.palette_regs);
    io.bytes(v.sprite_ram);
    io.field(v.tmap_control);
    io.field(v.have_last_frame);
    if (with_picture) {
        io.words(std::span(v.last_frame));
    }
    io.field(v.sprite_latch_pending);
    io.field(v.sprite_latch_requests);
}

void Video::write_state(StateWriter& out, bool with_picture) const { video_state(out, *this, with_picture); }
void Video::read_state(StateReader& in, bool with_picture) { video_state(in, *this, with_picture); }

void Video::set_graphics(std::span<const std::uint8_t> tiles, std::span<const std::uint8_t> mask,
                         std::span<const std::uint8_t> sprites) {
    tile_gfx.assign(tiles.begin(), tiles.end());
    tile_mask.assign(mask.begin(), mask.end());
    sprite_gfx.assign(sprites.begin(), sprites.end());
    // Must follow the assignment of tile_mask, from which it builds tile_rows_. The tile pass
    // reads that table, so a later direct change to tile_mask does not show until this runs again.
    make_tile_rows();
}

// Gives every memory its full size, while the graphics images and the table made from them are
// kept. With have_last_frame cleared, an idle frame after a reset comes out black.
void Video::reset() {
    vram.assign(kVramSize, 0);
    palette_r.assign(kPaletteColours, 0);
    palette_g.assign(kPaletteColours, 0);
    palette_b.assign(kPaletteColours, 0);
    palette_regs.fill(0);
    sprite_ram.assign(kSpriteRamSize, 0);
    tmap_control.fill(0);
    layer_priority.assign(kFramePixels, 0);
    sprite_coverage.assign(kFramePixels, 0);
    last_frame.assign(kFramePixels, kBlack);
    have_last_frame = false;
    sprite_latch_pending = false;
    sprite_latch_requests = 0;
}

void Video::latch_sprites() {
    // Without a request bytes 10-15 keep their earlier values, so the program can rewrite bytes
    // 4-9 without disturbing the sprites on screen.
    if (!sprite_latch_pending) {
        return;
    }
    // All 128 entries, the control entry included: its bytes 4-9 land in
    // 10-15, which the sprite generator does not use.
    const std::size_t entries = std::min<std::size_t>(128, sprite_ram.size() / 16);
    for (std::size_t e = 0; e < entries; ++e) {
        std::uint8_t* entry = sprite_ram.data() + e * 16;
        std::copy(entry + 4, entry + 10, entry + 10);
    }
    sprite_latch_pending = false;
}

std::uint32_t Video::colour(std::size_t index) const {
    if (index >= palette_r.size() || index >= palette_g.size() || index >= palette_b.size()) {
        return kBlack;
    }
    return kBlack | (std::uint32_t(palette_r[index]) << 16) | (std::uint32_t(palette_g[index]) << 8) |
           std::uint32_t(palette_b[index]);
}

void Video::refresh_colours(std::size_t first, std::size_t count) {
    const std::size_t planes = std::min({palette_r.size(), palette_g.size(), palette_b.size()});
    const std::size_t end = first + count;
    // End of the part that all three planes cover. For first 0x800 and count 0x800, full planes
    // give 0x1000, planes of 0xC00 bytes give 0xC00 with the rest black, and empty planes give
    // 0x800, so all is black. The caller must keep first + count within the 0x1000 entries of
    // colours_.
    const std::size_t stored = std::clamp(planes, first, end);
    const std::uint8_t* r = palette_r.data();
    const std::uint8_t* g = palette_g.data();
    const std::uint8_t* b = palette_b.data();
    for (std::size_t i = first; i < stored; ++i) {
        colours_[i] = kBlack | (std::uint32_t(r[i]) << 16) | (std::uint32_t(g[i]) << 8) | std::uint32_t(b[i]);
    }
    std::fill(colours_.begin() + std::ptrdiff_t(stored), colours_.begin() + std::ptrdiff_t(end), kBlack);
}

bool Video::idle() const {
    // Activity: non-zero words of the first 0x200 bytes of video RAM plus
    // non-zero bytes of the first eight sprite entries. While the program has
    // cleared both, the previous picture stays on screen.
    int activity = 0;
    const std::size_t vram_bytes = std::min<std::size_t>(0x200, vram.size());
    for (std::size_t i = 0; i < vram_bytes; i += 2) {
        const bool high = vram[i] != 0;
        const bool low = i + 1 < vram_bytes && vram[i + 1] != 0;
        // A word counts once however many of its bytes are set: 0x0100 and 0x1234 each add 1.
        activity += (high || low) ? 1 : 0;
    }
    const std::size_t sprite_bytes = std::min<std::size_t>(0x80, sprite_ram.size());
    for (std::size_t i = 0; i < sprite_bytes; ++i) {
        activity += sprite_ram[i] != 0 ? 1 : 0;
    }
    return activity < 4;
}

void Video::render_frame(std::span<std::uint32_t> frame) {
    if (begin_compose(frame)) {
        compose_rows(frame, 0, kScreenHeight);
        end_compose();
    }
}

// True means that rows remain to be composed. False means the frame is already finished, or was
// too small and is left untouched.
bool Video::begin_compose(std::span<std::uint32_t> frame) {
    if (frame.size() < kFramePixels) {
        return false;
    }
    const std::span<std::uint32_t> out = frame.first(kFramePixels);

    const bool idle = this->idle();
    // Idle frames never write last_frame, so the same picture survives any number of them in a
    // row.
    if (idle && have_last_frame && last_frame.size() >= kFramePixels) {
        std::copy_n(last_frame.begin(), kFramePixels, out.begin());
        return false;
    }
    if (idle) {
        std::fill(out.begin(), out.end(), kBlack);
        return false;
    }
    // Sprites depend on the tile pass even when no map is enabled, because that pass fills the
    // tiles_above_ planes that hide them.
    compose_tiles_ = layer_priority.size() >= kFramePixels;
    compose_sprites_ = compose_tiles_ && sprite_coverage.size() >= kFramePixels;
    // Converted here, before any band starts, because all bands share colours_ and may run at the
    // same time. Tile maps use the upper half, sprites the lower.
    if (compose_tiles_ && !tile_gfx.empty() && vram.size() >= kVramSize) {
        refresh_colours(0x800, 0x800);
    }
    if (compose_sprites_ && !sprite_gfx.empty() && sprite_ram.size() >= kSpriteRamSize) {
        refresh_colours(0, 0x800);
    }
    return true;
}

// Relies on begin_compose having returned true for this frame, since the frame size is not checked
// again. Bands must not overlap: each one clears, draws and saves its own rows.
void Video::compose_rows(std::span<std::uint32_t> frame, int first_row, int end_row) {
    const std::size_t begin = std::size_t(first_row) * kScreenWidth;
    const std::size_t end = std::size_t(end_row) * kScreenWidth;
    std::uint32_t* const pixels = frame.data();
    // Row by row: a fill of a constant length is one the compiler vectorises.
    for (int y = first_row; y < end_row; ++y) {
        std::fill_n(pixels + std::size_t(y) * kScreenWidth, kScreenWidth, kBlack);
    }
    if (compose_tiles_) {
        // The tile pass stores a level only where it draws a pixel, so levels from the previous
        // frame would otherwise remain in the gaps.
        std::fill(layer_priority.begin() + std::ptrdiff_t(begin), layer_priority.begin() + std::ptrdiff_t(end),
                  std::uint8_t(0));
        draw_tile_rows(pixels, layer_priority.data(), first_row, end_row);
        if (compose_sprites_) {
            std::fill(sprite_coverage.begin() + std::ptrdiff_t(begin), sprite_coverage.begin() + std::ptrdiff_t(end),
                      std::uint8_t(0));
            draw_sprites(pixels, first_row, end_row);
        }
    }
    // Comes after the sprites, so that the saved rows hold the complete picture.
    if (last_frame.size() >= kFramePixels) {
        std::copy(pixels + begin, pixels + end, last_frame.begin() + std::ptrdiff_t(begin));
    }
}

// Call once all bands are done: the flag lets an idle frame show last_frame, which until then may
// mix rows of two frames.
void Video::end_compose() {
    if (last_frame.size() >= kFramePixels) {
        have_last_frame = true;
    }
}

} // namespace mw
