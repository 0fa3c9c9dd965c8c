// The episode rule and the notification texts, over the trackers the panel colours its gauges by.
#include "core/alerts.hpp"

#include <algorithm>

#include "core/number.hpp"

namespace brim {
namespace {

// The value as the panel rounds it, with the unit spelt out.
std::string value_text(std::optional<double> value, GaugeUnit unit) {
    if (!value) return absent_text;
    return spelt_value(unit, gauge_value_text(unit, *value));
}

// Steps the episodes and gathers the notifications due. A gauge's key, name and value text are
// made only when they are needed, so that a step with none due allocates nothing.
class Raiser {
public:
    Raiser(const Settings& settings, std::uint64_t now) : settings_(settings), now_(now) {}

    // Steps one episode; a gauge the settings hide has no reading. `describe()` gives the gauge's
    // name and value text.
    template <typename Describe>
    void step(Episode& e, Level level, std::string_view key, Describe describe) {
        if (level != level_none && hidden_contains(settings_, key)) level = level_none;
        const std::uint64_t since = e.critical_since;
        if (!step_episode(e, level, now_) || !settings_.notify) return;
        const auto [name, value] = describe();
        due_.push_back({alert_title(name), alert_text(value, now_ - since), &e});
    }

    std::vector<Alert> take() { return std::move(due_); }

private:
    const Settings& settings_;
    std::uint64_t now_;
    std::vector<Alert> due_;
};

struct Described {
    std::string name;
    std::string value;
};

}  // namespace

bool step_episode(Episode& e, Level level, std::uint64_t now) {
    if (level == level_critical) {
        e.calm = false;
        if (!e.critical) {
            e.critical = true;
            e.critical_since = now;
        }
        if (e.raised || !elapsed_at_least(now, e.critical_since, critical_for_ms)) return false;
        e.raised = true;
        return true;
    }
    e.critical = false;
    if (level == level_none) {
        e.calm = false;
        return false;
    }
    if (!e.raised) return false;
    if (!e.calm) {
        e.calm = true;
        e.calm_since = now;
    }
    if (elapsed_at_least(now, e.calm_since, calm_for_ms)) {
        e.raised = false;
        e.calm = false;
    }
    return false;
}

std::vector<Alert> step_alerts(Alerts& alerts, const MetricsSnapshot& m, const Settings& settings,
                               bool panel_open, std::uint64_t now) {
    const bool gap = alerts.last_step_ms && ticks_since(now, *alerts.last_step_ms) > reading_gap_ms;
    alerts.last_step_ms = now;
    if (gap) {
        // Nothing was read in between: every run ends, every calm stretch starts again.
        for (Episode& e : alerts.episodes)
            step_episode(e, level_none, now);
    }

    Raiser raiser(settings, now);
    // The single gauges' episodes come first, then the numbered ones', each pass in the
    // catalogue's order.
    std::size_t place = 0;
    for (const bool numbered : {false, true}) {
        for (const GaugeRow& row : gauge_catalogue()) {
            if (!row.notifies || (row.numbered != Numbered::no) != numbered) continue;
            const bool reading = reads_now(row, m, panel_open);
            // Each slot of a family is stepped, its gauge there or not: a gauge gone has no
            // tracker, so no reading.
            const std::uint32_t slots = numbered ? row.slots : 1;
            for (std::uint32_t slot = 0; slot < slots; ++slot) {
                const std::uint32_t number = row.first_slot + slot;
                Level level = level_none;
                const std::size_t trackers = tracker_count(row, m);
                for (std::size_t t = 0; t < trackers; ++t) {
                    const TrackedLevel tracked = tracker_at(row, m, t);
                    if (tracked.number == number && reading) level = tracked.tracker->level;
                }
                const GaugeKey key(row, number);
                raiser.step(alerts.episodes[place++], level, key.view(), [&] {
                    const std::size_t count = gauge_count(row, m);
                    std::size_t at = 0;
                    while (at < count && gauge_number(row, m, at) != number)
                        ++at;
                    // Two calls rather than one over an optional made by a conditional, which
                    // the release build's optimiser takes for a read of an unset value.
                    if (at == count) {
                        return Described{gauge_name(row, number, {}),
                                         value_text(std::nullopt, row.unit)};
                    }
                    std::string label;
                    gauge_label(row, m, at, label);
                    return Described{gauge_name(row, number, label),
                                     value_text(read_gauge(row, m, at).value, row.unit)};
                });
            }
        }
    }
    return raiser.take();
}

void alert_not_shown(const Alert& alert) {
    if (alert.episode) alert.episode->raised = false;
}

std::string alert_title(std::string_view gauge) {
    return std::string(gauge) + " is critical";
}

std::string alert_text(std::string_view value, std::uint64_t critical_ms) {
    const std::uint64_t minutes = critical_ms / 60000;
    const std::string how_long =
        minutes > 0 ? format_int(minutes) + " min" : format_int(critical_ms / 1000) + " s";
    return std::string(value) + " for " + how_long;
}

}  // namespace brim
