// The signature of a painted frame: everything that changes the picture and is not forced by its
// changer. An unforced paint whose signature equals the last frame's draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/gauges.hpp"

namespace brim {

struct FrameCache {
    std::uint32_t scale_percent = 0;
    bool panel_open = false;
    bool pinned = false;
    std::uint8_t worst_level = 0;
    std::vector<Gauge> gauges;  // the visible gauges of that frame
};

// The scale times 100, truncated, saturating at 0 and at the 32-bit maximum.
std::uint32_t scale_percent(float scale);

// The signature of the frame the dock shows now: the visible gauges only while the panel is open.
FrameCache frame_signature(const MetricsSnapshot& metrics, const Settings& settings,
                           bool panel_open, float scale);
// The same into `signature`, reusing its gauge list.
void frame_signature(const MetricsSnapshot& metrics, const Settings& settings, bool panel_open,
                     float scale, FrameCache& signature);

// Same length and, pair by pair, the same key, label, value text, level and bar flag, the same
// bar fill when there is a bar, and the same detail text or none on both.
bool same_gauges(const std::vector<Gauge>& a, const std::vector<Gauge>& b);
bool same_frame(const FrameCache& a, const FrameCache& b);

// The unscaled cell height: 76 when any gauge has a detail line, else 64.
float row_pitch_for(const std::vector<Gauge>& gauges);

}  // namespace brim
