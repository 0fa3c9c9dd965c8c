// The dock's geometry: panel sizes and grids for each flow, where the handle may sit on a work
// area, where the panel opens beside it, the centres of rings and buttons, the font and icon
// sizes per scale, and the owner-drawn menu item measures.
#include <gtest/gtest.h>

#include <vector>

#include "core/layout.hpp"

namespace brim {
namespace {

// The primary monitor of these cases: 1920 x 1080 with a 40-pixel taskbar at the bottom.
const Monitor primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// A second monitor to the left of the primary one, its taskbar on top.
const Monitor left_monitor{{-1280, 0, 0, 1024}, {-1280, 30, 0, 1024}};

// The room sets how many cells fit along the flow, and the grid is then evened out. For nine
// gauges in a column with 425 of height, (425 - 106) / 64 gives four rows, nine gauges in fours
// need three columns, and three columns need just three rows: 3 x 76 = 228 wide and 106 + 3 x 64 =
// 298 high. A row flow does the same across: seven gauges with room for five need two rows, which
// four columns fill. At least one row or column remains, however small the room.
TEST(Layout, PanelSizeAndGrid) {
    const struct {
        const char* name;
        Flow flow;
        float scale;
        std::int32_t count;
        // Height of a cell before scaling; the width stays 76 whatever the pitch.
        float pitch;
        // In real pixels, not scaled units: nine gauges at 1.5 in a height of 1000 have room for
        // (1000 - 159) / 114, so seven rows, and settle at five rows by two columns.
        std::int32_t room_w, room_h;
        PanelSize expected;
    } cases[] = {
        // Column: 2 x 12 padding, a 36 header, 46 per button strip, 76 x pitch per cell.
        {"all hidden: icon and two button strips",
         Flow::column,
         1.0f,
         0,
         64,
         1920,
         960,
         {76, 152, 0, 0}},
        {"all hidden at 1.5", Flow::column, 1.5f, 0, 64, 1920, 960, {114, 228, 0, 0}},
        {"nine with room for four rows",
         Flow::column,
         1.0f,
         9,
         64,
         1920,
         106 + 4 * 64 + 63,
         {228, 298, 3, 3}},
        {"nine with room for one row", Flow::column, 1.0f, 9, 64, 1920, 106 + 64, {684, 170, 1, 9}},
        {"nine with no room at all still one row",
         Flow::column,
         1.0f,
         9,
         64,
         1920,
         20,
         {684, 170, 1, 9}},
        {"one gauge: one cell wide, two strips",
         Flow::column,
         1.0f,
         1,
         64,
         1920,
         960,
         {76, 216, 1, 1}},
        {"two with room for two rows stack and take two strips",
         Flow::column,
         1.0f,
         2,
         64,
         1920,
         152 + 128,
         {76, 280, 2, 1}},
        {"two side by side take one strip",
         Flow::column,
         1.0f,
         2,
         64,
         1920,
         106 + 64,
         {152, 170, 1, 2}},
        {"pitch 76 with a detail line",
         Flow::column,
         1.0f,
         9,
         76,
         1920,
         106 + 4 * 76,
         {228, 334, 3, 3}},
        {"nine at 1.5: rounded cells", Flow::column, 1.5f, 9, 76, 1920, 1000, {228, 729, 5, 2}},
        {"nine at 2.0 in one tall column",
         Flow::column,
         2.0f,
         9,
         64,
         3840,
         2000,
         {152, 1456, 9, 1}},
        // Rows: 110 + 36 + 2 x 14 fixed width, 12 padding, at least 2 x 12 + 34 high.
        {"row, all hidden", Flow::row_ltr, 1.0f, 0, 64, 960, 1040, {174, 58, 0, 0}},
        {"row, seven with room for five even out to four and three",
         Flow::row_ltr,
         1.0f,
         7,
         64,
         174 + 5 * 76,
         1040,
         {478, 140, 2, 4}},
        {"row, seven in one row", Flow::row_rtl, 1.0f, 7, 64, 960, 1040, {706, 76, 1, 7}},
        {"row, no room: one column", Flow::row_rtl, 1.0f, 3, 64, 100, 1040, {250, 204, 3, 1}},
        {"row, one gauge", Flow::row_ltr, 1.0f, 1, 64, 960, 1040, {250, 76, 1, 1}},
        {"row at 1.5", Flow::row_ltr, 1.5f, 4, 76, 1280, 1400, {717, 132, 1, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel_size(c.flow, c.scale, c.count, c.pitch, c.room_w, c.room_h), c.expected)
            << c.name;
    }
}

// The monitor is found by the handle's centre, and the handle is then pushed fully inside that
// monitor's work area. At x = -30 the centre is at -6, still on the left monitor, so the handle
// moves back to -48 and not across to the primary one. The default corner keeps a margin of half a
// handle: 1920 - 48 - 24 = 1848 and 1040 - 48 - 24 = 968, or 1920 - 72 - 36 = 1812 at 1.5.
TEST(Layout, ClampPositionKeepsTheHandleOnAWorkArea) {
    const std::vector<Monitor> one{primary};
    const std::vector<Monitor> two{primary, left_monitor};
    const struct {
        const char* name;
        const std::vector<Monitor>* monitors;
        // The first member tells whether a position was saved; without one the coordinates are
        // ignored. The expected results all have it set.
        HandlePosition position;
        float scale;
        HandlePosition expected;
    } cases[] = {
        {"no saved position: the default corner", &one, {false, 0, 0}, 1.0f, {true, 1848, 968}},
        {"default corner at 1.5", &one, {false, 0, 0}, 1.5f, {true, 1812, 932}},
        {"on no monitor: the default corner", &one, {true, -5000, 300}, 1.0f, {true, 1848, 968}},
        {"sticking out 10 on the right is pulled in",
         &one,
         {true, 1882, 500},
         1.0f,
         {true, 1872, 500}},
        {"on the taskbar is lifted onto the work area",
         &one,
         {true, 600, 1030},
         1.0f,
         {true, 600, 992}},
        {"inside stays", &one, {true, 100, 200}, 1.0f, {true, 100, 200}},
        {"on the left monitor stays there", &two, {true, -700, 500}, 1.0f, {true, -700, 500}},
        {"under the left monitor's top taskbar moves down",
         &two,
         {true, -700, 5},
         1.0f,
         {true, -700, 30}},
        {"sticking out of the left monitor is pulled back onto it",
         &two,
         {true, -30, 500},
         1.0f,
         {true, -48, 500}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_position(c.position, c.scale, *c.monitors), c.expected) << c.name;
    }
}

TEST(Layout, ClampPositionLetsTheTopLeftEdgeWinOnATinyWorkArea) {
    // The handle's centre is on the monitor, but its work area is smaller than the handle.
    const std::vector<Monitor> tiny{{{0, 0, 100, 100}, {0, 0, 40, 30}}};
    // The right and bottom limits would give 40 - 48 = -8 and 30 - 48 = -18. The left and top
    // limits must be applied last to bring both back to 0, so that the handle's top left corner
    // stays reachable.
    EXPECT_EQ(clamp_position({true, 10, 10}, 1.0f, tiny), (HandlePosition{true, 0, 0}));
    EXPECT_EQ(clamp_position({true, 60, 60}, 1.0f, tiny), (HandlePosition{true, 0, 0}));
    // With no monitors there is nothing to clamp to, and a saved position comes back unchanged.
    EXPECT_EQ(clamp_position({true, 5, 5}, 1.0f, {}), (HandlePosition{true, 5, 5}));
}

// monitor_at needs the point to be on a monitor, while nearest_monitor falls back to the closest
// one and is empty just for an empty list. Left and top edges count as inside, which gives x = 0,
// where the two monitors meet, to the primary one alone.
TEST(Layout, MonitorLookup) {
    const std::vector<Monitor> two{primary, left_monitor};
    EXPECT_EQ(monitor_at(two, 10, 10), std::optional<std::size_t>(0));
    EXPECT_EQ(monitor_at(two, -1, 10), std::optional<std::size_t>(1));
    EXPECT_EQ(monitor_at(two, 1920, 10), std::nullopt) << "right and bottom edges are outside";
    // The left monitor ends at y = 1024 and the primary one begins at x = 0, so this point lies in
    // the corner that neither covers.
    EXPECT_EQ(monitor_at(two, -10, 1050), std::nullopt);
    EXPECT_EQ(nearest_monitor(two, -10, 1050), std::optional<std::size_t>(0))
        << "27 below the left monitor, but only 10 left of the primary one";
    EXPECT_EQ(nearest_monitor(two, -1300, 10), std::optional<std::size_t>(1));
    EXPECT_EQ(nearest_monitor({}, 0, 0), std::nullopt);
}

// The window is the box around handle and panel, with a gap of 8 between them when there is room.
// A column prefers the side with more room and goes up on a tie: at y = 126 on the small monitor,
// 126 - 8 and 300 - 126 - 48 - 8 both leave 118. A row prefers its reading direction and switches
// when the panel does not fit there: at x = 410 on the narrow monitor it would end at 410 + 56 +
// 402 = 868, past 850, so it opens left, ending exactly at 0.
TEST(Layout, PlaceWindowOpensThePanelWhereThereIsRoom) {
    const std::vector<Monitor> one{primary};
    const std::vector<Monitor> small{{{0, 0, 800, 300}, {0, 0, 800, 300}}};
    // Too narrow for a 402-wide row panel on both sides of a handle at x = 392 or 410.
    const std::vector<Monitor> narrow{{{0, 0, 850, 600}, {0, 0, 850, 600}}};
    const struct {
        const char* name;
        const std::vector<Monitor>* monitors;
        // Flow, scale, whether the panel is open, the handle's screen position, the number of
        // gauges and the pitch.
        PlaceRequest request;
        // The window is in screen coordinates, the handle and the panel are relative to the
        // window. In these cases the window's corner plus the handle's offset gives back the
        // requested position, as in 1834 + 14 = 1848: opening the panel must not make the handle
        // jump.
        Placement expected;
    } cases[] = {
        {"closed: the handle square",
         &one,
         {Flow::column, 1.0f, false, 1848, 968, 5, 64},
         {{1848, 968, 1896, 1016}, {0, 0, 48, 48}, false, {}, 0, 0}},
        {"column near the bottom opens up",
         &one,
         {Flow::column, 1.0f, true, 1848, 968, 3, 64},
         {{1834, 616, 1910, 1016}, {14, 352, 62, 400}, true, {0, 0, 76, 344}, 3, 1}},
        {"column near the top opens down",
         &one,
         {Flow::column, 1.0f, true, 900, 10, 3, 64},
         {{886, 10, 962, 410}, {14, 0, 62, 48}, true, {0, 56, 76, 400}, 3, 1}},
        {"column at the left edge is pulled onto the work area",
         &one,
         {Flow::column, 1.0f, true, 0, 968, 9, 64},
         {{0, 232, 76, 1016}, {0, 736, 48, 784}, true, {0, 0, 76, 728}, 9, 1}},
        // 118 above and below: the one-gauge panel (216 high) fits neither side, so it is pulled
        // into the work area over the handle, which stays put.
        {"column with equal room opens up, kept on the screen",
         &small,
         {Flow::column, 1.0f, true, 400, 126, 1, 64},
         {{386, 0, 462, 216}, {14, 126, 62, 174}, true, {0, 0, 76, 216}, 1, 1}},
        {"column with more room below opens down, kept on the screen",
         &small,
         {Flow::column, 1.0f, true, 400, 125, 1, 64},
         {{386, 84, 462, 300}, {14, 41, 62, 89}, true, {0, 0, 76, 216}, 1, 1}},
        {"row left to right opens right",
         &one,
         {Flow::row_ltr, 1.0f, true, 10, 500, 3, 64},
         {{10, 500, 468, 576}, {0, 0, 48, 48}, true, {56, 0, 458, 76}, 1, 3}},
        {"row left to right near the right edge opens left",
         &one,
         {Flow::row_ltr, 1.0f, true, 1848, 500, 3, 64},
         {{1438, 500, 1896, 576}, {410, 0, 458, 48}, true, {0, 0, 402, 76}, 1, 3}},
        {"row right to left opens left",
         &one,
         {Flow::row_rtl, 1.0f, true, 1848, 500, 3, 64},
         {{1438, 500, 1896, 576}, {410, 0, 458, 48}, true, {0, 0, 402, 76}, 1, 3}},
        {"row right to left near the left edge opens right",
         &one,
         {Flow::row_rtl, 1.0f, true, 10, 500, 3, 64},
         {{10, 500, 468, 576}, {0, 0, 48, 48}, true, {56, 0, 458, 76}, 1, 3}},
        // A panel that exactly reaches the work area's edge fits on that side.
        {"column whose panel exactly reaches the top opens up",
         &one,
         {Flow::column, 1.0f, true, 900, 352, 3, 64},
         {{886, 0, 962, 400}, {14, 352, 62, 400}, true, {0, 0, 76, 344}, 3, 1}},
        {"row left to right exactly reaching the right edge opens right",
         &one,
         {Flow::row_ltr, 1.0f, true, 1462, 500, 3, 64},
         {{1462, 500, 1920, 576}, {0, 0, 48, 48}, true, {56, 0, 458, 76}, 1, 3}},
        {"row right to left exactly reaching the left edge opens left",
         &one,
         {Flow::row_rtl, 1.0f, true, 410, 500, 3, 64},
         {{0, 500, 458, 576}, {410, 0, 458, 48}, true, {0, 0, 402, 76}, 1, 3}},
        {"row left to right with no room on the right exactly reaching the left edge opens left",
         &narrow,
         {Flow::row_ltr, 1.0f, true, 410, 100, 3, 64},
         {{0, 100, 458, 176}, {410, 0, 458, 48}, true, {0, 0, 402, 76}, 1, 3}},
        {"row right to left with no room on the left exactly reaching the right edge opens right",
         &narrow,
         {Flow::row_rtl, 1.0f, true, 392, 100, 3, 64},
         {{392, 100, 850, 176}, {0, 0, 48, 48}, true, {56, 0, 458, 76}, 1, 3}},
        {"row near the bottom is lifted to fit",
         &one,
         {Flow::row_ltr, 1.0f, true, 10, 990, 3, 76},
         {{10, 952, 468, 1040}, {0, 38, 48, 86}, true, {56, 0, 458, 88}, 1, 3}},
    };
    for (const auto& c : cases) {
        const Placement p = place_window(c.request, *c.monitors);
        EXPECT_EQ(p, c.expected) << c.name << ": window " << p.window.left << "," << p.window.top
                                 << "," << p.window.right << "," << p.window.bottom << " panel "
                                 << p.panel.left << "," << p.panel.top << "," << p.panel.right
                                 << "," << p.panel.bottom;
    }
}

// Steps are 76 across and one pitch down, both scaled. A column fills downward, so with three rows
// index 3 starts the second column at 38 + 76 = 114. A row fills across, so with four columns
// index 4 starts the second row at 51 + 64 = 115. Right to left mirrors x from the panel's right
// edge: 488 - 88 = 400. A grid with zero rows is treated as having one, which puts index 2 at 38 +
// 2 x 76 = 190.
TEST(Layout, CellCentres) {
    const Rect column_panel{0, 0, 228, 298};
    // Placed away from the origin, so a centre that forgets to add the panel's left or top comes
    // out wrong.
    const Rect row_panel{10, 20, 488, 160};
    const struct {
        const char* name;
        Flow flow;
        float scale;
        Grid grid;
        const Rect* panel;
        std::int32_t index;
        PointF expected;
    } cases[] = {
        {"column first", Flow::column, 1.0f, {3, 3, 64}, &column_panel, 0, {38, 67}},
        {"column fills downward", Flow::column, 1.0f, {3, 3, 64}, &column_panel, 1, {38, 131}},
        {"column then rightward", Flow::column, 1.0f, {3, 3, 64}, &column_panel, 3, {114, 67}},
        {"column pitch 76", Flow::column, 1.0f, {3, 3, 76}, &column_panel, 2, {38, 219}},
        {"column at 1.5", Flow::column, 1.5f, {3, 3, 76}, &column_panel, 4, {171, 214.5f}},
        {"column without rows counts one per column",
         Flow::column,
         1.0f,
         {0, 0, 64},
         &column_panel,
         2,
         {190, 67}},
        {"row first, after the icon", Flow::row_ltr, 1.0f, {2, 4, 64}, &row_panel, 0, {98, 51}},
        {"row fills rightward", Flow::row_ltr, 1.0f, {2, 4, 64}, &row_panel, 3, {326, 51}},
        {"row then downward", Flow::row_ltr, 1.0f, {2, 4, 64}, &row_panel, 4, {98, 115}},
        {"right to left starts at the right",
         Flow::row_rtl,
         1.0f,
         {2, 4, 64},
         &row_panel,
         0,
         {400, 51}},
        {"right to left fills leftward", Flow::row_rtl, 1.0f, {2, 4, 64}, &row_panel, 1, {324, 51}},
        {"row at 2.0", Flow::row_ltr, 2.0f, {1, 4, 76}, &row_panel, 1, {338, 82}},
    };
    for (const auto& c : cases) {
        const PointF p = cell_centre(c.flow, c.scale, c.grid, *c.panel, c.index);
        EXPECT_EQ(p, c.expected) << c.name << ": " << p.x << "," << p.y;
    }
}

// Buttons stand 38 apart, with their centres 29 above a column's bottom edge or at mid-height in a
// row: (20 + 160) / 2 = 90. A column narrower than 118 cannot hold three side by side, so Wi-Fi
// moves to a second strip 46 higher: 216 - 29 - 46 = 141. This is why panel_size reserves two
// strips for a panel one cell wide.
TEST(Layout, ButtonCentres) {
    const Rect wide{0, 0, 228, 298};
    const Rect narrow{0, 0, 76, 216};
    const Rect row{10, 20, 488, 160};
    // Wider than 118 pixels would suggest at first sight, but the limit scales as well: 118 x 1.5
    // = 177, so 114 still takes two strips.
    const Rect narrow_at_1_5{0, 0, 114, 300};
    const struct {
        const char* name;
        Flow flow;
        float scale;
        const Rect* panel;
        // Cast to DockButton below: 0 is the menu, 1 Bluetooth and 2 Wi-Fi, so the enumerators'
        // order matters here.
        std::int32_t button;
        PointF expected;
    } cases[] = {
        {"wide column: menu on the right", Flow::column, 1.0f, &wide, 0, {152, 269}},
        {"wide column: Bluetooth in the middle", Flow::column, 1.0f, &wide, 1, {114, 269}},
        {"wide column: Wi-Fi on the left", Flow::column, 1.0f, &wide, 2, {76, 269}},
        {"narrow column: menu right in the lower strip", Flow::column, 1.0f, &narrow, 0, {57, 187}},
        {"narrow column: Bluetooth left in the lower strip",
         Flow::column,
         1.0f,
         &narrow,
         1,
         {19, 187}},
        {"narrow column: Wi-Fi centred above", Flow::column, 1.0f, &narrow, 2, {38, 141}},
        {"narrow at 1.5 is 114 wide, below 118 x 1.5",
         Flow::column,
         1.5f,
         &narrow_at_1_5,
         2,
         {57, 187.5f}},
        {"left to right: menu outermost on the right", Flow::row_ltr, 1.0f, &row, 0, {457, 90}},
        {"left to right: Wi-Fi innermost", Flow::row_ltr, 1.0f, &row, 2, {381, 90}},
        {"right to left: menu outermost on the left", Flow::row_rtl, 1.0f, &row, 0, {41, 90}},
        {"right to left at 2.0", Flow::row_rtl, 2.0f, &row, 1, {148, 90}},
    };
    for (const auto& c : cases) {
        const PointF p =
            button_centre(c.flow, c.scale, *c.panel, static_cast<DockButton>(c.button));
        EXPECT_EQ(p, c.expected) << c.name << ": " << p.x << "," << p.y;
    }
}

// Each size is scaled from its unrounded base and rounded once at the end. The second and third
// sizes show it: 11 and 10 at scale 1 become 21 and 19 at 2.0, not 22 and 20, which fits bases of
// 10.5 and 9.5. Halves go up: 30 x 1.25 = 37.5 gives 38.
TEST(Layout, FontAndIconSizesPerScale) {
    EXPECT_EQ(paint_sizes(1.0f), (PaintSizes{11, 11, 10, 15, 30}));
    EXPECT_EQ(paint_sizes(1.5f), (PaintSizes{17, 16, 14, 23, 45}));
    EXPECT_EQ(paint_sizes(2.0f), (PaintSizes{22, 21, 19, 30, 60}));
    EXPECT_EQ(paint_sizes(1.25f), (PaintSizes{14, 13, 12, 19, 38}));
}

// The default corner and the panel's placement rest on these numbers: the margin keeps the handle
// off the work area's edges, the gap separates it from the panel.
TEST(Layout, HandleMetrics) {
    const struct {
        float scale;
        std::int32_t size, half, margin, gap;
    } cases[] = {{1.0f, 48, 24, 24, 8},
                 {1.25f, 60, 30, 30, 10},
                 {1.5f, 72, 36, 36, 12},
                 {1.75f, 84, 42, 42, 14},
                 {2.0f, 96, 48, 48, 16}};
    for (const auto& c : cases) {
        const HandleMetrics m = handle_metrics(c.scale);
        EXPECT_EQ(m.size, c.size) << c.scale;
        EXPECT_EQ(m.half, c.half) << c.scale;
        EXPECT_EQ(m.margin, c.margin) << c.scale;
        EXPECT_EQ(m.gap, c.gap) << c.scale;
    }
}

// An item is its text plus 44 wide and plus 10 high, with a least height of 26, all scaled by dpi
// / 96. At 144 dpi a text of 150 x 22 gives 150 + 66 = 216 and the least height 39, since 22 + 15
// = 37 is lower.
TEST(Layout, MenuItems) {
    EXPECT_EQ(menu_item_size(96, 100, 15), (ItemSize{144, 26}));
    EXPECT_EQ(menu_item_size(144, 150, 22), (ItemSize{216, 39}));
    EXPECT_EQ(menu_item_size(96, 0, 0), (ItemSize{44, 26}));
    EXPECT_EQ(menu_item_size(96, 80, 20), (ItemSize{124, 30})) << "a tall text sets the height";
    // A dpi below 96 is raised to 96, so the measures do not shrink under their normal size.
    EXPECT_EQ(menu_dpi(72), 96u);
    EXPECT_EQ(menu_dpi(144), 144u);
    // The height is 12 at 96 dpi and grows with the dpi: 12 x 120 / 96 = 15. It is negative
    // because Windows fonts read a negative height as the character height without the internal
    // leading.
    EXPECT_EQ(menu_font_height(96), -12);
    EXPECT_EQ(menu_font_height(144), -18);
    EXPECT_EQ(menu_font_height(120), -15);
    // The item starts at y = 40, as one further down a menu does, and both boxes must keep its top
    // and bottom. Just the insets from left and right scale: the text begins 30 in and ends 10
    // short at 96 dpi, 45 and 15 at 144.
    const Rect item{0, 40, 200, 66};
    EXPECT_EQ(menu_glyph_box(96, item), (Rect{6, 40, 26, 66}));
    EXPECT_EQ(menu_text_box(96, item), (Rect{30, 40, 190, 66}));
    EXPECT_EQ(menu_glyph_box(144, item), (Rect{9, 40, 39, 66}));
    EXPECT_EQ(menu_text_box(144, item), (Rect{45, 40, 185, 66}));
}

}  // namespace
}  // namespace brim
