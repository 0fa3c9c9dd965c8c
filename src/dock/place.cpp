// The dock's placement on Windows: the monitor list and the cursor, fed to the core's geometry.
#include "dock/place.hpp"

#include <windows.h>

#include "core/interaction.hpp"

namespace brim {
namespace {

Rect from_rect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

// Runs once per display inside EnumDisplayMonitors; data carries the address of the caller's
// vector.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A display that cannot be described is left out of the list, and the enumeration goes on.
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(monitor_of(info));
    return TRUE;
}

}  // namespace

Monitor monitor_of(const MONITORINFO& info) {
    return {from_rect(info.rcMonitor), from_rect(info.rcWork)};
}

std::vector<Monitor> current_monitors() {
    std::vector<Monitor> monitors;
    current_monitors(monitors);
    return monitors;
}

void current_monitors(std::vector<Monitor>& monitors) {
    // Clearing keeps the vector's capacity, so a list reused from frame to frame seldom allocates.
    monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
}

std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
}

void clamp_position(Settings& settings, float scale) {
    store_position(settings,
                   brim::clamp_position(saved_position(settings), scale, current_monitors()));
}

bool summon_position(Settings& settings, float scale) {
    // An unreadable cursor counts as (0, 0), the primary monitor's top left corner.
    const auto cursor = cursor_position().value_or(std::pair{0, 0});
    const auto moved =
        brim::summon_position(settings, scale, cursor.first, cursor.second, current_monitors());
    // Without a move the settings stay untouched, and false spares the caller a save.
    if (!moved) return false;
    store_position(settings, *moved);
    // Works on the position just stored, so it must follow store_position.
    clamp_position(settings, scale);
    return true;
}

void set_flow(Settings& settings, Flow flow, float scale) {
    const HandleMetrics m = handle_metrics(scale);
    const HandlePosition at = saved_position(settings);
    const auto monitors = current_monitors();
    // The monitor is looked up by a point inside the handle: saved at x 100 with a half of 20, it
    // is 120. With no monitor found the position stays, but the flow still changes.
    if (const auto nearest = nearest_monitor(monitors, at.x + m.half, at.y + m.half))
        store_position(settings, position_for_flow(settings, flow, scale, monitors[*nearest].work));
    // Set only now, because position_for_flow above gets the settings with the old flow beside the
    // new one.
    settings.flow = flow;
    clamp_position(settings, scale);
}

Placement place_frame(const Settings& settings, float scale, bool panel_open,
                      std::int32_t gauge_count, float row_pitch, std::vector<Monitor>& monitors) {
    current_monitors(monitors);
    return place_window(
        {settings.flow, scale, panel_open, settings.x, settings.y, gauge_count, row_pitch},
        monitors);
}

}  // namespace brim
