// The rasteriser's shortcuts (runs skipped or filled, the arc's sectors without atan2, the panel's
// repeated rows and shared columns, mirror pixels) against a plain reference kept here: every
// pixel of every shape's box worked out with the coverage formula and blended, over many random
// shapes, sizes, scales and sub-pixel positions. Any pixel word that differs is a wrong shortcut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "core/raster.hpp"

namespace brim {
namespace {

// ---- The reference: the formulas, pixel by pixel ----

float clamp01(float v) {
    // The argument order matters for NaN: std::max(0.0f, NaN) returns its first argument, so NaN
    // becomes 0. With the arguments swapped, NaN would pass through.
    return std::min(1.0f, std::max(0.0f, v));
}

std::uint32_t nearest_byte(float v) {
    // The negated comparison catches NaN as well as zero and negative values, which must not reach
    // the cast to an unsigned integer.
    if (!(v > 0.0f)) return 0;
    const float r = std::round(v);  // halves away from zero
    // The upper limit is applied before the cast, so 254.5 rounds to 255 and anything larger stays
    // at 255 instead of spilling into the next channel.
    return r >= 255.0f ? 255u : static_cast<std::uint32_t>(r);
}

// Moves each byte of the stored word towards the colour by the coverage c, and the top byte
// towards 255. A byte of 100 under a colour byte of 200 at c = 0.25 becomes 100 * 0.75 + 200 *
// 0.25 = 125.
void reference_blend(std::vector<std::uint32_t>& words, std::size_t length, std::int32_t width,
                     std::int32_t height, std::int64_t x, std::int64_t y, std::uint32_t colour,
                     float c) {
    // x and y are checked separately because x = -1 on row 1 would otherwise index the last pixel
    // of row 0. Zero or NaN coverage leaves the word exactly as it was.
    if (x < 0 || y < 0 || x >= width || y >= height || !(c > 0.0f)) return;
    const std::size_t i = static_cast<std::size_t>(x + y * width);
    // The usable length can end partway through the last row, so a pixel inside width and height
    // can still be out of reach.
    if (i >= length) return;
    const std::uint32_t d = words[i];
    // The pictures are compared bit for bit, so the form of this arithmetic counts: an
    // algebraically equal one, such as d + (over - d) * c, can round to another byte.
    const float e = 1.0f - c;
    auto mix = [&](int shift, std::uint32_t over) {
        return nearest_byte(static_cast<float>((d >> shift) & 0xFF) * e +
                            static_cast<float>(over) * c);
    };
    words[i] = mix(24, 255) << 24 | mix(16, (colour >> 16) & 0xFF) << 16 |
               mix(8, (colour >> 8) & 0xFF) << 8 | mix(0, colour & 0xFF);
}

std::int64_t trunc_to_int(float v) {
    // Truncation goes towards zero, so a negative lower bound of -3.5 becomes -3 and not -4. Only
    // columns or rows left of or above the picture are lost that way, and those are never written.
    return static_cast<std::int64_t>(std::trunc(v));
}

// The distance and the angle as the rasteriser defines them: worked out in double, rounded once.
float distance(float dx, float dy) {
    // The square of a float is exact in double, as two 24-bit significands multiply to at most 48
    // bits. Squaring in float would round early and could change the last bit of the distance, and
    // with it a pixel.
    return static_cast<float>(
        std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// The vector holds all width * height words even when length is smaller. The words past length
// must stay untouched, and because same_words compares them too, a write beyond the limit shows up
// as a difference.
struct Picture {
    std::int32_t width = 0, height = 0;
    std::size_t length = 0;  // words the shapes may touch; at most width * height
    std::vector<std::uint32_t> words;

    // The canvas points into this picture's own vector, so it must not outlive the picture or a
    // reallocation of words.
    Canvas canvas() { return {words.data(), width, height, length}; }
};

// Visits the circle's box grown by one pixel and hands cover the offset of each pixel's centre
// from the circle's centre. One pixel is enough because coverage reaches zero at r + 0.5: with cx
// = 10 and r = 3 the columns run from 6 to 14, and the centre of column 13, 3.5 away, already gets
// 3 - 3.5 + 0.5 = 0.
template <typename Cover>
void reference_round(Picture& p, float cx, float cy, float r, std::uint32_t colour, Cover cover) {
    for (std::int64_t y = trunc_to_int(cy - r - 1.0f); y <= trunc_to_int(cy + r + 1.0f); ++y) {
        for (std::int64_t x = trunc_to_int(cx - r - 1.0f); x <= trunc_to_int(cx + r + 1.0f); ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            reference_blend(p.words, p.length, p.width, p.height, x, y, colour,
                            cover(dx, dy, distance(dx, dy)));
        }
    }
}

float ring_cover(float r, float w, float d) {
    return clamp01(w - r + d + 0.5f) * clamp01(r - d + 0.5f);
}

void reference_ring(Picture& p, float cx, float cy, float r, float w, std::uint32_t colour) {
    reference_round(p, cx, cy, r, colour,
                    [&](float, float, float d) { return ring_cover(r, w, d); });
}

// Angles start at the top and grow clockwise, since y points down: atan2(dx, -dy) is 0 straight
// above the centre and a quarter turn to its right. A fraction of 0.25 therefore covers the upper
// right quarter.
void reference_arc(Picture& p, float cx, float cy, float r, float w, float fraction,
                   std::uint32_t colour) {
    const float sweep = fraction * 6.2831855f;
    reference_round(p, cx, cy, r, colour, [&](float dx, float dy, float d) {
        const float radial = ring_cover(r, w, d);
        // A full circle has to return before the end ramps are applied, as they would leave a
        // half-covered seam at the top, where theta is 0. Pixels off the ring need no angle.
        if (radial == 0.0f || fraction >= 1.0f) return radial;
        float theta =
            static_cast<float>(std::atan2(static_cast<double>(dx), -static_cast<double>(dy)));
        // atan2 gives negative angles for the left half. A full turn is added so that they follow
        // the right half: -1.571 straight to the left becomes 4.712.
        if (theta < 0.0f) theta += 6.2831855f;
        // An angle times the distance is a length along the circle in pixels, so both ends fade
        // over about one pixel at any radius. A pixel centre exactly on either end gets half
        // coverage. Just left of the top theta is nearly a full turn, so it is the first ramp that
        // removes such a pixel, unless the sweep reaches it.
        return radial * clamp01((sweep - theta) * d + 0.5f) * clamp01(theta * d + 0.5f);
    });
}

// Half coverage falls exactly on the edge: for r = 3 a distance of 2.5 gives 1, 3 gives 0.5 and
// 3.5 gives 0. A radius of 0 still gives 0.5 to a pixel centred on the point.
void reference_disc(Picture& p, float cx, float cy, float r, std::uint32_t colour) {
    reference_round(p, cx, cy, r, colour,
                    [&](float, float, float d) { return clamp01(r - d + 0.5f); });
}

// Signed distance to a rounded rectangle's outline, negative inside; px and py are distances from
// its centre, so one quadrant serves all four. With half sizes 20 and 10 and r = 4, the point (20,
// 0) has qx = 4 and qy = -6, giving 4 + 0 - 4 = 0, on the edge. The centre gives 0 - 6 - 4 = -10.
float rounded_distance(float px, float py, float half_w, float half_h, float r) {
    const float qx = px + r - half_w;
    const float qy = py + r - half_h;
    return distance(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Unlike the other shapes, this pass reworks what is already drawn. A pixel keeps its content
// where the inner outline covers it, takes the border colour between the outlines, and is scaled
// by the outer coverage, top byte included. Outside the rounded corners the word becomes 0, even
// if something was drawn there.
void reference_panel(Picture& p, const Rect& panel, float radius_limit, float b,
                     std::uint32_t border) {
    // Widened before subtracting, because the difference of two 32-bit edges can overflow 32 bits.
    const std::int64_t w = std::int64_t{panel.right} - panel.left;
    const std::int64_t h = std::int64_t{panel.bottom} - panel.top;
    // The radius cannot exceed half the shorter side, or opposite corners would overlap: a 40 by
    // 20 panel with a limit of 16 gets 10.
    const float r = std::min(radius_limit, static_cast<float>(std::min(w, h)) * 0.5f);
    const float cx = static_cast<float>(panel.left) + static_cast<float>(w) * 0.5f;
    const float cy = static_cast<float>(panel.top) + static_cast<float>(h) * 0.5f;
    const float half_w = static_cast<float>(w) / 2.0f;
    const float half_h = static_cast<float>(h) / 2.0f;
    // The loops run over the overlap of panel and picture, so an empty panel, or one wholly
    // outside, changes nothing.
    for (std::int64_t y = std::max<std::int64_t>(0, panel.top);
         y < std::min<std::int64_t>(p.height, panel.bottom); ++y) {
        for (std::int64_t x = std::max<std::int64_t>(0, panel.left);
             x < std::min<std::int64_t>(p.width, panel.right); ++x) {
            const std::size_t i = static_cast<std::size_t>(x + y * p.width);
            if (i >= p.length) continue;
            const float px = std::fabs(static_cast<float>(x) + 0.5f - cx);
            const float py = std::fabs(static_cast<float>(y) + 0.5f - cy);
            // Panel edges lie on whole pixels, so the outermost pixel centres on a straight side
            // are 0.5 inside and get 0.5 + 0.5 = 1. Partial coverage arises only at the corners.
            const float co = clamp01(0.5f - rounded_distance(px, py, half_w, half_h, r));
            if (co == 0.0f) {
                p.words[i] = 0;
                continue;
            }
            // The inner outline moves in by b but keeps the outer radius r. A negative b moves it
            // outwards instead, which the panel test also tries.
            const float ci = clamp01(0.5f - rounded_distance(px, py, half_w - b, half_h - b, r));
            const std::uint32_t d = p.words[i];
            auto mix = [&](int shift) {
                // Both coverages are applied in float and rounded once. Rounding after the border
                // mix and again after the corner scaling could end one step away.
                return nearest_byte((static_cast<float>((d >> shift) & 0xFF) * ci +
                                     static_cast<float>((border >> shift) & 0xFF) * (1.0f - ci)) *
                                    co);
            };
            p.words[i] = nearest_byte(255.0f * co) << 24 | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
}

// Every pixel of the points' box, grown by the stroke, against every segment.
void reference_polyline(Picture& p, const std::vector<LinePoint>& points, float width,
                        std::uint32_t colour, float opacity) {
    // The box below starts from points[0], so an empty list must leave here.
    if (points.empty()) return;
    // Distance from a pixel centre to a segment: the point is projected on the line and t is
    // clamped to the ends, which rounds the caps. From (0, 0) to (10, 0), the point (13, 4)
    // projects to t = 1.3, is held at 1, and lies 5 from the end.
    auto segment = [](LinePoint a, LinePoint b, float px, float py) {
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        const double qx = static_cast<double>(px) - a.x, qy = static_cast<double>(py) - a.y;
        const double l2 = dx * dx + dy * dy;
        // A repeated point makes a segment of length zero. Without the test, 0 / 0 would give NaN;
        // with t = 0 the result is the distance to the point itself.
        const double t = l2 > 0.0 ? std::clamp((qx * dx + qy * dy) / l2, 0.0, 1.0) : 0.0;
        const double ex = qx - t * dx, ey = qy - t * dy;
        return static_cast<float>(std::sqrt(ex * ex + ey * ey));
    };
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const LinePoint& q : points) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y),
        y1 = std::max(y1, q.y);
    }
    // Coverage ends at width / 2 + 0.5, so this margin, with the extra pixel in the loops,
    // includes every touched pixel despite the truncation.
    const float r = width / 2.0f + 2.0f;
    for (std::int64_t y = trunc_to_int(y0 - r) - 1; y <= trunc_to_int(y1 + r) + 1; ++y) {
        for (std::int64_t x = trunc_to_int(x0 - r) - 1; x <= trunc_to_int(x1 + r) + 1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float d = std::numeric_limits<float>::max();
            // A lone point must still be drawn as a dot. With one point the bound is 2, so the
            // loop runs once, and the second index is held at 0, pairing the point with itself.
            // Five points give the usual four segments.
            for (std::size_t i = 0; i + 1 < std::max<std::size_t>(points.size(), 2); ++i) {
                d = std::min(
                    d, segment(points[i], points[std::min(i + 1, points.size() - 1)], px, py));
            }
            // Only the nearest segment counts and each pixel is blended once. Blending segment by
            // segment would darken the joints, most visibly at low opacity.
            reference_blend(p.words, p.length, p.width, p.height, x, y, colour,
                            clamp01(width / 2.0f + 0.5f - d) * opacity);
        }
    }
}

// ---- Random shapes ----

struct Random {
    // A fixed seed gives each test the same sequence on every run with the same standard library.
    // Each test makes its own Random, so one test's draws do not shift another's, but an extra
    // draw inside a test changes all its later shapes.
    std::mt19937 engine{20240615};

    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }
    // Both ends are included, so between(0, 4) picks among five cases and between(0, 7) spans an
    // eight-element table.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine); }

    // A coordinate: anywhere, or on a grid of halves, quarters or eighths (where pixel centres fall
    // exactly on edges and mirror pixels exist), or one float away from such a point.
    float position(float lo, float hi) {
        float v = uniform(lo, hi);
        switch (between(0, 4)) {
            case 0:
                return v;
            case 1:
                return std::round(v * 2.0f) / 2.0f;
            case 2:
                return std::round(v * 8.0f) / 8.0f;
            case 3:
                v = std::round(v * 2.0f) / 2.0f;
                // The neighbouring float on either side breaks exact symmetry by the smallest
                // possible step. A shortcut that treats nearly mirrored pixels as equal fails
                // here, though it would pass on the grid itself.
                return std::nextafter(v, chance(0.5) ? v + 1.0f : v - 1.0f);
            default:
                return std::round(v * 4.0f) / 4.0f;
        }
    }

    // A length: random, on a grid, or one of the dock's lengths at some display scale.
    float length(float hi) {
        static constexpr float dock[] = {18.5f, 16.5f, 3.0f, 1.5f, 2.5f, 23.5f, 8.0f, 1.25f};
        static constexpr float scales[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 3.0f};
        switch (between(0, 3)) {
            case 0:
                return uniform(0.0f, hi);
            case 1:
                return std::round(uniform(0.0f, hi) * 4.0f) / 4.0f;
            case 2:
                // Ignores hi, so the result can be larger: 23.5 * 3 = 70.5 even when 40 was asked
                // for.
                return dock[between(0, 7)] * scales[between(0, 7)];
            default:
                return std::nextafter(std::round(uniform(0.0f, hi) * 2.0f) / 2.0f, hi);
        }
    }

    std::uint32_t word() { return static_cast<std::uint32_t>(engine()); }
    std::uint32_t colour() { return word() & 0xFFFFFF; }

    // A frame as the shapes find it: one fill, random words, or a fill with a few random words.
    Picture picture() {
        Picture p;
        p.width = between(1, 96);
        p.height = between(1, 96);
        p.length = static_cast<std::size_t>(p.width) * p.height;
        // About one picture in twenty loses up to a full row of usable length, to check that
        // shapes stop at the length and not only at the height.
        if (chance(0.05)) p.length -= static_cast<std::size_t>(between(0, p.width));
        p.words.assign(static_cast<std::size_t>(p.width) * p.height, word());
        // A uniform fill suits a shortcut that computes one blended word and repeats it along a
        // run. The scattered odd words of style 2 expose one that repeats it where the background
        // has changed.
        const int style = between(0, 2);
        for (auto& w : p.words) {
            if (style == 1 || (style == 2 && chance(0.02))) w = word();
        }
        return p;
    }

    float fraction() {
        switch (between(0, 5)) {
            case 0:
                return static_cast<float>(between(1, 100)) / 100.0f;  // the gauges' percentages
            case 1:
                // Fractions a few float steps below 1 leave a gap far narrower than a pixel, where
                // the arc's end ramp meets its start at the top. They must not be taken for the
                // full circle.
                return std::nextafter(1.0f, 0.0f) - static_cast<float>(between(0, 3)) * 1e-7f;
            case 2:
                // Quarter turns put the arc's end exactly on an axis, on the border between two
                // sectors. The value 1 gives the closed ring.
                return 0.25f * static_cast<float>(between(1, 4));
            case 3:
                return uniform(0.0f, 0.02f);
            default:
                return uniform(0.0f, 1.0f);
        }
    }
};

// Hexadecimal floats print every bit, so a failing shape can be entered again exactly. Rounded
// decimals could lose the one-step offsets that position and length produce.
std::string describe(const char* shape, std::initializer_list<float> values, const Picture& p) {
    std::ostringstream out;
    out << shape << " on " << p.width << "x" << p.height << " (length " << p.length
        << "):" << std::hexfloat;
    for (float v : values)
        out << " " << v;
    return out.str();
}

// The first word that differs, with the shape that made it.
::testing::AssertionResult same_words(const Picture& ours, const Picture& reference,
                                      const std::string& what) {
    // Walks the whole vector and not just the usable length, so stray writes past the length are
    // found as well.
    for (std::size_t i = 0; i < ours.words.size(); ++i) {
        if (ours.words[i] != reference.words[i]) {
            std::ostringstream out;
            out << what << ": pixel " << i % ours.width << "," << i / ours.width << std::hex
                << " is 0x" << ours.words[i] << ", the formula gives 0x" << reference.words[i];
            return ::testing::AssertionFailure() << out.str();
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr int shapes_per_kind = 1500;

TEST(Coverage, RingsMatchTheFormulaAtEveryPixel) {
    Random random;
    for (int n = 0; n < shapes_per_kind; ++n) {
        Picture ours = random.picture();
        // The copy must be made before anything is drawn: both versions have to start from the
        // same background, because blending depends on it.
        Picture reference = ours;
        const float r = random.length(40.0f);
        // In one case of five the width lies close to the radius, where the hole shrinks to a
        // fraction of a pixel or disappears.
        const float w =
            random.chance(0.2) ? r + random.uniform(-0.5f, 2.0f) : random.length(r + 1.0f);
        // Centres may lie up to about 10 pixels outside the frame, so shapes are clipped at each
        // side or miss the picture entirely.
        const float cx = random.position(-10.0f, static_cast<float>(ours.width) + 10.0f);
        const float cy = random.position(-10.0f, static_cast<float>(ours.height) + 10.0f);
        const std::uint32_t colour = random.colour();
        Canvas canvas = ours.canvas();
        ring(canvas, cx, cy, r, w, colour);
        reference_ring(reference, cx, cy, r, w, colour);
        // The assertion ends the test at the first differing shape, and the message carries the
        // values needed to redraw it.
        ASSERT_TRUE(same_words(ours, reference, describe("ring", {cx, cy, r, w}, ours)));
    }
}

TEST(Coverage, DiscsMatchTheFormulaAtEveryPixel) {
    Random random;
    for (int n = 0; n < shapes_per_kind; ++n) {
        Picture ours = random.picture();
        Picture reference = ours;
        const float r = random.length(45.0f);
        const float cx = random.position(-10.0f, static_cast<float>(ours.width) + 10.0f);
        const float cy = random.position(-10.0f, static_cast<float>(ours.height) + 10.0f);
        const std::uint32_t colour = random.colour();
        Canvas canvas = ours.canvas();
        disc(canvas, cx, cy, r, colour);
        reference_disc(reference, cx, cy, r, colour);
        ASSERT_TRUE(same_words(ours, reference, describe("disc", {cx, cy, r}, ours)));
    }
}

TEST(Coverage, ArcsMatchTheFormulaAtEveryPixel) {
    Random random;
    for (int n = 0; n < 2 * shapes_per_kind; ++n) {
        Picture ours = random.picture();
        Picture reference = ours;
        const float r = random.length(40.0f);
        // One arc in ten has a width near its radius, so the band reaches towards the centre,
        // where the angle changes most from one pixel to the next.
        const float w = random.chance(0.1) ? r + random.uniform(-1.5f, 1.0f) : random.length(r);
        const float fraction = random.fraction();
        const float cx = random.position(-10.0f, static_cast<float>(ours.width) + 10.0f);
        const float cy = random.position(-10.0f, static_cast<float>(ours.height) + 10.0f);
        const std::uint32_t colour = random.colour();
        Canvas canvas = ours.canvas();
        arc(canvas, cx, cy, r, w, fraction, colour);
        reference_arc(reference, cx, cy, r, w, fraction, colour);
        ASSERT_TRUE(same_words(ours, reference, describe("arc", {cx, cy, r, w, fraction}, ours)));
    }
}

TEST(Coverage, PanelPassesMatchTheFormulaAtEveryPixel) {
    Random random;
    for (int n = 0; n < shapes_per_kind; ++n) {
        Picture ours = random.picture();
        Picture reference = ours;
        // The panel can start up to 8 pixels before the frame or exactly at its far edge, and its
        // size can be 0, so clipped, invisible and empty panels all occur.
        const std::int32_t left = random.between(-8, ours.width);
        const std::int32_t top = random.between(-8, ours.height);
        const Rect panel{left, top, left + random.between(0, ours.width + 8),
                         top + random.between(0, ours.height + 8)};
        const float radius_limit =
            random.chance(0.1) ? random.uniform(0.0f, 1.0f) : random.length(40.0f);
        // Negative borders put the inner outline outside the outer one, a case in which little or
        // no border colour should remain.
        const float border = random.chance(0.1) ? random.uniform(-2.0f, 0.0f) : random.length(6.0f);
        const std::uint32_t colour = random.colour();
        Canvas canvas = ours.canvas();
        rounded_panel_pass(canvas, panel, radius_limit, border, colour);
        reference_panel(reference, panel, radius_limit, border, colour);
        ASSERT_TRUE(
            same_words(ours, reference,
                       describe("panel pass",
                                {static_cast<float>(panel.left), static_cast<float>(panel.top),
                                 static_cast<float>(panel.right), static_cast<float>(panel.bottom),
                                 radius_limit, border},
                                ours)));
    }
}

}  // namespace
}  // namespace brim

namespace brim {
namespace {

// Lines as the history card draws them (left to right, a gap's lone point) and any others: steep,
// backwards, repeated points, off the frame.
TEST(Coverage, PolylinesMatchTheFormulaAtEveryPixel) {
    Random random;
    for (int n = 0; n < shapes_per_kind; ++n) {
        Picture ours = random.picture();
        Picture reference = ours;
        // Zero points must draw nothing and one point a dot, so both counts are in the range.
        std::vector<LinePoint> points(static_cast<std::size_t>(random.between(0, 12)));
        const bool rightward = random.chance(0.6);
        float x = random.position(-10.0f, 20.0f);
        for (LinePoint& q : points) {
            // Lengths are never negative, so a rightward line never turns back. The other lines
            // pick every x independently and may cross themselves.
            x = rightward ? x + random.length(12.0f)
                          : random.position(-10.0f, static_cast<float>(ours.width) + 10.0f);
            q = {x, random.position(-10.0f, static_cast<float>(ours.height) + 10.0f)};
            // Repeating the previous point makes a zero-length segment. The address check leaves
            // out the first point, which has none before it.
            if (random.chance(0.1) && &q != points.data()) q = *(&q - 1);
        }
        const float width = random.chance(0.5) ? random.length(6.0f) : 1.5f * random.between(1, 3);
        const float opacity = random.chance(0.5) ? 1.0f : random.uniform(0.0f, 1.0f);
        const std::uint32_t colour = random.colour();
        Canvas canvas = ours.canvas();
        polyline(canvas, points, width, colour, opacity);
        reference_polyline(reference, points, width, colour, opacity);
        std::ostringstream what;
        what << "polyline of " << points.size() << " points, width " << width;
        ASSERT_TRUE(same_words(ours, reference, what.str()));
    }
}

}  // namespace
}  // namespace brim
