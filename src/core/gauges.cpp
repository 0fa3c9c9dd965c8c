// The panel's gauges: one walk of the catalogue that yields them in their fixed order, with the
// value texts, ring fills and colour levels the painter draws.
#include "core/gauges.hpp"

#include <algorithm>
#include <string_view>

#include "core/number.hpp"

namespace brim {
namespace {

std::uint8_t bar_from(double v) {
    return static_cast<std::uint8_t>(std::clamp(round_i32(v), 0, 100));
}

// Hands out the gauges of a list in order, reusing the elements (and their texts' capacity) that
// the list held from the last time, so that building the same kind of list again allocates
// nothing. Elements not handed out are dropped at the end.
class GaugeWriter {
public:
    explicit GaugeWriter(std::vector<Gauge>& out) : out_(out) {}
    ~GaugeWriter() { out_.resize(used_); }
    GaugeWriter(const GaugeWriter&) = delete;
    GaugeWriter& operator=(const GaugeWriter&) = delete;

    Gauge& next(std::string_view key) {
        if (used_ == out_.size()) out_.emplace_back();
        Gauge& g = out_[used_++];
        g.key.assign(key);
        g.value_text.clear();
        g.detail_text.reset();
        g.has_bar = false;
        g.bar_percent = 0;
        g.level = level_none;
        return g;
    }

private:
    std::vector<Gauge>& out_;
    std::size_t used_ = 0;
};

// One gauge of a row. A gauge with a tracker shows its value, fills the ring by the rounded value
// and takes the tracker's level; without a value it shows "—" in no colour, or "…" and no colour
// of its own while its reader is open and has no value yet. A gauge without a tracker only shows
// a text.
void write_gauge(Gauge& g, const GaugeRow& row, const GaugeReading& r) {
    if (!row.settings) {
        g.level = level_neutral;
        if (row.unit == GaugeUnit::text) {
            g.value_text.assign(r.text);
        } else if (row.unit == GaugeUnit::rate) {
            g.value_text = format_rate(r.value);
        } else {
            g.value_text = r.value ? gauge_value_text(row.unit, *r.value) : absent_text;
        }
        return;
    }
    if (r.value) {
        g.value_text = gauge_value_text(row.unit, *r.value);
        g.has_bar = true;
        g.bar_percent = bar_from(*r.value);
        g.level = r.tracker ? r.tracker->level : level_none;
        if (r.size) g.detail_text = format_size(r.size->used, r.size->total);
    } else if (r.waiting) {
        g.value_text = waiting_text;
        g.level = level_neutral;
    } else {
        g.value_text = absent_text;
    }
}

}  // namespace

std::uint32_t level_colour(std::uint8_t level) {
    switch (level) {
        case level_normal:
            return 0x22C55E;
        case level_warning:
            return 0xF59E0B;
        case level_critical:
            return 0xEF4444;
        default:
            return 0x6B7280;
    }
}

std::vector<Gauge> build_gauges(const MetricsSnapshot& s) {
    std::vector<Gauge> gauges;
    build_gauges(s, gauges);
    return gauges;
}

void build_gauges(const MetricsSnapshot& s, std::vector<Gauge>& gauges) {
    GaugeWriter out(gauges);
    for (const GaugeRow& row : gauge_catalogue()) {
        const std::size_t count = gauge_count(row, s);
        for (std::size_t i = 0; i < count; ++i) {
            const GaugeReading r = read_gauge(row, s, i);
            if (!r.shown) continue;
            Gauge& g = out.next(GaugeKey(row, gauge_number(row, s, i)).view());
            gauge_label(row, s, i, g.label);
            write_gauge(g, row, r);
        }
    }
}

void remove_hidden(std::vector<Gauge>& gauges, const Settings& settings) {
    std::erase_if(gauges, [&](const Gauge& g) { return hidden_contains(settings, g.key); });
}

Level worst_level(const MetricsSnapshot& s, const Settings& settings, bool panel_open) {
    Level worst = level_none;
    for (const GaugeRow& row : gauge_catalogue()) {
        if (!reads_now(row, s, panel_open)) continue;
        const std::size_t count = tracker_count(row, s);
        for (std::size_t i = 0; i < count; ++i) {
            const TrackedLevel t = tracker_at(row, s, i);
            if (t.tracker->level > worst &&
                !hidden_contains(settings, GaugeKey(row, t.number).view())) {
                worst = t.tracker->level;
            }
        }
    }
    return worst;
}

}  // namespace brim
