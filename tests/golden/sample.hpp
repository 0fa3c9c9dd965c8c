// The sample machine of the picture tests: one of each kind of gauge, with coloured percentages
// and temperatures at each level, a detail line, a waiting value, an absent one, plain texts and a
// full ring. Shared by the golden frames and the screen captures under Wine.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/history.hpp"
#include "core/snapshot.hpp"

namespace brim::test {

inline MetricsSnapshot every_kind_snapshot() {
    constexpr std::uint64_t gib = 1ull << 30;
    auto at = [](LevelTracker tracker, Level level) {
        tracker.level = level;
        return tracker;
    };
    MetricsSnapshot s;
    s.cpu_load = 23.0;
    s.cpu_level = at(cpu_level_settings, level_normal);
    s.memory = MemoryUse{12 * gib + gib / 2, 16 * gib};
    s.ram_level = at(ram_level_settings, level_warning);
    s.gpu_load_reader = CounterReader{};  // open, no reading yet: waiting, no arc
    s.gpu_vendor.library = NvmlLibrary{};
    s.gpu_temp = 91.0;
    s.gpu_temp_level = at(gpu_temp_level_settings, level_critical);
    s.gpu_fan_text = "38%";
    s.fans = {{0x01, 1180}};
    s.cpu_temp_service_up = true;
    s.cpu_temp = 104.0;  // a full ring
    s.cpu_temp_level = at(cpu_temp_level_settings, level_critical);
    s.disk_temps = {{0, 44.0}};
    s.disk_temp_levels = {{0, disk_temp_level_settings}};  // present, level none: grey arc
    s.drives = {{476 * gib, 166 * gib, "NVMe", 'C'}};
    s.drive_levels = {{'C', at(drive_space_level_settings, level_normal)}};
    s.battery = Battery{18, false};
    s.battery_level = at(battery_level_settings, level_warning);
    s.net_rate = NetRate{250000.0, 1536.0};
    return s;  // board temperature absent: "—" with a bare track
}

// A history card's readings as they stand after `tick` refresh ticks of 2 s: a wave through
// normal, warning and critical, one reading more each tick (oldest first), as the line moves while
// the pointer rests on a gauge.
inline std::vector<HistoryPoint> moving_history(int tick) {
    std::vector<HistoryPoint> points;
    for (int i = 0; i <= 40 + tick; ++i) {
        const double v = 60.0 + 30.0 * std::sin((i + tick) / 7.0);
        points.push_back({static_cast<std::uint64_t>((40 + tick - i) * 2000), v,
                          static_cast<Level>(v >= 90.0   ? 3
                                             : v >= 75.0 ? 2
                                                         : 1)});
    }
    return points;
}

}  // namespace brim::test
