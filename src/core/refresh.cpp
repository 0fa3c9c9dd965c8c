// The refresh cadence: CPU and memory on every tick, the slow group (connection flags, board and
// CPU temperature) every 4.5 s, the GPU group every 4.5 s while the panel is open, the network on
// every open tick, the battery every 30 s; and the panel, resume and drive report steps.
#include "core/refresh.hpp"

#include <algorithm>
#include <utility>

#include "core/catalogue.hpp"
#include "core/counters.hpp"
#include "core/drives.hpp"
#include "core/number.hpp"
#include "core/samplers.hpp"

namespace brim {
namespace {

void read_board_temp(MetricsSnapshot& m, std::uint64_t now, const MetricReaders& readers) {
    std::optional<double> kelvin;
    if (m.thermal_reader) kelvin = readers.thermal_kelvin(*m.thermal_reader);
    m.board_temp = board_temp_from_kelvin(kelvin);
    update_level(m.board_temp_level, m.board_temp, now);
}

// Whether the last reply is more than the held limit ago. A tick count below the last reply's
// (which the system's count never gives) times the wait from now on, so that the readings are
// kept for the limit at most.
bool reply_overdue(MetricsSnapshot& m, std::uint64_t now) {
    if (!m.last_cpu_temp_reply_ms) return false;
    if (now < *m.last_cpu_temp_reply_ms) m.last_cpu_temp_reply_ms = now;
    return ticks_since(now, *m.last_cpu_temp_reply_ms) > cpu_temp_held_limit_ms;
}

void read_cpu_temp(MetricsSnapshot& m, std::uint64_t now, const MetricReaders& readers) {
    // A reachable service is asked on every slow group, an unreachable one once a minute.
    if (!m.cpu_temp_service_up && m.last_cpu_temp_try_ms &&
        !elapsed_at_least(now, *m.last_cpu_temp_try_ms, cpu_temp_retry_ms)) {
        return;
    }
    m.last_cpu_temp_try_ms = now;
    CpuTempQuery query = readers.cpu_temp();
    if (query.reply) {
        m.cpu_temp_service_up = true;
        m.last_cpu_temp_reply_ms = now;
        m.cpu_temp = query.reply->temperature_c;
        m.fans = std::move(query.reply->fans);
    } else if (query.error == pipe_busy_error || query.error == pipe_closing_error) {
        // No answer this time from a service that is there: the last readings stay on screen,
        // until the service has gone without a reply for too long.
        if (reply_overdue(m, now)) {
            m.cpu_temp.reset();
            m.fans.clear();
        }
    } else {
        m.cpu_temp_service_up = false;
        m.cpu_temp.reset();
        m.fans.clear();
    }
    update_level(m.cpu_temp_level, m.cpu_temp, now);
}

bool run_slow_group(MetricsSnapshot& m, const RefreshView& dock, std::uint64_t now,
                    const MetricReaders& readers) {
    m.last_slow_ms = now;
    const bool bluetooth = readers.bluetooth_connected();
    // The Wi-Fi list is only worth reading while the panel shows its button.
    const bool wifi = dock.panel_open && readers.wifi_connected();
    const bool changed = bluetooth != m.bluetooth_connected || wifi != m.wifi_connected;
    m.bluetooth_connected = bluetooth;
    m.wifi_connected = wifi;

    if (!hidden_contains(dock.settings, "board_temp")) read_board_temp(m, now, readers);
    if (!hidden_contains(dock.settings, "cpu_temp")) read_cpu_temp(m, now, readers);
    return changed;
}

void run_gpu_group(MetricsSnapshot& m, const RefreshView& dock, std::uint64_t now,
                   const MetricReaders& readers) {
    m.last_gpu_ms = now;
    std::optional<double> sum;
    if (m.gpu_load_reader) sum = readers.gpu_load_sum(*m.gpu_load_reader);
    m.gpu_load = gpu_load_from_sum(sum);
    update_level(m.gpu_level, m.gpu_load, now);

    if (hidden_contains(dock.settings, "gpu_temp")) return;
    if (m.gpu_vendor.kind() == GpuVendorKind::none) {
        m.gpu_temp.reset();
        m.gpu_fan_text.reset();
    } else {
        m.gpu_temp = readers.gpu_temp(m.gpu_vendor);
        // The temperature read may have found the library gone.
        if (m.gpu_vendor.kind() != GpuVendorKind::none) {
            m.gpu_fan_text = readers.gpu_fan_text(m.gpu_vendor);
        }
    }
    update_level(m.gpu_temp_level, m.gpu_temp, now);
}

bool wants_network(const Settings& settings) {
    return !hidden_contains(settings, "net_down") || !hidden_contains(settings, "net_up");
}

void close_gpu_load_reader(MetricsSnapshot& m, const MetricReaders& readers) {
    if (m.gpu_load_reader) readers.close_reader(*m.gpu_load_reader);
    m.gpu_load_reader.reset();
}

char entry_key(const DriveLevel& entry) {
    return entry.letter;
}
std::uint32_t entry_key(const DiskTempLevel& entry) {
    return entry.disk;
}

// Keeps the trackers of the keys still present, in their order, and feeds each value to its
// tracker, appending a fresh one for a new key.
template <typename Entry, typename Item, typename KeyOf, typename ValueOf>
void follow_trackers(std::vector<Entry>& trackers, const std::vector<Item>& items, KeyOf key_of,
                     ValueOf value_of, LevelTracker settings, std::uint64_t now) {
    std::erase_if(trackers, [&](const Entry& entry) {
        return std::none_of(items.begin(), items.end(),
                            [&](const Item& item) { return key_of(item) == entry_key(entry); });
    });
    for (const Item& item : items) {
        auto found = std::find_if(trackers.begin(), trackers.end(), [&](const Entry& entry) {
            return entry_key(entry) == key_of(item);
        });
        if (found == trackers.end()) {
            trackers.push_back(Entry{key_of(item), settings});
            found = std::prev(trackers.end());
        }
        update_level(found->tracker, true, value_of(item), now);
    }
}

}  // namespace

CpuTempQuery cpu_temp_query_from(std::span<const std::uint8_t> received) {
    if (received.empty()) return CpuTempQuery{std::nullopt, pipe_closing_error};
    return CpuTempQuery{decode_reply(received), 0};
}

RefreshOutcome refresh_snapshot(MetricsSnapshot& m, const RefreshView& dock, std::uint64_t now,
                                bool force, const MetricReaders& readers) {
    RefreshOutcome outcome;
    m.cpu_load = readers.cpu_load(m.cpu_sampler);
    m.memory = readers.memory();

    if (force || elapsed_at_least(now, m.last_slow_ms, slow_group_ms)) {
        outcome.connection_changed = run_slow_group(m, dock, now, readers);
    }
    if (dock.panel_open && elapsed_at_least(now, m.last_gpu_ms, gpu_group_ms)) {
        run_gpu_group(m, dock, now, readers);
    }
    if (dock.panel_open && wants_network(dock.settings)) {
        m.net_rate = readers.net_rate(m.net_sampler, now);
    }
    if (force || elapsed_at_least(now, m.last_battery_ms, battery_ms)) {
        m.last_battery_ms = now;
        m.battery = readers.battery();
        update_level(m.battery_level, battery_drain(m.battery), now);
    }

    update_level(m.cpu_level, m.cpu_load, now);
    update_level(m.ram_level, memory_share(m.memory), now);
    return outcome;
}

void panel_shown(MetricsSnapshot& m, const Settings& settings, std::uint64_t now,
                 const MetricReaders& readers) {
    if (!hidden_contains(settings, "gpu")) {
        close_gpu_load_reader(m, readers);
        m.gpu_load_reader = readers.open_gpu_load_reader();
    }
    m.last_gpu_ms = now;
    m.net_sampler = NetSampler{};
    (void)readers.net_rate(m.net_sampler, now);  // the first rate covers the time from now on
}

void panel_hidden(MetricsSnapshot& m, const MetricReaders& readers) {
    close_gpu_load_reader(m, readers);
    m.gpu_load.reset();
    m.net_rate.reset();
    reset_level(m.gpu_level);
}

void reset_samplers(MetricsSnapshot& m, const MetricReaders& readers) {
    m.cpu_sampler = CpuSampler{};
    m.net_sampler = NetSampler{};
    (void)readers.cpu_load(m.cpu_sampler);
}

GaugeToggle toggle_gauge(MetricsSnapshot& m, Settings& settings, std::string_view key,
                         bool panel_open, std::uint64_t now, const MetricReaders& readers) {
    GaugeToggle result;
    result.visible = toggle_hidden(settings, key);
    if (panel_open) {
        if (hidden_contains(settings, "gpu")) {
            close_gpu_load_reader(m, readers);
            m.gpu_load.reset();
        } else if (!m.gpu_load_reader) {
            m.gpu_load_reader = readers.open_gpu_load_reader();
            m.last_gpu_ms = now;
        }
        const bool net_visible =
            !hidden_contains(settings, "net_down") || !hidden_contains(settings, "net_up");
        if (net_visible && !m.net_rate) {
            m.net_sampler = NetSampler{};
            (void)readers.net_rate(m.net_sampler, now);
        }
    }
    if (result.visible) {
        m.last_slow_ms = 0;
        m.last_cpu_temp_try_ms.reset();
        result.refreshed =
            refresh_snapshot(m, RefreshView{settings, panel_open}, now, false, readers);
    }
    return result;
}

void force_slow_group(MetricsSnapshot& m) {
    m.last_slow_ms = 0;
}

void take_drive_report(MetricsSnapshot& m, DriveReport& report, std::uint64_t now) {
    m.drives = std::move(report.drives);
    m.disk_temps = std::move(report.temps);
    report.drives.clear();
    report.temps.clear();
    follow_trackers(
        m.drive_levels, m.drives, [](const DriveSpace& d) { return d.letter; },
        [](const DriveSpace& d) { return drive_used_percent(d); }, drive_space_level_settings, now);
    follow_trackers(
        m.disk_temp_levels, m.disk_temps, [](const DriveTemp& t) { return t.disk; },
        [](const DriveTemp& t) { return t.celsius; }, disk_temp_level_settings, now);
}

}  // namespace brim
