// The "--probe" diagnostic report: every reader's raw result, gathered once by the shell, turned
// into the report's lines here, so that each line's text is decided (and tested) without Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bluetooth.hpp"
#include "core/gpu.hpp"
#include "core/refresh.hpp"
#include "core/snapshot.hpp"
#include "core/wifi.hpp"

namespace brim {

// What each reader gave, untouched: no caching, hiding, clamping or levels.
struct ProbeInput {
    std::optional<double> cpu_load;  // percent
    std::optional<MemoryUse> memory;
    std::vector<DriveSpace> drives;        // letter order
    std::optional<double> thermal_kelvin;  // hottest zone; nothing without a reader or a value
    std::optional<double> gpu_3d_sum;      // the engines' sum, percent, not clamped
    std::optional<NetRate> net_rate;       // bytes per second
    std::optional<Battery> battery;
    std::vector<DriveTemp> drive_temps;  // every disk that answered, disk order
    CpuTempQuery cpu_temp;
    std::vector<std::string> adapter_names;  // discrete first
    GpuVendor gpu_vendor;                    // the none kind when no library opened
    std::optional<double> gpu_temp;          // degrees Celsius
    std::optional<std::string> gpu_fan_text;
    BluetoothList bluetooth;  // without an inquiry
    WifiList wifi;            // without a scan
    std::optional<std::string> cpu_name;
};

// At most this many networks are reported, the first of the list (connected first, then by
// signal).
inline constexpr std::size_t probe_wifi_lines = 8;

// The whole report: one line per finding, each ended by a line feed alone.
std::string probe_report(const ProbeInput& input);

}  // namespace brim
