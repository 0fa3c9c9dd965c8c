// The history card: which gauge a point rests on, the side of the panel the card opens on inside
// the work area, how each kind of gauge writes its values and thresholds, and what the card's
// scene draws for stretches of different levels, gaps and ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/gauges.hpp"
#include "core/history_card.hpp"

namespace brim {
namespace {

// Probes start at the centre cell_centre gives for a cell and move off it, so gauge_at is held to
// the same layout it has to invert. A cell is 76 wide at scale 1 and its right edge is outside: 38
// to the right of the ring misses, 37 to the left still hits. The ring does not sit in the middle
// of the cell's height, since the label hangs below it: 30 below still hits, 20 above the first
// ring does not.
TEST(HistoryCard, PointsFindTheGaugeOfTheirCell) {
    const Rect panel{0, 0, 400, 300};
    const struct {
        const char* name;
        Flow flow;
        float scale;
        std::int32_t rows, cols;
        std::size_t index;  // the cell whose centre is probed
        // In unscaled units: the call below multiplies them by the scale, so a dx of 20 at 1.5
        // probes 30 pixels off.
        float dx, dy;       // from that centre
        std::optional<std::size_t> expected;
    } cases[] = {
        {"column, first ring's centre", Flow::column, 1.0f, 3, 1, 0, 0, 0, 0},
        {"column, second row's label", Flow::column, 1.0f, 3, 1, 1, 0, 30, 1},
        {"column, second column at 1.5", Flow::column, 1.5f, 2, 2, 3, 20, -15, 3},
        {"column, just past the last cell's right edge", Flow::column, 1.0f, 3, 1, 2, 38, 0,
         std::nullopt},
        {"column, above the first ring (the buttons)", Flow::column, 1.0f, 3, 1, 0, 0, -20,
         std::nullopt},
        {"left to right, third cell", Flow::row_ltr, 1.0f, 1, 4, 2, -37, 0, 2},
        {"right to left, first cell is at the right", Flow::row_rtl, 1.0f, 1, 4, 0, 10, 10, 0},
        {"right to left, left of the last cell", Flow::row_rtl, 1.0f, 1, 4, 3, -39, 0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid grid{c.rows, c.cols, 64.0f};
        // The grid is full in these cases, so an empty result comes from a point outside the cells
        // and not from an index past the last gauge.
        const std::size_t count = static_cast<std::size_t>(c.rows * c.cols);
        const PointF centre =
            cell_centre(c.flow, c.scale, grid, panel, static_cast<std::int32_t>(c.index));
        EXPECT_EQ(gauge_at(c.flow, c.scale, grid, panel, count, centre.x + c.dx * c.scale,
                           centre.y + c.dy * c.scale),
                  c.expected);
    }
}

// At scale 1 the card is 232 x 124 and stands 8 off the panel. Beside a column it is centred on
// the cell's height: 700 - 62 = 638. Above or below a row it is centred across: 1500 - 116 = 1384.
// Then it is pushed into the work area along that same axis: a cell at 1030 would take it down to
// 1092, so it ends at 1040, and one at 1900 would take it to 2016, so it ends at 1920.
TEST(HistoryCard, OpensOnTheSideWithRoomInsideTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    const CardSize size = card_size(1.0f);
    const struct {
        const char* name;
        Flow flow;
        Rect panel;
        // Where the cell lies along the panel, in the panel's own coordinates: y for a column, x
        // for a row.
        float centre;
        Rect expected;
    } cases[] = {
        {"column at the right edge: left of it",
         Flow::column,
         {1700, 500, 1900, 1000},
         700,
         {1700 - 8 - 232, 638, 1700 - 8, 762}},
        {"column at the left edge: right of it",
         Flow::column,
         {20, 500, 220, 1000},
         700,
         {228, 638, 460, 762}},
        {"a low cell: kept above the work area's bottom",
         Flow::column,
         {20, 500, 220, 1040},
         1030,
         {228, 1040 - 124, 460, 1040}},
        {"a row at the top: below it", Flow::row_ltr, {0, 0, 900, 80}, 100, {0, 88, 232, 212}},
        {"a row at the bottom: above it",
         Flow::row_rtl,
         {1000, 950, 1920, 1040},
         1500,
         {1384, 950 - 8 - 124, 1616, 950 - 8}},
        {"a row's last cell at the right: kept inside",
         Flow::row_rtl,
         {1000, 0, 1920, 80},
         1900,
         {1920 - 232, 88, 1920, 212}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_card(c.flow, c.panel, c.centre, size, work, 1.0f), c.expected);
    }
    // A work area that does not begin at x = 0 shows that the free room is measured from its own
    // edge. The panel has 10 pixels to its left here, too few for the card, which therefore opens
    // to the right.
    const Rect second_monitor{1920, 0, 3840, 1040};
    const Rect placed = place_card(Flow::column, {1930, 100, 2130, 600}, 300, card_size(1.5f),
                                   second_monitor, 1.5f);
    // The gap and the card both scale: 8 x 1.5 = 12 and 232 x 1.5 = 348.
    EXPECT_EQ(placed.left, 2130 + 12) << "on the second monitor, at 1.5";
    EXPECT_EQ(placed.right - placed.left, 348);
}

// The key alone selects the unit and the thresholds. Network rates are divided by 1024: 250000 /
// 1024 = 244.1, written as 244K. The battery's warning value lies above its critical one because a
// low charge is the bad end, so code that uses these numbers cannot assume that warning is the
// smaller.
TEST(HistoryCard, ValuesAndThresholdsAreTheGaugesOwn) {
    const struct {
        const char* key;
        double value;
        const char* text;
        // False for a gauge without thresholds; the two numbers after it are then fillers that the
        // loop does not compare.
        bool tracked;
        double warning, critical;
    } cases[] = {
        {"cpu", 45.4, "45%", true, 70, 90},
        {"ram", 78.5, "78%", true, 75, 90},  // ties to even, as the gauge
        {"gpu_temp", 61.0, "61\u00B0", true, 80, 90},
        {"drive0", 44.0, "44\u00B0", true, 70, 80},
        {"disk_C", 65.1, "65%", true, 80, 90},
        {"battery", 18.0, "18%", true, 20, 10},  // the tracker counts the drain
        {"fan1", 1180.4, "1180", false, 0, 0},
        {"net_down", 250000.0, "244K", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(history_text(history_unit(c.key), c.value), c.text);
        const Thresholds t = history_thresholds(c.key);
        EXPECT_EQ(t.tracked, c.tracked);
        if (t.tracked) {
            EXPECT_EQ(t.warning, c.warning);
            EXPECT_EQ(t.critical, c.critical);
        }
    }
    // The span is rounded up to whole minutes, with one as the least: 120001 ms is barely over two
    // minutes and reads as three.
    EXPECT_EQ(span_text(10 * 60000), "last 10 min");
    EXPECT_EQ(span_text(2 * 60000 + 1), "last 3 min");
    EXPECT_EQ(span_text(0), "last 1 min");
}

// The parts of a scene the cases compare. The first three lists run in parallel, with one entry
// per polyline.
struct Drawn {
    std::vector<std::uint32_t> colours;  // of the polylines, in order
    std::vector<std::size_t> lengths;
    std::vector<float> opacities;
    std::vector<std::string> texts;
};

// Builds the card at scale 1 and sorts its steps into the lists. Lines and texts land in separate
// lists, so their order relative to each other goes unchecked. The results are copies and may
// outlive the scratch and the scene, which end with this call.
Drawn draw(std::string_view key, const std::vector<HistoryPoint>& points, std::uint64_t window) {
    CardScratch scratch;
    Scene scene;
    build_card_scene({1.0f, key, "Label", points, window}, scratch, scene);
    Drawn d;
    for (const SceneStep& step : scene.steps) {
        if (const auto* l = std::get_if<PolylineStep>(&step)) {
            d.colours.push_back(l->colour);
            d.lengths.push_back(l->points.size());
            d.opacities.push_back(l->opacity);
        } else if (const auto* t = std::get_if<TextStep>(&step)) {
            d.texts.emplace_back(t->text);
        }
    }
    return d;
}

// A NaN value marks a gap. It is unequal even to itself, so a marker has to be found with
// std::isnan and not with ==.
constexpr double gap = std::numeric_limits<double>::quiet_NaN();
// Taken from level_colour, so the cases check which level a stretch is drawn in and still hold
// when the palette changes.
const std::uint32_t green = level_colour(level_normal);
const std::uint32_t amber = level_colour(level_warning);
const std::uint32_t red = level_colour(level_critical);

// Threshold lines come first, with two points at opacity 0.4, then the stretches of readings at
// full opacity. Five cpu readings give lengths 2 and 4 because the amber stretch begins at the
// last green point, aged 6000; without that shared point the line would have a hole at the colour
// change. Breaks share nothing: the ram readings split into 2, 2 and 1 at the NaN and at the jump
// from 28000 to 2000, and the lone last reading keeps a polyline of its own.
TEST(HistoryCard, StretchesTakeTheirLevelsColourAndGapsBreakTheLine) {
    const struct {
        const char* name;
        std::string key;
        std::vector<HistoryPoint> points;
        std::uint64_t window;
        Drawn expected;  // lines only, then the texts
    } cases[] = {
        {"share: both thresholds, then green then amber sharing the point between",
         "cpu",
         {{8000, 40, 1}, {6000, 50, 1}, {4000, 75, 2}, {2000, 80, 2}, {0, 60, 2}},
         9000,
         {{amber, red, green, amber},
          {2, 2, 2, 4},
          {0.4f, 0.4f, 1, 1},
          {"Label", "last 1 min", "now 60%", "low 40%", "high 80%"}}},
        {"a gap marker and a jump in time each start a new stretch",
         "ram",
         {{60000, 10, 1},
          {58000, 12, 1},
          {56000, gap, 0},
          {30000, 20, 1},
          {28000, 22, 1},
          {2000, 30, 1}},
         61000,
         {{amber, red, green, green, green},
          {2, 2, 2, 2, 1},
          {0.4f, 0.4f, 1, 1, 1},
          {"Label", "last 2 min", "now 30%", "low 10%", "high 30%"}}},
        {"temperatures well below warning: the range fits them, no threshold drawn",
         "cpu_temp",
         {{4000, 45, 1}, {2000, 47, 1}, {0, 46, 1}},
         600000,
         {{green},
          {3},
          {1},
          {"Label", "last 10 min", "now 46\u00B0", "low 45\u00B0", "high 47\u00B0"}}},
        {"a fan: one accent line, no thresholds",
         "fan1",
         {{4000, 900, 0}, {2000, 950, 0}, {0, 1000, 0}},
         600000,
         {{accent_colour}, {3}, {1}, {"Label", "last 10 min", "now 1000", "low 900", "high 1000"}}},
        {"no points: the texts show dashes",
         "gpu",
         {},
         0,
         {{amber, red},
          {2, 2},
          {0.4f, 0.4f},
          {"Label", "last 1 min", "now \u2014", "low \u2014", "high \u2014"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = draw(c.key, c.points, c.window);
        // Compared list by list, so a failure tells whether colour, splitting, opacity or wording
        // is off.
        EXPECT_EQ(d.colours, c.expected.colours);
        EXPECT_EQ(d.lengths, c.expected.lengths);
        EXPECT_EQ(d.opacities, c.expected.opacities);
        EXPECT_EQ(d.texts, c.expected.texts);
    }
}

// The line spans the graph: the oldest point of the window at its left, the newest at its
// right, a share's 0 at the bottom and 100 at the top.
TEST(HistoryCard, TheLineSpansTheGraphByAgeAndValue) {
    CardScratch scratch;
    Scene scene;
    const std::vector<HistoryPoint> points{{10000, 0, 1}, {0, 100, 1}};
    // The window equals the age of the oldest point, which puts that point exactly at the left
    // edge. Both points share a level and are near enough in time to be joined, so they form one
    // polyline.
    build_card_scene({1.5f, "cpu", "CPU", points, 10000}, scratch, scene);
    const PolylineStep* line = nullptr;
    for (const SceneStep& step : scene.steps) {
        // Full opacity tells the readings' line from the threshold lines, which are drawn fainter.
        if (const auto* l = std::get_if<PolylineStep>(&step); l && l->opacity == 1.0f) line = l;
    }
    // These two checks end the test on failure, because the lines after them dereference the
    // pointer and index both points.
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->points.size(), 2u);
    // The side inset is 12 x 1.5 = 18. Screen y grows downward, so a value of 0 lies at 135 and
    // 100 at 48.
    EXPECT_EQ(line->points[0], (LinePoint{18.0f, 90.0f * 1.5f}));
    EXPECT_EQ(line->points[1], (LinePoint{static_cast<float>(card_size(1.5f).width - 18), 48.0f}));
    EXPECT_EQ(scene.width, 348);
    EXPECT_EQ(scene.height, 186);
}

}  // namespace
}  // namespace brim
