// One open-panel paint at scale 1.5 with every kind of gauge: building its description, the shape
// pass over the window-sized buffer (whole and by kind of shape: bench/cairo.cpp draws the same
// shapes with cairo) and a memset of that buffer as the floor; and an unchanged timer paint (build
// the gauges, compare the signature, draw nothing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "panel.hpp"

namespace brim {
namespace {

using bench::OpenPanel;
using bench::Shapes;

void describe_open_panel(benchmark::State& state) {
    const OpenPanel panel;
    for (auto _ : state) {
        Scene scene = build_scene(panel.input);
        benchmark::DoNotOptimize(scene.steps.data());
    }
}
BENCHMARK(describe_open_panel);

// Our rasteriser on the shapes of one kind, drawn again and again over the frame as the system's
// fill leaves it.
void ours(benchmark::State& state, Shapes shapes) {
    const OpenPanel panel;
    const Scene scene = build_scene(panel.input);
    const Scene part = bench::only(scene, shapes);
    std::vector<std::uint32_t> pixels = bench::filled_frame(scene);
    Canvas canvas{pixels.data(), scene.width, scene.height, pixels.size()};
    for (auto _ : state) {
        draw_shapes(part, canvas);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK_CAPTURE(ours, all, Shapes::all)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(ours, panel_pass, Shapes::panel_pass)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(ours, rings, Shapes::rings)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(ours, arcs, Shapes::arcs)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(ours, disc, Shapes::disc)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(ours, bar, Shapes::bar)->ComputeStatistics("min", bench::fastest);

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
BENCHMARK(memset_floor_open_panel)->ComputeStatistics("min", bench::fastest);

// The timer's common case: the panel is open, nothing changed, the paint ends at the signature.
void unchanged_paint(benchmark::State& state) {
    const OpenPanel panel;
    FrameCache last{scale_percent(bench::open_panel_scale), true, false, panel.input.worst_level,
                    panel.gauges};
    for (auto _ : state) {
        std::vector<Gauge> gauges = build_gauges(panel.snapshot);
        remove_hidden(gauges, panel.settings);
        FrameCache now{scale_percent(bench::open_panel_scale), true, panel.settings.pinned,
                       worst_level(panel.snapshot, panel.settings, true), std::move(gauges)};
        benchmark::DoNotOptimize(same_frame(last, now));
    }
}
BENCHMARK(unchanged_paint);

}  // namespace
}  // namespace brim
