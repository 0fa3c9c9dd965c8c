// High contrast: each colour of the dock takes the theme's colour for what it means, nothing of
// the default palette is left in a frame, the warning and critical gauges carry marks beside their
// rings, and the menu items take the theme's selection colours.
#include <gtest/gtest.h>

#include <set>
#include <variant>
#include <vector>

#include "../golden/sample.hpp"
#include "core/access.hpp"
#include "core/contrast.hpp"
#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/history_card.hpp"

namespace brim {
namespace {

// A theme whose every role has its own colour, so that a wrong role shows.
constexpr SystemColours theme{0x000001, 0x000002, 0x000003, 0x000004, 0x000005, 0x000006};

TEST(Contrast, EachColourOfTheDockTakesTheColourOfItsMeaning) {
    const struct {
        std::uint32_t colour;
        std::uint32_t in_theme;
    } cases[] = {
        {panel_colour, theme.window},       {panel_border_colour, theme.window_text},
        {track_colour, theme.gray_text},    {value_colour, theme.window_text},
        {dim_colour, theme.window_text},    {accent_colour, theme.highlight},
        {focus_colour, theme.highlight},    {level_colour(0), theme.gray_text},
        {level_colour(1), theme.highlight}, {level_colour(2), theme.hotlight},
        {level_colour(3), theme.hotlight},  {0x123456, 0x123456},  // not the dock's
    };
    for (const auto& c : cases)
        EXPECT_EQ(high_contrast_colour(c.colour, theme), c.in_theme) << std::hex << c.colour;
}

std::set<std::uint32_t> colours_of(const Scene& scene) {
    std::set<std::uint32_t> out;
    for (const SceneStep& step : scene.steps) {
        std::visit(
            [&](const auto& s) {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, PanelPassStep>) {
                    out.insert(s.border_colour);
                } else if constexpr (!std::is_same_v<T, IconStep>) {
                    out.insert(s.colour);
                }
            },
            step);
    }
    return out;
}

// The open panel of every gauge kind with every indicator on, as the dock would draw it.
SceneInput every_indicator(std::vector<Gauge>& gauges, float scale) {
    gauges = build_gauges(test::every_kind_snapshot());
    SceneInput in;
    in.scale = scale;
    in.panel_open = true;
    in.row_pitch = row_pitch_for(gauges);
    const PanelSize size = panel_size(Flow::column, scale, static_cast<std::int32_t>(gauges.size()),
                                      in.row_pitch, 4000, 4000);
    in.placement.panel_valid = true;
    in.placement.panel = {0, 0, size.width, size.height};
    in.placement.handle = {0, size.height, 48, size.height + 48};
    in.placement.rows = size.rows;
    in.placement.cols = size.cols;
    in.gauges = gauges;
    in.bluetooth_connected = true;
    in.wifi_connected = true;
    in.busy = true;
    in.busy_button = DockButton::wifi;
    in.flash = true;
    in.flash_button = DockButton::bluetooth;
    in.flash_color = 0xEF4444;
    in.worst_level = level_critical;
    return in;
}

TEST(Contrast, NoColourOfTheDefaultPaletteIsLeftInAFrameOrACard) {
    const std::set<std::uint32_t> allowed{theme.window, theme.window_text, theme.highlight,
                                          theme.hotlight, theme.gray_text};
    std::vector<Gauge> gauges;
    const SceneInput in = every_indicator(gauges, 1.5f);
    Scene frame = build_scene(in);
    apply_high_contrast(frame, in, theme);
    for (const std::uint32_t c : colours_of(frame))
        EXPECT_TRUE(allowed.contains(c)) << "frame: " << std::hex << c;

    const std::vector<HistoryPoint> points{{9000, 50.0, 1}, {6000, 80.0, 2}, {3000, 95.0, 3}};
    for (const auto key : {"cpu_temp", "net_down"}) {  // a tracked line, an accent one
        CardScratch scratch;
        Scene card;
        build_card_scene({1.0f, key, "label", points, 600000}, scratch, card);
        recolour(card, theme);
        for (const std::uint32_t c : colours_of(card))
            EXPECT_TRUE(allowed.contains(c)) << key << ": " << std::hex << c;
    }
}

// The marks of a scene: the bars in the colour of attention, and where each one stands.
std::vector<BarStep> marks(const Scene& scene) {
    std::vector<BarStep> out;
    for (const SceneStep& step : scene.steps) {
        const auto* b = std::get_if<BarStep>(&step);
        if (b && b->colour == theme.hotlight) out.push_back(*b);
    }
    return out;
}

TEST(Contrast, WarningAndCriticalGaugesCarryMarksInsideTheirCells) {
    std::vector<Gauge> gauges;
    SceneInput in = every_indicator(gauges, 1.0f);
    const struct {
        std::uint8_t level;
        std::size_t marks;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {level_neutral, 0}};
    for (const float scale : {1.0f, 1.5f}) {
        for (const auto& c : cases) {
            std::vector<Gauge> all;
            SceneInput single = every_indicator(all, scale);
            std::vector<Gauge> one{all[0]};
            one[0].level = c.level;
            single.gauges = one;
            single.placement.rows = 1;
            single.placement.cols = 1;
            Scene scene = build_scene(single);
            apply_high_contrast(scene, single, theme);
            const std::vector<BarStep> found = marks(scene);
            EXPECT_EQ(found.size(), c.marks) << int(c.level) << " at " << scale;
            const PointF centre = cell_centre(Flow::column, scale, {1, 1, single.row_pitch},
                                              single.placement.panel, 0);
            for (const BarStep& b : found) {
                // Beside the ring (its outer edge 20 px out), within the cell's 38 px half-width.
                EXPECT_GT(b.x0, centre.x + 20.0f * scale);
                EXPECT_LT(b.x1, centre.x + 38.0f * scale);
                EXPECT_LT(b.y1, centre.y);
            }
        }
    }
    // The closed dock has no gauges to mark.
    in.panel_open = false;
    Scene closed = build_scene(in);
    apply_high_contrast(closed, in, theme);
    EXPECT_TRUE(marks(closed).empty());
}

TEST(Contrast, MenuItemsTakeTheThemesSelection) {
    EXPECT_EQ(high_contrast_menu_colours(true, theme).background, theme.highlight);
    EXPECT_EQ(high_contrast_menu_colours(true, theme).text, theme.highlight_text);
    EXPECT_EQ(high_contrast_menu_colours(false, theme).background, theme.window);
    EXPECT_EQ(high_contrast_menu_colours(false, theme).text, theme.window_text);
}

}  // namespace
}  // namespace brim
