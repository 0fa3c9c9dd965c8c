// Painting the dock. Frames, fonts and placement arrive with the painting work; these are the
// calls start-up and the window procedure make, in the places they will stand.
#include "paint.hpp"

namespace brim {

PaintResources create_paint_resources(float) { return PaintResources{}; }
void release_paint_resources(PaintResources&) {}
void clamp_position(DockState&) {}
void paint(DockState&, bool) {}

}  // namespace brim
