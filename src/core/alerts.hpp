// Notifications of a gauge that stays critical: the episode rule over the coloured gauges' level
// trackers, and the short texts a notification shows. Time is passed in; nothing here shows
// anything.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.hpp"
#include "core/levels.hpp"
#include "core/settings.hpp"
#include "core/snapshot.hpp"

namespace brim {

// A gauge critical this long without a break raises one notification.
inline constexpr std::uint64_t critical_for_ms = 60000;
// After one was raised, the gauge must read below critical this long before a new run may raise.
inline constexpr std::uint64_t calm_for_ms = 300000;
// Steps further apart than this (the dock asleep, its timer stopped) count as a stretch without
// readings in between: refreshes come every 2 or 5 seconds while it runs.
inline constexpr std::uint64_t reading_gap_ms = 30000;

// One gauge's episode. A step without a reading (level none: a drive unplugged, a sensor gone,
// the gauge hidden) ends a critical run without a notification, and is not calm either: the
// five quiet minutes start again from the next reading below critical.
struct Episode {
    bool critical = false;  // the last step was critical, since critical_since
    std::uint64_t critical_since = 0;
    bool raised = false;  // one was raised (or passed over) and the gauge has not been calm since
    bool calm = false;    // while raised: the last step read below critical, since calm_since
    std::uint64_t calm_since = 0;
    friend bool operator==(const Episode&, const Episode&) = default;
};

// One step of a gauge's episode at now with the level its tracker holds. True when a notification
// is due now; the episode then counts as raised whether it is shown or not.
bool step_episode(Episode& episode, Level level, std::uint64_t now);

// The episodes of every notifying gauge, in fixed places so that a step allocates nothing: first
// the single gauges in the catalogue's order, then each numbered family's slots (disk
// temperatures by disk number 0 to 7, drive space by letter A to Z).
struct Alerts {
    std::optional<std::uint64_t> last_step_ms;
    std::array<Episode, gauge_episode_count> episodes{};
};

// What a notification says: "CPU temperature is critical", "97 °C for 1 min"; and the episode
// that raised it, in the Alerts it was stepped in.
struct Alert {
    std::string title;
    std::string text;
    Episode* episode = nullptr;
    // Alike when they say the same; where they came from is not what they say.
    friend bool operator==(const Alert& a, const Alert& b) {
        return a.title == b.title && a.text == b.text;
    }
};

// A notification that could not be shown (the tray icon gone and not to be had again): its
// episode counts as not raised, so that the next step raises it again.
void alert_not_shown(const Alert& alert);

// Steps every coloured gauge's episode with its tracker's level at now, and returns the
// notifications due, in a fixed order of the gauges: the single ones in the catalogue's order, then
// the numbered ones. A hidden gauge, and a GPU gauge while its
// readers do not run, counts as having no reading. With notifications turned off in the settings
// the episodes run on and nothing is returned. Returns an empty list, allocating nothing, when none
// is due.
std::vector<Alert> step_alerts(Alerts& alerts, const MetricsSnapshot& snapshot,
                               const Settings& settings, bool panel_open, std::uint64_t now);

// "<gauge> is critical".
std::string alert_title(std::string_view gauge);
// "<value> for <how long>": whole minutes ("1 min", "12 min"), or seconds under a minute.
std::string alert_text(std::string_view value, std::uint64_t critical_ms);

}  // namespace brim
