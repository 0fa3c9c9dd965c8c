// The rows of the gauge catalogue and their readers: where each gauge's reading, tracker and label
// stand in the snapshot. A new gauge is a row here and its reader.
#include "core/catalogue.hpp"

#include <algorithm>
#include <charconv>

#include "core/number.hpp"
#include "core/wire.hpp"

namespace brim {
namespace {

// Holds a constant table with one row per gauge or gauge family and answers questions about a
// gauge through its row. A caller finds a row by key or walks the table, asks how many positions
// the snapshot has for it, then fetches number, label and reading by position. The row's function
// pointers do that work, and plain fields or defaults stand in where a pointer is absent. Level
// trackers have a count and positions of their own, separate from those of the readings. Values
// become short text first, and that text can then be spelt out with its unit. The snapshot is only
// read, so pointers handed out lead into it or into the table.
constexpr char degree[] = "\u00B0";

// Decides both whether the GPU temperature and fan are shown and, through reads_now, whether the
// temperature counts as being read.
bool has_vendor(const MetricsSnapshot& s) {
    return s.gpu_vendor.kind() != GpuVendorKind::none;
}

// Null when the letter has no tracker yet. The pointer leads into s.drive_levels, so it must not
// outlive the snapshot or a change to that list.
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

// Gives a plain double the optional type, so that it can share a conditional expression with
// std::nullopt; a bare double and nullopt have no common type.
std::optional<double> some(double v) {
    return v;
}

// The readers, one per row, and the rows, name only the fields they have; the others keep their
// defaults, which is what designated initializers are for (GCC would warn about each one left out).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The readers, one per row.

GaugeReading cpu_reading(const MetricsSnapshot& s, std::size_t) {
    return {.value = s.cpu_load};
}
void cpu_label(const MetricsSnapshot& s, std::size_t, std::string& out) {
    out.assign(s.cpu_label);
}

// The share comes out empty when there is no memory reading or its total is zero; the raw sizes go
// along either way.
GaugeReading ram_reading(const MetricsSnapshot& s, std::size_t) {
    return {.value = memory_share(s.memory), .size = s.memory};
}

GaugeReading gpu_reading(const MetricsSnapshot& s, std::size_t) {
    // The reader is open but its first rate comes only with the next GPU group.
    return {.value = s.gpu_load, .waiting = !s.gpu_load && s.gpu_load_reader.has_value()};
}
void gpu_label(const MetricsSnapshot& s, std::size_t, std::string& out) {
    out.assign(s.gpu_label);
}

// Waiting is set whenever the value is missing, also while shown is false, so shown has to be
// looked at first.
GaugeReading gpu_temp_reading(const MetricsSnapshot& s, std::size_t) {
    return {.shown = has_vendor(s), .value = s.gpu_temp, .waiting = !s.gpu_temp};
}

// This gauge carries ready text and no number: without a vendor or without a text it is not shown.
GaugeReading gpu_fan_reading(const MetricsSnapshot& s, std::size_t) {
    GaugeReading r{.shown = has_vendor(s) && s.gpu_fan_text.has_value()};
    if (s.gpu_fan_text) r.text = *s.gpu_fan_text;
    return r;
}

std::size_t fan_count(const MetricsSnapshot& s) {
    return s.fans.size();
}
std::uint32_t fan_number(const MetricsSnapshot& s, std::size_t i) {
    return fan_tag_index(s.fans[i].tag);
}
GaugeReading fan_reading(const MetricsSnapshot& s, std::size_t i) {
    return {.value = some(s.fans[i].rpm)};
}
void fan_label_of(const MetricsSnapshot& s, std::size_t i, std::string& out) {
    out = fan_label(s.fans[i].tag);
}

// With the service up but no value yet, the gauge stays shown with an empty reading; with the
// service down it is hidden.
GaugeReading cpu_temp_reading(const MetricsSnapshot& s, std::size_t) {
    return {.shown = s.cpu_temp_service_up, .value = s.cpu_temp};
}

GaugeReading board_temp_reading(const MetricsSnapshot& s, std::size_t) {
    return {.value = s.board_temp};
}

std::size_t disk_temp_count(const MetricsSnapshot& s) {
    return s.disk_temps.size();
}
std::uint32_t disk_temp_number(const MetricsSnapshot& s, std::size_t i) {
    return s.disk_temps[i].disk;
}
// A disk's temperature shows only once its tracker is there to colour it.
GaugeReading disk_temp_reading(const MetricsSnapshot& s, std::size_t i) {
    // Readings and trackers are separate lists, so the tracker is looked up by disk number, never
    // by position i.
    const DriveTemp& t = s.disk_temps[i];
    const LevelTracker* tracker = disk_temp_tracker(s, t.disk);
    return {.value = tracker ? some(t.celsius) : std::nullopt, .tracker = tracker};
}
void disk_temp_label(const MetricsSnapshot& s, std::size_t i, std::string& out) {
    // A lone disk needs no number to tell it apart. With two or more, disk 1 reads "Drive1 °C".
    // The label therefore changes when a second disk appears, while the gauge's number stays the
    // same.
    if (s.disk_temps.size() == 1) {
        out.assign("SSD \u00B0C");
    } else {
        out = "Drive" + format_int(s.disk_temps[i].disk) + " \u00B0C";
    }
}
// The lone disk's label says "SSD", and so does its name.
std::string disk_temp_name(std::uint32_t disk, std::string_view label) {
    // No snapshot is passed here, so the label is the one sign that the disk stands alone.
    // Changing the "SSD" prefix in disk_temp_label means changing it here too.
    if (label.starts_with("SSD")) return "SSD temperature";
    return "Drive " + format_int(disk) + " temperature";
}
std::size_t disk_temp_trackers(const MetricsSnapshot& s) {
    return s.disk_temp_levels.size();
}
// Here i counts within disk_temp_levels, which need not line up with disk_temps; the disk number
// is returned alongside so that the caller can tell whose tracker it is.
TrackedLevel disk_temp_tracker_at(const MetricsSnapshot& s, std::size_t i) {
    return {s.disk_temp_levels[i].disk, &s.disk_temp_levels[i].tracker};
}

std::size_t drive_count(const MetricsSnapshot& s) {
    return s.drives.size();
}
std::uint32_t drive_number(const MetricsSnapshot& s, std::size_t i) {
    // Goes through unsigned char because plain char may be signed, and a negative value would
    // widen to a huge number.
    return static_cast<unsigned char>(s.drives[i].letter);
}
GaugeReading drive_reading(const MetricsSnapshot& s, std::size_t i) {
    const DriveSpace& d = s.drives[i];
    // Free space above the total would wrap the unsigned subtraction, so it counts as nothing
    // used. A total of 500 with 125 free gives 375 used, which is 75 percent.
    const std::uint64_t used = d.total > d.free ? d.total - d.free : 0;
    const LevelTracker* tracker = drive_tracker(s, d.letter);
    // As with the disk temperatures, no percentage is given until a tracker exists, and a drive
    // with a total of zero has none either; the sizes are still filled in.
    return {.value = tracker ? share_percent(used, d.total) : std::nullopt,
            .tracker = tracker,
            .size = MemoryUse{used, d.total}};
}
void drive_label(const MetricsSnapshot& s, std::size_t i, std::string& out) {
    const DriveSpace& d = s.drives[i];
    out.assign(1, d.letter);
    out += ':';
    if (d.kind) out += " " + *d.kind;
}
std::string drive_name(std::uint32_t letter, std::string_view) {
    return std::string("Drive ") + static_cast<char>(letter) + ":";
}
// The label already ends its letter with a colon, so "C:" becomes "Drive C: space used"; a kind in
// the label is spoken as well.
std::string drive_spoken(std::uint32_t, std::string_view label) {
    return "Drive " + std::string(label) + " space used";
}
std::size_t drive_trackers(const MetricsSnapshot& s) {
    return s.drive_levels.size();
}
TrackedLevel drive_tracker_at(const MetricsSnapshot& s, std::size_t i) {
    return {static_cast<unsigned char>(s.drive_levels[i].letter), &s.drive_levels[i].tracker};
}

// Charging is not shown: the ring holds the charge, the tracker its drain.
GaugeReading battery_reading(const MetricsSnapshot& s, std::size_t) {
    return {.shown = s.battery.has_value(),
            .value = s.battery ? some(s.battery->percent) : std::nullopt};
}

GaugeReading net_down_reading(const MetricsSnapshot& s, std::size_t) {
    return {.value = s.net_rate ? some(s.net_rate->down) : std::nullopt};
}
GaugeReading net_up_reading(const MetricsSnapshot& s, std::size_t) {
    return {.value = s.net_rate ? some(s.net_rate->up) : std::nullopt};
}

using enum GaugeUnit;

// The order matters: the single gauges' episodes follow it. Mind two similar keys: "drive" with a
// number is a disk's temperature, "disk_" with a letter is a drive's space. A single gauge names
// its tracker by member pointer, whereas the two coloured families give tracker_count and
// tracker_at and set the tracker in their reader.
constexpr GaugeRow rows[] = {
    {.key = "cpu",
     .unit = percent,
     .label_of = cpu_label,
     .name = "CPU load",
     .label_names_hardware = true,
     .settings = &cpu_level_settings,
     .tracker = &MetricsSnapshot::cpu_level,
     .history = true,
     .notifies = true,
     .probe = "cpu_pct",
     .read = cpu_reading},
    {.key = "ram",
     .unit = percent,
     .label = "RAM",
     .name = "Memory use",
     .spoken = "Memory",
     .settings = &ram_level_settings,
     .tracker = &MetricsSnapshot::ram_level,
     .history = true,
     .notifies = true,
     .probe = "ram_used_total",
     .read = ram_reading},
    {.key = "gpu",
     .unit = percent,
     .label_of = gpu_label,
     .name = "GPU load",
     .label_names_hardware = true,
     .settings = &gpu_level_settings,
     .tracker = &MetricsSnapshot::gpu_level,
     .reads = ReadWhile::panel_open,
     .history = true,
     .notifies = true,
     .probe = "gpu3d_pct",
     .read = gpu_reading},
    {.key = "gpu_temp",
     .unit = degrees,
     .label = "GPU \u00B0C",
     .name = "GPU temperature",
     .settings = &gpu_temp_level_settings,
     .tracker = &MetricsSnapshot::gpu_temp_level,
     .reads = ReadWhile::panel_open_with_vendor,
     .history = true,
     .notifies = true,
     .probe = "gpu_temp_c",
     .read = gpu_temp_reading},
    {.key = "gpu_fan",
     .unit = text,
     .label = "GPU fan",
     .probe = "gpu_fan",
     .read = gpu_fan_reading},
    {.key = "fan",
     .numbered = Numbered::by_number,
     .unit = rpm,
     .label_of = fan_label_of,
     .history = true,
     .probe = "cpu_package_c_and_fans",
     .count = fan_count,
     .number = fan_number,
     .read = fan_reading},
    {.key = "cpu_temp",
     .unit = degrees,
     .label = "CPU \u00B0C",
     .name = "CPU temperature",
     .settings = &cpu_temp_level_settings,
     .tracker = &MetricsSnapshot::cpu_temp_level,
     .history = true,
     .notifies = true,
     .probe = "cpu_package_c_and_fans",
     .read = cpu_temp_reading},
    {.key = "board_temp",
     .unit = degrees,
     .label = "Board \u00B0C",
     .name = "Board temperature",
     .settings = &board_temp_level_settings,
     .tracker = &MetricsSnapshot::board_temp_level,
     .history = true,
     .notifies = true,
     .probe = "thermal_c",
     .read = board_temp_reading},
    {.key = "drive",
     .numbered = Numbered::by_number,
     .unit = degrees,
     .label_of = disk_temp_label,
     .name_of = disk_temp_name,
     .settings = &disk_temp_level_settings,
     .tracker_count = disk_temp_trackers,
     .tracker_at = disk_temp_tracker_at,
     .history = true,
     .notifies = true,
     .first_slot = 0,
     .slots = 8,  // physical disks 0 to 7
     .probe = "drive_temps_c",
     .count = disk_temp_count,
     .number = disk_temp_number,
     .read = disk_temp_reading},
    {.key = "disk_",
     .numbered = Numbered::by_letter,
     .unit = percent,
     .label_of = drive_label,
     .name_of = drive_name,
     .spoken_of = drive_spoken,
     .settings = &drive_space_level_settings,
     .tracker_count = drive_trackers,
     .tracker_at = drive_tracker_at,
     .history = true,
     .notifies = true,
     .first_slot = 'A',
     .slots = 26,  // letters A to Z
     .probe = "used_pct",
     .count = drive_count,
     .number = drive_number,
     .read = drive_reading},
    {.key = "battery",
     .unit = percent,
     .label = "Battery",
     .name = "Battery",
     .settings = &battery_level_settings,
     .tracker = &MetricsSnapshot::battery_level,
     .tracks_drain = true,
     .history = true,
     .notifies = true,
     .probe = "battery",
     .read = battery_reading},
    {.key = "net_down",
     .unit = rate,
     .label = "Net \u2193",
     .name = "Network download",
     .history = true,
     .probe = "net_bytes_per_s",
     .read = net_down_reading},
    {.key = "net_up",
     .unit = rate,
     .label = "Net \u2191",
     .name = "Network upload",
     .history = true,
     .probe = "net_bytes_per_s",
     .read = net_up_reading},
};

#pragma GCC diagnostic pop

// Counts one place per single notifying gauge and a full set of slots per family, whether or not
// the hardware is present: 7 singles, 8 disks and 26 letters make 41.
constexpr std::size_t episodes_of_rows() {
    std::size_t n = 0;
    for (const GaugeRow& row : rows) {
        if (row.notifies) n += row.numbered == Numbered::no ? 1 : row.slots;
    }
    return n;
}
// A row that starts or stops notifying, or a changed slot count, fails the build here until
// gauge_episode_count follows.
static_assert(episodes_of_rows() == gauge_episode_count,
              "every notifying gauge needs its place among the episodes");

constexpr bool keys_fit() {
    for (const GaugeRow& row : rows) {
        // Ten is the most decimal digits a 32-bit number takes (4294967295). Letter families need
        // one character but are held to the same allowance.
        if (row.key.size() + (row.numbered == Numbered::no ? 0 : 10) > gauge_key_capacity)
            return false;
    }
    return true;
}
static_assert(keys_fit(), "a key with its number must fit a GaugeKey");

// An empty rest is refused, so a bare "fan" names no gauge; signs and spaces are refused too.
bool is_number(std::string_view rest) {
    return !rest.empty() && rest.size() <= 10 &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::span<const GaugeRow> gauge_catalogue() {
    return rows;
}

// A single gauge must match whole, so "gpu_temp" is never taken for "gpu". A family matches on its
// prefix plus a fitting remainder: "drive0" leaves "0" and "disk_C" leaves "C". When the remainder
// does not fit, the search goes on with the later rows. The returned row is in static storage and
// stays valid; null means an unknown key.
const GaugeRow* find_gauge_row(std::string_view key) {
    for (const GaugeRow& row : rows) {
        if (row.numbered == Numbered::no) {
            if (key == row.key) return &row;
            continue;
        }
        if (!key.starts_with(row.key)) continue;
        const std::string_view rest = key.substr(row.key.size());
        if (row.numbered == Numbered::by_letter ? rest.size() == 1 : is_number(rest)) return &row;
    }
    return nullptr;
}

std::uint32_t gauge_key_number(const GaugeRow& row, std::string_view key) {
    // The min keeps substr from throwing when the key is shorter than the row's prefix; the
    // remainder is then empty and the number 0.
    const std::string_view rest = key.substr(std::min(row.key.size(), key.size()));
    std::uint32_t number = 0;
    if (row.numbered == Numbered::by_letter) {
        if (!rest.empty()) number = static_cast<unsigned char>(rest.front());
    } else if (row.numbered == Numbered::by_number) {
        // On failure from_chars leaves number untouched, so it stays 0, also for digits that
        // exceed 32 bits.
        std::from_chars(rest.data(), rest.data() + rest.size(), number);
    }
    return number;
}

// Replaces whatever out held. Filling the caller's string lets repeated calls reuse its storage.
void gauge_label(const GaugeRow& row, const MetricsSnapshot& s, std::size_t position,
                 std::string& out) {
    if (row.label_of) {
        row.label_of(s, position, out);
    } else {
        out.assign(row.label);
    }
}

std::string gauge_name(const GaugeRow& row, std::uint32_t number, std::string_view label) {
    // A family builds its name from the number and label. Rows with neither name_of nor name, such
    // as the fans, go by their label.
    if (row.name_of) return row.name_of(number, label);
    return std::string(row.name.empty() ? label : row.name);
}

// A single gauge counts as one even while hidden or without a value; its reading tells that.
// Positions passed to the other functions must be below this count for the same snapshot, as the
// readers index without a check.
std::size_t gauge_count(const GaugeRow& row, const MetricsSnapshot& s) {
    return row.count ? row.count(s) : 1;
}

std::uint32_t gauge_number(const GaugeRow& row, const MetricsSnapshot& s, std::size_t position) {
    return row.number ? row.number(s, position) : 0;
}

GaugeReading read_gauge(const GaugeRow& row, const MetricsSnapshot& s, std::size_t position) {
    GaugeReading r = row.read(s, position);
    // Attaches the single gauge's tracker here so that its reader need not. Family rows leave this
    // member pointer null and keep the tracker their reader found.
    if (row.tracker) r.tracker = &(s.*row.tracker);
    return r;
}

std::size_t tracker_count(const GaugeRow& row, const MetricsSnapshot& s) {
    if (row.tracker_count) return row.tracker_count(s);
    return row.tracker ? 1 : 0;
}

TrackedLevel tracker_at(const GaugeRow& row, const MetricsSnapshot& s, std::size_t position) {
    if (row.tracker_at) return row.tracker_at(s, position);
    // Needs a row that has a tracker: callers stay below tracker_count, which is 0 for rows such
    // as the network rates, where this member pointer is null.
    return {0, &(s.*row.tracker)};
}

// Tells whether the gauge's reader is running at all, not whether it has delivered a value.
bool reads_now(const GaugeRow& row, const MetricsSnapshot& s, bool panel_open) {
    switch (row.reads) {
        case ReadWhile::always:
            return true;
        case ReadWhile::panel_open:
            return panel_open;
        case ReadWhile::panel_open_with_vendor:
            return panel_open && has_vendor(s);
    }
    // Reached only by a value outside the enumerators, which counts as not reading.
    return false;
}

// Builds the text that find_gauge_row and gauge_key_number take apart again: the row's key, then
// one letter or the decimal number, or nothing for a single gauge.
GaugeKey::GaugeKey(const GaugeRow& row, std::uint32_t number) {
    auto end = std::copy(row.key.begin(), row.key.end(), text_.begin());
    if (row.numbered == Numbered::by_letter) {
        *end++ = static_cast<char>(number);
    } else if (row.numbered == Numbered::by_number) {
        // Stops one character short of the buffer's end. The result's error code can go unread
        // because keys_fit has proved at compile time that ten digits fit.
        end = std::to_chars(end, text_.end() - 1, number).ptr;
    }
    length_ = static_cast<std::size_t>(end - text_.begin());
}

std::optional<double> share_percent(std::uint64_t used, std::uint64_t total) {
    if (total == 0) return std::nullopt;
    // Converts before multiplying, so that used times 100 cannot overflow 64 bits.
    return static_cast<double>(used) * 100.0 / static_cast<double>(total);
}

std::optional<double> memory_share(const std::optional<MemoryUse>& memory) {
    if (!memory) return std::nullopt;
    return share_percent(memory->used, memory->total);
}

std::string gauge_value_text(GaugeUnit unit, double value) {
    switch (unit) {
        case GaugeUnit::percent:
            return format_fixed(value, 0) + "%";
        case GaugeUnit::degrees:
            return format_fixed(value, 0) + degree;
        case GaugeUnit::rpm:
            return format_int(round_i32(value));
        case GaugeUnit::rate:
            return format_rate(value);
        case GaugeUnit::text:
            break;
    }
    return {};
}

// Works from the text already shown rather than the value, so the spoken figure has the same
// rounding. It recognises the endings gauge_value_text and format_rate write, and a change there
// must be matched here.
std::string spelt_value(GaugeUnit unit, std::string_view shown) {
    std::string said(shown);
    switch (unit) {
        case GaugeUnit::degrees:
            if (said.ends_with(degree)) {
                // Removes the sign by its length in bytes, since in UTF-8 it takes two; popping
                // one character would leave half of it behind.
                said.resize(said.size() - std::string_view(degree).size());
                said += " \u00B0C";
            }
            break;
        case GaugeUnit::rate:
            // "244K", "3.0M", and "0" under a kilobyte.
            if (said.ends_with('M')) {
                said.pop_back();
                said += " MB/s";
            } else {
                if (said.ends_with('K')) said.pop_back();
                said += " KB/s";
            }
            break;
        case GaugeUnit::rpm:
            // The unit is added only after a digit, so a placeholder without a figure is not read
            // out as a speed.
            if (!said.empty() && said.back() >= '0' && said.back() <= '9') said += " RPM";
            break;
        case GaugeUnit::percent:
        case GaugeUnit::text:
            break;
    }
    return said;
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
    // Indexes start at 0 and labels at 1. On a Nuvoton chip index 0 is "Fan 1", index 1 the CPU
    // fan and index 2 "Fan 3", so the numbering keeps a gap.
    return "Fan " + format_int(index + 1);
}

std::string format_size(std::uint64_t used, std::uint64_t total) {
    constexpr double gib = 1073741824.0;
    const double used_g = static_cast<double>(used) / gib;
    const double total_g = static_cast<double>(total) / gib;
    // The total alone picks unit and decimals, so both figures share them. The switch comes at
    // 1000, not 1024, which keeps the figures below four digits: 1024 GiB used of 2048 gives
    // "1.0/2.0 TB", and 8 of 16 gives "8.0/16.0 GB".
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
    // Tested from the largest unit down. 3145728 bytes give "3.0M", 249856 give "244K" and 1536
    // give "1.5K"; the decimal is dropped from 10K on to keep the text short.
    if (rate >= 1048576.0) return format_fixed(rate / 1048576.0, 1) + "M";
    if (kib >= 10.0) return format_fixed(kib, 0) + "K";
    if (kib >= 1.0) return format_fixed(kib, 1) + "K";
    return "0";
}

}  // namespace brim
