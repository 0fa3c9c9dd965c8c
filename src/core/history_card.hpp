// The history card: the small picture of one gauge's last ten minutes that opens beside the panel
// while the pointer rests on the gauge. Which gauge is under a point, how its values are written
// and where its thresholds lie, the card's place beside the panel, and the card as a scene.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.hpp"
#include "core/geometry.hpp"
#include "core/history.hpp"
#include "core/layout.hpp"
#include "core/raster.hpp"
#include "core/scene.hpp"

namespace brim {

// How long the pointer rests on a gauge before its card opens.
inline constexpr std::uint32_t card_hover_ms = 500;

// The gauge whose cell of the open panel holds the point (window pixels): the box of its ring and
// label, 76 wide and a row pitch high, around the cell centre.
std::optional<std::size_t> gauge_at(Flow flow, float scale, const Grid& grid, const Rect& panel,
                                    std::size_t count, float x, float y);

// How the gauge of a key writes its value (its catalogue row's unit), which also decides the range
// of its line; percent for a key no gauge has.
GaugeUnit history_unit(std::string_view key);
// "45%", "61°", "1180", "244K": as the gauge writes it.
std::string history_text(GaugeUnit unit, double value);

// The warning and critical thresholds of the gauge's tracker, from its catalogue row, in the
// gauge's own values (the battery's tracker counts the drain, so its thresholds are 100 minus the
// tracker's); none for the gauges without a tracker, which draw their line in the accent colour.
struct Thresholds {
    bool tracked = false;
    double warning = 0.0;
    double critical = 0.0;
};
Thresholds history_thresholds(std::string_view key);

// The card's size in pixels at a scale.
struct CardSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
CardSize card_size(float scale);

// Where the card goes (screen pixels): beside the panel on the side with more room (right or left
// for a column, above or below for a row), level with the hovered cell, kept inside the work area.
Rect place_card(Flow flow, const Rect& panel, float cell_centre, CardSize size, const Rect& work,
                float scale);

// What the card shows: the gauge's label and key, its points (oldest first) and the window they
// span.
struct CardInput {
    float scale = 1.0f;
    std::string_view key;
    std::string_view label;
    std::span<const HistoryPoint> points;
    std::uint64_t window_ms = 0;
};

// The card's own records, kept between paints: its texts and the points of its lines, which the
// scene's steps point into.
struct CardScratch {
    std::string label;
    std::string span;
    std::string current;
    std::string low;
    std::string high;
    std::vector<LinePoint> line;
};

// "last 10 min", "last 3 min" (rounded up, at least 1).
std::string span_text(std::uint64_t window_ms);

// The card as a scene of its own size: the panel's fill and rounded pass, the texts, the faint
// threshold lines and the line in the level colour of each stretch.
void build_card_scene(const CardInput& input, CardScratch& scratch, Scene& scene);

}  // namespace brim
