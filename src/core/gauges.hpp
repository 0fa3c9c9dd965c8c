// The panel's gauges: the ordered list of ring gauges the open panel shows, built from the
// metrics snapshot alone by a walk of the catalogue, with each value formatted for display. Also
// the colours of the levels and the worst level that colours the closed handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.hpp"
#include "core/levels.hpp"
#include "core/settings.hpp"
#include "core/snapshot.hpp"

namespace brim {

// A gauge with no colour of its own: no value arc, whatever the reading.
inline constexpr std::uint8_t level_neutral = 255;

struct Gauge {
    std::string key;    // the word the hidden list stores
    std::string label;  // under the value
    std::string value_text;
    std::optional<std::string> detail_text;  // under the label (memory and drive space only)
    bool has_bar = false;
    std::uint8_t bar_percent = 0;  // 0 to 100, the part of the ring the arc covers
    std::uint8_t level = 0;        // a Level, or level_neutral
    friend bool operator==(const Gauge&, const Gauge&) = default;
};

// 0x6B7280 none, 0x22C55E normal, 0xF59E0B warning, 0xEF4444 critical (0xRRGGBB); anything
// else is taken as none.
std::uint32_t level_colour(std::uint8_t level);

// Every gauge of the snapshot, in catalogue order; nothing is hidden here.
std::vector<Gauge> build_gauges(const MetricsSnapshot& snapshot);
// The same into `gauges`, reusing its elements and their texts' capacity, so that a steady repaint
// does not allocate.
void build_gauges(const MetricsSnapshot& snapshot, std::vector<Gauge>& gauges);

// Removes, keeping the order, every gauge whose key the settings hide.
void remove_hidden(std::vector<Gauge>& gauges, const Settings& settings);

// The highest level among the trackers of the gauges that are not hidden; the GPU's two
// trackers count only while the panel is open. 0 when there are none.
Level worst_level(const MetricsSnapshot& snapshot, const Settings& settings, bool panel_open);

}  // namespace brim
