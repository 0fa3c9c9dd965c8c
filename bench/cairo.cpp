// The same shapes drawn by cairo, anti-aliased, into a buffer of the same size and layout
// (premultiplied 0xAARRGGBB words): the yardstick for our rasteriser. Built only where cairo's
// development files are installed; nothing but this benchmark links cairo.
//
// What cairo draws for each step: a ring is a circle with a reversed inner circle, filled (a
// disc when the width reaches the radius); an arc is the outer arc from 12 o'clock clockwise over
// the fraction, back along the inner arc, closed and filled; the disc is a filled circle; the bar
// a filled rectangle. For the panel pass cairo draws the rounded panel the way a cairo program
// would, before its text: the outer rounded rectangle in the border colour, then the inner one in
// the panel's colour, both opaque. (Keeping what the system drew inside, as our pass does, would
// take cairo a DEST_OVER fill, several times slower: this is the faster yardstick.)
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "panel.hpp"

namespace brim {
namespace {

using bench::OpenPanel;
using bench::Shapes;

constexpr double pi = 3.14159265358979323846;

void set_colour(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0.0, 2.0 * pi);
    cairo_close_path(cr);
}

void ring_path(cairo_t* cr, double cx, double cy, double r, double w) {
    circle(cr, cx, cy, r);
    if (w < r) {
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx, cy, r - w, 2.0 * pi, 0.0);
        cairo_close_path(cr);
    }
}

// A rounded rectangle as one closed sub-path, clockwise.
void rounded_rect(cairo_t* cr, double left, double top, double right, double bottom, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - r, top + r, r, -pi / 2, 0.0);
    cairo_arc(cr, right - r, bottom - r, r, 0.0, pi / 2);
    cairo_arc(cr, left + r, bottom - r, r, pi / 2, pi);
    cairo_arc(cr, left + r, top + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void panel_pass(cairo_t* cr, const PanelPassStep& p) {
    const double left = p.panel.left, top = p.panel.top;
    const double right = p.panel.right, bottom = p.panel.bottom;
    const double r = std::fmin(p.radius_limit, std::fmin(right - left, bottom - top) * 0.5);
    const double b = p.border_width;
    rounded_rect(cr, left, top, right, bottom, r);
    set_colour(cr, p.border_colour);
    cairo_fill(cr);
    rounded_rect(cr, left + b, top + b, right - b, bottom - b, r);
    set_colour(cr, panel_colour);
    cairo_fill(cr);
}

void draw_with_cairo(cairo_t* cr, const Scene& scene) {
    for (const SceneStep& step : scene.steps) {
        if (const auto* p = std::get_if<PanelPassStep>(&step)) {
            panel_pass(cr, *p);
        } else if (const auto* ring = std::get_if<RingStep>(&step)) {
            ring_path(cr, ring->cx, ring->cy, ring->radius, ring->width);
            set_colour(cr, ring->colour);
            cairo_fill(cr);
        } else if (const auto* arc = std::get_if<ArcStep>(&step)) {
            if (arc->fraction >= 1.0f) {
                ring_path(cr, arc->cx, arc->cy, arc->radius, arc->width);
            } else {
                const double start = -pi / 2;
                const double end = start + 2.0 * pi * arc->fraction;
                cairo_new_sub_path(cr);
                cairo_arc(cr, arc->cx, arc->cy, arc->radius, start, end);
                cairo_arc_negative(cr, arc->cx, arc->cy, arc->radius - arc->width, end, start);
                cairo_close_path(cr);
            }
            set_colour(cr, arc->colour);
            cairo_fill(cr);
        } else if (const auto* disc = std::get_if<DiscStep>(&step)) {
            circle(cr, disc->cx, disc->cy, disc->radius);
            set_colour(cr, disc->colour);
            cairo_fill(cr);
        } else if (const auto* bar = std::get_if<BarStep>(&step)) {
            cairo_rectangle(cr, bar->x0, bar->y0, bar->x1 - bar->x0, bar->y1 - bar->y0);
            set_colour(cr, bar_colour);
            cairo_fill(cr);
        }
    }
}

struct CairoFrame {
    cairo_surface_t* surface;
    cairo_t* cr;
    CairoFrame(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height)
        : surface(
              cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                  CAIRO_FORMAT_ARGB32, width, height, width * 4)),
          cr(cairo_create(surface)) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    }
    ~CairoFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoFrame(const CairoFrame&) = delete;
    CairoFrame& operator=(const CairoFrame&) = delete;
};

// Pixels whose alpha comes out more than a quarter apart when both draw the shapes once over the
// same frame: a check that the two draw the same picture (only edge pixels may differ a little).
double pixels_apart(const Scene& scene, const Scene& part) {
    std::vector<std::uint32_t> mine = bench::filled_frame(scene);
    std::vector<std::uint32_t> theirs = mine;
    Canvas canvas{mine.data(), scene.width, scene.height, mine.size()};
    draw_shapes(part, canvas);
    {
        CairoFrame frame(theirs, scene.width, scene.height);
        draw_with_cairo(frame.cr, part);
        cairo_surface_flush(frame.surface);
    }
    double apart = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (std::abs(static_cast<int>(mine[i] >> 24) - static_cast<int>(theirs[i] >> 24)) > 64) {
            ++apart;
        }
    }
    return apart;
}

void cairo(benchmark::State& state, Shapes shapes) {
    const OpenPanel panel;
    const Scene scene = build_scene(panel.input);
    const Scene part = bench::only(scene, shapes);
    std::vector<std::uint32_t> pixels = bench::filled_frame(scene);
    CairoFrame frame(pixels, scene.width, scene.height);
    for (auto _ : state) {
        draw_with_cairo(frame.cr, part);
        cairo_surface_flush(frame.surface);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
    state.counters["apart"] = pixels_apart(scene, part);
}
BENCHMARK_CAPTURE(cairo, all, Shapes::all)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(cairo, panel_pass, Shapes::panel_pass)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(cairo, rings, Shapes::rings)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(cairo, arcs, Shapes::arcs)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(cairo, disc, Shapes::disc)->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(cairo, bar, Shapes::bar)->ComputeStatistics("min", bench::fastest);

}  // namespace
}  // namespace brim
