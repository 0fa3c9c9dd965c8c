// One open-panel paint at scale 1.5 with every kind of gauge: building its description, the shape
// pass over the window-sized buffer (whole and by kind of shape: bench/cairo.cpp draws the same
// shapes with cairo) and a memset of that buffer as the floor; and an unchanged timer paint (build
// the gauges, compare the signature, draw nothing), and repaints of the panel and the card drawn
// by parts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/history_card.hpp"
#include "core/redraw.hpp"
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

// A timer repaint of the open panel whose CPU load and network rates moved, drawn by parts over
// the frame held (the plan, the parts' shape layer and the frame kept for the next repaint),
// against `ours/all`, the frame's shapes drawn whole.
void repaint_by_parts(benchmark::State& state) {
    OpenPanel a;
    OpenPanel b;
    b.snapshot.cpu_load = 57.0;
    b.snapshot.net_rate = NetRate{9.0e6, 120.0};
    b.gauges = build_gauges(b.snapshot);
    b.input.gauges = b.gauges;
    const Scene scenes[2] = {build_scene(a.input), build_scene(b.input)};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scenes[0].width) * scenes[0].height);
    Canvas canvas{pixels.data(), scenes[0].width, scenes[0].height, pixels.size()};
    FrameMemory memory;
    RedrawPlan plan;
    plan_redraw(memory, scenes[0], plan);
    redraw_shape_layer(scenes[0], plan, canvas);
    remember_frame(scenes[0], memory);
    std::size_t next = 1;
    for (auto _ : state) {
        const Scene& scene = scenes[next];
        plan_redraw(memory, scene, plan);
        redraw_shape_layer(scene, plan, canvas);
        remember_frame(scene, memory);
        benchmark::ClobberMemory();
        next ^= 1;
    }
    state.counters["parts"] = static_cast<double>(plan.regions.size());
}
BENCHMARK(repaint_by_parts)->ComputeStatistics("min", bench::fastest);

// A tick of a shown history card with a line of 300 readings that moved: its scene built, planned
// against the card held, and its parts' shape layer drawn.
void card_tick_by_parts(benchmark::State& state) {
    const std::vector<HistoryPoint> lines[2] = {test::moving_history(259),
                                                test::moving_history(260)};
    CardScratch scratch;
    Scene scene;
    FrameMemory memory;
    RedrawPlan plan;
    build_card_scene({1.0f, "cpu_temp", "CPU", lines[0], 600000}, scratch, scene);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scene.width) * scene.height);
    Canvas canvas{pixels.data(), scene.width, scene.height, pixels.size()};
    plan_redraw(memory, scene, plan);
    redraw_shape_layer(scene, plan, canvas);
    remember_frame(scene, memory);
    std::size_t next = 1;
    for (auto _ : state) {
        build_card_scene({1.0f, "cpu_temp", "CPU", lines[next], 600000}, scratch, scene);
        plan_redraw(memory, scene, plan);
        redraw_shape_layer(scene, plan, canvas);
        remember_frame(scene, memory);
        benchmark::ClobberMemory();
        next ^= 1;
    }
    state.counters["dirty_pixels"] = static_cast<double>(plan.dirty.right - plan.dirty.left) *
                                     (plan.dirty.bottom - plan.dirty.top);
}
BENCHMARK(card_tick_by_parts)->ComputeStatistics("min", bench::fastest);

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
