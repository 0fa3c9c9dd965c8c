// Reading levels and the tracker that turns a reading into one: thresholds, hysteresis on the way
// down and a hold time before a new level is taken, so that a gauge does not flicker between
// colours when a value wanders around a threshold.
#pragma once

#include <cstdint>
#include <optional>

namespace brim {

// 0 none (no reading), 1 normal, 2 warning, 3 critical.
using Level = std::uint8_t;
inline constexpr Level level_none = 0;
inline constexpr Level level_normal = 1;
inline constexpr Level level_warning = 2;
inline constexpr Level level_critical = 3;
// The tracker's pending_level when no change is waiting.
inline constexpr Level level_no_pending = 255;

struct LevelTracker {
    bool has_critical = false;  // a value at or above critical_at is critical at once
    double critical_at = 0.0;
    double warn_at = 0.0;     // lowest value of the warning level
    double hot_at = 0.0;      // lowest value of the critical level
    double hysteresis = 0.0;  // how far a value must fall below a threshold before the level falls
    std::uint64_t hold_ms = 0;  // how long a new level must persist before it is taken
    Level pending_level = level_no_pending;
    std::uint64_t pending_since_ms = 0;
    Level level = level_none;
    friend bool operator==(const LevelTracker&, const LevelTracker&) = default;
};

// The settings of each coloured gauge, at level none with nothing pending.
inline constexpr LevelTracker cpu_level_settings{false, 0.0, 70.0, 90.0, 5.0, 15000};
inline constexpr LevelTracker ram_level_settings{false, 0.0, 75.0, 90.0, 3.0, 10000};
inline constexpr LevelTracker board_temp_level_settings{true, 95.0, 75.0, 90.0, 3.0, 10000};
inline constexpr LevelTracker cpu_temp_level_settings{true, 95.0, 75.0, 90.0, 3.0, 10000};
inline constexpr LevelTracker gpu_level_settings{false, 0.0, 85.0, 95.0, 5.0, 15000};
inline constexpr LevelTracker gpu_temp_level_settings{true, 95.0, 80.0, 90.0, 3.0, 10000};
// Tracks the drain: 0 on mains, else 100 - percent.
inline constexpr LevelTracker battery_level_settings{false, 0.0, 80.0, 90.0, 2.0, 0};
// Drive space in use, percent.
inline constexpr LevelTracker drive_space_level_settings{false, 0.0, 80.0, 90.0, 1.0, 0};
inline constexpr LevelTracker disk_temp_level_settings{false, 0.0, 70.0, 80.0, 2.0, 0};

// One step of the tracker at now. A missing or non-finite value drops it to level none.
void update_level(LevelTracker& tracker, bool has_value, double value, std::uint64_t now);
inline void update_level(LevelTracker& tracker, std::optional<double> value, std::uint64_t now) {
    update_level(tracker, value.has_value(), value.value_or(0.0), now);
}

// Back to level none with nothing pending; the settings stay.
void reset_level(LevelTracker& tracker);

}  // namespace brim
