// The frame signature: which differences make a paint draw again and which do not, the scale
// percent it stores, and the row pitch a gauge list asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/frame.hpp"

namespace brim {
namespace {

// Takes one hand-built frame of two gauges as the starting point and compares it with copies that
// differ in a single field, so a wrong answer from same_frame points at that field. scale_percent
// is tested apart from this, on plain floats. The last test hands the same sample's gauge list to
// row_pitch_for and then takes its detail text away.
Gauge sample_gauge() {
    Gauge g;
    g.key = "ram";
    g.label = "RAM";
    g.value_text = "49%";
    g.detail_text = "7.9/16.0 GB";
    g.has_bar = true;
    g.bar_percent = 49;
    g.level = 1;
    return g;
}

// The two gauges differ on purpose: gauges[0] has a bar and a detail text, gauges[1] has neither.
// The cases below pick them by index, so swapping them would turn the bar fill and detail text
// cases around.
FrameCache sample_frame() {
    FrameCache f;
    f.scale_percent = 150;
    f.panel_open = true;
    f.pinned = false;
    f.worst_level = 2;
    Gauge net;
    net.key = "net_down";
    net.label = "Net \u2193";
    net.value_text = "0";
    net.level = level_neutral;
    f.gauges = {sample_gauge(), net};
    return f;
}

TEST(Frame, WhichDifferencesCount) {
    const struct {
        const char* name;
        void (*change)(FrameCache&);
        bool same;
    } cases[] = {
        {"identical", [](FrameCache&) {}, true},
        {"scale", [](FrameCache& f) { f.scale_percent = 100; }, false},
        {"panel open", [](FrameCache& f) { f.panel_open = false; }, false},
        {"pin", [](FrameCache& f) { f.pinned = true; }, false},
        {"worst level", [](FrameCache& f) { f.worst_level = 3; }, false},
        {"one gauge fewer", [](FrameCache& f) { f.gauges.pop_back(); }, false},
        {"key", [](FrameCache& f) { f.gauges[0].key = "cpu"; }, false},
        {"label", [](FrameCache& f) { f.gauges[0].label = "Memory"; }, false},
        {"value text", [](FrameCache& f) { f.gauges[0].value_text = "50%"; }, false},
        {"level", [](FrameCache& f) { f.gauges[0].level = 2; }, false},
        {"bar flag", [](FrameCache& f) { f.gauges[1].has_bar = true; }, false},
        {"bar fill of a gauge with a bar", [](FrameCache& f) { f.gauges[0].bar_percent = 50; },
         false},
        {"bar fill of a gauge without a bar", [](FrameCache& f) { f.gauges[1].bar_percent = 70; },
         true},
        {"detail text", [](FrameCache& f) { f.gauges[0].detail_text = "8.0/16.0 GB"; }, false},
        {"detail text gone", [](FrameCache& f) { f.gauges[0].detail_text.reset(); }, false},
        {"detail text on a gauge without one", [](FrameCache& f) { f.gauges[1].detail_text = ""; },
         false},
    };
    const FrameCache before = sample_frame();
    for (const auto& c : cases) {
        // A fresh sample per case keeps the changes from piling up.
        FrameCache after = sample_frame();
        c.change(after);
        EXPECT_EQ(same_frame(before, after), c.same) << c.name;
        // Asking both ways matters for the case with one gauge fewer, where a loop over the
        // shorter list alone would find no difference.
        EXPECT_EQ(same_frame(after, before), c.same) << c.name << " (other way round)";
    }
}

TEST(Frame, ScalePercentTruncatesAndSaturates) {
    const struct {
        float scale;
        std::uint32_t percent;
    } cases[] = {
        {1.0f, 100},
        {1.25f, 125},
        {1.5f, 150},
        {1.75f, 175},
        {2.0f, 200},
        {1.2345f, 123},
        {0.0f, 0},
        {-1.0f, 0},
        {1e12f, 4294967295u},
        {std::numeric_limits<float>::infinity(), 4294967295u},
        {std::nanf(""), 0},
    };
    // 1.2345 gives 123.45 and is cut to 123. Negative and not-a-number scales must be caught
    // before the cast, because converting a float outside the target's range is undefined in C++.
    for (const auto& c : cases)
        EXPECT_EQ(scale_percent(c.scale), c.percent) << c.scale;
}

TEST(Frame, RowPitchIsTallerOnlyWithADetailLine) {
    EXPECT_EQ(row_pitch_for({}), 64.0f);
    FrameCache f = sample_frame();
    // One gauge with a detail text is enough to raise the pitch of the whole list from 64 to 76.
    EXPECT_EQ(row_pitch_for(f.gauges), 76.0f);
    f.gauges[0].detail_text.reset();
    EXPECT_EQ(row_pitch_for(f.gauges), 64.0f);
}

}  // namespace
}  // namespace brim
