// Where the dock's pieces go, each length its 96-DPI value times the display scale: the handle on a
// work area, the window, handle and panel around it, the panel's size and grid per flow, ring and
// button centres, menu item boxes, and the font and icon sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/button.hpp"
#include "core/geometry.hpp"
#include "core/settings.hpp"

namespace brim {

// A 96-DPI length times the scale, rounded (halves away from zero) or truncated, saturating.
std::int32_t scaled_round(float scale, float length);
std::int32_t scaled_trunc(float scale, float length);

// The handle square S, half of it (truncated), the default margin from the work area's right and
// bottom edges, and the gap between handle and panel.
struct HandleMetrics {
    std::int32_t size = 0;
    std::int32_t half = 0;
    std::int32_t margin = 0;
    std::int32_t gap = 0;
};
HandleMetrics handle_metrics(float scale);

// One display: its whole rectangle (which decides which monitor a point lies on) and its work
// area (which everything is placed in), both in screen pixels.
struct Monitor {
    Rect area;
    Rect work;
};

// The monitor whose rectangle holds the point, or nothing.
std::optional<std::size_t> monitor_at(std::span<const Monitor> monitors, std::int32_t x,
                                      std::int32_t y);
// The monitor holding the point, else the one nearest to it (the first of equals); nothing only
// when there is no monitor at all.
std::optional<std::size_t> nearest_monitor(std::span<const Monitor> monitors, std::int32_t x,
                                           std::int32_t y);

// The saved handle position after keeping it inside a work area: a position whose handle centre
// is on no monitor (or an unknown one) starts again from the default corner of the monitor at the
// origin. With no monitors at all nothing changes.
struct HandlePosition {
    bool known = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const HandlePosition&, const HandlePosition&) = default;
};
HandlePosition clamp_position(HandlePosition position, float scale,
                              std::span<const Monitor> monitors);

// The settings' saved handle position; x and y read as 0 while none is saved.
HandlePosition saved_position(const Settings& settings);
void store_position(Settings& settings, const HandlePosition& position);

// The dock's display scale: the window's DPI / 96, but never below 1.
float scale_for_dpi(std::uint32_t dpi);

// The panel's size for a gauge count and row pitch (96-DPI cell height, 64 or 76) within the room
// given, and the grid the gauges take in it.
struct PanelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    friend bool operator==(const PanelSize&, const PanelSize&) = default;
};
PanelSize panel_size(Flow flow, float scale, std::int32_t count, float pitch,
                     std::int32_t available_width, std::int32_t available_height);

// The window (screen coordinates), the handle square and the panel (window coordinates) of one
// drawn frame, and the panel's grid (0 and 0 when closed).
struct Placement {
    Rect window;
    Rect handle;
    bool panel_valid = false;
    Rect panel;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};
struct PlaceRequest {
    Flow flow = Flow::column;
    float scale = 1.0f;
    bool panel_open = false;
    std::int32_t x = 0;  // the handle's top-left corner on the screen
    std::int32_t y = 0;
    std::int32_t gauge_count = 0;
    float row_pitch = 64.0f;
};
Placement place_window(const PlaceRequest& request, std::span<const Monitor> monitors);

// The grid figures of the last drawn frame, which cell centres are measured in.
struct Grid {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    float row_pitch = 64.0f;
};

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// Centre of gauge `index`'s ring: Column fills each column top to bottom, the rows fill each row
// away from the handle's side.
PointF cell_centre(Flow flow, float scale, const Grid& grid, const Rect& panel, std::int32_t index);

// Centre of one of the panel's buttons.
PointF button_centre(Flow flow, float scale, const Rect& panel, DockButton button);

// Character heights of the four fonts and the icon's side, in pixels, for a scale.
struct PaintSizes {
    std::int32_t value_font = 0;
    std::int32_t label_font = 0;
    std::int32_t detail_font = 0;
    std::int32_t icon_font = 0;
    std::int32_t icon = 0;
    friend bool operator==(const PaintSizes&, const PaintSizes&) = default;
};
PaintSizes paint_sizes(float scale);

// Owner-drawn quick-menu items at a window DPI (below 96 counts as 96): the 9-point font height
// (as the negative character height the system takes), the item's size for a measured text, and
// the boxes of the check glyph and the text inside an item rectangle.
std::uint32_t menu_dpi(std::uint32_t window_dpi);
std::int32_t menu_font_height(std::uint32_t dpi);
struct ItemSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ItemSize&, const ItemSize&) = default;
};
ItemSize menu_item_size(std::uint32_t dpi, std::int32_t text_width, std::int32_t text_height);
Rect menu_glyph_box(std::uint32_t dpi, const Rect& item);
Rect menu_text_box(std::uint32_t dpi, const Rect& item);

}  // namespace brim
