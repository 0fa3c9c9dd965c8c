// Comparing frame signatures: the test that lets most timer paints end before any drawing.
#include "core/frame.hpp"

#include <algorithm>
#include <cmath>

namespace brim {

// Captures what a paint would show as a comparable record, then tests two records for equality.
// The by-value form fills a fresh record through the reusing form, which overwrites every field,
// so nothing stale survives from an earlier frame. Gauge comparison is kept apart from the
// comparison of the scalar fields.
FrameCache frame_signature(const MetricsSnapshot& metrics, const Settings& settings,
                           bool panel_open, float scale) {
    FrameCache signature;
    frame_signature(metrics, settings, panel_open, scale, signature);
    return signature;
}

void frame_signature(const MetricsSnapshot& metrics, const Settings& settings, bool panel_open,
                     float scale, FrameCache& signature) {
    signature.scale_percent = scale_percent(scale);
    signature.panel_open = panel_open;
    signature.pinned = settings.pinned;
    signature.worst_level = worst_level(metrics, settings, panel_open);
    if (panel_open) {
        build_gauges(metrics, signature.gauges);
        // Hidden gauges go before any comparison, so a change in one does not make frames differ.
        remove_hidden(signature.gauges, settings);
    } else {
        // A reused record may still hold an open panel's gauges, which would make equal closed
        // frames differ.
        signature.gauges.clear();
    }
}

std::uint32_t scale_percent(float scale) {
    const double v = std::trunc(static_cast<double>(scale * 100.0f));
    // The negated test also catches NaN, which must not reach the integer cast; 1.25 passes and
    // gives 125.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

bool same_gauges(const std::vector<Gauge>& a, const std::vector<Gauge>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Gauge& x, const Gauge& y) {
        // The fill of a gauge without a bar is not drawn, so it does not count.
        return x.key == y.key && x.label == y.label && x.value_text == y.value_text &&
               x.level == y.level && x.has_bar == y.has_bar &&
               (!x.has_bar || x.bar_percent == y.bar_percent) && x.detail_text == y.detail_text;
    });
}

bool same_frame(const FrameCache& a, const FrameCache& b) {
    return a.scale_percent == b.scale_percent && a.panel_open == b.panel_open &&
           a.pinned == b.pinned && a.worst_level == b.worst_level &&
           same_gauges(a.gauges, b.gauges);
}

float row_pitch_for(const std::vector<Gauge>& gauges) {
    // One detail line raises the pitch for the whole list; an empty list gets 64.
    const bool detail = std::any_of(gauges.begin(), gauges.end(),
                                    [](const Gauge& g) { return g.detail_text.has_value(); });
    return detail ? 76.0f : 64.0f;
}

}  // namespace brim
