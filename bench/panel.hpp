// The scene every painting benchmark draws: one open panel at scale 1.5 with every kind of gauge
// (228 x 1041 pixels: the panel pass, 17 rings, 7 arcs, the handle's disc and a bar), and its
// shape steps sorted by kind so that each kind can be timed on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/scene.hpp"
#include "sample.hpp"

namespace brim::bench {

inline constexpr float open_panel_scale = 1.5f;

struct OpenPanel {
    MetricsSnapshot snapshot = test::every_kind_snapshot();
    Settings settings;
    std::vector<Gauge> gauges;
    std::vector<Monitor> monitors{{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}}};
    SceneInput input;

    OpenPanel() {
        gauges = build_gauges(snapshot);
        input.scale = open_panel_scale;
        input.flow = Flow::column;
        input.panel_open = true;
        input.row_pitch = row_pitch_for(gauges);
        const HandlePosition at = clamp_position({}, open_panel_scale, monitors);
        input.placement = place_window({Flow::column, open_panel_scale, true, at.x, at.y,
                                        static_cast<std::int32_t>(gauges.size()), input.row_pitch},
                                       monitors);
        input.gauges = gauges;
        input.icon_size = paint_sizes(open_panel_scale).icon;
        input.worst_level = worst_level(snapshot, settings, true);
    }
};

// Which of the scene's shape steps a benchmark draws.
enum class Shapes { all, panel_pass, rings, arcs, disc, bar };

inline bool wanted(const SceneStep& step, Shapes shapes) {
    switch (shapes) {
        case Shapes::all:
            return !is_system_step(step);
        case Shapes::panel_pass:
            return std::holds_alternative<PanelPassStep>(step);
        case Shapes::rings:
            return std::holds_alternative<RingStep>(step);
        case Shapes::arcs:
            return std::holds_alternative<ArcStep>(step);
        case Shapes::disc:
            return std::holds_alternative<DiscStep>(step);
        case Shapes::bar:
            return std::holds_alternative<BarStep>(step);
    }
    return false;
}

// The scene's steps of one kind, in their order, in a scene of the same size.
inline Scene only(const Scene& scene, Shapes shapes) {
    Scene part{scene.width, scene.height, {}};
    for (const SceneStep& step : scene.steps) {
        if (wanted(step, shapes)) part.steps.push_back(step);
    }
    return part;
}

// The frame as the shape pass finds it: the system's fill of the panel (colour without alpha) on
// a cleared buffer.
inline std::vector<std::uint32_t> filled_frame(const Scene& scene) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scene.width) * scene.height);
    Canvas canvas{pixels.data(), scene.width, scene.height, pixels.size()};
    Scene fills{scene.width, scene.height, {}};
    for (const SceneStep& step : scene.steps) {
        if (std::holds_alternative<FillStep>(step)) fills.steps.push_back(step);
    }
    draw_shape_layer(fills, canvas);
    return pixels;
}

// Min of the repetitions: the figure least disturbed by whatever else the machine runs.
inline double fastest(const std::vector<double>& runs) {
    double best = runs.empty() ? 0.0 : runs.front();
    for (double r : runs)
        best = r < best ? r : best;
    return best;
}

}  // namespace brim::bench
