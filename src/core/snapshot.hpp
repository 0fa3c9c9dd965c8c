// The metrics snapshot: every current reading of the dock, with the samplers, counter readers,
// level trackers and refresh stamps behind them. Only the user-interface thread touches it; the
// painter and the gauge catalogue read nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gpu.hpp"
#include "core/levels.hpp"
#include "core/wire.hpp"

namespace brim {

// The previous system times of the CPU load sampler, in 100-nanosecond units.
struct CpuSampler {
    bool has_previous = false;
    std::uint64_t previous_idle = 0;
    std::uint64_t previous_total = 0;  // kernel + user; kernel time already holds the idle time
};

// One counted network interface's octet counters, under its locally unique id (which stays the
// same for the adapter while the system runs).
struct InterfaceCounters {
    std::uint64_t luid = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

// The network sampler: the counted interfaces of the previous sample and the tick they were taken
// at. The sample being taken is gathered in `taking`; the two lists trade places after each sample,
// so a steady set of interfaces allocates nothing.
struct NetSampler {
    bool has_previous = false;
    std::uint64_t previous_ms = 0;
    std::vector<InterfaceCounters> previous;
    std::vector<InterfaceCounters> taking;
};

// One performance-counter query with one wildcard counter. The handles are the system's and
// opaque here; the Windows side opens and closes them. The value buffer is kept between reads so
// that a steady number of instances allocates nothing.
struct CounterReader {
    void* query = nullptr;
    void* counter = nullptr;
    std::vector<std::uint64_t> buffer;
};

struct MemoryUse {
    std::uint64_t used = 0;  // bytes
    std::uint64_t total = 0;
    friend bool operator==(const MemoryUse&, const MemoryUse&) = default;
};

// Bytes per second received and sent.
struct NetRate {
    double down = 0.0;
    double up = 0.0;
    friend bool operator==(const NetRate&, const NetRate&) = default;
};

struct Battery {
    std::uint8_t percent = 0;  // 0 to 100
    bool on_ac = false;
    friend bool operator==(const Battery&, const Battery&) = default;
};

// One fixed drive letter.
struct DriveSpace {
    std::uint64_t total = 0;          // bytes
    std::uint64_t free = 0;           // all free bytes, not only the caller's quota
    std::optional<std::string> kind;  // "NVMe", "USB", "SD", "Virtual", "SSD" or "HDD"
    char letter = 'A';
    friend bool operator==(const DriveSpace&, const DriveSpace&) = default;
};

// One physical disk that reported a usable temperature.
struct DriveTemp {
    std::uint32_t disk = 0;  // physical disk number, 0 to 7
    double celsius = 0.0;
    friend bool operator==(const DriveTemp&, const DriveTemp&) = default;
};

// What the drive worker posts with MSG_DRIVE_REPORT; the window procedure owns and frees it.
struct DriveReport {
    std::vector<DriveSpace> drives;  // letter order
    std::vector<DriveTemp> temps;    // disk-number order
};

struct DriveLevel {
    char letter = 'A';
    LevelTracker tracker = drive_space_level_settings;
};

struct DiskTempLevel {
    std::uint32_t disk = 0;
    LevelTracker tracker = disk_temp_level_settings;
};

struct MetricsSnapshot {
    CpuSampler cpu_sampler;
    NetSampler net_sampler;
    std::optional<CounterReader> thermal_reader;   // thermal zones, folded by maximum
    std::optional<CounterReader> gpu_load_reader;  // GPU 3D engines, folded by sum; panel only
    GpuVendor gpu_vendor;

    std::optional<double> cpu_load;  // percent, 0 to 100
    std::optional<MemoryUse> memory;
    std::optional<double> board_temp;  // degrees Celsius
    std::optional<double> cpu_temp;    // degrees Celsius
    bool cpu_temp_service_up = false;
    std::vector<FanReading> fans;             // in the order of the service's reply
    std::optional<double> gpu_load;           // percent, 0 to 100
    std::optional<double> gpu_temp;           // degrees Celsius
    std::optional<std::string> gpu_fan_text;  // "{}%" duty or a bare rpm count, ready to show
    std::optional<NetRate> net_rate;
    std::optional<Battery> battery;
    std::vector<DriveSpace> drives;
    std::vector<DriveTemp> disk_temps;
    bool bluetooth_connected = false;
    bool wifi_connected = false;
    std::string cpu_label = "CPU";
    std::string gpu_label = "GPU";

    LevelTracker cpu_level = cpu_level_settings;
    LevelTracker ram_level = ram_level_settings;
    LevelTracker board_temp_level = board_temp_level_settings;
    LevelTracker cpu_temp_level = cpu_temp_level_settings;
    LevelTracker gpu_level = gpu_level_settings;
    LevelTracker gpu_temp_level = gpu_temp_level_settings;
    LevelTracker battery_level = battery_level_settings;
    std::vector<DriveLevel> drive_levels;
    std::vector<DiskTempLevel> disk_temp_levels;

    // Ticks of the last slow group, GPU group, battery read and CPU temperature query. The query
    // has no tick until it is first made, so the first slow group asks however soon after boot
    // the dock starts.
    std::uint64_t last_slow_ms = 0;
    std::uint64_t last_gpu_ms = 0;
    std::uint64_t last_battery_ms = 0;
    std::optional<std::uint64_t> last_cpu_temp_try_ms;
    // Tick of the service's last reply, from which a run of busy answers is timed.
    std::optional<std::uint64_t> last_cpu_temp_reply_ms;
};

}  // namespace brim
