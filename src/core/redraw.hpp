// Drawing only what changed: which parts of a frame differ from the frame a surface already
// holds, and the shapes of those parts drawn again into it. A frame is its background (the fills
// and the rounded panel pass over them) and steps that each touch a box of pixels; steps whose
// boxes meet form one part, and a part whose steps are all the same as before keeps its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/raster.hpp"
#include "core/scene.hpp"

namespace brim {

// The frame a surface holds, kept with its own copies of the texts and points its steps show
// (those of a scene point into records that the next frame rewrites). Copying into it allocates
// only while its buffers grow.
struct FrameMemory {
    bool valid = false;  // false: the surface holds nothing known (new, or given up)
    Scene scene;
    std::string text;
    std::vector<LinePoint> points;
};

// Keeps a copy of the scene the surface now holds.
void remember_frame(const Scene& scene, FrameMemory& memory);

// The pixels a step may change, on a canvas of the scene's size; empty for the background steps
// (fills and panel passes) and for steps that touch no pixel of the canvas.
Rect step_box(const SceneStep& step, std::int32_t width, std::int32_t height);
bool is_background_step(const SceneStep& step);

// What a frame needs drawn over the one before it. `whole`: everything, from a cleared surface.
// Otherwise each region is a box of pixels to be drawn again from the background up, holding the
// whole of every step of the new scene that touches it, and nothing outside the regions changes.
struct RedrawPlan {
    bool whole = true;
    std::vector<Rect> regions;
    std::vector<std::int32_t> region_of;  // per step of the new scene: its region, or -1
    Rect dirty;                           // the regions' bounding box; empty when nothing changed
    // Working lists, kept for their capacity.
    std::vector<Rect> boxes;
    std::vector<Rect> parts;
    std::vector<std::int32_t> part_of;
    std::vector<std::int32_t> region_of_part;
};

// The plan for drawing `after` over what `before` describes. It is whole when there is nothing
// before, the size or the background differs, or a step of before reaches out of the new parts.
void plan_redraw(const FrameMemory& before, const Scene& after, RedrawPlan& plan);

// True when nothing is to be drawn: no region, and not whole.
bool nothing_to_redraw(const RedrawPlan& plan);

// The rasteriser's part of one region: the panel passes within the region, then the region's
// shapes in order. The system's steps of the region must already be in the pixels.
void draw_region_shapes(const Scene& scene, const RedrawPlan& plan, std::size_t region,
                        Canvas& canvas);

// Clears the region's pixels to transparent.
void clear_region(Canvas& canvas, const Rect& region);

// The shape layer (draw_shape_layer) drawn by the plan over a canvas that holds the frame before:
// the tests' and the benchmark's view of a repaint, without text or the icon.
void redraw_shape_layer(const Scene& scene, const RedrawPlan& plan, Canvas& canvas);

}  // namespace brim
