// The refresh over the state: the core's refresh runs the state's readers over its snapshot, the
// levels it leaves step the critical episodes (each notification due shown from the tray icon),
// and the history takes the readings.
#include "dock/refresh.hpp"

#include "core/alerts.hpp"
#include "core/history.hpp"
#include "core/refresh.hpp"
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

}  // namespace brim
