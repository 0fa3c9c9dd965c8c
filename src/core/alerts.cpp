// The episode rule and the notification texts, over the trackers the panel colours its gauges by.
#include "core/alerts.hpp"

#include <algorithm>

#include "core/drives.hpp"
#include "core/gpu.hpp"
#include "core/number.hpp"

namespace brim {
namespace {

enum class Unit { percent, celsius };

// When a gauge's tracker holds a level that belongs to a reading of now: the GPU's readers run
// only while the panel is open, and its temperature only with a vendor library.
enum class Reads { always, while_open, while_open_with_vendor };

std::optional<double> cpu_load(const MetricsSnapshot& m) {
    return m.cpu_load;
}
std::optional<double> memory_percent(const MetricsSnapshot& m) {
    if (!m.memory || m.memory->total == 0) return std::nullopt;
    return static_cast<double>(m.memory->used) * 100.0 / static_cast<double>(m.memory->total);
}
std::optional<double> gpu_load(const MetricsSnapshot& m) {
    return m.gpu_load;
}
std::optional<double> gpu_temp(const MetricsSnapshot& m) {
    return m.gpu_temp;
}
std::optional<double> cpu_temp(const MetricsSnapshot& m) {
    return m.cpu_temp;
}
std::optional<double> board_temp(const MetricsSnapshot& m) {
    return m.board_temp;
}
std::optional<double> battery_percent(const MetricsSnapshot& m) {
    if (!m.battery) return std::nullopt;
    return m.battery->percent;
}

// The coloured gauges of fixed keys, in the panel's order and in the order of Alerts::gauges.
struct FixedGauge {
    std::string_view key;
    std::string_view name;
    LevelTracker MetricsSnapshot::*tracker;
    std::optional<double> (*reading)(const MetricsSnapshot&);
    Unit unit;
    Reads reads;
};
constexpr FixedGauge fixed_gauges[] = {
    {"cpu", "CPU load", &MetricsSnapshot::cpu_level, cpu_load, Unit::percent, Reads::always},
    {"ram", "Memory use", &MetricsSnapshot::ram_level, memory_percent, Unit::percent,
     Reads::always},
    {"gpu", "GPU load", &MetricsSnapshot::gpu_level, gpu_load, Unit::percent, Reads::while_open},
    {"gpu_temp", "GPU temperature", &MetricsSnapshot::gpu_temp_level, gpu_temp, Unit::celsius,
     Reads::while_open_with_vendor},
    {"cpu_temp", "CPU temperature", &MetricsSnapshot::cpu_temp_level, cpu_temp, Unit::celsius,
     Reads::always},
    {"board_temp", "Board temperature", &MetricsSnapshot::board_temp_level, board_temp,
     Unit::celsius, Reads::always},
    {"battery", "Battery", &MetricsSnapshot::battery_level, battery_percent, Unit::percent,
     Reads::always},
};
static_assert(std::size(fixed_gauges) == std::tuple_size_v<decltype(Alerts::gauges)>);

bool reads_now(Reads reads, const MetricsSnapshot& m, bool panel_open) {
    switch (reads) {
        case Reads::always:
            return true;
        case Reads::while_open:
            return panel_open;
        case Reads::while_open_with_vendor:
            return panel_open && m.gpu_vendor.kind() != GpuVendorKind::none;
    }
    return false;
}

// The value as the panel rounds it.
std::string value_text(std::optional<double> value, Unit unit) {
    if (!value) return "\u2014";
    return format_fixed(*value, 0) + (unit == Unit::celsius ? " \u00B0C" : "%");
}

// Steps the episodes and gathers the notifications due. A gauge's key, name and value text are
// made only when they are needed, so that a step with none due allocates nothing.
class Raiser {
public:
    Raiser(const Settings& settings, std::uint64_t now) : settings_(settings), now_(now) {}

    // Steps one episode; a gauge the settings hide has no reading. `key()` gives the gauge's key,
    // `describe()` its name and value text.
    template <typename Key, typename Describe>
    void step(Episode& e, Level level, Key key, Describe describe) {
        if (level != level_none && hidden_contains(settings_, key())) level = level_none;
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
        for (Episode& e : alerts.gauges)
            step_episode(e, level_none, now);
        for (Episode& e : alerts.drives)
            step_episode(e, level_none, now);
        for (Episode& e : alerts.disk_temps)
            step_episode(e, level_none, now);
    }

    Raiser raiser(settings, now);
    for (std::size_t i = 0; i < std::size(fixed_gauges); ++i) {
        const FixedGauge& g = fixed_gauges[i];
        const Level level = reads_now(g.reads, m, panel_open) ? (m.*g.tracker).level : level_none;
        raiser.step(
            alerts.gauges[i], level, [&] { return g.key; },
            [&] {
                return Described{std::string(g.name), value_text(g.reading(m), g.unit)};
            });
    }

    for (std::size_t i = 0; i < alerts.disk_temps.size(); ++i) {
        const auto disk = static_cast<std::uint32_t>(i);
        const auto tracker = std::find_if(m.disk_temp_levels.begin(), m.disk_temp_levels.end(),
                                          [&](const DiskTempLevel& d) { return d.disk == disk; });
        const Level level =
            tracker != m.disk_temp_levels.end() ? tracker->tracker.level : level_none;
        raiser.step(
            alerts.disk_temps[i], level, [&] { return "drive" + format_int(disk); },
            [&] {
                const auto temp = std::find_if(m.disk_temps.begin(), m.disk_temps.end(),
                                               [&](const DriveTemp& t) { return t.disk == disk; });
                std::string name = m.disk_temps.size() == 1
                                       ? std::string("SSD temperature")
                                       : "Drive " + format_int(disk) + " temperature";
                // Two calls rather than one over an optional made by a conditional, which the
                // release build's optimiser takes for a read of an unset value.
                if (temp == m.disk_temps.end())
                    return Described{std::move(name), value_text(std::nullopt, Unit::celsius)};
                return Described{std::move(name), value_text(temp->celsius, Unit::celsius)};
            });
    }

    for (std::size_t i = 0; i < alerts.drives.size(); ++i) {
        const char letter = static_cast<char>('A' + i);
        const auto tracker = std::find_if(m.drive_levels.begin(), m.drive_levels.end(),
                                          [&](const DriveLevel& d) { return d.letter == letter; });
        const Level level = tracker != m.drive_levels.end() ? tracker->tracker.level : level_none;
        raiser.step(
            alerts.drives[i], level, [&] { return std::string("disk_") + letter; },
            [&] {
                const auto drive =
                    std::find_if(m.drives.begin(), m.drives.end(),
                                 [&](const DriveSpace& d) { return d.letter == letter; });
                std::string name = std::string("Drive ") + letter + ":";
                if (drive == m.drives.end())
                    return Described{std::move(name), value_text(std::nullopt, Unit::percent)};
                return Described{std::move(name),
                                 value_text(drive_used_percent(*drive), Unit::percent)};
            });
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
