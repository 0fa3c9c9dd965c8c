// One open-panel paint at scale 1.5 with every kind of gauge: building its description, the shape
// pass over the window-sized buffer and a memset of that buffer as the floor; and an unchanged
// timer paint (build the gauges, compare the signature, draw nothing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/scene.hpp"
#include "sample.hpp"

namespace brim {
namespace {

constexpr float bench_scale = 1.5f;

struct OpenPanel {
    MetricsSnapshot snapshot = test::every_kind_snapshot();
    Settings settings;
    std::vector<Gauge> gauges;
    std::vector<Monitor> monitors{{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}}};
    SceneInput input;

    OpenPanel() {
        gauges = build_gauges(snapshot);
        input.scale = bench_scale;
        input.flow = Flow::column;
        input.panel_open = true;
        input.row_pitch = row_pitch_for(gauges);
        const HandlePosition at = clamp_position({}, bench_scale, monitors);
        input.placement = place_window({Flow::column, bench_scale, true, at.x, at.y,
                                        static_cast<std::int32_t>(gauges.size()), input.row_pitch},
                                       monitors);
        input.gauges = gauges;
        input.icon_size = paint_sizes(bench_scale).icon;
        input.worst_level = worst_level(snapshot, settings, true);
    }
};

void describe_open_panel(benchmark::State& state) {
    const OpenPanel panel;
    for (auto _ : state) {
        Scene scene = build_scene(panel.input);
        benchmark::DoNotOptimize(scene.steps.data());
    }
}
BENCHMARK(describe_open_panel);

void shape_pass_open_panel(benchmark::State& state) {
    const OpenPanel panel;
    const Scene scene = build_scene(panel.input);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scene.width) * scene.height);
    Canvas canvas{pixels.data(), scene.width, scene.height, pixels.size()};
    draw_shape_layer(scene, canvas);  // the fill the system leaves, once
    for (auto _ : state) {
        draw_shapes(scene, canvas);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK(shape_pass_open_panel);

void memset_floor_open_panel(benchmark::State& state) {
    const OpenPanel panel;
    const Scene scene = build_scene(panel.input);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scene.width) * scene.height);
    for (auto _ : state) {
        std::memset(pixels.data(), 0, pixels.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK(memset_floor_open_panel);

// The timer's common case: the panel is open, nothing changed, the paint ends at the signature.
void unchanged_paint(benchmark::State& state) {
    const OpenPanel panel;
    FrameCache last{scale_percent(bench_scale), true, false, panel.input.worst_level, panel.gauges};
    for (auto _ : state) {
        std::vector<Gauge> gauges = build_gauges(panel.snapshot);
        remove_hidden(gauges, panel.settings);
        FrameCache now{scale_percent(bench_scale), true, panel.settings.pinned,
                       worst_level(panel.snapshot, panel.settings, true), std::move(gauges)};
        benchmark::DoNotOptimize(same_frame(last, now));
    }
}
BENCHMARK(unchanged_paint);

}  // namespace
}  // namespace brim
