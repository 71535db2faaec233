// The statistics overlay in board pixels (stats_plate.h).
#include "platform/stats_plate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/pixel_font.h"

namespace mw {

namespace {

constexpr int kMargin = 4;        // from the picture's corner to the plate
constexpr int kPad = 3;           // from the plate's edge to the lines and the graph
constexpr int kAdvance = kGlyphWidth + 1;
constexpr int kLineAdvance = kGlyphHeight + 2;
constexpr int kGraphGap = 1;      // after the last line's blank rows
constexpr int kGraphHeight = 17;  // rows: 0 at the bottom, two board periods at the top, one in the middle
constexpr int kGraphLeastWidth = 60;

int text_width(const std::string& line) { return line.empty() ? 0 : int(line.size()) * kAdvance - 1; }

// The graph's row for a frame time: 16 rows above the bottom at two board
// periods or more, 8 at one.
int graph_row(float ms) {
    const float v = std::clamp(ms / (2 * kBoardPeriodMs), 0.0f, 1.0f);
    return kGraphHeight - 1 - int(std::lround(v * float(kGraphHeight - 1)));
}

} // namespace

StatsLines stats_lines(const FrameStats& s, const UiText& t) {
    char b[7][96];
    std::snprintf(b[0], sizeof b[0], "%s %.0f%%", t.stats_speed, double(s.speed_percent));
    std::snprintf(b[1], sizeof b[1], "%s %.0f%%", t.stats_emulating, double(s.emulating_percent));
    std::snprintf(b[2], sizeof b[2], "%s %.1f ms", t.stats_audio, double(s.audio_queued_ms));
    std::snprintf(b[3], sizeof b[3], "%s %+.2f%%", t.stats_rate, double(s.rate_correction));
    std::snprintf(b[4], sizeof b[4], "%s %.0f/s", t.stats_reruns, double(s.reruns_per_second));
    if (s.latency_presses > 0) {
        std::snprintf(b[5], sizeof b[5], "%s %.1f ms (%d)", t.stats_latency, double(s.latency_ms), s.latency_presses);
    } else {
        std::snprintf(b[5], sizeof b[5], "%s: %s", t.stats_latency, t.stats_no_press);
    }
    std::snprintf(b[6], sizeof b[6], "%s %.1f ms", t.stats_delay, double(s.frame_delay_ms));
    StatsLines lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = b[i];
    }
    return lines;
}

void draw_pixel_text(std::span<std::uint32_t> picture, int x, int y, std::string_view text, std::uint32_t colour,
                     int right) {
    if (picture.size() < kFramePixels) {
        return;
    }
    right = std::min(right, kScreenWidth);
    for (const char ch : text) {
        const Glyph* g = find_glyph(ch);
        for (int gy = 0; g != nullptr && gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                const int px = x + gx;
                const int py = y + gy;
                if (glyph_pixel(*g, gx, gy) && px >= 0 && px < right && py >= 0 && py < kScreenHeight) {
                    picture[std::size_t(py) * kScreenWidth + std::size_t(px)] = colour;
                }
            }
        }
        x += kAdvance;
    }
}

PictureBox stats_plate(const StatsLines& lines) {
    int width = kGraphLeastWidth;
    for (const std::string& line : lines) {
        width = std::max(width, text_width(line));
    }
    width = std::min(width, kScreenWidth - 2 * kMargin - 2 * kPad);
    const int height = kPad + int(lines.size()) * kLineAdvance + kGraphGap + kGraphHeight + kPad;
    return {kMargin, kMargin, width + 2 * kPad, height};
}

void draw_stats_plate(std::span<std::uint32_t> picture, const FrameStats& s, const UiText& t) {
    if (picture.size() < kFramePixels) {
        return;
    }
    const StatsLines lines = stats_lines(s, t);
    const PictureBox plate = stats_plate(lines);
    const auto at = [&](int x, int y) -> std::uint32_t& {
        return picture[std::size_t(y) * kScreenWidth + std::size_t(x)];
    };
    for (int y = plate.y; y < plate.y + plate.h; ++y) {
        for (int x = plate.x; x < plate.x + plate.w; ++x) {
            at(x, y) = stats_plate_over(at(x, y));
        }
    }
    const int left = plate.x + kPad;
    const int right = plate.x + plate.w - kPad; // the lines are cut here
    int y = plate.y + kPad;
    for (const std::string& line : lines) {
        draw_pixel_text(picture, left, y, line, kStatsText, right);
        y += kLineAdvance;
    }

    // The graph: frame k of the 240 at k/239 of the way across (a graph not
    // yet full ends short of the right edge), each joined to the one before
    // as a line from point to point is drawn: column by column, every row
    // between the two.
    const int top = y + kGraphGap;
    const int width = right - left;
    for (int x = left; x < right; ++x) {
        at(x, top + graph_row(kBoardPeriodMs)) = kStatsPeriodLine;
    }
    const int n = std::min(s.graph_count, FrameStats::kGraphFrames);
    if (n < 2) {
        return;
    }
    const auto span = [&](int x, int from, int to) {
        for (int r = std::min(from, to); r <= std::max(from, to); ++r) {
            at(x, top + r) = kStatsFrameLine;
        }
    };
    int x0 = left;
    int row0 = graph_row(s.frame_ms[0]);
    span(x0, row0, row0);
    for (int k = 1; k < n; ++k) {
        const int x1 = left + (width - 1) * k / (FrameStats::kGraphFrames - 1);
        const int row1 = graph_row(s.frame_ms[std::size_t(k)]);
        if (x1 == x0) {
            span(x0, row0, row1);
        }
        int last = row0;
        for (int x = x0 + 1; x <= x1; ++x) {
            const int r = row0 + (row1 - row0) * (x - x0) / (x1 - x0);
            span(x, last, r);
            last = r;
        }
        x0 = x1;
        row0 = row1;
    }
}

} // namespace mw
