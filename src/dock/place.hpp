// Where the dock goes on the desktop: the monitors and the cursor as Windows gives them, and the
// placement operations over the saved position in the settings. Each takes the records it
// changes; none saves the settings (the caller does, once, after the whole change).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/layout.hpp"
#include "core/settings.hpp"

namespace brim {

// One display as Windows describes it: its whole rectangle and its work area.
Monitor monitor_of(const MONITORINFO& info);

// The displays with their whole and work rectangles; the second form fills a list it reuses.
std::vector<Monitor> current_monitors();
void current_monitors(std::vector<Monitor>& monitors);

// The cursor in screen pixels; nothing when it cannot be read.
std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position();

// Keeps the saved handle position inside a monitor's work area.
void clamp_position(Settings& settings, float scale);

// A summon: the handle moves to the default corner of the cursor's monitor when it is on another
// one, then is kept on a monitor. True when the position changed.
bool summon_position(Settings& settings, float scale);

// A flow change: a new row flow moves the handle to the top of its work area; the position is
// then kept on a monitor and the flow stored.
void set_flow(Settings& settings, Flow flow, float scale);

// The window, handle, panel and grid of a frame with this many gauges at the saved position, over
// the monitors, which it reads into the list it is given.
Placement place_frame(const Settings& settings, float scale, bool panel_open,
                      std::int32_t gauge_count, float row_pitch, std::vector<Monitor>& monitors);

}  // namespace brim
