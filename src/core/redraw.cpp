// Finding the parts of a frame that changed since the frame before, and drawing the shapes of
// those parts again over the pixels the surface kept.
#include "core/redraw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brim {
namespace {

// Compares a scene with the one remembered from the frame before and repaints just the areas that
// differ. plan_redraw joins the boxes of the new steps into disjoint parts, checks each part
// against the old steps and numbers the changed ones as regions; redraw_shape_layer then clears,
// fills and redraws region by region. The plan has to be made before remember_frame, which
// overwrites the old scene. Its lists go by step index, so it fits only the scene it was made
// from. Where parts cannot be kept, the plan asks for the whole frame.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets a visitor be written as Overloaded{...} straight from lambdas, whose types cannot be
// spelled out.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

bool empty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

bool meet(const Rect& a, const Rect& b) {
    return !empty(a) && !empty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// An empty side is ignored, not measured, so a union can start from Rect{} without being stretched
// to the origin.
Rect unite(const Rect& a, const Rect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Rect intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return empty(r) ? Rect{} : r;
}

// The canvas's part of a box given in pixel edges; all of the canvas when an edge is not a
// number, so that a shape of unknown reach is never taken for one that touches nothing.
Rect clipped(double left, double top, double right, double bottom, std::int32_t width,
             std::int32_t height) {
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
        return {0, 0, width, height};
    }
    // Clamped while still a double, since converting a value outside the int32 range is undefined.
    // The limit must not be negative.
    auto cut = [](double v, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // Rounded outwards so that partly covered pixels count: edges 2.3 and 7.1 become 2 and 8.
    const Rect r{cut(std::floor(left), width), cut(std::floor(top), height),
                 cut(std::ceil(right), width), cut(std::ceil(bottom), height)};
    return empty(r) ? Rect{} : r;
}

// A round shape touches at most the pixels within its radius and a pixel of edge ramp; one more
// pixel on every side keeps the box safe from rounding.
Rect round_box(float cx, float cy, float reach, std::int32_t width, std::int32_t height) {
    const double r = std::fabs(static_cast<double>(reach)) + 2.0;
    return clipped(cx - r, cy - r, cx + r + 1.0, cy + r + 1.0, width, height);
}

Rect line_box(std::span<const LinePoint> points, float stroke, std::int32_t width,
              std::int32_t height) {
    if (points.empty()) return {};
    double x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (const LinePoint& p : points) {
        x0 = std::min<double>(x0, p.x);
        x1 = std::max<double>(x1, p.x);
        y0 = std::min<double>(y0, p.y);
        y1 = std::max<double>(y1, p.y);
    }
    // Half the stroke plus a margin for the soft edge and rounding: a stroke of 4 over x 10..20
    // reaches 5 and gives 5..26.
    const double reach = std::fabs(static_cast<double>(stroke)) * 0.5 + 3.0;
    return clipped(x0 - reach, y0 - reach, x1 + reach + 1.0, y1 + reach + 1.0, width, height);
}

// Grows a working list ahead of need: a frame a step or two longer than the one before (an arc
// that appears) then finds room, and a steady repaint allocates nothing.
template <typename T>
void make_room(std::vector<T>& list, std::size_t n) {
    // Ten entries wanted with a capacity of 8 reserve max(23, 16) = 23. The size stays as it was;
    // only later growth is spared.
    if (list.capacity() < n) list.reserve(std::max(n + n / 2 + 8, 2 * list.capacity()));
}

// Draws one shape step by its rasteriser call. Fills, icons, texts and panel passes do nothing
// here, but need their empty cases because std::visit must accept every alternative.
void draw_step(const SceneStep& step, Canvas& canvas) {
    std::visit(
        Overloaded{
            [](const FillStep&) {},
            [](const IconStep&) {},
            [](const TextStep&) {},
            [](const PanelPassStep&) {},
            [&](const RingStep& r) { ring(canvas, r.cx, r.cy, r.radius, r.width, r.colour); },
            [&](const ArcStep& a) {
                arc(canvas, a.cx, a.cy, a.radius, a.width, a.fraction, a.colour);
            },
            [&](const DiscStep& d) { disc(canvas, d.cx, d.cy, d.radius, d.colour); },
            [&](const BarStep& b) { bar(canvas, b.x0, b.y0, b.x1, b.y1); },
            [&](const PolylineStep& l) {
                polyline(canvas, l.points, l.width, l.colour, l.opacity);
            },
        },
        step);
}

}  // namespace

bool is_background_step(const SceneStep& step) {
    return std::holds_alternative<FillStep>(step) || std::holds_alternative<PanelPassStep>(step);
}

// The canvas pixels a step may touch. plan_redraw relies on the box being large enough: a pixel
// outside it would be neither cleared nor compared. Background steps give an empty box, as they
// are matched separately.
Rect step_box(const SceneStep& step, std::int32_t width, std::int32_t height) {
    const Rect canvas{0, 0, width, height};
    return std::visit(
        Overloaded{
            [](const FillStep&) { return Rect{}; },
            [](const PanelPassStep&) { return Rect{}; },
            // The system clips a text to its box.
            [&](const TextStep& t) { return intersect(t.box, canvas); },
            [&](const IconStep& i) {
                return intersect({i.left, i.top, i.left + i.size, i.top + i.size}, canvas);
            },
            [&](const RingStep& r) {
                return round_box(r.cx, r.cy, std::max(std::fabs(r.radius), std::fabs(r.width)),
                                 width, height);
            },
            [&](const ArcStep& a) {
                return round_box(a.cx, a.cy, std::max(std::fabs(a.radius), std::fabs(a.width)),
                                 width, height);
            },
            [&](const DiscStep& d) { return round_box(d.cx, d.cy, d.radius, width, height); },
            [&](const BarStep& b) {
                return clipped(static_cast<double>(b.x0) - 1.0, static_cast<double>(b.y0) - 1.0,
                               static_cast<double>(b.x1) + 2.0, static_cast<double>(b.y1) + 2.0,
                               width, height);
            },
            [&](const PolylineStep& l) { return line_box(l.points, l.width, width, height); },
        },
        step);
}

// Makes a copy that outlives the scene's own text and points. The scene's views must not point
// into this memory, because its buffers are cleared before they are refilled.
void remember_frame(const Scene& scene, FrameMemory& memory) {
    memory.scene.width = scene.width;
    memory.scene.height = scene.height;
    make_room(memory.scene.steps, scene.steps.size());
    // The copied steps still view the caller's text and points until the last loop moves each view
    // to the memory's own buffers.
    memory.scene.steps = scene.steps;
    std::size_t text = 0;
    std::size_t points = 0;
    for (const SceneStep& step : scene.steps) {
        if (const auto* t = std::get_if<TextStep>(&step)) text += t->text.size();
        if (const auto* l = std::get_if<PolylineStep>(&step)) points += l->points.size();
    }
    // Reserved before the copies, so that the views into them stay where they are put.
    memory.text.clear();
    if (memory.text.capacity() < text) memory.text.reserve(text + text / 2 + 64);
    memory.points.clear();
    if (memory.points.capacity() < points) memory.points.reserve(points + points / 2 + 64);
    for (SceneStep& step : memory.scene.steps) {
        if (auto* t = std::get_if<TextStep>(&step)) {
            // The offset is taken before appending, while t->text still views the source;
            // afterwards the view is set to the copy at that offset.
            const std::size_t at = memory.text.size();
            memory.text.append(t->text);
            t->text = std::string_view(memory.text.data() + at, t->text.size());
        } else if (auto* l = std::get_if<PolylineStep>(&step)) {
            const std::size_t at = memory.points.size();
            memory.points.insert(memory.points.end(), l->points.begin(), l->points.end());
            l->points = std::span<const LinePoint>(memory.points.data() + at, l->points.size());
        }
    }
    memory.valid = true;
}

void plan_redraw(const FrameMemory& before, const Scene& after, RedrawPlan& plan) {
    const std::size_t n = after.steps.size();
    // Set first, so that each early return below leaves a plan for the whole frame; only the last
    // line withdraws it.
    plan.whole = true;
    plan.regions.clear();
    plan.dirty = Rect{};
    for (auto* list : {&plan.region_of, &plan.part_of, &plan.region_of_part})
        make_room(*list, n);
    make_room(plan.parts, n);
    make_room(plan.regions, n);
    make_room(plan.boxes, before.scene.steps.size());
    // Filled before the first return, so that region_of has an entry for every step in any case.
    plan.region_of.assign(n, -1);
    const Scene& old = before.scene;
    if (!before.valid || old.width != after.width || old.height != after.height) return;
    const std::int32_t w = after.width;
    const std::int32_t h = after.height;

    // The background must be the same: the same fills and panel passes, in the same order.
    {
        auto next = [](const Scene& s, std::size_t i) {
            while (i < s.steps.size() && !is_background_step(s.steps[i]))
                ++i;
            return i;
        };
        std::size_t i = next(after, 0);
        std::size_t j = next(old, 0);
        for (; i < n && j < old.steps.size(); i = next(after, i + 1), j = next(old, j + 1)) {
            if (!(after.steps[i] == old.steps[j])) return;
        }
        // Steps left on either side mean that a fill or panel pass was added or removed.
        if (i < n || j < old.steps.size()) return;
    }

    // Parts: the new steps' boxes, merged while any two meet, so that every step lies in one part
    // and no part's box meets another's.
    plan.parts.clear();
    // Background steps and steps with nothing on the canvas keep -1 and belong to no part.
    plan.part_of.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        if (is_background_step(after.steps[i])) continue;
        const Rect box = step_box(after.steps[i], w, h);
        if (empty(box)) continue;
        plan.part_of[i] = static_cast<std::int32_t>(plan.parts.size());
        plan.parts.push_back(box);
    }
    // Sweeps until nothing merges, as a grown box may reach one already passed over. With 0..10,
    // 20..30 and 8..22 the first sweep makes 0..22 of the first and third, and the second sweep
    // takes in 20..30.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < plan.parts.size(); ++a) {
            for (std::size_t b = a + 1; b < plan.parts.size(); ++b) {
                if (!meet(plan.parts[a], plan.parts[b])) continue;
                plan.parts[a] = unite(plan.parts[a], plan.parts[b]);
                // The slot is emptied, not erased, so the part numbers held in part_of stay right.
                plan.parts[b] = Rect{};
                for (std::int32_t& p : plan.part_of) {
                    if (p == static_cast<std::int32_t>(b)) p = static_cast<std::int32_t>(a);
                }
                merged = true;
            }
        }
    }

    // Every old step must lie inside a new part: what it left elsewhere would stay on screen.
    plan.boxes.assign(old.steps.size(), Rect{});
    for (std::size_t j = 0; j < old.steps.size(); ++j) {
        if (is_background_step(old.steps[j])) continue;
        const Rect box = step_box(old.steps[j], w, h);
        if (empty(box)) continue;
        plan.boxes[j] = box;
        // One part has to hold the box completely. As the parts are disjoint, the old step then
        // counts in that part alone. A ring that vanished from a spot where nothing is drawn now
        // fails this and leads to a whole redraw.
        const bool held = std::any_of(plan.parts.begin(), plan.parts.end(),
                                      [&](const Rect& part) { return inside(box, part); });
        if (!held) return;
    }

    // A part is drawn again unless the old steps that touch it are its steps, in the same order.
    plan.region_of_part.assign(plan.parts.size(), -1);
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const Rect& part = plan.parts[p];
        if (empty(part)) continue;
        std::size_t i = 0;
        std::size_t j = 0;
        bool same = true;
        // Walks the part's new steps and the old steps touching it in pairs. Old ring and disc
        // against a new ring alone: the rings match, then the new side ends while the disc
        // remains, so the part is drawn again.
        while (true) {
            while (i < n && plan.part_of[i] != static_cast<std::int32_t>(p))
                ++i;
            while (j < old.steps.size() && !meet(plan.boxes[j], part))
                ++j;
            if (i == n || j == old.steps.size()) {
                same = i == n && j == old.steps.size();
                break;
            }
            if (!(after.steps[i] == old.steps[j])) {
                same = false;
                break;
            }
            ++i;
            ++j;
        }
        if (same) continue;
        // Regions are numbered as they are found: if part 2 is the first to differ, it becomes
        // region 0 and its steps get 0 in region_of.
        plan.region_of_part[p] = static_cast<std::int32_t>(plan.regions.size());
        plan.regions.push_back(part);
        plan.dirty = unite(plan.dirty, part);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (plan.part_of[i] >= 0) plan.region_of[i] = plan.region_of_part[plan.part_of[i]];
    }
    plan.whole = false;
}

// The whole flag is tested too, because a plan for the whole frame also has no regions.
bool nothing_to_redraw(const RedrawPlan& plan) {
    return !plan.whole && plan.regions.empty();
}

// Sets the region to transparent black. Shapes blend over what is there, so without this the old
// ones would show through and soft edges would build up.
void clear_region(Canvas& canvas, const Rect& region) {
    const Rect r = intersect(region, {0, 0, canvas.width, canvas.height});
    if (empty(r) || !canvas.pixels) return;
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        std::memset(canvas.pixels + static_cast<std::size_t>(y) * canvas.width + r.left, 0,
                    static_cast<std::size_t>(r.right - r.left) * sizeof(std::uint32_t));
    }
}

// Goes through the scene in its own order, since a panel pass rewrites alpha and colour of what
// lies beneath it. The region must already be cleared and filled.
void draw_region_shapes(const Scene& scene, const RedrawPlan& plan, std::size_t region,
                        Canvas& canvas) {
    const Rect& within = plan.regions[region];
    for (std::size_t i = 0; i < scene.steps.size(); ++i) {
        const SceneStep& step = scene.steps[i];
        if (const auto* p = std::get_if<PanelPassStep>(&step)) {
            // Limited to the region: the kept pixels around it have been through the pass and must
            // not be premultiplied again.
            rounded_panel_pass(canvas, p->panel, p->radius_limit, p->border_width, p->border_colour,
                               within);
        } else if (plan.region_of[i] == static_cast<std::int32_t>(region) &&
                   !is_system_step(step)) {
            // Needs no clipping, because the region encloses the box of each step assigned to it.
            draw_step(step, canvas);
        }
    }
}

void redraw_shape_layer(const Scene& scene, const RedrawPlan& plan, Canvas& canvas) {
    if (plan.whole) {
        draw_shape_layer(scene, canvas);
        return;
    }
    // Regions do not overlap, so finishing one leaves the others untouched; with none, the canvas
    // stays as it is.
    for (std::size_t k = 0; k < plan.regions.size(); ++k) {
        const Rect& region = plan.regions[k];
        clear_region(canvas, region);
        for (const SceneStep& step : scene.steps) {
            if (const auto* f = std::get_if<FillStep>(&step)) {
                // A fill is cut to the region so that it cannot overwrite kept pixels; one that
                // misses the region becomes an empty rectangle.
                fill_rect(canvas, intersect(f->rect, region), f->colour);
            }
        }
        draw_region_shapes(scene, plan, k, canvas);
    }
}

}  // namespace brim
