// The level tracker step: a jump to critical at once, a first value taken at once, hysteresis on
// the way down, and a hold time that a changing candidate restarts.
#include "core/levels.hpp"

#include <cmath>

#include "core/number.hpp"

namespace brim {
namespace {

void settle(LevelTracker& t, Level level) {
    t.level = level;
    t.pending_level = level_no_pending;
    t.pending_since_ms = 0;
}

Level raw_level(const LevelTracker& t, double value) {
    if (value >= t.hot_at) return level_critical;
    if (value >= t.warn_at) return level_warning;
    return level_normal;
}

}  // namespace

void update_level(LevelTracker& t, bool has_value, double value, std::uint64_t now) {
    if (!has_value || !std::isfinite(value)) {
        settle(t, level_none);
        return;
    }
    if (t.has_critical && value >= t.critical_at) {
        settle(t, level_critical);
        return;
    }
    const Level raw = raw_level(t, value);
    if (t.level == level_none) {
        settle(t, raw);
        return;
    }
    Level candidate = raw;
    if (raw < t.level) {
        // Falling: the value must clear the threshold by the hysteresis before the level drops.
        const double lifted = value + t.hysteresis;
        if (lifted >= t.hot_at) {
            candidate = t.level;
        } else if (lifted >= t.warn_at) {
            candidate = level_warning;
        } else {
            candidate = level_normal;
        }
    }
    if (candidate == t.level) {
        settle(t, t.level);
        return;
    }
    const std::uint64_t start = t.pending_level == candidate ? t.pending_since_ms : now;
    if (elapsed_at_least(now, start, t.hold_ms)) {
        settle(t, candidate);
        return;
    }
    t.pending_level = candidate;
    t.pending_since_ms = start;
}

void reset_level(LevelTracker& t) {
    settle(t, level_none);
}

}  // namespace brim
