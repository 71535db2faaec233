// A script's shapes over the picture: text, boxes, lines and pixels given in
// the board picture's 288 x 224 pixels, drawn at the picture's scale and
// place in the window. They never touch the board's frame buffer.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "platform/sdl_present.h"
#include "shared/types.h"

namespace mw {

namespace {

ImU32 colour_of(std::uint32_t argb) {
    return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
}

} // namespace

void draw_shapes(ImDrawList* dl, ImFont* font, const RectF& picture, const std::vector<OverlayShape>& shapes) {
    const float sx = picture.w / float(kScreenWidth);
    const float sy = picture.h / float(kScreenHeight);
    const auto at = [&](int x, int y) { return ImVec2(picture.x + float(x) * sx, picture.y + float(y) * sy); };
    // Eight picture pixels high, as the game's own characters.
    const float text_size = std::max(8.0f, std::round(8.0f * sy));
    dl->PushClipRect(ImVec2(picture.x, picture.y), ImVec2(picture.x + picture.w, picture.y + picture.h), true);
    for (const OverlayShape& s : shapes) {
        switch (s.kind) {
        case OverlayShape::Kind::Text:
            dl->AddText(font, text_size, at(s.x1, s.y1), colour_of(s.colour), s.text.c_str());
            break;
        case OverlayShape::Kind::Box: {
            // Corners inclusive: a box from 0,0 to 0,0 covers one pixel.
            const ImVec2 a = at(std::min(s.x1, s.x2), std::min(s.y1, s.y2));
            const ImVec2 b = at(std::max(s.x1, s.x2) + 1, std::max(s.y1, s.y2) + 1);
            if ((s.fill >> 24) != 0) {
                dl->AddRectFilled(a, b, colour_of(s.fill));
            }
            if ((s.colour >> 24) != 0) {
                dl->AddRect(a, b, colour_of(s.colour), 0.0f, 0, std::max(1.0f, sx * 0.5f));
            }
            break;
        }
        case OverlayShape::Kind::Line: {
            const ImVec2 half(sx * 0.5f, sy * 0.5f);
            const ImVec2 a = at(s.x1, s.y1);
            const ImVec2 b = at(s.x2, s.y2);
            dl->AddLine(ImVec2(a.x + half.x, a.y + half.y), ImVec2(b.x + half.x, b.y + half.y), colour_of(s.colour),
                        std::max(1.0f, sx));
            break;
        }
        case OverlayShape::Kind::Pixel:
            dl->AddRectFilled(at(s.x1, s.y1), at(s.x1 + 1, s.y1 + 1), colour_of(s.colour));
            break;
        }
    }
    dl->PopClipRect();
}

} // namespace mw
