// The recent past of every coloured or numeric gauge: a fixed ring of readings per gauge, one per
// refresh that read it, kept for ten minutes. The store is one block made once; recording
// allocates nothing, and a gauge that stops being read leaves a gap that stays a gap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/levels.hpp"
#include "core/snapshot.hpp"

namespace brim {

// How far back the history reaches, and how many readings a ring holds: the open panel refreshes
// every two seconds, so ten minutes of it fit with room for the refreshes a click forces.
inline constexpr std::uint64_t history_span_ms = 600000;
inline constexpr std::size_t history_ring_samples = 320;
// Rings for every gauge at once: the nine fixed ones, and fans, drives and drive temperatures
// sharing the rest (a ring whose gauge has not been read for ten minutes is taken over).
inline constexpr std::size_t history_ring_count = 24;
// Two readings further apart than this are not joined by the line: a refresh missed them (the
// dock refreshes at least every five seconds, so only a gap or a sleep comes between).
inline constexpr std::uint64_t history_join_ms = 12000;
// The longest gauge key a ring stores ("board_temp").
inline constexpr std::size_t history_key_capacity = 11;

// One reading: its value (NaN for "read, but no value": a gap marker) and its time and level
// packed in one word, the time in tenths of a second since the store's first record.
struct HistorySample {
    float value = 0.0f;
    std::uint32_t stamp = 0;  // bits 0-29 tenths of a second, bits 30-31 the level
};

struct HistoryRing {
    std::array<char, history_key_capacity + 1> key{};  // empty while the ring is free
    std::uint16_t next = 0;                            // where the next reading goes
    std::uint16_t count = 0;                           // readings held, at most the capacity
    std::array<HistorySample, history_ring_samples> samples{};
};

struct History {
    bool started = false;
    std::uint64_t epoch_ms = 0;  // the first record's tick
    std::array<HistoryRing, history_ring_count> rings{};
};

inline constexpr std::size_t history_budget_bytes = 64 * 1024;
static_assert(sizeof(History) <= history_budget_bytes, "the rings must stay within 64 KiB");

// Adds one reading of the gauge `key` at now: a value with the level its tracker had, or nothing
// (a gap marker, once, after a value). A gauge seen for the first time takes a free ring, else one
// whose gauge was last read more than ten minutes ago; with neither it is not kept. A missing
// value for a gauge without a ring takes none.
void record_reading(History& history, std::string_view key, std::optional<double> value,
                    Level level, std::uint64_t now);

// Records every coloured or numeric gauge of the snapshot under its gauge key, as the panel would
// show it: the percentages, temperatures, fan speeds, drive shares, battery and network rates.
void record_history(History& history, const MetricsSnapshot& snapshot, std::uint64_t now);

// One reading as a reader sees it: how long before now it was taken, its value (NaN for a gap
// marker) and level.
struct HistoryPoint {
    std::uint64_t age_ms = 0;
    double value = 0.0;
    Level level = level_none;
};

// The readings of `key` within the shown window (the last ten minutes, or since the first record
// when that is less), oldest first, into `out`; how many were written. 0 for an unknown key.
std::size_t history_points(const History& history, std::string_view key, std::uint64_t now,
                           std::span<HistoryPoint> out);

// Whether the line joins two neighbouring points: both have values and they are close in time.
bool history_joined(const HistoryPoint& older, const HistoryPoint& newer);

// How far back the shown window reaches at now: ten minutes, or less when the first record is
// more recent.
std::uint64_t history_window_ms(const History& history, std::uint64_t now);

// The values of the points: the newest one (none when the newest point is a gap marker), the
// lowest and the highest; all none without a value.
struct HistorySummary {
    std::optional<double> current;
    std::optional<double> low;
    std::optional<double> high;
};
HistorySummary summarize(std::span<const HistoryPoint> points);

}  // namespace brim
