// The image filters of the presenter: eight looks for the 288 x 224 frame,
// each a combination of an optional pixel transform on the CPU, the sampling
// mode used when the picture is scaled to the window, and extra drawing
// passes on the renderer (scanlines, an RGB aperture mask, a glow).
//
// The CPU transforms are plain functions over 0xAARRGGBB pixels so they can
// be checked and measured without a window. `FilterStage` is the part the
// presenter calls once per frame: it owns the scratch buffers and the HD
// texture, uploads the picture and draws it with the filter's passes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace mw {

constexpr int kFilterCount = 8;

// Filter indices, as stored in Options.image_filter.
enum FilterIndex : int {
    kFilterSharp = 0,
    kFilterSmooth = 1,
    kFilterCrtLines = 2,
    kFilterCrtMask = 3,
    kFilterCrtPhosphor = 4,
    kFilterContrast = 5,
    kFilterSharpen = 6,
    kFilterHd = 7,
};

// What a filter does besides its CPU transform.
struct FilterLook {
    bool linear;              // sample the picture linearly when scaling
    int scanline_darkness;    // alpha of the black scanline band, 0 = no scanlines
    bool rgb_mask;            // tile the 3 x 1 RGB mask over the picture
    bool glow;                // additive blurred copy under the picture
};

// One row per filter index: linear, scanline darkness, RGB mask, glow.
constexpr FilterLook kFilterLooks[kFilterCount] = {
    {false, 0, false, false},   // 0 Sharp
    {true, 0, false, false},    // 1 Smooth
    {false, 150, false, false}, // 2 CRT lines
    {true, 110, true, false},   // 3 CRT mask
    {true, 70, false, true},    // 4 CRT phosphor
    {false, 0, false, false},   // 5 Contrast (CPU curve)
    {false, 0, false, false},   // 6 Sharpen (CPU kernel)
    {true, 0, false, false},    // 7 HD (CPU 4x upscale)
};

// Any value outside 0..7 means "Sharp".
constexpr int clamp_filter_index(int index) { return index < 0 || index >= kFilterCount ? 0 : index; }

// The contrast curve for one 8-bit channel: the range around mid-grey is
// stretched by 1.38 in single precision, truncated, then limited to 0..255.
std::uint8_t contrast_channel(std::uint8_t c);

// Contrast over a whole image; `out` is resized to the source's size and
// keeps its capacity. Alpha is copied unchanged.
void apply_contrast(std::span<const std::uint32_t> src, std::vector<std::uint32_t>& out);

// Five-point sharpen (5P - U - D - L - R, limited to 0..255) blended two
// thirds with one third of the plain pixel; missing neighbours at the border
// repeat the edge pixel. `src` holds at least width x height pixels.
void apply_sharpen(std::span<const std::uint32_t> src, int width, int height, std::vector<std::uint32_t>& out);

// Scale2x whose corner rule mixes three parts neighbour with one part centre
// instead of copying the neighbour: width x height into 2 width x 2 height.
void smooth_scale2x(std::span<const std::uint32_t> src, int width, int height, std::vector<std::uint32_t>& out);

// A destination rectangle in output pixels.
struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
};

// The dark band of scanline `row` (0..223) over a picture drawn into `dst`:
// each source row keeps its upper 58 % and has the lower 42 % darkened.
RectF scanline_band(const RectF& dst, int row);

// Copies `height` rows of `width` pixels from a tightly packed source into a
// streaming texture. Nothing happens when the texture is null, the source is
// too short, the picture is wider or taller than the texture or the lock
// fails.
void upload_texture(SDL_Texture* texture, std::span<const std::uint32_t> pixels, int width, int height);

// The filter stage of the presenter. Scratch buffers keep their capacity and
// the HD texture is re-created only when the frame size changes, so a steady
// state allocates nothing.
class FilterStage {
public:
    // What the source step produced.
    struct Source {
        SDL_Texture* texture = nullptr;
        bool linear = false;
        bool hd = false;     // the HD path was taken (texture drawn alone, no passes)
    };

    std::vector<std::uint32_t> scratch_a;  // contrast/sharpen output, or the 4x HD image
    std::vector<std::uint32_t> scratch_b;  // the 2x HD image
    SDL_Texture* hd_texture = nullptr;     // owned; 4 width x 4 height, ARGB8888 streaming
    int hd_width = 0;
    int hd_height = 0;
    int hd_creations = 0;                  // how many times the HD texture was created

    // Runs the CPU stage of `index` (already 0..7) and uploads the result:
    // into the HD texture for "HD", else into `game_texture`.
    Source source(SDL_Renderer* renderer, SDL_Texture* game_texture, std::span<const std::uint32_t> frame,
                  int width, int height, int index);

    // Draws `src` into `dst` with the extra passes of `index`. The caller has
    // set the texture's scale mode, blend mode and alpha modulation.
    void draw(SDL_Renderer* renderer, const Source& src, SDL_Texture* mask_texture, int index, const RectF& dst);

    // Destroys the HD texture and forgets its size.
    void release();
};

} // namespace mw
