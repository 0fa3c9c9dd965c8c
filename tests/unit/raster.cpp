// The rasteriser's exact pixel words: Blend's rounding and premultiplication, coverage on the
// exact radius, the bar's edge ramps, the arc's quarter and full turn, clipping at the canvas
// edges, and the rounded panel pass on a panel too narrow for its radius limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/raster.hpp"

namespace brim {
namespace {

// A canvas over its own words, with guard words before and after it that nothing may touch.
struct Frame {
    static constexpr std::size_t guard = 64;
    static constexpr std::uint32_t guard_word = 0xDEADBEEF;
    std::int32_t width, height;
    std::vector<std::uint32_t> storage;
    Canvas canvas;

    Frame(std::int32_t w, std::int32_t h, std::uint32_t fill = 0)
        : width(w), height(h), storage(guard * 2 + static_cast<std::size_t>(w) * h, guard_word) {
        std::fill(storage.begin() + guard, storage.end() - guard, fill);
        canvas = {storage.data() + guard, w, h, static_cast<std::size_t>(w) * h};
    }
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return storage[guard + static_cast<std::size_t>(y) * width + x];
    }
    std::vector<std::uint32_t> words() const {
        return {storage.begin() + guard, storage.end() - guard};
    }
    bool guards_intact() const {
        for (std::size_t i = 0; i < guard; ++i) {
            if (storage[i] != guard_word || storage[storage.size() - 1 - i] != guard_word) {
                return false;
            }
        }
        return true;
    }
};

TEST(Raster, BlendRoundsHalvesAwayFromZeroAndStaysPremultiplied) {
    const struct {
        const char* name;
        std::uint32_t under;
        std::uint32_t colour;
        float coverage;
        std::uint32_t expected;
    } cases[] = {
        {"full coverage replaces the pixel", 0x80102030, 0x123456, 1.0f, 0xFF123456},
        {"full coverage over transparent", 0x00000000, 0xE4E4E7, 1.0f, 0xFFE4E4E7},
        // 127.5 gives 128; 228 / 2 = 114; 231 / 2 = 115.5 gives 116.
        {"half over transparent", 0x00000000, 0xE4E4E7, 0.5f, 0x80727274},
        {"half over opaque white", 0xFFFFFFFF, 0x000000, 0.5f, 0xFF808080},
        {"quarter over opaque", 0xFF232326, 0xEF4444, 0.25f, 0xFF562B2E},
        {"zero coverage changes nothing", 0x11223344, 0xFFFFFF, 0.0f, 0x11223344},
        {"negative coverage changes nothing", 0x11223344, 0xFFFFFF, -0.5f, 0x11223344},
        // Above 1 the channels overshoot and saturate at 0 and 255.
        {"coverage above one saturates", 0xFFFFFFFF, 0x000000, 2.0f, 0xFF000000},
    };
    for (const auto& c : cases) {
        Frame f(1, 1, c.under);
        blend(f.canvas, 0, 0, c.colour, c.coverage);
        EXPECT_EQ(f.at(0, 0), c.expected) << c.name << std::hex << " got 0x" << f.at(0, 0);
    }
}

TEST(Raster, BlendOutsideTheCanvasWritesNothing) {
    Frame f(3, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 1}, {-1, -1}}) {
        blend(f.canvas, x, y, 0xFFFFFF, 1.0f);
    }
    EXPECT_EQ(f.words(), std::vector<std::uint32_t>(6, 0));
    EXPECT_TRUE(f.guards_intact());
}

TEST(Raster, APixelCentreOnTheRadiusGetsHalfCoverage) {
    // Centre on a pixel centre: pixel (7, 4) has its centre 3 to the right, exactly on r = 3.
    Frame discs(10, 10);
    disc(discs.canvas, 4.5f, 4.5f, 3.0f, 0xFFFFFF);
    EXPECT_EQ(discs.at(7, 4), 0x80808080u);
    EXPECT_EQ(discs.at(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(discs.at(8, 4), 0u);  // a whole pixel outside

    Frame rings(10, 10);
    ring(rings.canvas, 4.5f, 4.5f, 3.0f, 1.0f, 0xFFFFFF);
    EXPECT_EQ(rings.at(7, 4), 0x80808080u);  // outer edge
    EXPECT_EQ(rings.at(6, 4), 0x80808080u);  // inner edge, d = 2 = r - w
    EXPECT_EQ(rings.at(5, 4), 0u);           // the hole
}

TEST(Raster, ARingWiderThanItsRadiusIsADisc) {
    Frame a(24, 24), b(24, 24);
    ring(a.canvas, 11.3f, 12.6f, 7.25f, 9.0f, 0x22C55E);
    disc(b.canvas, 11.3f, 12.6f, 7.25f, 0x22C55E);
    EXPECT_EQ(a.words(), b.words());
    EXPECT_EQ(a.at(11, 12), 0xFF22C55Eu);
}

TEST(Raster, BarEdgesRampByTheDistanceToTheNearerEdge) {
    Frame f(16, 3);
    bar(f.canvas, 10.25f, 1.0f, 12.75f, 2.0f);
    // Coverages 0.75, 1, 0.75 in 0xE4E4E7: alpha 191.25 gives 191, red 171, blue 173.25 gives 173.
    const std::uint32_t three_quarters = 0xBFABABAD;
    const std::uint32_t expected_row[16] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, three_quarters, 0xFFE4E4E7, three_quarters, 0, 0, 0};
    for (std::int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(f.at(x, 1), expected_row[x]) << "column " << x;
        EXPECT_EQ(f.at(x, 0), 0u) << "row 0 is above the bar, column " << x;
        EXPECT_EQ(f.at(x, 2), 0u) << "row 2 is below the bar, column " << x;
    }
}

TEST(Raster, BarWithItsStartNotBelowItsEndDrawsNothing) {
    Frame f(8, 8);
    bar(f.canvas, 5.0f, 1.0f, 5.0f, 6.0f);
    bar(f.canvas, 1.0f, 4.0f, 6.0f, 3.0f);
    EXPECT_EQ(f.words(), std::vector<std::uint32_t>(64, 0));
}

TEST(Raster, AQuarterArcRunsFromTwelveToThreeWithSoftEnds) {
    Frame f(40, 40);
    arc(f.canvas, 20.5f, 20.5f, 10.0f, 3.0f, 0.25f, 0x22C55E);
    Frame full(40, 40);
    ring(full.canvas, 20.5f, 20.5f, 10.0f, 3.0f, 0x22C55E);
    // Straight above and straight right of the centre the angle sits on the arc's ends: half
    // coverage (alpha 128, 0x22/2 = 17, 197/2 = 98.5 gives 99, 94/2 = 47).
    const std::uint32_t half = 0x8011632F;
    const struct {
        const char* where;
        std::int32_t x, y;
        std::uint32_t expected;
    } cases[] = {
        {"12 o'clock end", 20, 11, half},
        {"3 o'clock end", 29, 20, half},
        {"middle of the quarter", 26, 14, full.at(26, 14)},
        {"just left of 12 o'clock", 19, 11, 0},
        {"just below 3 o'clock", 29, 21, 0},
        {"6 o'clock", 20, 29, 0},
        {"9 o'clock", 11, 20, 0},
        {"lower left", 13, 27, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.at(c.x, c.y), c.expected) << c.where << std::hex << " got 0x" << f.at(c.x, c.y);
    }
    EXPECT_EQ(full.at(26, 14), 0xFF22C55Eu);
}

TEST(Raster, AFullArcIsTheRing) {
    const struct {
        float cx, cy, r, w;
    } cases[] = {{20.5f, 20.5f, 10.0f, 3.0f},
                 {19.73f, 21.1f, 18.5f, 3.0f},
                 {22.0f, 22.0f, 27.75f, 4.5f},
                 {25.0f, 23.5f, 16.5f, 1.5f}};
    for (const auto& c : cases) {
        for (float fraction : {1.0f, 1.5f}) {
            Frame a(48, 48), b(48, 48);
            arc(a.canvas, c.cx, c.cy, c.r, c.w, fraction, 0xF59E0B);
            ring(b.canvas, c.cx, c.cy, c.r, c.w, 0xF59E0B);
            EXPECT_EQ(a.words(), b.words()) << "radius " << c.r << " fraction " << fraction;
        }
    }
}

// A shape crossing the canvas edge changes only pixels inside, and those exactly as on a larger
// canvas: nothing wraps into a neighbouring row and nothing is written past either end.
TEST(Raster, ShapesAreClippedAtEveryCanvasEdge) {
    constexpr std::int32_t w = 20, h = 14, margin = 12;
    const struct {
        const char* edge;
        float cx, cy;
    } cases[] = {{"left", 1.5f, 7.0f},       {"right", 18.75f, 6.25f},
                 {"top", 9.375f, 0.375f},    {"bottom", 10.0f, 13.75f},
                 {"top left", -2.0f, -1.5f}, {"bottom right", 21.0f, 15.25f},
                 {"beyond all", 10.0f, 7.0f}};
    for (const auto& c : cases) {
        const float r = std::string_view(c.edge) == "beyond all" ? 30.0f : 6.5f;
        Frame small(w, h), big(w + 2 * margin, h + 2 * margin);
        auto draw = [&](Canvas& canvas, float dx, float dy) {
            ring(canvas, c.cx + dx, c.cy + dy, r, 2.5f, 0x3B82F6);
            arc(canvas, c.cx + dx, c.cy + dy, r - 3.0f, 2.0f, 0.6f, 0xEF4444);
            disc(canvas, c.cx + dx, c.cy + dy, 2.0f, 0x232326);
            bar(canvas, c.cx + dx - 8.0f, c.cy + dy - 1.25f, c.cx + dx + 8.0f, c.cy + dy + 1.25f);
        };
        draw(small.canvas, 0.0f, 0.0f);
        draw(big.canvas, margin, margin);
        EXPECT_TRUE(small.guards_intact()) << c.edge;
        bool touched = false;
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(small.at(x, y), big.at(x + margin, y + margin))
                    << c.edge << " at " << x << "," << y;
                touched = touched || small.at(x, y) != 0;
            }
        }
        EXPECT_TRUE(touched) << c.edge << ": the shape should reach into the canvas";
    }
}

TEST(Raster, PanelPassOnANarrowPanelUsesHalfTheShortSideAsRadius) {
    // 30 wide and 100 high with a radius limit of 38: the radius is 15, so the short sides are
    // semicircles. The fill is the system's: colour without alpha.
    constexpr std::uint32_t fill = 0x00232326;
    constexpr std::uint32_t border = 0xFF38383D;
    Frame f(40, 110, fill);
    rounded_panel_pass(f.canvas, Rect{0, 0, 30, 100}, 38.0f, 1.0f, 0x38383D);
    const struct {
        const char* where;
        std::int32_t x, y;
        std::uint32_t expected;
    } cases[] = {
        {"square corner cleared", 0, 0, 0},
        {"outside the top semicircle", 3, 3, 0},
        // With a radius of 38 this pixel would lie outside the shape.
        {"where the semicircle meets the side", 0, 15, border},
        {"left side's border", 0, 50, border},
        {"right side's border", 29, 50, border},
        {"inside the border", 1, 50, 0xFF232326},
        {"middle", 15, 50, 0xFF232326},
        {"outside the bottom semicircle", 2, 97, 0},
        {"below the panel untouched", 15, 100, fill},
        {"right of the panel untouched", 30, 50, fill},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.at(c.x, c.y), c.expected) << c.where << std::hex << " got 0x" << f.at(c.x, c.y);
    }
    // The edge of the semicircle is soft and premultiplied: channels never exceed alpha.
    for (std::int32_t x = 0; x < 30; ++x) {
        const std::uint32_t word = f.at(x, 2);
        const std::uint32_t a = word >> 24;
        EXPECT_LE((word >> 16) & 0xFF, a) << "column " << x;
        EXPECT_LE(word & 0xFF, a) << "column " << x;
    }
}

TEST(Raster, PanelPassStaysInsideTheCanvas) {
    Frame f(20, 10, 0x00232326);
    rounded_panel_pass(f.canvas, Rect{-15, -5, 35, 30}, 38.0f, 1.0f, 0x38383D);
    EXPECT_TRUE(f.guards_intact());
    EXPECT_EQ(f.at(10, 5), 0xFF232326u);
}

TEST(Raster, FillLeavesTheColourWithoutAlphaInsideTheCanvasOnly) {
    Frame f(4, 3);
    fill_rect(f.canvas, Rect{-2, 1, 3, 9}, 0xAB232326);
    const std::vector<std::uint32_t> expected = {0,        0,        0,        0,  //
                                                 0x232326, 0x232326, 0x232326, 0,
                                                 0x232326, 0x232326, 0x232326, 0};
    EXPECT_EQ(f.words(), expected);
    EXPECT_TRUE(f.guards_intact());
}

}  // namespace
}  // namespace brim
