// Painting the dock: the fonts and icon for one display scale, keeping the handle on a monitor,
// and composing frames onto the layered window.
#pragma once

#include <windows.h>

namespace brim {

struct DockState;

// Fonts and icon for one display scale; filled by the painting code.
struct PaintResources {};

PaintResources create_paint_resources(float scale);
void release_paint_resources(PaintResources& resources);

// Keeps the saved handle position inside a monitor's work area (never saves).
void clamp_position(DockState& state);

// Builds the gauges and, when the frame differs from the last one (or force is set), places the
// window and composes a new frame.
void paint(DockState& state, bool force);

}  // namespace brim
