// The level tracker over time: thresholds, hysteresis on the way down, the hold time that a new
// candidate restarts, the jump to critical, and what an absent or broken reading does.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/levels.hpp"

namespace brim {
namespace {

// Replays timed readings through update_level and compares the level after each one. A sequence
// runs on a single tracker, so a step's result depends on the level, candidate and start stamp
// left by the steps before it, and reordering or dropping a step changes what later ones mean. The
// two tests at the end look at the pending fields directly and at what reset_level leaves behind.
struct Step {
    std::uint64_t now;
    std::optional<double> value;
    Level expected;
};

struct Sequence {
    const char* name;
    // Settings and running state live in the same type. A tracker that has seen nothing yet takes
    // its first reading without a wait, as 80.0 does for the RAM settings.
    LevelTracker settings;
    std::vector<Step> steps;
};

// A comparison such as value >= threshold is false for not-a-number and true for infinity, so
// thresholds alone would give both a level. The steps using them expect level_none instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// For the clock that runs backwards, the candidate is stamped at 30000 and the reading at 5000
// counts as 0 ms waited. The stamp stays where it was, so at 45000 the wait is 45000 - 30000 =
// 15000 ms and the warning level is taken.
TEST(Levels, SequencesFollowThresholdsHysteresisAndHold) {
    const Sequence sequences[] = {
        {"cpu rising to 72% waits 15 s, 68% stays amber, 64% waits again",
         cpu_level_settings,
         {{1000, 30.0, level_normal},
          {3000, 72.0, level_normal},
          {17000, 72.0, level_normal},  // 14 s after 72% was first seen
          {18000, 72.0, level_warning},
          {20000, 68.0, level_warning},  // 68 + 5 >= 70
          {22000, 64.0, level_warning},  // the wait for normal starts
          {36000, 64.0, level_warning},
          {37000, 64.0, level_normal}}},
        {"alternating candidates never settle",
         cpu_level_settings,
         {{1000, 30.0, level_normal},
          {2000, 75.0, level_normal},
          {10000, 95.0, level_normal},  // critical is another candidate: the wait restarts
          {18000, 75.0, level_normal},
          {26000, 95.0, level_normal},
          {34000, 75.0, level_normal},
          {48000, 75.0, level_normal},  // 14 s of one candidate are still not enough
          {49000, 75.0, level_warning}}},
        {"a dip back to the current level cancels the pending change",
         cpu_level_settings,
         {{1000, 30.0, level_normal},
          {2000, 75.0, level_normal},
          {10000, 40.0, level_normal},
          {12000, 75.0, level_normal},
          {26000, 75.0, level_normal},  // counted from 12000, not from 2000
          {27000, 75.0, level_warning}}},
        {"96 degrees on the board is critical at once",
         board_temp_level_settings,
         {{1000, 40.0, level_normal}, {2000, 96.0, level_critical}, {3000, 40.0, level_critical}}},
        {"the first value after an absence is taken at once",
         cpu_level_settings,
         {{1000, std::nullopt, level_none},
          {2000, 95.0, level_critical},
          {3000, std::nullopt, level_none},
          {4000, 50.0, level_normal}}},
        {"not a number and infinity count as no reading",
         ram_level_settings,
         {{1000, 80.0, level_warning},
          {2000, nan, level_none},
          {3000, 95.0, level_critical},
          {4000, inf, level_none}}},
        {"falling from critical: hysteresis keeps it, then the hold starts",
         gpu_level_settings,
         {{1000, 99.0, level_critical},
          {2000, 91.0, level_critical},  // 91 + 5 >= 95
          {3000, 89.0, level_critical},  // 94: warning is now the candidate
          {17000, 89.0, level_critical},
          {18000, 89.0, level_warning}}},
        {"falling straight from critical to normal",
         cpu_level_settings,
         {{1000, 95.0, level_critical}, {2000, 10.0, level_critical}, {17000, 10.0, level_normal}}},
        {"hold 0 takes a rising level at once but still keeps the hysteresis",
         drive_space_level_settings,
         {{0, 50.0, level_normal},
          {0, 85.0, level_warning},
          {0, 79.5, level_warning},  // 79.5 + 1 >= 80
          {0, 78.0, level_normal},
          {0, 90.0, level_critical}}},
        {"a tick count below the stamp counts as no time passed",
         cpu_level_settings,
         {{20000, 30.0, level_normal},
          {30000, 75.0, level_normal},
          {5000, 75.0, level_normal},
          {45000, 75.0, level_warning}}},
        {"warning threshold is inclusive",
         battery_level_settings,
         {{0, 0.0, level_normal}, {0, 80.0, level_warning}, {0, 90.0, level_critical}}},
    };
    for (const Sequence& s : sequences) {
        // Work on a copy, since update_level writes its state into the tracker it is given.
        LevelTracker t = s.settings;
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            // The value goes before the time here, the reverse of the field order in Step.
            update_level(t, step.value, step.now);
            EXPECT_EQ(t.level, step.expected) << s.name << ", step " << i;
            // Without a candidate the stamp must be back at 0. This is checked after each step, so
            // it covers changes that were taken, cancelled or lost with an absent reading.
            if (t.pending_level == level_no_pending) {
                EXPECT_EQ(t.pending_since_ms, 0u) << s.name << ", step " << i;
            }
        }
    }
}

TEST(Levels, PendingChangeRemembersItsCandidateAndStart) {
    LevelTracker t = cpu_level_settings;
    update_level(t, 30.0, 1000);
    update_level(t, 75.0, 2000);
    EXPECT_EQ(t.pending_level, level_warning);
    EXPECT_EQ(t.pending_since_ms, 2000u);
    update_level(t, 76.0, 4000);
    // 76 asks for the same level as 75, so the stamp stays at 2000. If it moved with each reading,
    // a steady stream of readings would keep putting off the change.
    EXPECT_EQ(t.pending_since_ms, 2000u);
    // An absent reading drops the candidate along with its stamp, so a later rise can't inherit
    // the time already waited.
    update_level(t, std::nullopt, 5000);
    EXPECT_EQ(t.pending_level, level_no_pending);
    EXPECT_EQ(t.pending_since_ms, 0u);
}

TEST(Levels, ResetKeepsTheSettings) {
    LevelTracker t = gpu_temp_level_settings;
    // These readings move the tracker off its starting state, so that the comparison after the
    // reset has something to prove.
    update_level(t, 85.0, 1000);
    update_level(t, 91.0, 2000);
    reset_level(t);
    EXPECT_EQ(t, gpu_temp_level_settings);
}

}  // namespace
}  // namespace brim
