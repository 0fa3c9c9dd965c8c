// The state's view: the refresh runs the state's readers over its snapshot, and a paint turns the
// snapshot into a frame signature, places the window for it and composes the scene when the
// signature changed.
#include "dock/view.hpp"

#include <utility>

#include "core/alerts.hpp"
#include "core/frame.hpp"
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
        show_notification(s.hwnd, alert);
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
