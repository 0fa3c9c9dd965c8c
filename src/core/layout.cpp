// Placement and layout of the dock: where the handle may sit, how big the panel is for a flow and
// a gauge count, where the panel opens beside the handle, and where each ring and button is.
#include "core/layout.hpp"

#include <algorithm>
#include <limits>

#include "core/number.hpp"

namespace brim {
namespace {

// Works out pixel positions for the handle, the panel, its cells and buttons, and the menu items.
// place_window is the centre: it picks the monitor nearest the handle, sizes the panel with
// panel_size, chooses a side and returns both boxes relative to one window around them.
// cell_centre and button_centre repeat lengths used by the size functions, so these must change
// together. Right and bottom edges are exclusive, and nothing is kept between calls.
bool contains(const Rect& r, std::int64_t x, std::int64_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Squared distance from a point to the nearest pixel of a rectangle (0 inside).
std::int64_t distance_squared(const Rect& r, std::int64_t x, std::int64_t y) {
    // The last pixel inside is right - 1, so with a right edge of 1920 a point at x = 1920 is 1
    // away, not 0.
    const std::int64_t dx =
        x < r.left ? r.left - x : (x >= r.right ? x - (std::int64_t{r.right} - 1) : 0);
    const std::int64_t dy =
        y < r.top ? r.top - y : (y >= r.bottom ? y - (std::int64_t{r.bottom} - 1) : 0);
    return dx * dx + dy * dy;
}

// Brings 64-bit sums back to 32 bits by stopping at the limits, where a plain cast would wrap a
// far-off coordinate to the other side.
std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The smaller of v and high, then the larger of that and low: the low edge wins when the room is
// smaller than the thing placed in it.
std::int64_t keep_within(std::int64_t v, std::int64_t low, std::int64_t high) {
    return std::max(std::min(v, high), low);
}

std::int32_t ceil_div(std::int32_t a, std::int32_t b) {
    // 7 gauges in rows of 3 give (7 + 3 - 1) / 3 = 3 rows. A divisor of 0 or less gives 0 instead
    // of a division by zero.
    return b <= 0 ? 0 : (a + b - 1) / b;
}

// Integer division that treats a zero-sized cell (only at absurdly small scales) as no room.
std::int64_t fit_count(std::int64_t room, std::int64_t cell) {
    return cell <= 0 ? 0 : room / cell;
}

// At scale 1 the fixed part is 110 + 36 + 28 = 174. With 960 available and 12 gauges, (960 - 174)
// / 76 gives 10 columns, hence 2 rows, which are then evened out to 6 columns, and the width is
// 174 + 6 * 76 = 630.
PanelSize row_panel_size(float s, std::int32_t n, std::int32_t cw, std::int32_t ch,
                         std::int32_t available_width) {
    const std::int32_t fixed =
        scaled_round(s, 110.0f) + scaled_round(s, 36.0f) + 2 * scaled_round(s, 14.0f);
    const std::int32_t pad = scaled_round(s, 12.0f);
    const std::int32_t base = 2 * pad + scaled_round(s, 34.0f);
    if (n <= 0) return {fixed, base, 0, 0};
    const std::int64_t fit = fit_count(std::int64_t{available_width} - fixed, cw);
    // With no room for even one cell the panel still gets one column and is wider than asked;
    // place_window then pulls it back into the work area.
    const std::int32_t c0 =
        fit <= 0 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(fit, n));
    const std::int32_t rows = ceil_div(n, c0);
    const std::int32_t cols = ceil_div(n, rows);  // evens the rows out
    return {clamp_i32(std::int64_t{fixed} + std::int64_t{cols} * cw),
            clamp_i32(std::max<std::int64_t>(base, pad + std::int64_t{rows} * ch)), rows, cols};
}

PanelSize column_panel_size(float s, std::int32_t n, std::int32_t cw, std::int32_t ch,
                            std::int32_t available_height) {
    const std::int32_t pad = scaled_round(s, 12.0f);
    const std::int32_t header = scaled_round(s, 36.0f);
    const std::int32_t strip = scaled_round(s, 46.0f);
    // The one-column panel is too narrow for three buttons side by side: two strips.
    if (n <= 0) return {cw, 2 * pad + header + 2 * strip, 0, 0};
    PanelSize size;
    // Tries one strip of buttons first and adds a second if the panel comes out too narrow. At
    // scale 1 with 5 gauges, cells 60 high and 500 available, one strip gives a single column 76
    // wide, below 118. The second pass reserves 152 instead of 106, still fits 5 rows, and ends at
    // a height of 152 + 300 = 452.
    for (std::int32_t strips = 1; strips <= 2; ++strips) {
        const std::int32_t fixed_h = 2 * pad + header + strips * strip;
        const std::int64_t fit = fit_count(std::int64_t{available_height} - fixed_h, ch);
        const std::int32_t r0 =
            fit < 1 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(fit, n));
        const std::int32_t cols = ceil_div(n, r0);
        const std::int32_t rows = ceil_div(n, cols);
        size = {clamp_i32(std::int64_t{cols} * cw),
                clamp_i32(std::int64_t{fixed_h} + std::int64_t{rows} * ch), rows, cols};
        // The same limit of 118 decides in button_centre whether three buttons share a strip, so
        // the two must stay equal.
        if (size.width >= scaled_round(s, 118.0f)) break;
    }
    return size;
}

Rect bounding(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Subtracts dx and dy: given the window's origin, it turns screen coordinates into window
// coordinates.
Rect offset(const Rect& r, std::int32_t dx, std::int32_t dy) {
    return {clamp_i32(std::int64_t{r.left} - dx), clamp_i32(std::int64_t{r.top} - dy),
            clamp_i32(std::int64_t{r.right} - dx), clamp_i32(std::int64_t{r.bottom} - dy)};
}

}  // namespace

std::int32_t scaled_round(float scale, float length) {
    return round_i32(length * scale);
}
std::int32_t scaled_trunc(float scale, float length) {
    return trunc_i32(length * scale);
}

HandleMetrics handle_metrics(float scale) {
    const std::int32_t size = scaled_round(scale, 48.0f);
    return {size, size / 2, scaled_round(scale, 24.0f), scaled_round(scale, 8.0f)};
}

// Tests the full monitor area, not the work area, so a point over the taskbar still counts. The
// first match wins where areas overlap.
std::optional<std::size_t> monitor_at(std::span<const Monitor> monitors, std::int32_t x,
                                      std::int32_t y) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (contains(monitors[i].area, x, y)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> nearest_monitor(std::span<const Monitor> monitors, std::int32_t x,
                                           std::int32_t y) {
    std::optional<std::size_t> best;
    std::int64_t best_distance = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::int64_t d = distance_squared(monitors[i].area, x, y);
        // The strict comparison leaves a tie with the earlier monitor. The result is empty only
        // for an empty list.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

HandlePosition saved_position(const Settings& settings) {
    if (!settings.position_known) return {};
    return {true, settings.x, settings.y};
}

void store_position(Settings& settings, const HandlePosition& position) {
    // The coordinates are written even when the position is unknown; saved_position ignores them
    // in that case.
    settings.position_known = position.known;
    settings.x = position.x;
    settings.y = position.y;
}

float scale_for_dpi(std::uint32_t dpi) {
    // 120 dpi gives 1.25; anything below 96, including 0, gives 1.
    const float scale = static_cast<float>(dpi) / 96.0f;
    return scale < 1.0f ? 1.0f : scale;
}

// Without monitors the position comes back unchanged, still unknown if it was; otherwise the
// result is marked known. The handle's centre decides whether it is on a monitor, so a handle
// hanging partly over an edge is only pushed back, while one whose centre is off all monitors goes
// to the default corner.
HandlePosition clamp_position(HandlePosition position, float scale,
                              std::span<const Monitor> monitors) {
    if (monitors.empty()) return position;
    const HandleMetrics m = handle_metrics(scale);
    std::int64_t x = position.x;
    std::int64_t y = position.y;
    const bool on_a_monitor =
        position.known &&
        monitor_at(monitors, clamp_i32(x + m.half), clamp_i32(y + m.half)).has_value();
    if (!on_a_monitor) {
        // The default corner of the monitor at the origin (the primary one).
        const Rect& work = monitors[*nearest_monitor(monitors, 0, 0)].work;
        x = std::int64_t{work.right} - (m.margin + m.size);
        y = std::int64_t{work.bottom} - (m.margin + m.size);
    }
    // Looked up again because x and y may just have moved to the default corner.
    const Rect& w =
        monitors[*nearest_monitor(monitors, clamp_i32(x + m.half), clamp_i32(y + m.half))].work;
    // With a work area from 0 to 1920 and a handle 48 wide, x = 1890 becomes 1872. The inner max
    // keeps the left edge in charge when the work area is narrower than the handle.
    x = x < w.left ? w.left
                   : std::min<std::int64_t>(
                         x, std::max<std::int64_t>(w.left, std::int64_t{w.right} - m.size));
    y = y < w.top ? w.top
                  : std::min<std::int64_t>(
                        y, std::max<std::int64_t>(w.top, std::int64_t{w.bottom} - m.size));
    return {true, clamp_i32(x), clamp_i32(y)};
}

// A column is limited only by the height and a row only by the width; the other measure has no
// effect on the size.
PanelSize panel_size(Flow flow, float scale, std::int32_t count, float pitch,
                     std::int32_t available_width, std::int32_t available_height) {
    const std::int32_t cw = scaled_round(scale, 76.0f);
    const std::int32_t ch = scaled_round(scale, pitch);
    if (flow == Flow::column) return column_panel_size(scale, count, cw, ch, available_height);
    return row_panel_size(scale, count, cw, ch, available_width);
}

Placement place_window(const PlaceRequest& request, std::span<const Monitor> monitors) {
    const HandleMetrics m = handle_metrics(request.scale);
    const std::int64_t x = request.x;
    const std::int64_t y = request.y;
    const Rect handle{request.x, request.y, clamp_i32(x + m.size), clamp_i32(y + m.size)};
    Placement placement;
    const auto monitor = nearest_monitor(monitors, clamp_i32(x + m.half), clamp_i32(y + m.half));
    // With the panel closed or no monitor known, the window is just the handle, and the panel
    // fields keep their defaults.
    if (!request.panel_open || !monitor) {
        placement.window = handle;
        placement.handle = {0, 0, m.size, m.size};
        return placement;
    }
    const Rect& w = monitors[*monitor].work;
    const std::int64_t work_w = std::int64_t{w.right} - w.left;
    const std::int64_t work_h = std::int64_t{w.bottom} - w.top;
    PanelSize size;
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (request.flow == Flow::column) {
        // The panel is sized for the larger of the two sides before a side is chosen. With a work
        // area from 0 to 1040, y = 900, a handle of 48 and a gap of 8, above is 892 and below is
        // 84, so the rows are planned for 892 and the panel opens upward. Either value can be
        // negative when the handle is near an edge.
        const std::int64_t above = y - m.gap - w.top;
        const std::int64_t below = std::int64_t{w.bottom} - (y + m.size + m.gap);
        size = panel_size(request.flow, request.scale, request.gauge_count, request.row_pitch,
                          clamp_i32(work_w), clamp_i32(std::max(above, below)));
        // Upward when it fits above or there is at least as much room above as below. A panel
        // that fits neither side is pulled back into the work area (over the handle, which stays
        // where the user put it) rather than left partly off the screen; one taller than the work
        // area starts at its top.
        top =
            (above >= size.height || above >= below) ? y - m.gap - size.height : y + m.size + m.gap;
        top = keep_within(top, w.top, std::int64_t{w.bottom} - size.height);
        left = keep_within(x + m.half - size.width / 2, w.left, std::int64_t{w.right} - size.width);
    } else {
        // A row may take half of the work area's width before it folds into more rows: 960 of
        // 1920.
        size = panel_size(request.flow, request.scale, request.gauge_count, request.row_pitch,
                          clamp_i32(work_w / 2), clamp_i32(work_h));
        const std::int64_t right_side = x + m.size + m.gap;
        const std::int64_t left_side = x - m.gap - size.width;
        const bool right_fits = right_side + size.width <= w.right;
        const bool left_fits = left_side >= w.left;
        // Each row flow has its preferred side, right for row_ltr and left for the other, and
        // leaves it only when the panel fits the opposite side alone. If neither fits, the
        // preferred side is kept and keep_within then moves the panel, possibly over the handle.
        if (request.flow == Flow::row_ltr) {
            left = (right_fits || !left_fits) ? right_side : left_side;
        } else {
            left = (left_fits || !right_fits) ? left_side : right_side;
        }
        left = keep_within(left, w.left, std::int64_t{w.right} - size.width);
        top = keep_within(y, w.top, std::int64_t{w.bottom} - size.height);
    }
    const Rect panel{clamp_i32(left), clamp_i32(top), clamp_i32(left + size.width),
                     clamp_i32(top + size.height)};
    // Up to here the boxes are in screen pixels. Both are then shifted by the same window origin,
    // so their distance stays: a handle at 1800 with a panel starting at 1100 gives a window at
    // 1100 and a handle at 700 inside it.
    placement.window = bounding(handle, panel);
    placement.handle = offset(handle, placement.window.left, placement.window.top);
    placement.panel = offset(panel, placement.window.left, placement.window.top);
    placement.panel_valid = true;
    placement.rows = size.rows;
    placement.cols = size.cols;
    return placement;
}

PointF cell_centre(Flow flow, float scale, const Grid& grid, const Rect& panel,
                   std::int32_t index) {
    const float s = scale;
    if (flow == Flow::column) {
        // Columns fill downward first: with 3 rows, index 4 is column 1, row 1. The max avoids a
        // division by zero for an empty grid. The 48 matches the padding of 12 and header of 36 in
        // column_panel_size.
        const std::int32_t per = std::max(grid.rows, 1);
        const auto column = static_cast<float>(index / per);
        const auto row = static_cast<float>(index % per);
        return {static_cast<float>(panel.left) + (column + 0.5f) * 76.0f * s,
                static_cast<float>(panel.top) + s * (grid.row_pitch * row + 48.0f + 19.0f)};
    }
    // Rows fill across, starting at the handle's end: at scale 1 the first centre is 38 + 50 = 88
    // from the left edge for row_ltr, and 88 from the right edge otherwise.
    const std::int32_t per = std::max(grid.cols, 1);
    const auto column = static_cast<float>(index % per);
    const auto row = static_cast<float>(index / per);
    const float offset_x = ((column + 0.5f) * 76.0f + 50.0f) * s;
    const float x = flow == Flow::row_ltr ? static_cast<float>(panel.left) + offset_x
                                          : static_cast<float>(panel.right) - offset_x;
    return {x, static_cast<float>(panel.top) + s * (grid.row_pitch * row + 12.0f + 19.0f)};
}

PointF button_centre(Flow flow, float scale, const Rect& panel, DockButton which) {
    const float s = scale;
    const std::int32_t button = button_order(which);
    const auto b = static_cast<float>(button);
    if (flow != Flow::column) {
        // At the far end of the row from the handle, menu outermost.
        const float y = static_cast<float>(std::int64_t{panel.top} + panel.bottom) * 0.5f;
        // At scale 1, orders 0, 1 and 2 lie 31, 69 and 107 from the far edge, within the 110 that
        // row_panel_size reserves.
        if (flow == Flow::row_ltr) {
            return {static_cast<float>(panel.right) - 31.0f * s - 38.0f * s * b, y};
        }
        return {static_cast<float>(panel.left) + 31.0f * s + 38.0f * s * b, y};
    }
    const std::int64_t width = std::int64_t{panel.right} - panel.left;
    // Strips count upward from the bottom and order 0 is rightmost. At scale 1 a panel 152 wide
    // puts orders 0 to 2 at +38, 0 and -38 from the middle. One 76 wide holds two at +19 and -19,
    // and the third centred 46 higher, since count is then 1.
    const std::int32_t per = width >= scaled_round(s, 118.0f) ? 3 : 2;
    const std::int32_t strip = button / per;
    const std::int32_t count = std::min(3 - per * strip, per);
    const float x =
        static_cast<float>(std::int64_t{panel.left} + panel.right) * 0.5f +
        38.0f * s * (static_cast<float>(count - 1) * 0.5f - static_cast<float>(button % per));
    const float y =
        static_cast<float>(panel.bottom) - 29.0f * s - 46.0f * s * static_cast<float>(strip);
    return {x, y};
}

PaintSizes paint_sizes(float scale) {
    return {scaled_round(scale, 11.0f), scaled_round(scale, 10.5f), scaled_round(scale, 9.5f),
            scaled_round(scale, 15.0f), scaled_round(scale, 30.0f)};
}

std::uint32_t menu_dpi(std::uint32_t window_dpi) {
    return std::max<std::uint32_t>(window_dpi, 96);
}

std::int32_t menu_font_height(std::uint32_t dpi) {
    // Nine points at 72 per inch: 96 dpi gives -12. In Windows a negative font height asks for the
    // character height rather than the cell height. The cap keeps the value within the signed
    // range before it is negated.
    return -static_cast<std::int32_t>(std::min<std::uint32_t>(dpi * 9 / 72, 1u << 30));
}

ItemSize menu_item_size(std::uint32_t dpi, std::int32_t text_width, std::int32_t text_height) {
    const auto d = static_cast<std::int64_t>(dpi);
    // The 44 covers the 30 before and 10 after the text in menu_text_box, with 4 to spare. At 96
    // dpi a text 15 high would need 25, so the minimum of 26 applies.
    return {clamp_i32(text_width + d * 44 / 96),
            clamp_i32(std::max<std::int64_t>(text_height + d * 10 / 96, d * 26 / 96))};
}

Rect menu_glyph_box(std::uint32_t dpi, const Rect& item) {
    const auto d = static_cast<std::int64_t>(dpi);
    // Multiplying before dividing keeps the fraction until the end: at 144 dpi the box runs from 9
    // to 39, and the text starts at 45.
    return {clamp_i32(item.left + d * 6 / 96), item.top, clamp_i32(item.left + d * 26 / 96),
            item.bottom};
}

Rect menu_text_box(std::uint32_t dpi, const Rect& item) {
    const auto d = static_cast<std::int64_t>(dpi);
    return {clamp_i32(item.left + d * 30 / 96), item.top, clamp_i32(item.right - d * 10 / 96),
            item.bottom};
}

}  // namespace brim
