// Where the dock stands and whether its panel is shown: summoning it, opening and closing the
// panel (with the refresh timer's period and the window's activatable style), laying it out again
// for a new DPI or work area, and changing the flow. Each saves what the settings keep and paints.
#pragma once

#include <windows.h>

#include "core/settings.hpp"
#include "dock/dock_state.hpp"

namespace brim {

// The refresh timer with the period for the panel's state (2 s open, 5 s closed).
void set_refresh_timer(HWND hwnd, bool panel_open);
// Gives the process's working set back to the system, as the closed dock needs little.
void trim_working_set();

// Brings the handle to the cursor's monitor (when it is elsewhere) and opens the panel.
void summon(DockState& state);
void set_panel_open(DockState& state, bool open);
// A new DPI (new fonts at the new scale), work area or display: the handle kept on a monitor.
void relayout(DockState& state);
void set_flow(DockState& state, Flow flow);

}  // namespace brim
