// The statistics overlay: figures a player tuning latency looks at, and the
// frame times of the last seconds as a graph against the board's period.
// The lines are the ones a video's plate carries (stats_plate.h).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "platform/sdl_present.h"
#include "platform/stats_plate.h"

namespace mw {

void draw_stats(ImDrawList* dl, ImFont* font, float size, const RectF& picture, const FrameStats& s,
                const UiText& t) {
    const StatsLines lines = stats_lines(s, t);

    const float pad = std::round(size * 0.4f);
    float width = 0;
    for (const std::string& line : lines) {
        width = std::max(width, font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str()).x);
    }
    const float graph_w = std::max(width, size * 10.0f);
    const float graph_h = std::round(size * 2.5f);
    const float line_h = std::round(size * 1.15f);
    const float left = std::max(0.0f, picture.x) + pad;
    const float top = std::max(0.0f, picture.y) + pad;
    const ImVec2 box0(left, top);
    const ImVec2 box1(left + graph_w + 2 * pad, top + 7 * line_h + graph_h + 3 * pad);
    dl->AddRectFilled(box0, box1, IM_COL32(0, 0, 0, 170), pad * 0.5f);
    float y = top + pad;
    for (const std::string& line : lines) {
        dl->AddText(font, size, ImVec2(std::round(left + pad), std::round(y)), IM_COL32(230, 230, 230, 255),
                    line.c_str());
        y += line_h;
    }

    // The graph: 0 at the bottom, two board periods at the top, a line at one.
    const float gx = left + pad;
    const float gy = y + pad;
    dl->AddRectFilled(ImVec2(gx, gy), ImVec2(gx + graph_w, gy + graph_h), IM_COL32(255, 255, 255, 24));
    const float one = gy + graph_h * 0.5f;
    dl->AddLine(ImVec2(gx, one), ImVec2(gx + graph_w, one), IM_COL32(120, 200, 120, 160));
    const int n = std::min(s.graph_count, FrameStats::kGraphFrames);
    if (n >= 2) {
        ImVec2 points[FrameStats::kGraphFrames];
        for (int k = 0; k < n; ++k) {
            const float v = std::clamp(s.frame_ms[std::size_t(k)] / (2 * kBoardPeriodMs), 0.0f, 1.0f);
            points[k] = ImVec2(gx + graph_w * float(k) / float(FrameStats::kGraphFrames - 1), gy + graph_h * (1 - v));
        }
        dl->AddPolyline(points, n, IM_COL32(255, 220, 90, 255), ImDrawFlags_None, 1.0f);
    }
}

} // namespace mw
