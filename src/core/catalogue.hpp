// The gauge catalogue: one row per gauge (or per numbered family of gauges: fans, disk
// temperatures, drive letters), in the panel's order. A row says everything the dock knows about
// its gauge: key, label, whole name, unit, where its reading comes from in the snapshot, its level
// tracker, whether the history records it and whether it raises notifications, and which field of
// the probe report prints its raw reading. The panel's list, the history, the notifications, the
// history card and the accessible tree all read this one table. Also the value formatting every
// one of them shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/levels.hpp"
#include "core/snapshot.hpp"

namespace brim {

inline constexpr char absent_text[] = "\u2014";   // no reading
inline constexpr char waiting_text[] = "\u2026";  // a reader is open but has no value yet

// How a gauge writes its value, which also decides the range of its history line (shares from 0
// to 100, the others fitted to the readings).
enum class GaugeUnit : std::uint8_t { percent, degrees, rpm, rate, text };

// When the readers behind a gauge's tracker run, so that the level it holds belongs to a reading
// of now: the GPU's readers run only while the panel is open, its temperature only with a vendor
// library. Outside those times the gauge counts as having no reading.
enum class ReadWhile : std::uint8_t { always, panel_open, panel_open_with_vendor };

// Whether a row is one gauge or a family, and how a family member's number follows the key's stem
// ("fan2", "drive0": a decimal number; "disk_C": the drive's letter).
enum class Numbered : std::uint8_t { no, by_number, by_letter };

// One gauge of a row as the snapshot holds it now.
struct GaugeReading {
    bool shown = true;            // the panel shows it (the cpu_temp gauge only while the
                                  // service answers, the battery only with a battery, ...)
    std::optional<double> value;  // the number the ring shows and the history records
    // Its tracker: a single gauge's is its row's, a family member's its reader finds (none for a
    // drive whose tracker the first report has not made yet); none for a neutral gauge.
    const LevelTracker* tracker = nullptr;
    bool waiting = false;           // a reader is open but has no value yet: "…", no colour
    std::string_view text;          // a text gauge's value, as its reader made it
    std::optional<MemoryUse> size;  // used and total bytes, written under the label
};

// One tracker of a row, with the number of the gauge it colours.
struct TrackedLevel {
    std::uint32_t number = 0;
    const LevelTracker* tracker = nullptr;
};

struct GaugeRow {
    std::string_view key;  // the gauge's key, or the stem a family member's number follows
    Numbered numbered = Numbered::no;
    GaugeUnit unit = GaugeUnit::percent;
    // The label under the value; for the rows whose label comes from the snapshot, `label_of`.
    std::string_view label;
    void (*label_of)(const MetricsSnapshot&, std::size_t position, std::string& out) = nullptr;
    // The gauge's whole name, where the label is only a short word under the ring ("CPU
    // temperature" under "CPU °C"): the title of its notification and what a screen reader
    // calls it. For a family, `name_of` makes it from the member's number and label; a row with
    // neither is called by its label ("CPU fan", "Fan 3" are words already).
    std::string_view name;
    std::string (*name_of)(std::uint32_t number, std::string_view label) = nullptr;
    // The label is the hardware's own name when the system gives one ("Ryzen 7 5800X"), which a
    // screen reader says after the gauge's name; the notification leaves it out.
    bool label_names_hardware = false;
    // What a screen reader calls the gauge where that is not its whole name: "Memory" for
    // "Memory use"; for a family, `spoken_of` (a drive with its kind and "space used", "Drive C:
    // NVMe space used", for "Drive C:").
    std::string_view spoken;
    std::string (*spoken_of)(std::uint32_t number, std::string_view label) = nullptr;
    // The thresholds its tracker starts with; none for a neutral gauge (no colour of its own).
    const LevelTracker* settings = nullptr;
    // Where its tracker stands in the snapshot: a single gauge's member, or a family's list (how
    // many trackers it holds, and each with its gauge's number). A family's trackers follow the
    // drive reports, not the readings, so they are walked on their own.
    LevelTracker MetricsSnapshot::*tracker = nullptr;
    std::size_t (*tracker_count)(const MetricsSnapshot&) = nullptr;
    TrackedLevel (*tracker_at)(const MetricsSnapshot&, std::size_t) = nullptr;
    // The tracker counts 100 minus the gauge's value (the battery's drain), so the thresholds in
    // the gauge's own values are 100 minus the tracker's.
    bool tracks_drain = false;
    ReadWhile reads = ReadWhile::always;
    bool history = false;   // the history keeps its readings
    bool notifies = false;  // a long critical run raises a notification
    // A family's members that have an episode of their own: numbers first_slot onwards.
    std::uint32_t first_slot = 0;
    std::uint32_t slots = 0;
    // The probe report's field that prints the gauge's raw reading.
    std::string_view probe;
    // How many gauges the row has now (1 for a single gauge), each one's number, and its reading.
    std::size_t (*count)(const MetricsSnapshot&) = nullptr;
    std::uint32_t (*number)(const MetricsSnapshot&, std::size_t position) = nullptr;
    GaugeReading (*read)(const MetricsSnapshot&, std::size_t position) = nullptr;
};

// Every row, in the panel's order.
std::span<const GaugeRow> gauge_catalogue();

// The row a gauge key belongs to (its own row, or its family's: "fan2", "disk_C"); none for a key
// no gauge has.
const GaugeRow* find_gauge_row(std::string_view key);

// The number a family member's key carries ("fan2": 2, "disk_C": 'C'); 0 for a single gauge.
std::uint32_t gauge_key_number(const GaugeRow& row, std::string_view key);

// The label of the gauge at a position of its row.
void gauge_label(const GaugeRow& row, const MetricsSnapshot& snapshot, std::size_t position,
                 std::string& out);
// The whole name of a row's gauge with this number and label.
std::string gauge_name(const GaugeRow& row, std::uint32_t number, std::string_view label);

// How many gauges a row has in the snapshot now.
std::size_t gauge_count(const GaugeRow& row, const MetricsSnapshot& snapshot);
// The number of the gauge at a position of its row (0 for a single gauge).
std::uint32_t gauge_number(const GaugeRow& row, const MetricsSnapshot& snapshot,
                           std::size_t position);
// The reading of the gauge at a position of its row, with its tracker.
GaugeReading read_gauge(const GaugeRow& row, const MetricsSnapshot& snapshot, std::size_t position);
// How many trackers a row has in the snapshot now (none for a neutral gauge), and each one.
std::size_t tracker_count(const GaugeRow& row, const MetricsSnapshot& snapshot);
TrackedLevel tracker_at(const GaugeRow& row, const MetricsSnapshot& snapshot, std::size_t position);
// Whether the readers behind a row's tracker run now.
bool reads_now(const GaugeRow& row, const MetricsSnapshot& snapshot, bool panel_open);

// One episode per notifying single gauge and per slot of a notifying family: the notifications'
// fixed places.
inline constexpr std::size_t gauge_episode_count = 7 + 8 + 26;

// A gauge's key in a buffer of its own, so that naming one allocates nothing.
inline constexpr std::size_t gauge_key_capacity = 15;
class GaugeKey {
public:
    GaugeKey(const GaugeRow& row, std::uint32_t number);
    std::string_view view() const { return {text_.data(), length_}; }

private:
    std::array<char, gauge_key_capacity + 1> text_{};
    std::size_t length_ = 0;
};

// used * 100 / total; nothing when the total is 0, so that a division by zero never reaches a
// tracker, the screen or the history.
std::optional<double> share_percent(std::uint64_t used, std::uint64_t total);
// The share of memory in use; nothing without a reading.
std::optional<double> memory_share(const std::optional<MemoryUse>& memory);

// "45%", "61°", "1180", "244K": a value as its gauge writes it. A text gauge has no number to
// write and gives an empty text.
std::string gauge_value_text(GaugeUnit unit, double value);

// A value as its gauge writes it, with the unit written out for a notification or a screen reader:
// "61°" is "61 °C", "244K" is "244 KB/s", "1180" is "1180 RPM"; shares and texts say their own.
std::string spelt_value(GaugeUnit unit, std::string_view shown);

// "7.9/16.0 GB", "310/476 GB", "1.2/1.8 TB": binary gigabytes, one decimal below 100, none up to
// 1000, then terabytes with one decimal.
std::string format_size(std::uint64_t used, std::uint64_t total);

// Bytes per second as "0", "1.5K", "244K" or "3.0M" (binary units, no suffix); "…" when absent.
std::string format_rate(std::optional<double> bytes_per_second);

// The label of a fan from the service, by its tag's source and index.
std::string fan_label(std::uint8_t tag);

}  // namespace brim
