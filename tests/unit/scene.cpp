// The frame description: the order of a paint's steps, the boxes, fonts, colours and formats of
// its texts, which rings and arcs it draws, the button indicators and the handle's shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/scene.hpp"

namespace brim {
namespace {

// Builds scenes for made-up gauges and settings and compares the resulting list of drawing steps
// with numbers worked out by hand. A test fills a Paint with gauges and indicator settings, calls
// its build, which places the window and then describes the frame, and pulls the steps of one kind
// out with steps_of. Settings have to be in place before build, because the scene is computed
// there in one go. Afterwards the input still holds the placement, so expected boxes are often
// written relative to the panel it gives. Nothing is drawn, so a failure here points at layout,
// colour choice or step order rather than at rasterising.
const Monitor screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};

// Derives the label from the key, so "cpu" gets "cpu label" and a test can tell which gauge a text
// belongs to. A null detail leaves detail_text as Gauge starts it, which gives the gauge two texts
// instead of three.
Gauge gauge(std::string key, std::string value, bool has_bar, std::uint8_t bar, std::uint8_t level,
            const char* detail = nullptr) {
    Gauge g;
    g.key = key;
    g.label = key + " label";
    g.value_text = std::move(value);
    g.has_bar = has_bar;
    g.bar_percent = bar;
    g.level = level;
    if (detail) g.detail_text = detail;
    return g;
}

// A paint's scene the way the painter builds it: place the window, then describe the frame.
struct Paint {
    // Tests set the icon size, indicators and worst level here directly. build overwrites only the
    // scale, flow, open state, row pitch, placement and gauges, so the other settings survive the
    // call.
    SceneInput input;
    std::vector<Gauge> gauges;
    // The order matters: the pitch comes from the gauges, the placement needs both the pitch and
    // the gauge count, and the scene needs the placement. x and y are the handle's requested
    // position on the screen, while the steps in the scene count from the window's own corner.
    Scene build(Flow flow, float scale, bool open, std::int32_t x, std::int32_t y) {
        const std::vector<Monitor> monitors{screen};
        input.scale = scale;
        input.flow = flow;
        input.panel_open = open;
        input.row_pitch = row_pitch_for(gauges);
        input.placement = place_window(
            {flow, scale, open, x, y, static_cast<std::int32_t>(gauges.size()), input.row_pitch},
            monitors);
        input.gauges = gauges;
        return build_scene(input);
    }
};

// Filters by the variant's alternative: get_if gives null for a step of another kind, which is
// skipped. The copies keep the order of painting, so an index into the result can be matched to a
// gauge or button.
template <typename T>
std::vector<T> steps_of(const Scene& scene) {
    std::vector<T> found;
    for (const SceneStep& step : scene.steps) {
        if (const T* t = std::get_if<T>(&step)) found.push_back(*t);
    }
    return found;
}

TEST(Scene, SystemStepsComeFirstThenThePanelPassThenTheShapes) {
    Paint p;
    p.gauges = {gauge("cpu", "12%", true, 12, 1), gauge("ram", "40%", true, 40, 1, "6.4/16.0 GB")};
    // Without an icon size there would be no IconStep, and the check of the second step below
    // would meet something else.
    p.input.icon_size = 30;
    const Scene scene = p.build(Flow::column, 1.0f, true, 1848, 968);
    ASSERT_FALSE(scene.steps.empty());
    EXPECT_TRUE(std::holds_alternative<FillStep>(scene.steps.front()));
    EXPECT_TRUE(std::holds_alternative<IconStep>(scene.steps[1]));
    // Finds the boundary between the two phases. One system step after it is enough to fail the
    // none_of check, even if the step kinds are otherwise right.
    const auto first_shape = std::find_if(scene.steps.begin(), scene.steps.end(),
                                          [](const SceneStep& s) { return !is_system_step(s); });
    ASSERT_NE(first_shape, scene.steps.end());
    EXPECT_TRUE(std::holds_alternative<PanelPassStep>(*first_shape));
    EXPECT_TRUE(std::none_of(first_shape, scene.steps.end(), is_system_step))
        << "the system draws everything before the rasteriser touches a pixel";
    // Texts: value, label and detail per gauge, then the three glyphs.
    EXPECT_EQ(steps_of<TextStep>(scene).size(), 2u + 3u + 3u);
    // The handle comes last: disc, ring, minus sign.
    const std::size_t n = scene.steps.size();
    // Counting from the end keeps these checks independent of how many gauge and button steps come
    // before the handle.
    EXPECT_TRUE(std::holds_alternative<DiscStep>(scene.steps[n - 3]));
    EXPECT_TRUE(std::holds_alternative<RingStep>(scene.steps[n - 2]));
    EXPECT_TRUE(std::holds_alternative<BarStep>(scene.steps[n - 1]));
    EXPECT_EQ(scene.width, p.input.placement.window.right - p.input.placement.window.left);
    EXPECT_EQ(scene.height, p.input.placement.window.bottom - p.input.placement.window.top);
}

// Covers three kinds of gauge in one row: with a bar and a detail, at level 0, and at the neutral
// level. The last has no bar either, yet its value keeps the bright colour, so it is the level and
// not the missing bar that dims a value.
TEST(Scene, GaugeTextBoxesFontsAndColours) {
    // Row left to right at the top-left: the panel sits 56 right of the handle, the first ring's
    // centre is 88 into it and 31 below its top; with pitch 76, the second row is 76 lower.
    Paint p;
    p.gauges = {gauge("ram", "49%", true, 49, 1, "7.9/16.0 GB"),
                gauge("cpu", "\u2014", false, 0, 0),
                gauge("fan1", "1150", false, 0, level_neutral)};
    const Scene scene = p.build(Flow::row_ltr, 1.0f, true, 0, 0);
    const Rect panel = p.input.placement.panel;
    // Three gauges at pitch 76 add 228 to the fixed 174, so the panel runs from 56 to 458. It is
    // asserted first because the text boxes below are built on the same left edge.
    ASSERT_EQ(panel, (Rect{56, 0, 56 + 174 + 3 * 76, 88}));
    const std::vector<TextStep> texts = steps_of<TextStep>(scene);
    // The first ring's centre, 144. Its value box therefore runs from 125 to 163, and its label
    // box from 106 to 182, exactly where the next gauge's label box begins.
    const std::int32_t x0 = 56 + 88;
    // Texts are listed gauge by gauge, not kind by kind, and a gauge without a detail simply has
    // no third entry. The detail box starts at 66, one pixel above the label's bottom at 67, so
    // the two overlap on purpose of the layout numbers. Label and detail formats differ from the
    // value's by the one bit 0x8000.
    const std::vector<TextStep> expected = {
        {"49%", {x0 - 19, 12, x0 + 19, 50}, FontRole::value, 0xE4E4E7, 0x825},
        {"ram label", {x0 - 38, 53, x0 + 38, 67}, FontRole::label, 0x9A9AA2, 0x8825},
        {"7.9/16.0 GB", {x0 - 38, 66, x0 + 38, 78}, FontRole::detail, 0x9A9AA2, 0x8825},
        // A gauge at level 0 shows its value dimmed.
        {"\u2014", {x0 + 76 - 19, 12, x0 + 76 + 19, 50}, FontRole::value, 0x9A9AA2, 0x825},
        {"cpu label", {x0 + 76 - 38, 53, x0 + 76 + 38, 67}, FontRole::label, 0x9A9AA2, 0x8825},
        {"1150", {x0 + 152 - 19, 12, x0 + 152 + 19, 50}, FontRole::value, 0xE4E4E7, 0x825},
        {"fan1 label", {x0 + 152 - 38, 53, x0 + 152 + 38, 67}, FontRole::label, 0x9A9AA2, 0x8825},
    };
    // The button glyphs follow the gauge texts, so the list is longer than the expected one. The
    // assertion also keeps the loop from indexing past the end.
    ASSERT_GE(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[i], expected[i])
            << "text " << i << " \"" << texts[i].text << "\" box " << texts[i].box.left << ","
            << texts[i].box.top << "," << texts[i].box.right << "," << texts[i].box.bottom;
    }
}

// Pins which lengths are truncated and which are rounded when the scale gives a half. 19 x 1.5 =
// 28.5 has to become 28; rounding it up to 29 would widen the value box and push the label down
// with it.
TEST(Scene, TextBoxesAtOneAndAHalf) {
    Paint p;
    p.gauges = {gauge("ram", "49%", true, 49, 1, "7.9/16.0 GB")};
    const Scene scene = p.build(Flow::column, 1.5f, true, 900, 10);
    const Rect panel = p.input.placement.panel;
    // Cell centre (panel left + 57, panel top + 1.5 x 67 = 100.5, truncated to 100); the value box
    // is ±28 (19 x 1.5 truncated), the label 3 x 1.5 rounded = 5 below it and 21 high, the detail
    // 2 (1.5 rounded) above the label's bottom and 18 high.
    const std::int32_t cx = panel.left + 57;
    const std::int32_t cy = panel.top + 100;
    const std::vector<TextStep> texts = steps_of<TextStep>(scene);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].box, (Rect{cx - 28, cy - 28, cx + 28, cy + 28}));
    EXPECT_EQ(texts[1].box, (Rect{cx - 57, cy + 33, cx + 57, cy + 54}));
    EXPECT_EQ(texts[2].box, (Rect{cx - 57, cy + 52, cx + 57, cy + 70}));
}

// Each offset is written as centre minus half the icon, so the two parts can be checked apart. For
// the column at 1.5 the centre is 27 x 1.5 = 40.5, truncated to 40, and half of 45 is truncated to
// 22, which puts the icon's top 18 below the panel's.
TEST(Scene, IconPlacementPerFlow) {
    const struct {
        const char* name;
        Flow flow;
        float scale;
        std::int32_t icon;
        std::int32_t x, y;  // the handle
        // the icon's top-left corner relative to the panel's top-left / top-right corner
        std::int32_t dx, dy;
    } cases[] = {
        {"column: centred, 27 below the top", Flow::column, 1.0f, 30, 900, 10, 38 - 15, 27 - 15},
        {"row left to right: 29 in, 31 down", Flow::row_ltr, 1.0f, 30, 0, 0, 29 - 15, 31 - 15},
        {"row right to left: 29 from the right", Flow::row_rtl, 1.0f, 30, 1848, 0, -29 - 15,
         31 - 15},
        {"column at 1.5: 40 down, 45 square", Flow::column, 1.5f, 45, 900, 10, 57 - 22, 40 - 22},
    };
    for (const auto& c : cases) {
        Paint p;
        p.gauges = {gauge("cpu", "1%", true, 1, 1)};
        p.input.icon_size = c.icon;
        const Scene scene = p.build(c.flow, c.scale, true, c.x, c.y);
        const std::vector<IconStep> icons = steps_of<IconStep>(scene);
        ASSERT_EQ(icons.size(), 1u) << c.name;
        const Rect panel = p.input.placement.panel;
        // Right to left mirrors the row, so its offset is negative and counts from the right edge:
        // -29 - 15 = -44 starts the 30-pixel icon 44 inside that edge and ends it 14 inside.
        const std::int32_t base_x = c.flow == Flow::row_rtl ? panel.right : panel.left;
        EXPECT_EQ(icons[0], (IconStep{base_x + c.dx, panel.top + c.dy, c.icon})) << c.name;
    }
    // icon_size is left at its default here, which stands for no icon.
    Paint without;
    without.gauges = {gauge("cpu", "1%", true, 1, 1)};
    EXPECT_TRUE(steps_of<IconStep>(without.build(Flow::column, 1.0f, true, 900, 10)).empty())
        << "no icon loaded, none drawn";
}

// Separates the conditions for an arc: a bar, a percentage above 0 and a level other than neutral.
// board_temp and fan0 have no bar, disk_E has one at 0 %, and gpu_temp has 50 % but the neutral
// level, so only four of the eight gauges get an arc. Every gauge still gets its grey track.
TEST(Scene, RingsAndArcs) {
    Paint p;
    p.gauges = {
        gauge("cpu", "35%", true, 35, 1),
        gauge("ram", "80%", true, 80, 2),
        gauge("gpu", "100%", true, 100, 3),
        gauge("board_temp", "\u2014", false, 0, 0),
        gauge("disk_E", "0%", true, 0, 1),
        gauge("fan0", "900", false, 0, level_neutral),
        gauge("gpu_temp", "\u2026", true, 50, level_neutral),  // never an arc at level 255
        gauge("drive0", "41\u00B0", true, 41, 0),              // present but level none: grey
    };
    const Scene scene = p.build(Flow::column, 1.0f, true, 1848, 968);
    const std::vector<RingStep> rings = steps_of<RingStep>(scene);
    const std::vector<ArcStep> arcs = steps_of<ArcStep>(scene);
    // 8 tracks, 3 button rings and 1 handle ring make 12. The handle has a single ring because
    // Bluetooth is not connected; a connection would add a second.
    ASSERT_EQ(rings.size(), p.gauges.size() + 3 + 1) << "a track per gauge, three buttons, handle";
    for (std::size_t i = 0; i < p.gauges.size(); ++i) {
        EXPECT_EQ(rings[i].radius, 18.5f);
        EXPECT_EQ(rings[i].width, 3.0f);
        EXPECT_EQ(rings[i].colour, 0x44444Au);
    }
    // The arcs that remain, in gauge order: cpu, ram, gpu and drive0. The fraction is the
    // percentage over 100, and the colour follows the level: green for 1, amber for 2, red for 3,
    // grey for 0.
    const struct {
        float fraction;
        std::uint32_t colour;
    } expected[] = {{0.35f, 0x22C55E}, {0.8f, 0xF59E0B}, {1.0f, 0xEF4444}, {0.41f, 0x6B7280}};
    ASSERT_EQ(arcs.size(), std::size(expected));
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        EXPECT_FLOAT_EQ(arcs[i].fraction, expected[i].fraction) << i;
        EXPECT_EQ(arcs[i].colour, expected[i].colour) << i;
        EXPECT_EQ(arcs[i].radius, 18.5f);
    }
    // Each arc shares its track's centre.
    EXPECT_EQ(arcs[3].cx, rings[7].cx);
    EXPECT_EQ(arcs[3].cy, rings[7].cy);
    const std::vector<PanelPassStep> passes = steps_of<PanelPassStep>(scene);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], (PanelPassStep{p.input.placement.panel, 38.0f, 1.0f, 0x38383D}));
}

// Shows that a glyph's colour and its ring's colour are decided separately: the glyph turns blue
// when connected, the ring shows busy or a result. For the ring, busy comes before a result and a
// result before the idle grey. Buttons are numbered 0 menu, 1 Bluetooth, 2 Wi-Fi, as are the
// columns of glyphs and rings.
TEST(Scene, ButtonIndicators) {
    const struct {
        const char* name;
        bool bluetooth, wifi, busy;
        std::uint64_t busy_button;
        bool flash;
        std::uint64_t flash_button;
        std::uint32_t flash_color;
        std::uint32_t glyphs[3];
        std::uint32_t rings[3];
    } cases[] = {
        {"idle",
         false,
         false,
         false,
         0,
         false,
         0,
         0,
         {0x9A9AA2, 0x9A9AA2, 0x9A9AA2},
         {0x44444A, 0x44444A, 0x44444A}},
        {"connected glyphs",
         true,
         true,
         false,
         0,
         false,
         0,
         0,
         {0x9A9AA2, 0x3B82F6, 0x3B82F6},
         {0x44444A, 0x44444A, 0x44444A}},
        {"Wi-Fi busy",
         false,
         true,
         true,
         2,
         false,
         0,
         0,
         {0x9A9AA2, 0x9A9AA2, 0x3B82F6},
         {0x44444A, 0x44444A, 0x3B82F6}},
        {"Bluetooth result in green",
         false,
         false,
         false,
         0,
         true,
         1,
         0x22C55E,
         {0x9A9AA2, 0x9A9AA2, 0x9A9AA2},
         {0x44444A, 0x22C55E, 0x44444A}},
        {"busy wins over a result on the same button",
         false,
         false,
         true,
         2,
         true,
         2,
         0xEF4444,
         {0x9A9AA2, 0x9A9AA2, 0x9A9AA2},
         {0x44444A, 0x44444A, 0x3B82F6}},
        {"busy on one, a red result on the other",
         false,
         false,
         true,
         1,
         true,
         2,
         0xEF4444,
         {0x9A9AA2, 0x9A9AA2, 0x9A9AA2},
         {0x44444A, 0x3B82F6, 0xEF4444}},
    };
    for (const auto& c : cases) {
        // No gauges are added, so the texts are just the three glyphs and the first three rings
        // are the buttons' own, which lets b index both lists.
        Paint p;
        p.input.bluetooth_connected = c.bluetooth;
        p.input.wifi_connected = c.wifi;
        p.input.busy = c.busy;
        p.input.busy_button = static_cast<DockButton>(c.busy_button);
        p.input.flash = c.flash;
        p.input.flash_button = static_cast<DockButton>(c.flash_button);
        p.input.flash_color = c.flash_color;
        const Scene scene = p.build(Flow::row_rtl, 1.0f, true, 1848, 300);
        const std::vector<TextStep> texts = steps_of<TextStep>(scene);
        ASSERT_EQ(texts.size(), 3u) << c.name;
        const char* glyphs[3] = {"\uE713", "\uE702", "\uE701"};
        const std::vector<RingStep> rings = steps_of<RingStep>(scene);
        for (int b = 0; b < 3; ++b) {
            // The expected centre comes from button_centre itself, so this checks that the scene
            // follows that function, not where it puts the buttons.
            const PointF centre = button_centre(Flow::row_rtl, 1.0f, p.input.placement.panel,
                                                static_cast<DockButton>(b));
            // The glyph's box uses whole pixels and truncates the centre, while the ring below
            // keeps the fractional one.
            const auto bx = static_cast<std::int32_t>(centre.x);
            const auto by = static_cast<std::int32_t>(centre.y);
            EXPECT_EQ(texts[b], (TextStep{glyphs[b],
                                          {bx - 17, by - 17, bx + 17, by + 17},
                                          FontRole::icon,
                                          c.glyphs[b],
                                          0x825}))
                << c.name << " glyph " << b;
            EXPECT_EQ(rings[b], (RingStep{centre.x, centre.y, 16.5f, 1.5f, c.rings[b]}))
                << c.name << " ring " << b;
        }
    }
}

// Compares the complete step list of a closed paint, so an extra fill, text or panel pass would
// fail it too. The handle is placed at 100, 100 on the screen, yet the disc is centred at 24, 24,
// since steps count from the window's corner. The radius stays half a pixel inside the edge at
// either scale: 36 - 0.5 = 35.5 at 1.5, not 23.5 x 1.5 = 35.25. With Bluetooth the rings lie 3
// apart at width 2.5, which leaves half a pixel between them.
TEST(Scene, HandleShapes) {
    const struct {
        const char* name;
        bool open, bluetooth;
        std::uint8_t worst;
        float scale;
        std::vector<SceneStep> expected;
    } cases[] = {
        {"closed: a plus sign in the worst colour",
         false,
         false,
         2,
         1.0f,
         {DiscStep{24, 24, 23.5f, 0x232326}, RingStep{24, 24, 23.5f, 3, 0xF59E0B},
          BarStep{16, 22.75f, 32, 25.25f}, BarStep{22.75f, 16, 25.25f, 32}}},
        {"closed with Bluetooth: a blue outer ring",
         false,
         true,
         0,
         1.0f,
         {DiscStep{24, 24, 23.5f, 0x232326}, RingStep{24, 24, 23.5f, 2.5f, 0x3B82F6},
          RingStep{24, 24, 20.5f, 2.5f, 0x6B7280}, BarStep{16, 22.75f, 32, 25.25f},
          BarStep{22.75f, 16, 25.25f, 32}}},
        {"closed at 1.5",
         false,
         false,
         3,
         1.5f,
         {DiscStep{36, 36, 35.5f, 0x232326}, RingStep{36, 36, 35.5f, 4.5f, 0xEF4444},
          BarStep{24, 34.125f, 48, 37.875f}, BarStep{34.125f, 24, 37.875f, 48}}},
    };
    for (const auto& c : cases) {
        Paint p;
        p.input.bluetooth_connected = c.bluetooth;
        p.input.worst_level = c.worst;
        const Scene scene = p.build(Flow::column, c.scale, c.open, 100, 100);
        EXPECT_EQ(scene.steps, c.expected) << c.name;
    }
    // Open, the handle shows a minus sign: only the horizontal bar.
    Paint open;
    const Scene scene = open.build(Flow::column, 1.0f, true, 1848, 968);
    EXPECT_TRUE(std::holds_alternative<BarStep>(scene.steps.back()));
    // The step before the last must not be a bar, otherwise the open handle would still show the
    // plus sign.
    EXPECT_FALSE(std::holds_alternative<BarStep>(scene.steps[scene.steps.size() - 2]));
}

}  // namespace
}  // namespace brim
