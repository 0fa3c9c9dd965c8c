// The gauge catalogue: one pure pass over the snapshot that yields the panel's gauges in their
// fixed order, with the value texts, ring fills and colour levels the painter draws.
#include "core/gauges.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/number.hpp"
#include "core/wire.hpp"

namespace brim {
namespace {

constexpr char degree[] = "\u00B0";

std::string percent_text(double v) {
    return format_fixed(v, 0) + "%";
}
std::string degrees_text(double v) {
    return format_fixed(v, 0) + degree;
}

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

    Gauge& next(std::string_view key, std::string_view label) {
        if (used_ == out_.size()) out_.emplace_back();
        Gauge& g = out_[used_++];
        g.key.assign(key);
        g.label.assign(label);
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

// A percentage or temperature gauge: with a reading it shows the value, fills the ring by the
// rounded reading and takes the tracker's level; without one it shows "—" in no colour.
Gauge& reading_gauge(GaugeWriter& out, std::string_view key, std::string_view label,
                     std::optional<double> reading, std::string (*text)(double), Level level) {
    Gauge& g = out.next(key, label);
    if (reading) {
        g.value_text = text(*reading);
        g.has_bar = true;
        g.bar_percent = bar_from(*reading);
        g.level = level;
    } else {
        g.value_text = absent_text;
    }
    return g;
}

// A gauge that only shows a text: no arc, no colour of its own.
void text_gauge(GaugeWriter& out, std::string_view key, std::string_view label,
                std::string_view value) {
    Gauge& g = out.next(key, label);
    g.value_text.assign(value);
    g.level = level_neutral;
}

// used * 100 / total; nothing when the total is 0 (the readers never hand one over, and a
// division by zero must not reach the screen as "inf%").
std::optional<double> percent_of(std::uint64_t used, std::uint64_t total) {
    if (total == 0) return std::nullopt;
    return static_cast<double>(used) * 100.0 / static_cast<double>(total);
}

const LevelTracker* drive_tracker(const MetricsSnapshot& s, char letter) {
    for (const DriveLevel& d : s.drive_levels) {
        if (d.letter == letter) return &d.tracker;
    }
    return nullptr;
}

const LevelTracker* disk_temp_tracker(const MetricsSnapshot& s, std::uint32_t disk) {
    for (const DiskTempLevel& d : s.disk_temp_levels) {
        if (d.disk == disk) return &d.tracker;
    }
    return nullptr;
}

// The gauges coloured by a tracker of their own: which tracker belongs to which key, and when the
// tracker counts towards the closed handle's colour. The GPU's readers run only while the panel is
// open, so the closed handle ignores them.
enum class Counts { always, while_open, while_open_with_vendor };
struct TrackedGauge {
    std::string_view key;
    LevelTracker MetricsSnapshot::*tracker;
    Counts counts;
};
constexpr TrackedGauge tracked_gauges[] = {
    {"cpu", &MetricsSnapshot::cpu_level, Counts::always},
    {"ram", &MetricsSnapshot::ram_level, Counts::always},
    {"gpu", &MetricsSnapshot::gpu_level, Counts::while_open},
    {"gpu_temp", &MetricsSnapshot::gpu_temp_level, Counts::while_open_with_vendor},
    {"cpu_temp", &MetricsSnapshot::cpu_temp_level, Counts::always},
    {"board_temp", &MetricsSnapshot::board_temp_level, Counts::always},
    {"battery", &MetricsSnapshot::battery_level, Counts::always},
};

// The level of a tracked gauge's own tracker.
Level tracked_level(const MetricsSnapshot& s, std::string_view key) {
    for (const TrackedGauge& g : tracked_gauges) {
        if (g.key == key) return (s.*g.tracker).level;
    }
    return level_none;
}

bool counts_now(const TrackedGauge& g, const MetricsSnapshot& s, bool panel_open) {
    switch (g.counts) {
        case Counts::always:
            return true;
        case Counts::while_open:
            return panel_open;
        case Counts::while_open_with_vendor:
            return panel_open && s.gpu_vendor.kind() != GpuVendorKind::none;
    }
    return false;
}

std::string drive_key(char letter) {
    return std::string("disk_") + letter;
}
std::string disk_temp_key(std::uint32_t disk) {
    return "drive" + format_int(disk);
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

std::string fan_label(std::uint8_t tag) {
    const FanTagSource source = fan_tag_source(tag);
    const unsigned index = fan_tag_index(tag);
    // The CPU fan header is the second fan of a Nuvoton chip and the first of ITE and Fintek
    // chips; Dell's SMM does not say which fan cools the processor.
    const bool cpu_fan =
        (source == FanTagSource::nuvoton && index == 1) ||
        ((source == FanTagSource::ite || source == FanTagSource::fintek) && index == 0);
    if (cpu_fan) return "CPU fan";
    return "Fan " + format_int(index + 1);
}

std::string format_size(std::uint64_t used, std::uint64_t total) {
    constexpr double gib = 1073741824.0;
    const double used_g = static_cast<double>(used) / gib;
    const double total_g = static_cast<double>(total) / gib;
    if (total_g >= 1000.0) {
        return format_fixed(used_g / 1024.0, 1) + "/" + format_fixed(total_g / 1024.0, 1) + " TB";
    }
    const int decimals = total_g >= 100.0 ? 0 : 1;
    return format_fixed(used_g, decimals) + "/" + format_fixed(total_g, decimals) + " GB";
}

std::string format_rate(std::optional<double> bytes_per_second) {
    if (!bytes_per_second) return waiting_text;
    const double rate = *bytes_per_second;
    const double kib = rate / 1024.0;
    if (rate >= 1048576.0) return format_fixed(rate / 1048576.0, 1) + "M";
    if (kib >= 10.0) return format_fixed(kib, 0) + "K";
    if (kib >= 1.0) return format_fixed(kib, 1) + "K";
    return "0";
}

std::vector<Gauge> build_gauges(const MetricsSnapshot& s) {
    std::vector<Gauge> gauges;
    build_gauges(s, gauges);
    return gauges;
}

void build_gauges(const MetricsSnapshot& s, std::vector<Gauge>& gauges) {
    GaugeWriter out(gauges);
    const bool has_vendor = s.gpu_vendor.kind() != GpuVendorKind::none;

    reading_gauge(out, "cpu", s.cpu_label, s.cpu_load, percent_text, tracked_level(s, "cpu"));

    const std::optional<double> ram =
        s.memory ? percent_of(s.memory->used, s.memory->total) : std::nullopt;
    Gauge& memory = reading_gauge(out, "ram", "RAM", ram, percent_text, tracked_level(s, "ram"));
    if (ram) memory.detail_text = format_size(s.memory->used, s.memory->total);

    Gauge& gpu =
        reading_gauge(out, "gpu", s.gpu_label, s.gpu_load, percent_text, tracked_level(s, "gpu"));
    if (!s.gpu_load && s.gpu_load_reader) {
        // The reader is open but its first rate comes only with the next GPU group.
        gpu.value_text = waiting_text;
        gpu.level = level_neutral;
    }

    if (has_vendor) {
        Gauge& temp = reading_gauge(out, "gpu_temp", "GPU \u00B0C", s.gpu_temp, degrees_text,
                                    tracked_level(s, "gpu_temp"));
        if (!s.gpu_temp) {
            temp.value_text = waiting_text;
            temp.level = level_neutral;
        }
        if (s.gpu_fan_text) text_gauge(out, "gpu_fan", "GPU fan", *s.gpu_fan_text);
    }

    for (const FanReading& fan : s.fans) {
        text_gauge(out, "fan" + format_int(fan_tag_index(fan.tag)), fan_label(fan.tag),
                   format_int(fan.rpm));
    }

    if (s.cpu_temp_service_up) {
        reading_gauge(out, "cpu_temp", "CPU \u00B0C", s.cpu_temp, degrees_text,
                      tracked_level(s, "cpu_temp"));
    }
    reading_gauge(out, "board_temp", "Board \u00B0C", s.board_temp, degrees_text,
                  tracked_level(s, "board_temp"));

    for (const DriveTemp& t : s.disk_temps) {
        const std::string label = s.disk_temps.size() == 1
                                      ? std::string("SSD \u00B0C")
                                      : "Drive" + format_int(t.disk) + " \u00B0C";
        const LevelTracker* tracker = disk_temp_tracker(s, t.disk);
        reading_gauge(out, disk_temp_key(t.disk), label,
                      tracker ? std::optional<double>(t.celsius) : std::nullopt, degrees_text,
                      tracker ? tracker->level : level_none);
    }

    for (const DriveSpace& d : s.drives) {
        std::string label = std::string(1, d.letter) + ":";
        if (d.kind) label += " " + *d.kind;
        const std::uint64_t used = d.total > d.free ? d.total - d.free : 0;
        const LevelTracker* tracker = drive_tracker(s, d.letter);
        const std::optional<double> in_use = tracker ? percent_of(used, d.total) : std::nullopt;
        Gauge& g = reading_gauge(out, drive_key(d.letter), label, in_use, percent_text,
                                 tracker ? tracker->level : level_none);
        if (in_use) g.detail_text = format_size(used, d.total);
    }

    if (s.battery) {
        Gauge& g = out.next("battery", "Battery");
        g.value_text = format_int(s.battery->percent) + "%";  // charging is not shown
        g.has_bar = true;
        g.bar_percent = std::min<std::uint8_t>(s.battery->percent, 100);
        g.level = tracked_level(s, "battery");
    }

    const auto down = s.net_rate ? std::optional<double>(s.net_rate->down) : std::nullopt;
    const auto up = s.net_rate ? std::optional<double>(s.net_rate->up) : std::nullopt;
    text_gauge(out, "net_down", "Net \u2193", format_rate(down));
    text_gauge(out, "net_up", "Net \u2191", format_rate(up));
}

void remove_hidden(std::vector<Gauge>& gauges, const Settings& settings) {
    std::erase_if(gauges, [&](const Gauge& g) { return hidden_contains(settings, g.key); });
}

Level worst_level(const MetricsSnapshot& s, const Settings& settings, bool panel_open) {
    Level worst = level_none;
    auto take = [&](std::string_view key, const LevelTracker& tracker) {
        if (!hidden_contains(settings, key)) worst = std::max(worst, tracker.level);
    };
    for (const TrackedGauge& g : tracked_gauges) {
        if (counts_now(g, s, panel_open)) take(g.key, s.*g.tracker);
    }
    for (const DriveLevel& d : s.drive_levels)
        take(drive_key(d.letter), d.tracker);
    for (const DiskTempLevel& d : s.disk_temp_levels)
        take(disk_temp_key(d.disk), d.tracker);
    return worst;
}

}  // namespace brim
