// The history card laid out at a scale: its texts, the ranges of its line and the stretches of
// one level drawn as strokes of that level's colour.
#include "core/history_card.hpp"

#include <algorithm>
#include <cmath>

#include "core/gauges.hpp"
#include "core/levels.hpp"
#include "core/number.hpp"

namespace brim {
namespace {

// The card's 96-DPI lengths.
constexpr float card_width = 232.0f;
constexpr float card_height = 124.0f;
constexpr float card_padding = 12.0f;
constexpr float card_gap = 8.0f;  // between the panel and the card
// Both are measured from the card's top edge, so the line keeps clear of the heading row at 8 to
// 26 and the value row at 96 to 116.
constexpr float graph_top = 32.0f;
constexpr float graph_bottom = 90.0f;
constexpr float line_width = 1.5f;
constexpr float threshold_opacity = 0.4f;

// The values the line spans: 0 to 100 for shares; else the readings' own range, widened a tenth
// on each side and to at least a unit's worth, rates from 0.
struct Range {
    double low = 0.0;
    double high = 100.0;
};
Range range_of(GaugeUnit unit, const HistorySummary& summary) {
    // The default members are the range of a share, so its line stays comparable between gauges
    // whatever the readings were.
    if (unit == GaugeUnit::percent) return {};
    double low = summary.low.value_or(0.0);
    double high = summary.high.value_or(1.0);
    // The least span stops small jitter from filling the graph's height; it also keeps the span
    // above zero, which the mapping to pixels divides by.
    const double least = unit == GaugeUnit::degrees ? 10.0
                         : unit == GaugeUnit::rpm   ? 200.0
                                                    : 2048.0;
    // The larger of a tenth of the span and half of what is missing to the least span. Degrees
    // from 60 to 62 give max(0.2, 4), so the range becomes 56 to 66.
    const double pad = std::max((high - low) * 0.1, (least - (high - low)) / 2.0);
    low -= std::max(pad, 0.0);
    high += std::max(pad, 0.0);
    if (unit == GaugeUnit::rate || unit == GaugeUnit::rpm) low = std::max(low, 0.0);
    // Raising low to 0 can cut the span short again, so high makes up for it: a rate that stayed
    // at 0 is padded to -1024 and 1024, cut to 0 and 1024, then stretched to 0 and 2048.
    if (high - low < least) high = low + least;
    return {low, high};
}

}  // namespace

std::optional<std::size_t> gauge_at(Flow flow, float scale, const Grid& grid, const Rect& panel,
                                    std::size_t count, float x, float y) {
    const float half_width = 38.0f * scale;
    for (std::size_t i = 0; i < count; ++i) {
        const PointF c = cell_centre(flow, scale, grid, panel, static_cast<std::int32_t>(i));
        // The box is not centred vertically: it starts 19 units above the ring's centre and runs
        // one row pitch down, so it takes in the label. With a pitch of 64 it covers -19 to +45.
        const float top = c.y - 19.0f * scale;
        // Left and top edges count, right and bottom do not, so a point on the border of two boxes
        // in a column belongs to the lower one only.
        if (x >= c.x - half_width && x < c.x + half_width && y >= top &&
            y < top + grid.row_pitch * scale) {
            return i;
        }
    }
    return std::nullopt;
}

GaugeUnit history_unit(std::string_view key) {
    const GaugeRow* row = find_gauge_row(key);
    return row ? row->unit : GaugeUnit::percent;
}

std::string history_text(GaugeUnit unit, double value) {
    return gauge_value_text(unit, value);
}

Thresholds history_thresholds(std::string_view key) {
    const GaugeRow* row = find_gauge_row(key);
    if (!row || !row->settings) return {};
    const LevelTracker& t = *row->settings;
    // A drain of 80 is a charge of 20, so the values are mirrored, and a higher drain threshold
    // becomes a lower line on the card.
    if (row->tracks_drain) return {true, 100.0 - t.warn_at, 100.0 - t.hot_at};
    return {true, t.warn_at, t.hot_at};
}

CardSize card_size(float scale) {
    return {scaled_round(scale, card_width), scaled_round(scale, card_height)};
}

Rect place_card(Flow flow, const Rect& panel, float cell_centre, CardSize size, const Rect& work,
                float scale) {
    const std::int32_t gap = scaled_round(scale, card_gap);
    // The lower bound is applied last: when the card is larger than the work area, hi falls below
    // lo and the card keeps its left or top edge inside. std::clamp would be undefined for such
    // bounds.
    auto fit = [](std::int32_t v, std::int32_t lo, std::int32_t hi) {
        return std::max(lo, std::min(v, hi));
    };
    std::int32_t left = 0;
    std::int32_t top = 0;
    if (flow == Flow::column) {
        // Equal room on both sides picks the right, as it picks below for a row.
        const bool right = work.right - panel.right >= panel.left - work.left;
        left = right ? panel.right + gap : panel.left - gap - size.width;
        top = round_i32(cell_centre - static_cast<float>(size.height) / 2.0f);
    } else {
        const bool below = work.bottom - panel.bottom >= panel.top - work.top;
        top = below ? panel.bottom + gap : panel.top - gap - size.height;
        left = round_i32(cell_centre - static_cast<float>(size.width) / 2.0f);
    }
    // This may push the card back over the panel when neither side has room for it.
    left = fit(left, work.left, work.right - size.width);
    top = fit(top, work.top, work.bottom - size.height);
    return {left, top, left + size.width, top + size.height};
}

std::string span_text(std::uint64_t window_ms) {
    // Adding 59999 before the division rounds up: 125000 ms gives 184999 / 60000 = 3, while
    // exactly 120000 ms stays 2. A window of 0 is raised to 1.
    const std::uint64_t minutes = std::max<std::uint64_t>(1, (window_ms + 59999) / 60000);
    return "last " + format_int(minutes) + " min";
}

void build_card_scene(const CardInput& in, CardScratch& scratch, Scene& scene) {
    const float s = in.scale;
    const CardSize size = card_size(s);
    scene.steps.clear();
    scene.width = size.width;
    scene.height = size.height;

    const GaugeUnit unit = history_unit(in.key);
    const Thresholds thresholds = history_thresholds(in.key);
    const HistorySummary summary = summarize(in.points);
    // The texts are stored in the scratch before any step refers to them, so the scratch must stay
    // alive and unchanged for as long as the scene is used.
    scratch.label.assign(in.label);
    scratch.span = span_text(in.window_ms);
    // A summary without a value still gets its word, followed by the absent text, so the three
    // places at the bottom are always filled.
    auto value_or_dash = [&](std::string_view word, std::optional<double> v) {
        return std::string(word) + " " + (v ? history_text(unit, *v) : std::string(absent_text));
    };
    scratch.current = value_or_dash("now", summary.current);
    scratch.low = value_or_dash("low", summary.low);
    scratch.high = value_or_dash("high", summary.high);

    const std::int32_t pad = scaled_round(s, card_padding);
    const std::int32_t w = size.width;
    const Rect card{0, 0, w, size.height};
    scene.steps.push_back(FillStep{card, panel_colour});
    const std::int32_t t8 = scaled_round(s, 8.0f);
    const std::int32_t t26 = scaled_round(s, 26.0f);
    // The label's box reaches past the middle, where the span's box begins; they share that strip
    // because one text is aligned left and the other right.
    scene.steps.push_back(TextStep{scratch.label,
                                   {pad, t8, w * 5 / 8, t26},
                                   FontRole::label,
                                   value_colour,
                                   text_left_ellipsis});
    scene.steps.push_back(TextStep{
        scratch.span, {w / 2, t8, w - pad, t26}, FontRole::label, dim_colour, text_right_ellipsis});
    const std::int32_t t96 = scaled_round(s, 96.0f);
    const std::int32_t t116 = scaled_round(s, 116.0f);
    // Integer division drops the remainder, so the last box ends at w - pad instead of a third
    // further on. At scale 1 a third is 69 and the last box runs from 150 to 220, 70 wide.
    const std::int32_t third = (w - 2 * pad) / 3;
    scene.steps.push_back(TextStep{scratch.current,
                                   {pad, t96, pad + third, t116},
                                   FontRole::label,
                                   value_colour,
                                   text_left_ellipsis});
    scene.steps.push_back(TextStep{scratch.low,
                                   {pad + third, t96, pad + 2 * third, t116},
                                   FontRole::label,
                                   dim_colour,
                                   text_centred_ellipsis});
    scene.steps.push_back(TextStep{scratch.high,
                                   {pad + 2 * third, t96, w - pad, t116},
                                   FontRole::label,
                                   dim_colour,
                                   text_right_ellipsis});
    scene.steps.push_back(PanelPassStep{card, 10.0f * s, std::max(s, 1.0f), panel_border_colour});

    // The graph's box and its mapping from age and value to pixels.
    const float left = static_cast<float>(pad);
    const float right = static_cast<float>(w - pad);
    const float top = graph_top * s;
    const float bottom = graph_bottom * s;
    const Range range = range_of(unit, summary);
    // Pixels grow downwards, so the range's low lies on the bottom edge. At scale 1 a share of 25
    // lies at 90 - 0.25 * 58 = 75.5.
    auto y_of = [&](double v) {
        return bottom -
               static_cast<float>((v - range.low) / (range.high - range.low)) * (bottom - top);
    };
    // Age 0 is at the right edge and the full window at the left; older points are held at the
    // left edge. With a window of 600000 ms, an age of 150000 ms lies a quarter of the width from
    // the right. An empty window would divide by zero, so it puts everything at the right.
    auto x_of = [&](std::uint64_t age) {
        if (in.window_ms == 0) return right;
        const double share =
            std::min(1.0, static_cast<double>(age) / static_cast<double>(in.window_ms));
        return right - static_cast<float>(share) * (right - left);
    };

    // Every point goes in at most twice (a stretch's first point is the previous one's last), plus
    // the threshold lines' four: reserved once, so the steps' spans stay valid.
    const std::size_t needed = 2 * in.points.size() + 4;
    if (scratch.line.capacity() < needed) {
        scratch.line.reserve(std::max(needed, 2 * history_ring_samples + 4));
    }
    scratch.line.clear();
    // Turns the points from an index to the end of the buffer into one step, and adds none for an
    // empty stretch. The step only views the buffer, so the buffer must not reallocate later in
    // this build.
    auto emit = [&](std::size_t from, std::uint32_t colour, float width, float opacity) {
        if (scratch.line.size() > from) {
            scene.steps.push_back(PolylineStep{
                std::span<const LinePoint>(scratch.line.data() + from, scratch.line.size() - from),
                width, colour, opacity});
        }
    };
    if (thresholds.tracked) {
        const std::pair<double, Level> marks[] = {{thresholds.warning, level_warning},
                                                  {thresholds.critical, level_critical}};
        for (const auto& [value, level] : marks) {
            // A threshold outside the range is left out; it neither widens the range nor sticks to
            // the graph's edge.
            if (value < range.low || value > range.high) continue;
            const std::size_t from = scratch.line.size();
            scratch.line.push_back({left, y_of(value)});
            scratch.line.push_back({right, y_of(value)});
            emit(from, level_colour(level), std::max(1.0f, s), threshold_opacity);
        }
    }

    // Starts behind the threshold points, which share the buffer, so that they do not become part
    // of the first stretch.
    std::size_t run = scratch.line.size();
    Level run_level = level_none;
    auto colour_of = [&](Level level) {
        return thresholds.tracked ? level_colour(level) : accent_colour;
    };
    const float width = line_width * s;
    for (std::size_t i = 0; i < in.points.size(); ++i) {
        const HistoryPoint& p = in.points[i];
        // A NaN reading has no height to draw at, so it adds no point.
        if (std::isnan(p.value)) continue;
        const LinePoint at{x_of(p.age_ms), y_of(p.value)};
        const bool joined = i > 0 && history_joined(in.points[i - 1], p);
        // A stretch ends at a gap or at a change of level. The first point is never joined, so it
        // sets the first level, and the emit before it finds nothing to draw.
        if (!joined || p.level != run_level) {
            emit(run, colour_of(run_level), width, 1.0f);
            run = scratch.line.size();
            // Repeating the last point after run is set makes the new stretch start where the old
            // one ended, without a hole. If the level changes at the third point, the stretches
            // are points 1-2 and 2-3, the second in the new colour. After a gap nothing is
            // repeated, so the line breaks.
            if (joined) scratch.line.push_back(scratch.line.back());
            run_level = p.level;
        }
        scratch.line.push_back(at);
    }
    // The loop emits a stretch only when the next one starts, so the last is still open here.
    emit(run, colour_of(run_level), width, 1.0f);
}

}  // namespace brim
