// The high-contrast palette as a table from the dock's own colours to the theme's roles, and the
// level marks drawn as shapes (a bar over a dot) so that they need no font.
#include "core/contrast.hpp"

#include <array>
#include <variant>

#include "core/access.hpp"
#include "core/gauges.hpp"
#include "core/layout.hpp"
#include "core/levels.hpp"

namespace brim {

namespace {

enum class Role { window, window_text, highlight, hotlight, gray_text };

struct Mapping {
    std::uint32_t colour;
    Role role;
};

// Every colour the dock's scenes use, by what it means.
constexpr std::array mappings{
    Mapping{panel_colour, Role::window},     Mapping{panel_border_colour, Role::window_text},
    Mapping{track_colour, Role::gray_text},  Mapping{value_colour, Role::window_text},
    Mapping{dim_colour, Role::window_text},  // labels must read as well as values
    Mapping{accent_colour, Role::highlight}, Mapping{focus_colour, Role::highlight},
    Mapping{0x6B7280, Role::gray_text},  // level none
    Mapping{0x22C55E, Role::highlight},  // normal, and a job's success
    Mapping{0xF59E0B, Role::hotlight},   // warning
    Mapping{0xEF4444, Role::hotlight},   // critical, and a job's failure
};

std::uint32_t of(Role role, const SystemColours& c) {
    switch (role) {
        case Role::window:
            return c.window;
        case Role::window_text:
            return c.window_text;
        case Role::highlight:
            return c.highlight;
        case Role::hotlight:
            return c.hotlight;
        case Role::gray_text:
            return c.gray_text;
    }
    return c.window_text;
}

// One exclamation mark with its top-left corner at (x, y): a bar 7 high over a dot.
void add_mark(Scene& scene, float x, float y, float s, std::uint32_t colour) {
    scene.steps.push_back(BarStep{x, y, x + 2.0f * s, y + 7.0f * s, colour});
    scene.steps.push_back(DiscStep{x + 1.0f * s, y + 9.5f * s, 1.25f * s, colour});
}

}  // namespace

std::uint32_t high_contrast_colour(std::uint32_t colour, const SystemColours& system) {
    for (const Mapping& m : mappings) {
        if (m.colour == colour) return of(m.role, system);
    }
    return colour;
}

void recolour(Scene& scene, const SystemColours& system) {
    const auto map = [&](std::uint32_t& c) { c = high_contrast_colour(c, system); };
    for (SceneStep& step : scene.steps) {
        std::visit(
            [&](auto& s) {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, PanelPassStep>) {
                    map(s.border_colour);
                } else if constexpr (!std::is_same_v<T, IconStep>) {
                    map(s.colour);
                }
            },
            step);
    }
}

void apply_high_contrast(Scene& scene, const SceneInput& in, const SystemColours& system) {
    recolour(scene, system);
    if (!in.panel_open || !in.placement.panel_valid) return;
    const float s = in.scale;
    const Grid grid{in.placement.rows, in.placement.cols, in.row_pitch};
    for (std::size_t i = 0; i < in.gauges.size(); ++i) {
        const std::uint8_t level = in.gauges[i].level;
        if (level != level_warning && level != level_critical) continue;
        const PointF c =
            cell_centre(in.flow, s, grid, in.placement.panel, static_cast<std::int32_t>(i));
        // Right of the ring's top, inside the cell: 20 px is the ring's outer edge.
        const float x = c.x + 23.0f * s;
        const float y = c.y - 19.0f * s;
        add_mark(scene, x, y, s, system.hotlight);
        if (level == level_critical) add_mark(scene, x + 5.0f * s, y, s, system.hotlight);
    }
}

MenuColours high_contrast_menu_colours(bool selected, const SystemColours& system) {
    if (selected) return {system.highlight, system.highlight_text};
    return {system.window, system.window_text};
}

}  // namespace brim
