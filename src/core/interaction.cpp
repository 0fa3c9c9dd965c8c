// The dock's answers to the mouse, the clock and the quick jobs.
#include "core/interaction.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/messages.hpp"
#include "core/number.hpp"

namespace brim {

Hit hit_test(float x, float y, const Rect& handle_rect, bool panel_valid, const Rect& panel_rect,
             Flow flow, float scale) {
    const float r = static_cast<float>(handle_rect.right - handle_rect.left) * 0.5f;
    const float hx = static_cast<float>(handle_rect.left) + r - x;
    const float hy = static_cast<float>(handle_rect.top) + r - y;
    // The handle is tested first and as a circle, so it wins over a panel beneath it, and the
    // corners of its square fall through to the tests below. Comparing squares avoids a root.
    if (r * r >= hx * hx + hy * hy) return {HitKind::handle};
    if (!panel_valid) return {HitKind::none};
    const float reach = 17.0f * scale;
    // Buttons come before the panel because they lie within it; otherwise the panel would claim
    // their points.
    for (const DockButton button : dock_buttons) {
        const PointF c = button_centre(flow, scale, panel_rect, button);
        const float dx = x - c.x, dy = y - c.y;
        if (reach * reach >= dx * dx + dy * dy) return {HitKind::button, button};
    }
    if (static_cast<float>(panel_rect.left) <= x && x < static_cast<float>(panel_rect.right) &&
        static_cast<float>(panel_rect.top) <= y && y < static_cast<float>(panel_rect.bottom))
        return {HitKind::panel};
    return {HitKind::none};
}

std::int32_t drag_threshold(float scale) {
    const std::int32_t t = round_i32(5.0 * static_cast<double>(scale));
    // Scale 1.25 gives 6 and scale 2 gives 10; a rounded value below 6 becomes 5.
    return t >= 6 ? t : 5;
}

bool starts_drag(const Press& press, std::int32_t dx, std::int32_t dy, float scale) {
    const std::int64_t t = drag_threshold(scale);
    // Each axis is compared by itself, not the distance: at scale 1 a move of (5, 5) is still a
    // click and (6, 0) is a drag. std::llabs widens first, so the lowest 32-bit value has an
    // absolute value too.
    if (std::llabs(dx) <= t && std::llabs(dy) <= t) return false;
    return press.kind == HitKind::handle || press.kind == HitKind::panel;
}

ReleaseAction release_action(const Press& press, const Hit& at_release, bool busy) {
    if (press.kind == HitKind::nothing) return ReleaseAction::nothing;
    // Checked before the target, so a drag that ends over the handle does not also toggle the
    // panel.
    if (press.dragging) return ReleaseAction::end_drag;
    switch (press.kind) {
        case HitKind::handle:
            return at_release.kind == HitKind::handle ? ReleaseAction::toggle_panel
                                                      : ReleaseAction::nothing;
        case HitKind::button:
            // Sliding off the pressed button, even onto another one, cancels the click.
            if (at_release.kind != HitKind::button || at_release.index != press.index)
                return ReleaseAction::nothing;
            // Decided before the busy check, so the context menu stays reachable while a quick job
            // runs; the other two buttons do nothing then.
            if (press.index == DockButton::menu) return ReleaseAction::context_menu;
            if (busy) return ReleaseAction::nothing;
            return press.index == DockButton::bluetooth ? ReleaseAction::bluetooth_menu
                                                        : ReleaseAction::wifi_menu;
        default:
            return ReleaseAction::nothing;
    }
}

IdleVerdict idle_check(bool panel_open, bool pinned, bool pressed, std::uint64_t now,
                       std::uint64_t last_interaction_ms, const Rect& window_rect,
                       std::optional<std::pair<std::int32_t, std::int32_t>> cursor) {
    if (!panel_open || pinned || pressed) return IdleVerdict::keep;
    // Exactly 20000 ms still keeps the panel open; the cursor matters only after that.
    if (ticks_since(now, last_interaction_ms) <= idle_close_ms) return IdleVerdict::keep;
    // An unread cursor skips this test, so the panel closes as if the cursor were elsewhere. The
    // cursor and the window must be in the same coordinates.
    if (cursor && window_rect.left <= cursor->first && cursor->first < window_rect.right &&
        window_rect.top <= cursor->second && cursor->second < window_rect.bottom)
        return IdleVerdict::touch;
    return IdleVerdict::close;
}

namespace {

// Every button but wifi maps to the bluetooth flag, so callers must sort out menu first.
bool& job_flag(BusyJobs& jobs, DockButton button) {
    return button == DockButton::wifi ? jobs.wifi : jobs.bluetooth;
}

}  // namespace

BusyJobs job_begun(BusyJobs jobs, DockButton button) {
    if (button == DockButton::menu) return jobs;
    // The flag is set in the by-value copy, so the caller's jobs change only if it stores the
    // result.
    job_flag(jobs, button) = true;
    jobs.busy = true;
    jobs.shown = button;
    return jobs;
}

BusyJobs job_ended(BusyJobs jobs, DockButton button) {
    if (button != DockButton::menu) job_flag(jobs, button) = false;
    jobs.busy = jobs.wifi || jobs.bluetooth;
    // Menu is ruled out before job_flag reads it. With wifi begun first and bluetooth second, the
    // ring is on bluetooth: when bluetooth ends it moves to wifi, but when wifi ends it stays.
    // Once no job is left, shown keeps its old value and only busy tells.
    if (jobs.busy && (jobs.shown == DockButton::menu || !job_flag(jobs, jobs.shown)))
        jobs.shown = jobs.wifi ? DockButton::wifi : DockButton::bluetooth;
    return jobs;
}

bool closes_on_deactivation(bool panel_open, bool pinned, bool busy, bool pressed,
                            bool dock_owns_foreground) {
    return panel_open && !pinned && !busy && !pressed && !dock_owns_foreground;
}

std::uint32_t refresh_period_ms(bool panel_open) {
    return panel_open ? refresh_period_open_ms : refresh_period_closed_ms;
}

HandlePosition position_for_flow(const Settings& settings, Flow new_flow, float scale,
                                 const Rect& work) {
    const HandlePosition p = saved_position(settings);
    if (new_flow == Flow::column || new_flow == settings.flow) return p;
    // The result is marked known even if no position was saved; x is then 0.
    return {true, p.x, work.top + handle_metrics(scale).gap};
}

std::optional<HandlePosition> summon_position(const Settings& settings, float scale,
                                              std::int32_t cursor_x, std::int32_t cursor_y,
                                              std::span<const Monitor> monitors) {
    const HandleMetrics m = handle_metrics(scale);
    const HandlePosition saved = saved_position(settings);
    const auto at_cursor = nearest_monitor(monitors, cursor_x, cursor_y);
    // The handle's monitor is judged by its centre, not its corner. While no position is saved,
    // the corner reads as 0, 0.
    const auto at_handle = nearest_monitor(monitors, saved.x + m.half, saved.y + m.half);
    // The empty case must come first, as the index is dereferenced below.
    if (!at_cursor || at_cursor == at_handle) return std::nullopt;
    const Rect& work = monitors[*at_cursor].work;
    return HandlePosition{true, work.right - (m.margin + m.size),
                          work.bottom - (m.margin + m.size)};
}

}  // namespace brim
