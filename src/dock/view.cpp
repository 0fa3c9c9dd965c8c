// The state's view: the refresh runs the state's readers over its snapshot, and a paint turns the
// snapshot into a frame signature, places the window for it and composes the scene when the
// signature changed.
#include "dock/view.hpp"

#include <utility>

#include "core/alerts.hpp"
#include "core/frame.hpp"
#include "core/history.hpp"
#include "core/history_card.hpp"
#include "core/refresh.hpp"
#include "dock/paint.hpp"
#include "dock/place.hpp"
#include "dock/tray.hpp"

namespace brim {

void refresh(DockState& s, std::uint64_t now, bool force) {
    const RefreshOutcome outcome =
        refresh_snapshot(s.metrics, RefreshView{s.settings, s.panel_open}, now, force, *s.readers);
    if (outcome.connection_changed) s.frame_cache.reset();
    for (const Alert& alert : step_alerts(s.alerts, s.metrics, s.settings, s.panel_open, now))
        if (!show_notification(s.hwnd, alert)) alert_not_shown(alert);
    record_history(*s.history, s.metrics, now);
}

void paint_card(DockState& s) {
    HistoryCard& card = s.card;
    const std::vector<Gauge>* gauges = s.frame_cache ? &s.frame_cache->gauges : nullptr;
    std::size_t index = 0;
    if (gauges && !(card.held && card.hovered.empty())) {
        while (index < gauges->size() && (*gauges)[index].key != card.hovered)
            ++index;
    }
    // Nothing shows it while the dock is hidden over a full-screen program.
    if (!s.panel_open || s.hidden_over_fullscreen || !s.placement.panel_valid || !gauges ||
        index >= gauges->size()) {
        hide_card(card);
        return;
    }
    const Gauge& gauge = (*gauges)[index];
    const std::uint64_t now = GetTickCount64();
    card.points.resize(history_ring_samples);
    card.points.resize(history_points(*s.history, gauge.key, now, card.points));

    const Rect& window = s.placement.window;
    const Rect& p = s.placement.panel;
    const Rect panel{p.left + window.left, p.top + window.top, p.right + window.left,
                     p.bottom + window.top};
    const PointF centre =
        cell_centre(s.settings.flow, s.scale, {s.placement.rows, s.placement.cols, s.row_pitch}, p,
                    static_cast<std::int32_t>(index));
    const float along = s.settings.flow == Flow::column
                            ? centre.y + static_cast<float>(window.top)
                            : centre.x + static_cast<float>(window.left);
    Rect work = panel;
    if (const auto m = nearest_monitor(s.monitors, (panel.left + panel.right) / 2,
                                       (panel.top + panel.bottom) / 2)) {
        work = s.monitors[*m].work;
    }
    const Rect at = place_card(s.settings.flow, panel, along, card_size(s.scale), work, s.scale);
    const CardInput input{s.scale, gauge.key, gauge.label, card.points,
                          history_window_ms(*s.history, now)};
    if (!show_card(card, s.hwnd, input, at, s.paint)) hide_card(card);
}

void close_card(DockState& s) {
    s.card.hovered.clear();
    KillTimer(s.hwnd, TIMER_CARD);
    hide_card(s.card);
}

namespace {

SceneInput scene_input(const DockState& s, std::span<const Gauge> gauges, Level worst) {
    SceneInput in;
    in.scale = s.scale;
    in.flow = s.settings.flow;
    in.panel_open = s.panel_open;
    in.placement = s.placement;
    in.row_pitch = s.row_pitch;
    in.gauges = gauges;
    in.icon_size = s.paint.icon_size;
    in.bluetooth_connected = s.metrics.bluetooth_connected;
    in.wifi_connected = s.metrics.wifi_connected;
    in.busy = s.busy;
    in.busy_button = s.busy_button;
    in.flash = s.flash;
    in.flash_button = s.flash_button;
    in.flash_color = s.flash_color;
    in.worst_level = worst;
    return in;
}

}  // namespace

Scene describe_frame(const DockState& s, std::span<const Gauge> gauges, Level worst) {
    return build_scene(scene_input(s, gauges, worst));
}

void paint(DockState& s, bool force) {
    FrameCache& signature = s.next_frame;
    frame_signature(s.metrics, s.settings, s.panel_open, s.scale, signature);
    if (!force && s.frame_cache && same_frame(*s.frame_cache, signature)) return;

    s.row_pitch = row_pitch_for(signature.gauges);
    s.placement =
        place_frame(s.settings, s.scale, s.panel_open,
                    static_cast<std::int32_t>(signature.gauges.size()), s.row_pitch, s.monitors);
    if (!s.placement.panel_valid) s.placement.panel = Rect{};
    build_scene(scene_input(s, signature.gauges, signature.worst_level), s.scene);
    if (!compose_frame(s.hwnd, s.placement.window, s.scene, s.paint, s.surface)) {
        // The window still shows an older frame: the next paint must draw, even an unforced one
        // of the same content, or that older frame would stay on screen with its readings.
        s.frame_cache.reset();
        return;
    }
    // The old cache becomes the next signature's storage.
    if (!s.frame_cache) s.frame_cache.emplace();
    std::swap(*s.frame_cache, s.next_frame);
}

}  // namespace brim
