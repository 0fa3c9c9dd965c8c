// The gauges' rings: readings stamped in tenths of a second since the first record, a ring per
// gauge key taken on first sight, and the window a reader sees at a given tick.
#include "core/history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/catalogue.hpp"
#include "core/number.hpp"

namespace brim {
namespace {

// Keeps a ring of stamped readings per gauge key and turns them back into ages for a reader.
// record_history walks the catalogue and passes each gauge to record_reading, which finds or takes
// a ring and pushes a value or a gap marker. All stamps count from the one epoch that the first
// record sets, so history_points can subtract them from the same clock. Its output, oldest first,
// is the order history_joined and summarize expect.
constexpr std::uint32_t tenths_mask = (1u << 30) - 1;
constexpr unsigned level_shift = 30;

// Tenths of a second since the epoch, saturating at what 30 bits hold (over three years).
std::uint32_t tenths_since(const History& h, std::uint64_t now) {
    const std::uint64_t tenths = ticks_since(now, h.epoch_ms) / 100;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(tenths, tenths_mask));
}

std::uint32_t sample_tenths(const HistorySample& s) {
    return s.stamp & tenths_mask;
}

std::string_view key_of(const HistoryRing& ring) {
    return std::string_view(ring.key.data());
}

const HistorySample& newest(const HistoryRing& ring) {
    // Adding the capacity first keeps the index from going below zero: with next at 0 it gives
    // 319. An empty ring would yield a default sample, so callers check count beforehand.
    return ring.samples[(ring.next + history_ring_samples - 1) % history_ring_samples];
}

bool is_gap(const HistorySample& s) {
    return std::isnan(s.value);
}

HistoryRing* find_ring(History& h, std::string_view key) {
    for (HistoryRing& ring : h.rings) {
        if (ring.count > 0 && key_of(ring) == key) return &ring;
    }
    return nullptr;
}

// A free ring, else the one read longest ago if that was more than the span before now.
HistoryRing* take_ring(History& h, std::string_view key, std::uint32_t now_tenths) {
    HistoryRing* stalest = nullptr;
    for (HistoryRing& ring : h.rings) {
        if (ring.count == 0) {
            stalest = &ring;
            break;
        }
        if (!stalest || sample_tenths(newest(ring)) < sample_tenths(newest(*stalest))) {
            stalest = &ring;
        }
    }
    if (!stalest) return nullptr;
    // The limit is 6000 tenths and must be exceeded: a ring last stamped 100 is kept at 6100 and
    // taken over at 6101. A gap marker counts as the last stamp too.
    if (stalest->count > 0 &&
        now_tenths - sample_tenths(newest(*stalest)) <= history_span_ms / 100) {
        return nullptr;
    }
    *stalest = HistoryRing{};
    // The reset above zero-fills the key, and record_reading admits at most 11 characters, so the
    // twelfth stays the terminator key_of relies on.
    std::copy(key.begin(), key.end(), stalest->key.begin());
    return stalest;
}

// Once 320 readings are held, count stays put and next points at the oldest, which the following
// push overwrites.
void push(HistoryRing& ring, float value, Level level, std::uint32_t tenths) {
    ring.samples[ring.next] = {value, tenths | static_cast<std::uint32_t>(level & 3u)
                                                   << level_shift};
    ring.next = static_cast<std::uint16_t>((ring.next + 1) % history_ring_samples);
    if (ring.count < history_ring_samples) ++ring.count;
}

}  // namespace

void record_reading(History& h, std::string_view key, std::optional<double> value, Level level,
                    std::uint64_t now) {
    if (key.empty() || key.size() > history_key_capacity) return;
    if (!h.started) {
        if (!value) return;
        h.started = true;
        h.epoch_ms = now;
    }
    const std::uint32_t tenths = tenths_since(h, now);
    HistoryRing* ring = find_ring(h, key);
    // A NaN or infinite value is handled as a missing one, so a stored NaN can only mean a gap.
    if (!value || !std::isfinite(*value)) {
        // One marker ends the line; more would only push readings out.
        if (ring && !is_gap(newest(*ring))) {
            push(*ring, std::numeric_limits<float>::quiet_NaN(), level_none, tenths);
        }
        return;
    }
    if (!ring) ring = take_ring(h, key, tenths);
    if (ring) push(*ring, static_cast<float>(*value), level, tenths);
}

void record_history(History& h, const MetricsSnapshot& s, std::uint64_t now) {
    for (const GaugeRow& row : gauge_catalogue()) {
        if (!row.history) continue;
        const std::size_t count = gauge_count(row, s);
        for (std::size_t i = 0; i < count; ++i) {
            // A gauge the panel would not show has no reading now: a gap in its line.
            const GaugeReading r = read_gauge(row, s, i);
            // The GaugeKey temporary lives until this call returns, long enough because the ring
            // copies the characters.
            record_reading(h, GaugeKey(row, gauge_number(row, s, i)).view(),
                           r.shown ? r.value : std::nullopt,
                           r.tracker ? r.tracker->level : level_none, now);
        }
    }
}

std::uint64_t history_window_ms(const History& h, std::uint64_t now) {
    if (!h.started) return 0;
    return std::min(history_span_ms, ticks_since(now, h.epoch_ms));
}

std::size_t history_points(const History& h, std::string_view key, std::uint64_t now,
                           std::span<HistoryPoint> out) {
    const HistoryRing* ring = nullptr;
    for (const HistoryRing& r : h.rings) {
        if (r.count > 0 && key_of(r) == key) ring = &r;
    }
    if (!ring) return 0;
    const std::uint64_t now_tenths = ticks_since(now, h.epoch_ms) / 100;
    const std::uint64_t window = history_window_ms(h, now);
    std::size_t written = 0;
    // The oldest reading: with next at 5, a ring of 5 readings starts at 0 and a full one at 5.
    const std::size_t first =
        (ring->next + history_ring_samples - ring->count) % history_ring_samples;
    // A short `out` fills with the oldest readings in the window and loses the newest; room for
    // 320 holds them all.
    for (std::size_t i = 0; i < ring->count && written < out.size(); ++i) {
        const HistorySample& s = ring->samples[(first + i) % history_ring_samples];
        // A stamp later than now gets age 0 instead of wrapping round to a huge one.
        const std::uint64_t age =
            (now_tenths - std::min<std::uint64_t>(sample_tenths(s), now_tenths)) * 100;
        if (age > window) continue;
        out[written++] = {
            age,
            is_gap(s) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(s.value),
            static_cast<Level>(s.stamp >> level_shift)};
    }
    return written;
}

bool history_joined(const HistoryPoint& older, const HistoryPoint& newer) {
    // The order test comes before the unsigned subtraction, which would wrap if the points were
    // swapped.
    return !std::isnan(older.value) && !std::isnan(newer.value) && older.age_ms >= newer.age_ms &&
           older.age_ms - newer.age_ms <= history_join_ms;
}

HistorySummary summarize(std::span<const HistoryPoint> points) {
    HistorySummary summary;
    for (const HistoryPoint& p : points) {
        if (std::isnan(p.value)) continue;
        summary.low = summary.low ? std::min(*summary.low, p.value) : p.value;
        summary.high = summary.high ? std::max(*summary.high, p.value) : p.value;
    }
    if (!points.empty()) {
        const HistoryPoint& last = points.back();
        // A last value more than 12 seconds old still counts for low and high but is not current.
        if (!std::isnan(last.value) && last.age_ms <= history_join_ms) summary.current = last.value;
    }
    return summary;
}

}  // namespace brim
