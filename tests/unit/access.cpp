// The dock as a screen reader and the keyboard meet it: the spoken names and values, the handle's
// description, the elements in reading order for each flow, which elements changed between two
// frames, what each key does, where the focus moves and the ring drawn around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/access.hpp"

namespace brim {
namespace {

// Builds one gauge for the tests below. The value text arrives already formatted, because the
// spoken text is made from that string; the bar percent is the same 50 for each gauge, so it says
// nothing about the value. To reach the last parameter, callers pass {} for the detail, which is
// an empty optional and not an empty string.
Gauge gauge(std::string key, std::string label, std::string value, std::uint8_t level,
            std::optional<std::string> detail = std::nullopt, bool bar = true) {
    Gauge g;
    g.key = std::move(key);
    g.label = std::move(label);
    g.value_text = std::move(value);
    g.detail_text = std::move(detail);
    g.has_bar = bar;
    g.bar_percent = 50;
    g.level = level;
    return g;
}

// The key picks the wording and the label adds to it only in some rows. For "cpu" the label "Ryzen
// 7 5800X" is appended after a comma, while the plain "CPU" adds nothing. A "drive" key is a
// temperature and a "disk_" key is used space, so the two families must not share a wording.
// "fan2" keeps its label "Fan 3" as it stands.
TEST(Access, GaugesAreNamedInFullWords) {
    const struct {
        const char* key;
        const char* label;
        const char* name;
    } cases[] = {
        {"cpu", "Ryzen 7 5800X", "CPU load, Ryzen 7 5800X"},
        {"cpu", "CPU", "CPU load"},
        {"gpu", "GPU", "GPU load"},
        {"ram", "RAM", "Memory"},
        {"cpu_temp", "CPU \u00B0C", "CPU temperature"},
        {"board_temp", "Board \u00B0C", "Board temperature"},
        {"gpu_temp", "GPU \u00B0C", "GPU temperature"},
        {"drive0", "SSD \u00B0C", "SSD temperature"},
        {"drive1", "Drive1 \u00B0C", "Drive 1 temperature"},
        {"disk_C", "C: NVMe", "Drive C: NVMe space used"},
        {"fan2", "Fan 3", "Fan 3"},
        {"net_down", "Net \u2193", "Network download"},
        {"net_up", "Net \u2191", "Network upload"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spoken_name(c.key, c.label), c.name) << c.key << " " << c.label;
}

// The unit follows from the key, since the shown text leaves it out: "244K" under net_down becomes
// "244 KB/s", and a bare "0" is still given KB/s. The ellipsis and the dash are placeholders that
// a screen reader could not say usefully, so they turn into words. A detail text follows the value
// after a comma.
TEST(Access, ValuesAreSpokenWithTheirUnits) {
    const struct {
        Gauge g;
        const char* said;
    } cases[] = {
        {gauge("cpu_temp", "CPU \u00B0C", "52\u00B0", 1), "52 \u00B0C"},
        {gauge("cpu", "CPU", "17%", 1), "17%"},
        {gauge("ram", "RAM", "18%", 1, "4.3/23.5 GB"), "18%, 4.3/23.5 GB"},
        {gauge("net_down", "Net", "244K", level_neutral), "244 KB/s"},
        {gauge("net_up", "Net", "3.0M", level_neutral), "3.0 MB/s"},
        {gauge("net_up", "Net", "0", level_neutral), "0 KB/s"},
        {gauge("net_up", "Net", "\u2026", level_neutral), "waiting"},
        {gauge("fan1", "CPU fan", "1180", level_neutral), "1180 RPM"},
        {gauge("board_temp", "Board", "\u2014", 0), "no reading"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spoken_value(c.g), c.said) << c.g.key << " " << c.g.value_text;
}

// The worst level is an argument and is not worked out from the gauges. A gauge is listed when its
// own level equals it: with 2 the description is "Memory warning", although three gauges here
// stand at 3. Levels 0 and 1 both read as "all normal".
TEST(Access, TheHandleTellsTheWorstLevelAndItsGauges) {
    const std::vector<Gauge> gauges = {gauge("cpu", "CPU", "95%", 3), gauge("gpu", "GPU", "99%", 3),
                                       gauge("ram", "RAM", "80%", 2),
                                       gauge("cpu_temp", "CPU \u00B0C", "96\u00B0", 3)};
    const struct {
        std::uint8_t worst;
        bool open;
        const char* description;
    } cases[] = {
        {1, true, "all normal"},
        {0, false, "all normal"},
        {3, true, "CPU load critical, GPU load critical, CPU temperature critical"},
        // The closed handle's colour does not count the GPU.
        {3, false, "CPU load critical, CPU temperature critical"},
        {2, true, "Memory warning"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handle_description(gauges, c.worst, c.open), c.description);
    // With no gauge to name, the level's word stands alone, so the description still agrees with
    // the worst level passed in.
    EXPECT_EQ(handle_description({}, 2, false), "warning") << "a level from a gauge not listed";
}

// A panel of three gauges laid out as the painter lays it out.
AccessInput open_panel(Flow flow, const std::vector<Gauge>& gauges, float scale = 1.0f) {
    AccessInput in;
    in.scale = scale;
    in.flow = flow;
    in.panel_open = true;
    in.placement.handle = {400, 400, 448, 448};
    in.placement.panel_valid = true;
    // The size, rows and columns come from the same call for the same gauge count, so the
    // rectangles that access_tree derives from the placement fit the panel. Setting one of them by
    // hand would break the bounds checked further down.
    const PanelSize size =
        panel_size(flow, scale, static_cast<std::int32_t>(gauges.size()), 64.0f, 1000, 1000);
    in.placement.panel = {0, 0, size.width, size.height};
    in.placement.rows = size.rows;
    in.placement.cols = size.cols;
    in.gauges = gauges;
    // The same list fills both fields here. A test that alters its gauges afterwards has to set
    // both again, or the panel's elements and the handle's description would speak of different
    // data.
    in.counted = gauges;
    // Fixed at normal whatever the gauges hold; a test with a higher level sets this itself.
    in.worst_level = 1;
    return in;
}

std::vector<std::string> names(const std::vector<Element>& elements) {
    std::vector<std::string> out;
    for (const Element& e : elements)
        out.push_back(e.name);
    return out;
}

// One expected order serves the three flows, including the right-to-left row: the flow may move
// the rectangles but not the sequence. Comparing whole lists of names also catches a missing,
// extra or swapped element.
TEST(Access, ElementsFollowTheReadingOrderOfEachFlow) {
    const std::vector<Gauge> gauges = {gauge("cpu", "CPU", "5%", 1), gauge("ram", "RAM", "9%", 1),
                                       gauge("net_up", "Net", "0", level_neutral, {}, false)};
    const std::vector<std::string> order = {"Brimlight", "CPU load",  "Memory", "Network upload",
                                            "Wi-Fi",     "Bluetooth", "Menu"};
    for (const Flow flow : {Flow::column, Flow::row_ltr, Flow::row_rtl}) {
        for (const float scale : {1.0f, 1.5f}) {
            const std::vector<Element> tree = access_tree(open_panel(flow, gauges, scale));
            EXPECT_EQ(names(tree), order) << static_cast<int>(flow) << " at " << scale;
        }
    }
    AccessInput closed = open_panel(Flow::column, gauges);
    // The gauges and the valid panel placement stay filled in, so this flag alone must reduce the
    // tree to the handle.
    closed.panel_open = false;
    EXPECT_EQ(names(access_tree(closed)), std::vector<std::string>{"Brimlight"});
}

TEST(Access, EachElementCarriesWhatThePanelShowsAndWhereItIs) {
    const std::vector<Gauge> gauges = {gauge("cpu_temp", "CPU \u00B0C", "91\u00B0", 3),
                                       gauge("net_up", "Net", "12K", level_neutral, {}, false)};
    AccessInput in = open_panel(Flow::column, gauges);
    in.wifi_connected = true;
    in.bluetooth_busy = true;
    in.worst_level = 3;
    const std::vector<Element> tree = access_tree(in);
    // The handle, two gauges and three buttons make six. This is an assertion because the lines
    // below index the tree and would read past its end if it were shorter.
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0].description, "CPU temperature critical");
    EXPECT_EQ(tree[1].value, "91 \u00B0C");
    EXPECT_EQ(tree[1].description, "critical");
    EXPECT_EQ(tree[1].role, ElementRole::meter);
    EXPECT_EQ(tree[2].role, ElementRole::text);
    // A neutral level has no word, so the description is empty and does not say "normal".
    EXPECT_EQ(tree[2].description, "");
    EXPECT_EQ(tree[3].name, "Wi-Fi");
    EXPECT_EQ(tree[3].description, "connected");
    EXPECT_TRUE(tree[3].connected);
    EXPECT_EQ(tree[4].description, "not connected, busy");
    EXPECT_TRUE(tree[4].busy);
    // Every element lies inside the window's panel or handle and holds its own ring's centre;
    // no two cells overlap.
    for (std::size_t i = 1; i < tree.size(); ++i) {
        const Element& e = tree[i];
        EXPECT_LE(in.placement.panel.left, e.rect.left) << e.name;
        EXPECT_GE(in.placement.panel.right, e.rect.right) << e.name;
        EXPECT_LT(static_cast<float>(e.rect.left), e.centre.x);
        EXPECT_GT(static_cast<float>(e.rect.bottom), e.centre.y);
    }
    // In the column flow the second gauge lies below the first. Equal values pass, so neighbouring
    // cells may share an edge.
    EXPECT_LE(tree[1].rect.bottom, tree[2].rect.top);
    EXPECT_EQ(tree[0].rect, in.placement.handle);
}

TEST(Access, TheShownCardDescribesItsGauge) {
    const std::vector<Gauge> gauges = {gauge("cpu", "CPU", "5%", 1), gauge("ram", "RAM", "9%", 1)};
    AccessInput in = open_panel(Flow::column, gauges);
    in.card = CardText{"ram", "low 7%", "high 12%", "last 10 min"};
    const std::vector<Element> tree = access_tree(in);
    EXPECT_EQ(tree[1].description, "normal");
    // The spoken order differs from the order of the card's fields: the level's word comes first,
    // then the time span, then the low and the high. The cpu gauge, whose key the card does not
    // carry, keeps its plain description.
    EXPECT_EQ(tree[2].description, "normal; last 10 min; low 7%; high 12%");
}

TEST(Access, OnlyTheElementsThatChangedAreReported) {
    const std::vector<Gauge> before = {gauge("cpu", "CPU", "5%", 1), gauge("ram", "RAM", "9%", 1)};
    const std::vector<Element> base = access_tree(open_panel(Flow::column, before));
    // Runs one change against a fresh copy and compares the result with the unchanged base tree.
    // The gauges are written back after the change has run, so a change must edit g; anything it
    // put into in.gauges would be overwritten.
    const auto with = [&](auto change) {
        std::vector<Gauge> g = before;
        AccessInput in = open_panel(Flow::column, g);
        change(g, in);
        in.gauges = g;
        in.counted = g;
        return tree_changes(base, access_tree(in));
    };
    const auto same = with([](std::vector<Gauge>&, AccessInput&) {});
    EXPECT_EQ(same, TreeChanges{});
    const auto value = with([](std::vector<Gauge>& g, AccessInput&) { g[1].value_text = "10%"; });
    // The index counts from the handle at 0, so the second gauge is 2. The four flags stand for
    // name, value, description and state, in that order.
    EXPECT_EQ(value, (TreeChanges{false, {ElementChange{2, false, true, false, false}}}));
    // A level change is the gauge's description and the handle's.
    const auto level = with([](std::vector<Gauge>& g, AccessInput& in) {
        g[0].level = 2;
        in.worst_level = 2;
    });
    EXPECT_EQ(level, (TreeChanges{false,
                                  {ElementChange{0, false, false, true, false},
                                   ElementChange{1, false, false, true, false}}}));
    const auto busy = with([](std::vector<Gauge>&, AccessInput& in) { in.wifi_busy = true; });
    // Busy is both spoken and a state, so two flags are set: the description goes from "not
    // connected" to "not connected, busy".
    EXPECT_EQ(busy, (TreeChanges{false, {ElementChange{3, false, false, true, true}}}));
    const auto fewer = with([](std::vector<Gauge>& g, AccessInput&) { g.pop_back(); });
    // Without the second gauge, index 2 would be Wi-Fi instead of Memory, and comparing by index
    // would mean nothing. The flag is therefore reported with an empty list.
    EXPECT_TRUE(fewer.reordered);
    EXPECT_TRUE(fewer.elements.empty());
    const auto renamed = with([](std::vector<Gauge>& g, AccessInput&) { g[0].label = "i7"; });
    // By the naming rule above, the new label turns "CPU load" into "CPU load, i7"; the value and
    // description stay as they were.
    EXPECT_EQ(renamed, (TreeChanges{false, {ElementChange{1, true, false, false, false}}}));
}

// Shift reverses Tab and is what makes F10 open the context menu; F10 without it does nothing.
TEST(Access, KeysOfTheOpenPanel) {
    const struct {
        std::uint32_t k;
        bool shift;
        KeyAction action;
    } cases[] = {
        {key::tab, false, KeyAction::next},
        {key::tab, true, KeyAction::previous},
        {key::right, false, KeyAction::next},
        {key::down, false, KeyAction::next},
        {key::left, false, KeyAction::previous},
        {key::up, false, KeyAction::previous},
        {key::enter, false, KeyAction::press},
        {key::space, false, KeyAction::press},
        {key::apps, false, KeyAction::context_menu},
        {key::f10, true, KeyAction::context_menu},
        {key::f10, false, KeyAction::none},
        {key::escape, false, KeyAction::close},
        {'A', false, KeyAction::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_action(c.k, c.shift, true), c.action) << c.k << " shift " << c.shift;
        // The same keys are tried again with the panel closed, where even Escape and Tab must give
        // no action.
        EXPECT_EQ(key_action(c.k, c.shift, false), KeyAction::none) << "closed: " << c.k;
    }
}

// With five elements the focus runs over 1 to 4 and wraps past the handle at 0: forward from 4
// gives 1, and back from 1 gives 4. With no focus yet, forward enters at the first gauge and
// backward at the last button.
TEST(Access, FocusGoesRoundTheElementsButNeverToTheHandle) {
    const std::vector<Gauge> gauges = {gauge("cpu", "CPU", "5%", 1)};
    const std::vector<Element> tree = access_tree(open_panel(Flow::column, gauges));
    ASSERT_EQ(tree.size(), 5u);  // handle, cpu, three buttons
    const struct {
        std::optional<std::size_t> from;
        bool forward;
        std::optional<std::size_t> to;
    } cases[] = {
        {std::nullopt, true, 1},
        {std::nullopt, false, 4},
        {1, true, 2},
        {4, true, 1},
        {1, false, 4},
        {3, false, 2},
        {9, true, 1},  // a focus past a tree that shrank starts again
    };
    for (const auto& c : cases)
        EXPECT_EQ(move_focus(tree, c.from, c.forward), c.to)
            << c.from.value_or(99) << " forward " << c.forward;
    EXPECT_EQ(first_focus(tree), 1u);
    // A tree holding just the handle, as when the panel is closed, has nowhere to put the focus.
    EXPECT_EQ(first_focus(std::span<const Element>(tree).first(1)), std::nullopt);
}

TEST(Access, TheFocusRingStaysClearOfTheRingsAndVisibleAtEveryScale) {
    const std::vector<Gauge> gauges = {gauge("cpu", "CPU", "5%", 1)};
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f}) {
        const std::vector<Element> tree = access_tree(open_panel(Flow::column, gauges, scale));
        const RingStep around_gauge = focus_ring(tree[1], scale);
        // The minimum width is not multiplied by the scale, so it holds as a floor at 1.0 too.
        EXPECT_GE(around_gauge.width, 1.5f);
        EXPECT_EQ(around_gauge.cx, tree[1].centre.x);
        // The gauge's ring reaches 20 px out; the ring leaves a gap outside it.
        EXPECT_GT(around_gauge.radius - around_gauge.width / 2, 20.0f * scale) << scale;
        // A button's ring starts 15.75 px out and its glyph ends near 8: the ring fits between.
        const RingStep in_button = focus_ring(tree[2], scale);
        EXPECT_LT(in_button.radius + in_button.width / 2, 15.75f * scale) << scale;
        EXPECT_GT(in_button.radius - in_button.width / 2, 9.0f * scale) << scale;
        EXPECT_EQ(in_button.colour, focus_colour);
    }
}

}  // namespace
}  // namespace brim
