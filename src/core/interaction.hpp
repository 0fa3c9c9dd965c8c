// The dock's answers to the mouse, the clock and the quick jobs, as plain functions: what a point
// on the window hits, when a press becomes a drag, what a release does, when the open panel closes
// by itself and how often the timer ticks, which quick button shows busy, and where a flow change
// or a summon puts the handle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/button.hpp"
#include "core/geometry.hpp"
#include "core/layout.hpp"
#include "core/settings.hpp"

namespace brim {

// What a point of the window hits.
enum class HitKind : std::int64_t { nothing = -1, none = 0, handle = 1, button = 2, panel = 3 };

struct Hit {
    HitKind kind = HitKind::none;
    DockButton index = DockButton::menu;  // which button, for kind button
    friend bool operator==(const Hit&, const Hit&) = default;
};

Hit hit_test(float x, float y, const Rect& handle_rect, bool panel_valid, const Rect& panel_rect,
             Flow flow, float scale);

// The pressed target and where the press happened; kind `nothing` while no button is down.
struct Press {
    HitKind kind = HitKind::nothing;
    DockButton index = DockButton::menu;
    std::int32_t cursor_x = 0, cursor_y = 0;
    std::int32_t origin_x = 0, origin_y = 0;  // the handle's top-left on the screen at the press
    bool dragging = false;
};

// How far the cursor may move before a press on the handle or the panel becomes a drag:
// 5 px at 96 DPI, scaled, and never below 5.
std::int32_t drag_threshold(float scale);

// Whether a move of (dx, dy) since the press drags the window; buttons never drag.
bool starts_drag(const Press& press, std::int32_t dx, std::int32_t dy, float scale);

enum class ReleaseAction {
    nothing,
    end_drag,        // save the handle's new place
    toggle_panel,    // open or close
    context_menu,    // post MSG_SHOW_MENU
    bluetooth_menu,  // post MSG_BLUETOOTH_MENU
    wifi_menu,       // post MSG_WIFI_MENU
};

// What letting go of the button does, given the press and what the release point hits.
ReleaseAction release_action(const Press& press, const Hit& at_release, bool busy);

inline constexpr std::uint64_t idle_close_ms = 20000;

// The open panel closes by itself after 20 s without interaction; a cursor resting on the
// window counts as interaction. `cursor` is nothing when it could not be read.
enum class IdleVerdict { keep, touch, close };
IdleVerdict idle_check(bool panel_open, bool pinned, bool pressed, std::uint64_t now,
                       std::uint64_t last_interaction_ms, const Rect& window_rect,
                       std::optional<std::pair<std::int32_t, std::int32_t>> cursor);

// The quick jobs that run: one flag for each quick button, and what the panel shows of them,
// busy while any runs, the ring on the newest one's button. A job's end clears only its own
// button's flag; busy ends when no job runs any more, else the ring moves to the one left.
struct BusyJobs {
    bool busy = false;
    DockButton shown = DockButton::menu;
    bool wifi = false;
    bool bluetooth = false;
    friend bool operator==(const BusyJobs&, const BusyJobs&) = default;
};

BusyJobs job_begun(BusyJobs jobs, DockButton button);
BusyJobs job_ended(BusyJobs jobs, DockButton button);

// The open panel closes when another window takes the foreground, unless pinned, busy or pressed.
// A window of the dock's own (itself, its prompt, its message boxes and menus) is no other window.
bool closes_on_deactivation(bool panel_open, bool pinned, bool busy, bool pressed,
                            bool dock_owns_foreground);

// The refresh timer's period: 2 s while the panel is open, 5 s while closed.
std::uint32_t refresh_period_ms(bool panel_open);

// Where a flow change puts the handle (before it is clamped): a change to a row flow other than
// the current one moves the handle to 8 px below the top of its work area, keeping x; Column or the
// same flow keeps the position. `work` is the work area of the monitor nearest the handle's centre.
HandlePosition position_for_flow(const Settings& settings, Flow new_flow, float scale,
                                 const Rect& work);

// Summon: the default corner of the cursor's monitor when that is not the handle's monitor
// (both nearest), else nothing (the handle stays).
std::optional<HandlePosition> summon_position(const Settings& settings, float scale,
                                              std::int32_t cursor_x, std::int32_t cursor_y,
                                              std::span<const Monitor> monitors);

}  // namespace brim
