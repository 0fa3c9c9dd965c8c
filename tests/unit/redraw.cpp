// Drawing only what changed: over a run of changing frames, the shape layer drawn part by part over
// the frame before equals, word for word, the same frame drawn whole from a cleared canvas; a
// frame of changed values draws only its changed parts, and an unchanged one nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../golden/sample.hpp"
#include "core/access.hpp"
#include "core/contrast.hpp"
#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/history_card.hpp"
#include "core/redraw.hpp"
#include "core/scene.hpp"

namespace brim {
namespace {

// The one monitor handed to place_window, so between frames the placement varies just with the
// flow, the scale, the open state, the gauge count and the row pitch.
const Monitor screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};

// What decides a dock frame, as the painter reads it from the dock.
struct Dock {
    // These defaults are the state the run starts from. Its steps change one Dock in place, so a
    // value set by one step holds until a later step sets it again.
    MetricsSnapshot metrics = test::every_kind_snapshot();
    Settings settings;
    float scale = 1.0f;
    bool open = true;
    SceneInput indicators;  // the connection flags, busy and flash
    // The keyboard's focus ring around an element, and the high-contrast theme, as the painter
    // adds them after the scene is built.
    std::optional<Element> focus;
    // Borrowed, not owned: null leaves the scene's own colours, otherwise the colours pointed to
    // must outlive the Dock's use.
    const SystemColours* contrast = nullptr;
};

// Turns the dock's state into a scene in a fixed order. frame_signature has to fill the signature
// first, because the row pitch, the gauge count for the placement, the gauges themselves and the
// worst level are all read from it. The caller owns the signature and passes the same one for each
// frame.
Scene dock_scene(const Dock& d, FrameCache& signature) {
    frame_signature(d.metrics, d.settings, d.open, d.scale, signature);
    // Starting from the indicators carries the connection flags, busy and flash into the input;
    // the assignments below then set the remaining fields on top.
    SceneInput in = d.indicators;
    in.scale = d.scale;
    in.flow = d.settings.flow;
    in.panel_open = d.open;
    // Has to come before the placement, which takes in.row_pitch as an input.
    in.row_pitch = row_pitch_for(signature.gauges);
    in.placement = place_window({d.settings.flow, d.scale, d.open, 1500, 700,
                                 static_cast<std::int32_t>(signature.gauges.size()), in.row_pitch},
                                std::vector<Monitor>{screen});
    in.gauges = signature.gauges;
    in.icon_size = 30;
    in.worst_level = signature.worst_level;
    Scene scene = build_scene(in);
    // Appended last, so the focus ring follows all the steps build_scene made, and high contrast
    // is applied to a scene that already holds it.
    if (d.focus) scene.steps.push_back(focus_ring(*d.focus, d.scale));
    if (d.contrast) apply_high_contrast(scene, in, *d.contrast);
    return scene;
}

// An element the focus ring goes around: a ring's centre in window pixels.
Element focused(ElementKind kind, float x, float y) {
    Element e;
    e.kind = kind;
    e.centre = PointF{x, y};
    return e;
}

// The tests tell the three apart with two checks: plan.whole, and nothing_to_redraw. A part is the
// case where both are false.
enum class Expect { whole, part, nothing };

// The frame kept from paint to paint, drawn by each plan, against a fresh whole frame.
struct Kept {
    FrameMemory memory;
    RedrawPlan plan;
    // The pixels survive from one draw to the next; a partial plan counts on them still holding
    // the remembered frame.
    std::vector<std::uint32_t> words;
    FrameCache signature;  // the texts of the remembered frame live in the memory, not here

    // The order matters: the plan compares the new scene with the remembered one, so remembering
    // must come last. Remembered earlier, the scene would be compared with itself and no change
    // would be found.
    void draw(const Scene& scene) {
        plan_redraw(memory, scene, plan);
        // Only a whole plan clears the words, and this is also where the buffer gets its size.
        // With a partial plan everything outside the redrawn regions is left from the frame
        // before.
        if (plan.whole) words.assign(static_cast<std::size_t>(scene.width) * scene.height, 0);
        // Made after the assign, which may move the storage and leave an older pointer dangling.
        Canvas canvas{words.data(), scene.width, scene.height, words.size()};
        redraw_shape_layer(scene, plan, canvas);
        remember_frame(scene, memory);
    }
};

// The reference picture: it starts from zeroed words and uses neither plan nor memory, so no
// earlier frame can influence it.
std::vector<std::uint32_t> whole_frame(const Scene& scene) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(scene.width) * scene.height, 0);
    Canvas canvas{words.data(), scene.width, scene.height, words.size()};
    draw_shape_layer(scene, canvas);
    return words;
}

// Returns the index of the first differing word, or the shorter length if one vector is the start
// of the other. {1, 2, 3} against {1, 9, 3} gives 1, equal vectors of three give 3, and {1, 2, 3}
// against {1, 2} gives 2.
std::size_t first_difference(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return i;
    }
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

struct DockChange {
    const char* name;
    // Edits the shared Dock rather than a fresh one, so a step describes only its difference from
    // the step before.
    std::function<void(Dock&)> change;
    Expect expect;
};

TEST(Redraw, ARunOfDockFramesDrawnPartByPartEqualsEachDrawnWhole) {
    // The order of the steps is part of the test: each expectation holds against the frame just
    // before it. Inserting, removing or moving a step can change what the next one should expect.
    const DockChange run[] = {
        {"the first frame", [](Dock&) {}, Expect::whole},
        {"the CPU load moves", [](Dock& d) { d.metrics.cpu_load = 57.0; }, Expect::part},
        {"the same frame again", [](Dock&) {}, Expect::nothing},
        {"the network rates move",
         [](Dock& d) {
             d.metrics.net_rate = NetRate{9.0e6, 120.0};
         },
         Expect::part},
        {"a level rises: arc colour, value colour and the handle's ring",
         [](Dock& d) {
             // The level is a field of its own in the snapshot, so it is set here along with the
             // load.
             d.metrics.cpu_load = 93.0;
             d.metrics.cpu_level.level = level_critical;
             d.metrics.cpu_temp_level.level = level_normal;
             d.metrics.gpu_temp_level.level = level_normal;
         },
         Expect::part},
        {"an arc empties", [](Dock& d) { d.metrics.cpu_load = 0.0; }, Expect::part},
        {"the Wi-Fi button turns busy",
         [](Dock& d) {
             d.indicators.busy = true;
             d.indicators.busy_button = DockButton::wifi;
         },
         Expect::part},
        {"the Bluetooth button flashes green",
         [](Dock& d) {
             // busy is still on from the step before, so this frame has one button busy and
             // another flashing.
             d.indicators.flash = true;
             d.indicators.flash_button = DockButton::bluetooth;
             d.indicators.flash_color = 0x22C55E;
         },
         Expect::part},
        {"the job ends", [](Dock& d) { d.indicators.busy = false; }, Expect::part},
        {"a Bluetooth device connects: the handle's second ring",
         [](Dock& d) { d.indicators.bluetooth_connected = true; }, Expect::part},
        {"the scale changes", [](Dock& d) { d.scale = 1.5f; }, Expect::whole},
        {"the memory moves at that scale",
         [](Dock& d) {
             // The ull suffix keeps the shift in 64 bits: 3 << 30 is 3221225472, more than a
             // 32-bit int can hold.
             d.metrics.memory = MemoryUse{3ull << 30, 16ull << 30};
         },
         Expect::part},
        {"the flow turns to a row", [](Dock& d) { d.settings.flow = Flow::row_ltr; },
         Expect::whole},
        {"values move in the row",
         [](Dock& d) {
             d.metrics.cpu_load = 31.0;
             d.metrics.battery = Battery{17, false};
         },
         Expect::part},
        {"a gauge is hidden", [](Dock& d) { d.settings.hidden = {"cpu"}; }, Expect::whole},
        {"right to left", [](Dock& d) { d.settings.flow = Flow::row_rtl; }, Expect::whole},
        {"the flash ends and a device goes",
         [](Dock& d) {
             d.indicators.flash = false;
             d.indicators.bluetooth_connected = false;
         },
         Expect::part},
        {"back to one, a column, every gauge",
         [](Dock& d) {
             d.scale = 1.0f;
             d.settings.flow = Flow::column;
             d.settings.hidden.clear();
         },
         Expect::whole},
        {"the panel closes", [](Dock& d) { d.open = false; }, Expect::whole},
        {"the closed handle's worst level falls",
         [](Dock& d) {
             // The CPU level has been critical since the step where a level rises, so it must come
             // down here for the worst level to fall.
             d.metrics.cpu_level.level = level_normal;
             d.metrics.ram_level.level = level_normal;
             d.metrics.battery_level.level = level_normal;
         },
         Expect::part},
        {"the panel opens again", [](Dock& d) { d.open = true; }, Expect::whole},
        {"a key puts the focus ring on a gauge",
         [](Dock& d) { d.focus = focused(ElementKind::gauge, 60.0f, 60.0f); }, Expect::part},
        {"the focus moves to a button",
         [](Dock& d) { d.focus = focused(ElementKind::button, 40.0f, 300.0f); }, Expect::whole},
        {"high contrast turns on", [](Dock& d) { d.contrast = &high_contrast_black; },
         Expect::whole},
        {"a value moves in high contrast", [](Dock& d) { d.metrics.cpu_load = 44.0; },
         Expect::part},
        {"the focus ring goes and high contrast turns off",
         [](Dock& d) {
             d.focus.reset();
             d.contrast = nullptr;
         },
         Expect::whole},
    };
    // Dock, kept frame and signature live outside the loop, so an error in one partial redraw
    // stays in the words and can still show up in later frames.
    Dock dock;
    Kept kept;
    FrameCache signature;
    for (const DockChange& step : run) {
        SCOPED_TRACE(step.name);
        step.change(dock);
        const Scene scene = dock_scene(dock, signature);
        kept.draw(scene);
        EXPECT_EQ(kept.plan.whole, step.expect == Expect::whole);
        EXPECT_EQ(nothing_to_redraw(kept.plan), step.expect == Expect::nothing);
        const std::vector<std::uint32_t> whole = whole_frame(scene);
        // Checked before the words, because a kept buffer that is too long but starts with the
        // right pixels would also give whole.size() below.
        ASSERT_EQ(kept.words.size(), whole.size());
        EXPECT_EQ(first_difference(kept.words, whole), whole.size())
            << "the first word that differs from the frame drawn whole";
    }
}

TEST(Redraw, AChangedValueDrawsOnlyItsGaugesPartsAgain) {
    Dock dock;
    Kept kept;
    FrameCache signature;
    // This first draw only fills the memory; the plan examined below comes from the second one.
    kept.draw(dock_scene(dock, signature));
    dock.metrics.cpu_load = 61.0;  // "61%": its value text, ring and arc; nothing else
    const Scene scene = dock_scene(dock, signature);
    kept.draw(scene);
    ASSERT_FALSE(kept.plan.whole);
    ASSERT_EQ(kept.plan.regions.size(), 1u);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < scene.steps.size(); ++i) {
        // region_of runs parallel to the scene's steps, and a negative entry marks a step that is
        // not drawn again.
        if (kept.plan.region_of[i] < 0) continue;
        ++drawn;
        // get_if gives null for a step that is not text, hence the test of the pointer before its
        // text is read.
        const auto* text = std::get_if<TextStep>(&scene.steps[i]);
        EXPECT_TRUE(std::holds_alternative<RingStep>(scene.steps[i]) ||
                    std::holds_alternative<ArcStep>(scene.steps[i]) ||
                    (text && text->text == "61%"))
            << "step " << i;
    }
    EXPECT_EQ(drawn, 3u) << "the value, the track and the arc";
    // The dirty rectangle must cover less than a tenth of the window, so a plan that picks the
    // right steps but marks too large an area fails too. The areas are multiplied in 64 bits.
    const Rect& d = kept.plan.dirty;
    EXPECT_LT(static_cast<std::int64_t>(d.right - d.left) * (d.bottom - d.top),
              static_cast<std::int64_t>(scene.width) * scene.height / 10);
}

struct CardFrame {
    const char* name;
    float scale;
    int tick;
    std::uint64_t window_ms;
    Expect expect;
};

TEST(Redraw, ARunOfCardFramesDrawnPartByPartEqualsEachDrawnWhole) {
    // Tick and window together decide whether the line moves: the third frame repeats tick 1 and
    // 84000 exactly and so expects nothing, while a new scale expects a whole frame.
    const CardFrame run[] = {
        {"the first frame", 1.0f, 0, 82000, Expect::whole},
        {"the line moves", 1.0f, 1, 84000, Expect::part},
        {"nothing moved", 1.0f, 1, 84000, Expect::nothing},
        {"the line and its span move", 1.0f, 9, 240000, Expect::part},
        {"another scale", 1.5f, 10, 240000, Expect::whole},
        {"the line moves at that scale", 1.5f, 11, 242000, Expect::part},
    };
    Kept kept;
    // Shared by all the frames, so the card is also built from a scratch already used for an
    // earlier one.
    CardScratch scratch;
    for (const CardFrame& frame : run) {
        SCOPED_TRACE(frame.name);
        // A named local, so the points outlive both the building and the drawing of this frame's
        // scene.
        const std::vector<HistoryPoint> points = test::moving_history(frame.tick);
        Scene scene;
        build_card_scene({frame.scale, "cpu_temp", "CPU \u00B0C", points, frame.window_ms}, scratch,
                         scene);
        kept.draw(scene);
        EXPECT_EQ(kept.plan.whole, frame.expect == Expect::whole);
        EXPECT_EQ(nothing_to_redraw(kept.plan), frame.expect == Expect::nothing);
        const std::vector<std::uint32_t> whole = whole_frame(scene);
        EXPECT_EQ(first_difference(kept.words, whole), whole.size());
    }
}

// Where a part's steps are the same but an old step reaches beyond the new parts (a shape gone
// from the frame), the frame is drawn whole: nothing of the old one may stay.
TEST(Redraw, AShapeGoneFromTheFrameIsNotLeftBehind) {
    // The rings span x from 10 to 30 and from 50 to 70, so they do not overlap. Once the second is
    // gone, no remaining step paints over its pixels, and they disappear only if the redraw clears
    // them.
    Scene before;
    before.width = 80;
    before.height = 40;
    before.steps = {RingStep{20.0f, 20.0f, 10.0f, 3.0f, track_colour},
                    RingStep{60.0f, 20.0f, 10.0f, 3.0f, track_colour}};
    Scene after = before;
    after.steps.pop_back();
    Kept kept;
    kept.draw(before);
    kept.draw(after);
    // A leftover of the second ring would give an index below 3200, the 80 by 40 words of the
    // canvas.
    EXPECT_EQ(first_difference(kept.words, whole_frame(after)), kept.words.size());
}

}  // namespace
}  // namespace brim
