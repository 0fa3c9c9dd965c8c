// The refresh of the metrics snapshot: which reader runs on which tick, what a failure leaves
// behind, and the level trackers fed from the readings. Time comes in as `now` and every reading
// comes from the readers record, so the whole cadence runs without the system (and a test can
// play an hour of ticks at once).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.hpp"
#include "core/snapshot.hpp"
#include "core/wire.hpp"

namespace brim {

// Error codes of the CPU temperature query that the refresh tells apart. Both mean that the
// service is there but gave no answer this time: another client holds the pipe, or the service
// hung up without a byte (as it does when it stops while we are connected).
inline constexpr std::uint32_t pipe_busy_error = 231;
inline constexpr std::uint32_t pipe_closing_error = 232;

// One exchange with the CPU temperature service: its reply, or the system error of the failure.
struct CpuTempQuery {
    std::optional<CpuTempReply> reply;
    std::uint32_t error = 0;  // set when there is no reply
};

// What the bytes of one exchange amount to: a reply of whatever complete fields arrived, or, when
// not a byte came, no reply with the closing error.
CpuTempQuery cpu_temp_query_from(std::span<const std::uint8_t> received);

// The readers the refresh calls. Each returns nothing when it has no reading.
struct MetricReaders {
    std::function<std::optional<double>(CpuSampler&)> cpu_load;
    std::function<std::optional<MemoryUse>()> memory;
    std::function<bool()> bluetooth_connected;
    std::function<bool()> wifi_connected;
    // Folded raw values: the thermal zones' maximum in kelvin, the GPU engines' sum in percent.
    std::function<std::optional<double>(CounterReader&)> thermal_kelvin;
    std::function<std::optional<double>(CounterReader&)> gpu_load_sum;
    std::function<CpuTempQuery()> cpu_temp;
    std::function<std::optional<double>(GpuVendor&)> gpu_temp;
    std::function<std::optional<std::string>(GpuVendor&)> gpu_fan_text;
    std::function<std::optional<NetRate>(NetSampler&, std::uint64_t now)> net_rate;
    std::function<std::optional<Battery>()> battery;
    std::function<std::optional<CounterReader>()> open_gpu_load_reader;
    std::function<void(CounterReader&)> close_reader;
};

// What the snapshot sees of the dock.
struct RefreshView {
    const Settings& settings;
    bool panel_open = false;
};

struct RefreshOutcome {
    // The Bluetooth or Wi-Fi flag changed: the last painted frame must not be reused, because no
    // gauge may have changed with them.
    bool connection_changed = false;
};

inline constexpr std::uint64_t slow_group_ms = 4500;
inline constexpr std::uint64_t gpu_group_ms = 4500;
inline constexpr std::uint64_t battery_ms = 30000;
inline constexpr std::uint64_t cpu_temp_retry_ms = 60000;
// The longest the last CPU temperature and fans stay on screen while the service, there all the
// while, answers only busy (or hangs up without a byte). The service has one pipe instance, so a
// program that connects over and over without reading can keep every answer busy; past this
// time since the last reply the readings count as absent, and the service is still asked on
// every slow group.
inline constexpr std::uint64_t cpu_temp_held_limit_ms = 30000;

// Reads what is due at now (force runs the slow group and the battery at once, never the GPU group
// earlier than its time).
RefreshOutcome refresh_snapshot(MetricsSnapshot& m, const RefreshView& dock, std::uint64_t now,
                                bool force, const MetricReaders& readers);

// The panel opened: the GPU reader opens (unless the gpu gauge is hidden), the first GPU reading
// comes one GPU period later, and the network sampler starts again from now.
void panel_shown(MetricsSnapshot& m, const Settings& settings, std::uint64_t now,
                 const MetricReaders& readers);

// The panel closed: no GPU reader, no GPU load, no network rate.
void panel_hidden(MetricsSnapshot& m, const MetricReaders& readers);

// After sleep: the samplers forget their previous samples and the CPU sampler is primed again.
void reset_samplers(MetricsSnapshot& m, const MetricReaders& readers);

// A gauge hidden or shown from the context menu. The key's place in the hidden list flips; while
// the panel is open the GPU load reader follows the gpu gauge (closed and its reading dropped when
// hidden, opened when shown, its first reading one GPU period later) and a network gauge shown
// without a rate restarts the network sampler from now. A gauge shown again gets its value at
// once: the slow group and the CPU temperature query run now, then the refresh.
struct GaugeToggle {
    bool visible = false;  // the key is visible afterwards
    RefreshOutcome refreshed;
};
GaugeToggle toggle_gauge(MetricsSnapshot& m, Settings& settings, std::string_view key,
                         bool panel_open, std::uint64_t now, const MetricReaders& readers);

// Makes the next refresh run its slow group (after a Wi-Fi or Bluetooth job).
void force_slow_group(MetricsSnapshot& m);

// Takes over a drive report's arrays (the report is left empty) and feeds the drive trackers: a
// drive or disk that left the report loses its tracker, a new one starts at its first value.
void take_drive_report(MetricsSnapshot& m, DriveReport& report, std::uint64_t now);

}  // namespace brim
