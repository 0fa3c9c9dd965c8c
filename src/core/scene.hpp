// One frame of the dock described without drawing it, step by step in order: the system's steps
// (panel fill, icon, texts) first, then the rasteriser's (panel pass, rings, arcs, discs, bars).
// The Win32 painter carries out both kinds; tests and the benchmark carry out the shapes alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/button.hpp"
#include "core/gauges.hpp"
#include "core/geometry.hpp"
#include "core/layout.hpp"
#include "core/raster.hpp"
#include "core/settings.hpp"

namespace brim {

// Colours of the dock (0xRRGGBB).
inline constexpr std::uint32_t panel_colour = 0x232326;
inline constexpr std::uint32_t panel_border_colour = 0x38383D;  // red 56, green 56, blue 61
inline constexpr std::uint32_t track_colour = 0x44444A;         // ring track, idle button ring
inline constexpr std::uint32_t value_colour = 0xE4E4E7;
inline constexpr std::uint32_t dim_colour = 0x9A9AA2;     // labels, details, idle glyphs, level 0
inline constexpr std::uint32_t accent_colour = 0x3B82F6;  // connected glyph, busy ring, Bluetooth

// Text formats, as the system's text drawing takes them: centred on one line without prefix
// processing, and the same with an ellipsis where the text does not fit.
inline constexpr std::uint32_t text_centred = 0x825;
inline constexpr std::uint32_t text_centred_ellipsis = 0x8825;
// Left- and right-aligned on one line, with an ellipsis where the text does not fit.
inline constexpr std::uint32_t text_left_ellipsis = 0x8824;
inline constexpr std::uint32_t text_right_ellipsis = 0x8826;

enum class FontRole : std::uint8_t { value, label, detail, icon };

// The system's steps.
struct FillStep {
    Rect rect;
    std::uint32_t colour = 0;
    friend bool operator==(const FillStep&, const FillStep&) = default;
};
struct IconStep {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t size = 0;
    friend bool operator==(const IconStep&, const IconStep&) = default;
};
struct TextStep {
    std::string_view text;  // UTF-8, into the gauges the scene was built from (or a constant)
    Rect box;
    FontRole font = FontRole::value;
    std::uint32_t colour = 0;
    std::uint32_t flags = text_centred;
    friend bool operator==(const TextStep&, const TextStep&) = default;
};

// The rasteriser's steps.
struct PanelPassStep {
    Rect panel;
    float radius_limit = 0.0f;
    float border_width = 0.0f;
    std::uint32_t border_colour = 0;
    friend bool operator==(const PanelPassStep&, const PanelPassStep&) = default;
};
struct RingStep {
    float cx = 0.0f, cy = 0.0f, radius = 0.0f, width = 0.0f;
    std::uint32_t colour = 0;
    friend bool operator==(const RingStep&, const RingStep&) = default;
};
struct ArcStep {
    float cx = 0.0f, cy = 0.0f, radius = 0.0f, width = 0.0f, fraction = 0.0f;
    std::uint32_t colour = 0;
    friend bool operator==(const ArcStep&, const ArcStep&) = default;
};
struct DiscStep {
    float cx = 0.0f, cy = 0.0f, radius = 0.0f;
    std::uint32_t colour = 0;
    friend bool operator==(const DiscStep&, const DiscStep&) = default;
};
struct BarStep {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    std::uint32_t colour = bar_colour;
    friend bool operator==(const BarStep&, const BarStep&) = default;
};

// A stroke through points that live in the record the scene was built from (the history card's).
struct PolylineStep {
    std::span<const LinePoint> points;
    float width = 0.0f;
    std::uint32_t colour = 0;
    float opacity = 1.0f;
    friend bool operator==(const PolylineStep& a, const PolylineStep& b) {
        return std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end()) &&
               a.width == b.width && a.colour == b.colour && a.opacity == b.opacity;
    }
};

using SceneStep = std::variant<FillStep, IconStep, TextStep, PanelPassStep, RingStep, ArcStep,
                               DiscStep, BarStep, PolylineStep>;

// True for the steps the system draws (fill, icon, text), false for the rasteriser's.
bool is_system_step(const SceneStep& step);

struct Scene {
    std::int32_t width = 0;  // the window's size in pixels
    std::int32_t height = 0;
    std::vector<SceneStep> steps;
};

// What a frame shows: the placement of this paint, the visible gauges and the dock's indicators.
struct SceneInput {
    float scale = 1.0f;
    Flow flow = Flow::column;
    bool panel_open = false;
    Placement placement;
    float row_pitch = 64.0f;
    std::span<const Gauge> gauges;
    std::int32_t icon_size = 0;  // the loaded icon's side; 0 when there is no icon
    bool bluetooth_connected = false;
    bool wifi_connected = false;
    bool busy = false;
    DockButton busy_button = DockButton::menu;  // the job's button while busy
    bool flash = false;
    DockButton flash_button = DockButton::menu;
    std::uint32_t flash_color = 0;
    std::uint8_t worst_level = 0;
};

// The scene's texts point into the input's gauges, which must outlive it.
Scene build_scene(const SceneInput& input);
// The same into `scene`, keeping the capacity of its step list, so that a steady repaint does not
// allocate.
void build_scene(const SceneInput& input, Scene& scene);

// Carries out the rasteriser's steps of the scene, in order; the system's steps are skipped.
void draw_shapes(const Scene& scene, Canvas& canvas);

// The shape layer as the tests and the benchmark see it: a cleared frame, each fill step as the
// system's brush leaves it (colour without alpha), then the shapes. Text and the icon are left out.
void draw_shape_layer(const Scene& scene, Canvas& canvas);

}  // namespace brim
