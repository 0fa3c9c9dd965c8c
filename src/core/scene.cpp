// Building a frame's description from the placement, the gauges and the dock's indicators, and
// carrying out its shape steps with the rasteriser.
#include "core/scene.hpp"

#include <algorithm>
#include <cstring>

#include "core/number.hpp"

namespace brim {
namespace {

// The three buttons' glyphs in the icon font: menu, Bluetooth, Wi-Fi.
constexpr const char* button_glyphs[3] = {"\uE713", "\uE702", "\uE701"};

// Inherits from each lambda it is given and brings their call operators into one overload set, so
// that std::visit picks the lambda by the step's type. A step kind that no lambda accepts does not
// compile.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the lambda types be deduced from the braces in draw_shapes, since a lambda's type cannot be
// written out.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Finds the icon's centre from the flow, at the panel's top and, in a row, at the end where the
// row starts, then steps back half a size to the top left corner. For a column panel from 100 to
// 174 and an icon of 32, the centre is 137 and the left edge 121.
IconStep icon_step(const SceneInput& in, const Rect& panel) {
    const float s = in.scale;
    float x = 0.0f;
    float y = 0.0f;
    switch (in.flow) {
        case Flow::column:
            // Widened to 64 bits, so that the sum of two large coordinates cannot overflow before
            // it is halved.
            x = static_cast<float>(std::int64_t{panel.left} + panel.right) * 0.5f;
            y = static_cast<float>(panel.top) + 27.0f * s;
            break;
        case Flow::row_ltr:
            x = static_cast<float>(panel.left) + 29.0f * s;
            y = static_cast<float>(panel.top) + 31.0f * s;
            break;
        case Flow::row_rtl:
            x = static_cast<float>(panel.right) - 29.0f * s;
            y = static_cast<float>(panel.top) + 31.0f * s;
            break;
    }
    // Whole division: an odd size of 33 puts 16 pixels before the centre and 17 from it on.
    const std::int32_t half = in.icon_size / 2;
    return {trunc_i32(x) - half, trunc_i32(y) - half, in.icon_size};
}

// Stacks the value, the label and the optional detail of each gauge around its cell centre,
// truncated to whole pixels. With offsets of 19, 3, 14, 1 and 12 the value spans cy - 19 to cy +
// 19, the label cy + 22 to cy + 36 and the detail cy + 35 to cy + 47, one pixel into the label's
// box. The cell index is the gauge's place in the list, as in add_panel_shapes, so both must walk
// the same list for a text to sit in its ring.
void add_gauge_texts(Scene& scene, const SceneInput& in, const Grid& grid, const Rect& panel) {
    const float s = in.scale;
    const std::int32_t t19 = scaled_trunc(s, 19.0f);
    const std::int32_t t38 = scaled_trunc(s, 38.0f);
    const std::int32_t r3 = scaled_round(s, 3.0f);
    const std::int32_t r14 = scaled_round(s, 14.0f);
    const std::int32_t r1 = scaled_round(s, 1.0f);
    const std::int32_t r12 = scaled_round(s, 12.0f);
    for (std::size_t i = 0; i < in.gauges.size(); ++i) {
        const Gauge& g = in.gauges[i];
        const PointF c = cell_centre(in.flow, s, grid, panel, static_cast<std::int32_t>(i));
        const std::int32_t cx = trunc_i32(c.x);
        const std::int32_t cy = trunc_i32(c.y);
        scene.steps.push_back(TextStep{g.value_text,
                                       {cx - t19, cy - t19, cx + t19, cy + t19},
                                       FontRole::value,
                                       g.level == level_none ? dim_colour : value_colour,
                                       text_centred});
        const Rect label{cx - t38, cy + t19 + r3, cx + t38, cy + t19 + r3 + r14};
        scene.steps.push_back(
            TextStep{g.label, label, FontRole::label, dim_colour, text_centred_ellipsis});
        if (g.detail_text) {
            const std::int32_t b = label.bottom;
            scene.steps.push_back(TextStep{*g.detail_text,
                                           {cx - t38, b - r1, cx + t38, b - r1 + r12},
                                           FontRole::detail,
                                           dim_colour,
                                           text_centred_ellipsis});
        }
    }
}

// The menu button has no connection to show, so its glyph keeps the dim colour.
void add_button_glyphs(Scene& scene, const SceneInput& in, const Rect& panel) {
    const std::int32_t t17 = scaled_trunc(in.scale, 17.0f);
    for (const DockButton b : dock_buttons) {
        const PointF c = button_centre(in.flow, in.scale, panel, b);
        const std::int32_t bx = trunc_i32(c.x);
        const std::int32_t by = trunc_i32(c.y);
        const bool connected = (b == DockButton::bluetooth && in.bluetooth_connected) ||
                               (b == DockButton::wifi && in.wifi_connected);
        // button_order indexes button_glyphs, so the order of that table must follow it.
        scene.steps.push_back(TextStep{button_glyphs[button_order(b)],
                                       {bx - t17, by - t17, bx + t17, by + t17},
                                       FontRole::icon,
                                       connected ? accent_colour : dim_colour,
                                       text_centred});
    }
}

void add_panel_shapes(Scene& scene, const SceneInput& in, const Grid& grid, const Rect& panel) {
    const float s = in.scale;
    // The border keeps at least one pixel: a scale of 0.75 gives 1, a scale of 1.5 gives 1.5.
    scene.steps.push_back(PanelPassStep{panel, 38.0f * s, std::max(s, 1.0f), panel_border_colour});
    for (std::size_t i = 0; i < in.gauges.size(); ++i) {
        const Gauge& g = in.gauges[i];
        const PointF c = cell_centre(in.flow, s, grid, panel, static_cast<std::int32_t>(i));
        scene.steps.push_back(RingStep{c.x, c.y, 18.5f * s, 3.0f * s, track_colour});
        // Without an arc the full track ring pushed above stays visible by itself; with one, the
        // arc covers its share of that ring at the same radius and width.
        if (g.level != level_neutral && g.has_bar && g.bar_percent > 0) {
            // A percent above 100 is drawn as a full ring: 45 gives 0.45, 130 gives 1.
            const float fraction = std::min(1.0f, static_cast<float>(g.bar_percent) / 100.0f);
            scene.steps.push_back(
                ArcStep{c.x, c.y, 18.5f * s, 3.0f * s, fraction, level_colour(g.level)});
        }
    }
    for (const DockButton b : dock_buttons) {
        const PointF c = button_centre(in.flow, s, panel, b);
        std::uint32_t colour = track_colour;
        // Busy wins over a flash when both name the same button.
        if (in.busy && in.busy_button == b) {
            colour = accent_colour;
        } else if (in.flash && in.flash_button == b) {
            colour = in.flash_color;
        }
        scene.steps.push_back(RingStep{c.x, c.y, 16.5f * s, 1.5f * s, colour});
    }
}

// Half the handle's width serves as the half size on both axes, so the rectangle is taken to be
// square. From 10 to 54 across, h is 22, the centre 32 and the radius 21.5. The disc comes first
// because the rings and the sign are drawn over it.
void add_handle(Scene& scene, const SceneInput& in) {
    const float s = in.scale;
    const Rect& r = in.placement.handle;
    const float h = static_cast<float>(std::int64_t{r.right} - r.left) * 0.5f;
    const float cx = static_cast<float>(r.left) + h;
    const float cy = static_cast<float>(r.top) + h;
    const float radius = h - 0.5f;
    const std::uint32_t worst = level_colour(in.worst_level);
    scene.steps.push_back(DiscStep{cx, cy, radius, panel_colour});
    if (in.bluetooth_connected) {
        scene.steps.push_back(RingStep{cx, cy, radius, 2.5f * s, accent_colour});
        // The level ring moves inwards to make room for the connection ring: radii 3 apart and
        // widths of 2.5, times the scale, leave half a unit between them.
        scene.steps.push_back(RingStep{cx, cy, radius - 3.0f * s, 2.5f * s, worst});
    } else {
        scene.steps.push_back(RingStep{cx, cy, radius, 3.0f * s, worst});
    }
    // A plus sign while closed, a minus sign while open.
    scene.steps.push_back(BarStep{cx - 8.0f * s, cy - 1.25f * s, cx + 8.0f * s, cy + 1.25f * s});
    if (!in.panel_open) {
        scene.steps.push_back(
            BarStep{cx - 1.25f * s, cy - 8.0f * s, cx + 1.25f * s, cy + 8.0f * s});
    }
}

}  // namespace

// These are the kinds that draw_shapes passes over, so a new kind of step has to be placed in
// both.
bool is_system_step(const SceneStep& step) {
    return std::holds_alternative<FillStep>(step) || std::holds_alternative<IconStep>(step) ||
           std::holds_alternative<TextStep>(step);
}

Scene build_scene(const SceneInput& in) {
    Scene scene;
    build_scene(in, scene);
    return scene;
}

// Starts from an empty step list, so nothing of the previous frame remains. The order of the
// pushes is the drawing order, and the handle, present with or without a panel, comes last and so
// lies on top.
void build_scene(const SceneInput& in, Scene& scene) {
    scene.steps.clear();
    const Rect& window = in.placement.window;
    // Subtracted as doubles, which hold each 32-bit coordinate exactly, so that the difference
    // cannot overflow.
    scene.width = trunc_i32(static_cast<double>(window.right) - window.left);
    scene.height = trunc_i32(static_cast<double>(window.bottom) - window.top);
    // The panel, when there is one: the system's fill, icon and texts, then the rounded panel pass
    // that gives them their alpha, then the rings and button shapes over them.
    if (in.placement.panel_valid) {
        const Rect& panel = in.placement.panel;
        const Grid grid{in.placement.rows, in.placement.cols, in.row_pitch};
        scene.steps.push_back(FillStep{panel, panel_colour});
        if (in.icon_size > 0) scene.steps.push_back(icon_step(in, panel));
        add_gauge_texts(scene, in, grid, panel);
        add_button_glyphs(scene, in, panel);
        add_panel_shapes(scene, in, grid, panel);
    }
    add_handle(scene, in);
}

// Carries out the steps in list order, later shapes over earlier ones. The empty lambdas skip the
// system's steps, whose pixels must already be in the canvas when the panel pass runs.
void draw_shapes(const Scene& scene, Canvas& canvas) {
    const auto draw = Overloaded{
        [](const FillStep&) {},
        [](const IconStep&) {},
        [](const TextStep&) {},
        [&](const PanelPassStep& p) {
            rounded_panel_pass(canvas, p.panel, p.radius_limit, p.border_width, p.border_colour);
        },
        [&](const RingStep& r) { ring(canvas, r.cx, r.cy, r.radius, r.width, r.colour); },
        [&](const ArcStep& a) { arc(canvas, a.cx, a.cy, a.radius, a.width, a.fraction, a.colour); },
        [&](const DiscStep& d) { disc(canvas, d.cx, d.cy, d.radius, d.colour); },
        [&](const BarStep& b) { bar(canvas, b.x0, b.y0, b.x1, b.y1, b.colour); },
        [&](const PolylineStep& l) { polyline(canvas, l.points, l.width, l.colour, l.opacity); },
    };
    for (const SceneStep& step : scene.steps)
        std::visit(draw, step);
}

void draw_shape_layer(const Scene& scene, Canvas& canvas) {
    // The length counts pixels, hence the factor for bytes; a canvas without pixels is left alone.
    if (canvas.pixels && canvas.length > 0) {
        std::memset(canvas.pixels, 0, canvas.length * sizeof(std::uint32_t));
    }
    // Fills get a walk of their own because draw_shapes skips them and the panel pass needs the
    // panel's colour beneath it.
    for (const SceneStep& step : scene.steps) {
        if (const auto* fill = std::get_if<FillStep>(&step)) {
            fill_rect(canvas, fill->rect, fill->colour);
        }
    }
    draw_shapes(scene, canvas);
}

}  // namespace brim
