// The dock's software rasteriser. Every shape blends, over its bounding box cut to the canvas
// (which changes nothing because Blend skips outside pixels anyway), a coverage made of one-pixel
// linear ramps measured from the pixel centre. The formulas are worked out only near the edges:
// where a coverage is exactly 0 or 1 the pixels are skipped or filled, found without a margin
// (see "The shortcuts" below), so every word comes out as the formula at each pixel would give.
#include "core/raster.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>

#include "core/number.hpp"

namespace brim {
namespace {

constexpr float two_pi = 6.2831855f;

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

// Nearest integer, halves away from zero, as an unsigned byte (below 0 gives 0, above 255 gives
// 255, NaN gives 0). Worked out without the C library's round, which is a call on most targets,
// and without branches, which the ramps' pixels would mispredict: clamped to [0, 255] first (NaN
// fails the comparison and gives 0), the fraction v - trunc(v) is exact, so this is the same
// rounding bit for bit.
std::uint32_t to_byte(float v) {
    const float t = std::min(255.0f, std::max(0.0f, v));
    const auto whole = static_cast<std::uint32_t>(t);
    return whole + (t - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

// hypot and atan2 of floats, worked out in double and rounded once to float. The square root of
// a double sum of the squares gives the same bits on every compiler and C library we build with
// (the float library functions are not equally exact everywhere, and a frame must come out the same
// on each); a zero side needs no root at all.
float hypot_f(float x, float y) {
    if (x == 0.0f) return std::fabs(y);
    if (y == 0.0f) return std::fabs(x);
    const double dx = x;
    const double dy = y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
float atan2_f(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

std::uint32_t channel(std::uint32_t word, int shift) {
    return (word >> shift) & 0xFFu;
}

// Inclusive pixel range [first, last] of a shape, cut to [0, limit - 1]; empty when first > last.
struct Span {
    std::int64_t first;
    std::int64_t last;
};
Span cut(std::int64_t first, std::int64_t last, std::int32_t limit) {
    return {std::max<std::int64_t>(first, 0),
            std::min<std::int64_t>(last, std::int64_t{limit} - 1)};
}

// Rows and columns from trunc(c - r - 1) to trunc(c + r + 1), the box of every round shape.
Span round_box(float centre, float radius, std::int32_t limit) {
    return cut(trunc_i32(centre - radius - 1.0f), trunc_i32(centre + radius + 1.0f), limit);
}

// Signed distance from a rounded rectangle's edge, given the pixel's distances from the centre
// and the rectangle's half sizes.
float rounded_rect_distance(float px, float py, float half_w, float half_h, float r) {
    const float qx = px + r - half_w;
    const float qy = py + r - half_h;
    return hypot_f(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Coverage of pixel index k against the interval [lo, hi]: the distance of the pixel centre to
// the nearer edge plus half a pixel, between 0 and 1.
float edge_coverage(std::int64_t k, float lo, float hi) {
    const float kf = static_cast<float>(k);
    return std::min(1.0f, std::max(0.0f, std::min(kf + 1.0f - lo, hi - kf)));
}

}  // namespace

namespace {

// Blend's arithmetic on one word, for the shapes that already know the pixel is on the canvas.
inline void blend_word(std::uint32_t& word, std::uint32_t colour, float coverage) {
    if (!(coverage > 0.0f)) return;
    const std::uint32_t d = word;
    const float c = coverage;
    const float e = 1.0f - c;
    auto mix = [&](std::uint32_t under, std::uint32_t over) {
        return to_byte(static_cast<float>(under) * e + static_cast<float>(over) * c);
    };
    const std::uint32_t a = mix(channel(d, 24), 255);
    const std::uint32_t r = mix(channel(d, 16), channel(colour, 16));
    const std::uint32_t g = mix(channel(d, 8), channel(colour, 8));
    const std::uint32_t b = mix(channel(d, 0), channel(colour, 0));
    word = (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

void blend(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint32_t colour, float coverage) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    if (!(coverage > 0.0f)) return;
    const std::size_t i = static_cast<std::size_t>(x) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width);
    if (i >= canvas.length) return;
    blend_word(canvas.pixels[i], colour, coverage);
}

namespace {

std::uint32_t opaque(std::uint32_t colour) {
    return 0xFF000000u | (colour & 0xFFFFFFu);
}

// The plain way to draw a round shape: every pixel of the circle's box blended with the coverage
// that `cover` gives for the pixel centre's offset (dx, dy) from the centre and its distance d.
// One distance for every circle shape, so that a full arc and a ring come out the same word for
// word. The shortcuts below fall back to this for inputs they do not handle.
template <typename Cover>
void shade_circle(Canvas& canvas, float cx, float cy, float radius, std::uint32_t colour,
                  Cover cover) {
    const Span rows = round_box(cy, radius, canvas.height);
    const Span cols = round_box(cx, radius, canvas.width);
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - cy;
        for (std::int64_t x = cols.first; x <= cols.last; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            blend(canvas, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour,
                  cover(dx, dy, hypot_f(dx, dy)));
        }
    }
}

// The shortcuts. Each coverage formula gives exactly 0 outside its shape and exactly 1 inside,
// and Blend with 0 changes nothing while Blend with 1 stores the opaque colour whatever was
// there. So a shape needs its formula only near its edges: the pixels between are skipped or
// filled. The runs are found exactly, never by a margin: along a row the distance of the pixel
// centres, as worked out here (dx by one float subtraction, its square and the sum in double,
// the root rounded to float), falls and then rises, because every one of those steps rounds
// monotonically; and each radial factor of a coverage rises or falls with the distance. So the
// set of pixels of a row on which a factor is 0, or 1, is a run whose ends are found by testing
// the very expressions of the formula at the pixels themselves.

// The least k in [lo, hi] at which `holds` is true, for a test that is false and then true along
// [lo, hi) (hi when it never is: `holds` is not asked there). The search starts at `guess` and
// steps away from it by doubling strides, then halves the bracket: a handful of tests when the
// guess is good, the exact answer whatever the guess.
template <typename Test>
std::int64_t least_true(std::int64_t lo, std::int64_t hi, std::int64_t guess, Test holds) {
    auto grow = [](std::int64_t step) { return step < (std::int64_t{1} << 60) ? step * 2 : step; };
    guess = std::clamp(guess, lo, hi);
    std::int64_t no = lo - 1;  // a position known to fail (lo - 1 stands for "none")
    std::int64_t yes = hi;     // a position known to hold (hi stands for "none")
    if (guess < hi && !holds(guess)) {
        no = guess;
        for (std::int64_t step = 1;; step = grow(step)) {
            const std::int64_t k = hi - no > step ? no + step : hi;
            if (k == hi || holds(k)) {
                yes = k;
                break;
            }
            no = k;
        }
    } else {
        yes = guess;
        for (std::int64_t step = 1; yes > lo; step = grow(step)) {
            const std::int64_t k = yes - lo > step ? yes - step : lo;
            if (!holds(k)) {
                no = k;
                break;
            }
            yes = k;
        }
        if (yes == lo) return lo;
    }
    while (yes - no > 1) {
        const std::int64_t mid = no + (yes - no) / 2;
        (holds(mid) ? yes : no) = mid;
    }
    return yes;
}

// About the first pixel at or after the real position v, as a guess for least_true within
// [lo, hi] (lo >= 0). Only a guess: rounding up by truncation is near enough.
std::int64_t guess_at(double v, std::int64_t lo, std::int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (!(v < static_cast<double>(hi))) return hi;
    return static_cast<std::int64_t>(v) + 1;
}

// The least distance (a float, 0 to infinity) at which `holds` is true, for a test that fails
// and then holds as the distance grows. Non-negative floats are ordered as their bit patterns.
template <typename Test>
float least_distance(float guess, Test holds) {
    const std::int64_t infinity =
        std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    const std::int64_t start = guess > 0.0f ? std::bit_cast<std::uint32_t>(guess) : 0;
    const std::int64_t bits = least_true(
        0, infinity, std::min(start, infinity),
        [&](std::int64_t b) { return holds(std::bit_cast<float>(static_cast<std::uint32_t>(b))); });
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

// The least squared distance s (a double) whose distance float(sqrt(s)) is at least t: so a
// pixel's distance is below t exactly when its squared distance is below this. The answer lies
// next to the square of the midpoint between t and the float before it.
double least_square(float t) {
    if (!(t > 0.0f)) return 0.0;
    const double below = std::nextafter(t, 0.0f);
    const double mid = (below + static_cast<double>(t)) * 0.5;
    const std::int64_t infinity =
        std::bit_cast<std::int64_t>(std::numeric_limits<double>::infinity());
    const std::int64_t start = std::min(std::bit_cast<std::int64_t>(mid * mid), infinity);
    const std::int64_t bits = least_true(0, infinity, start, [&](std::int64_t b) {
        return static_cast<float>(std::sqrt(std::bit_cast<double>(b))) >= t;
    });
    return std::bit_cast<double>(bits);
}

float inner_coverage(float r, float w, float d) {
    return clamp01(w - r + d + 0.5f);
}
float outer_coverage(float r, float d) {
    return clamp01(r - d + 0.5f);
}
float ring_coverage(float r, float w, float d) {
    return inner_coverage(r, w, d) * outer_coverage(r, d);
}

// Bounds on the squared distance s of a pixel centre within which a round shape's radial
// coverage is certainly 0 (s < hole, s >= outside) or certainly 1 (full_from <= s < full_to);
// anywhere else the formula decides. Always hole <= full_from <= full_to <= outside.
struct RadialBounds {
    double hole = 0.0;
    double full_from = 0.0;
    double full_to = 0.0;
    double outside = 0.0;
    float hole_distance = 0.0f;     // the least distance at which the inner factor is above 0
    float outside_distance = 0.0f;  // the least distance at which the outer factor is 0
};

// The bounds of an annulus whose inner factor is above 0 from `hole` and 1 from `full_from`
// (distances), and whose outer factor is below 1 from r - 0.5 and 0 from r + 0.5 (found exactly).
RadialBounds radial_bounds(float r, float hole, float full_from) {
    const float full_to =
        least_distance(r - 0.5f, [&](float d) { return outer_coverage(r, d) < 1.0f; });
    const float outside =
        least_distance(r + 0.5f, [&](float d) { return outer_coverage(r, d) <= 0.0f; });
    RadialBounds b{least_square(hole),
                   least_square(full_from),
                   least_square(full_to),
                   least_square(outside),
                   hole,
                   outside};
    // No run of full pixels when the ramps overlap, and nothing at all when the hole reaches past
    // the outer edge.
    if (b.full_from >= b.full_to) b.full_from = b.full_to = b.hole;
    if (b.hole >= b.outside) b.hole = b.full_from = b.full_to = b.outside;
    return b;
}

RadialBounds ring_bounds(float r, float w) {
    const float hole =
        least_distance(r - w - 0.5f, [&](float d) { return inner_coverage(r, w, d) > 0.0f; });
    const float full_from =
        least_distance(r - w + 0.5f, [&](float d) { return inner_coverage(r, w, d) >= 1.0f; });
    return radial_bounds(r, hole, full_from);
}

RadialBounds disc_bounds(float r) {
    return radial_bounds(r, 0.0f, 0.0f);
}

// The shortcuts keep to inputs on which the reasoning above holds without a second thought:
// finite numbers no larger than 2^22 (far beyond any window), and a canvas whose length covers
// its rows. Anything else is drawn the plain way.
bool modest(std::initializer_list<float> values) {
    for (float v : values) {
        if (!(std::fabs(v) <= 4194304.0f)) return false;
    }
    return true;
}
bool whole(const Canvas& canvas) {
    return canvas.pixels != nullptr && canvas.width > 0 && canvas.height > 0 &&
           canvas.length >=
               static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
}

// The mirror image of pixel k across a centre c: c - (k + 0.5) = (m - k + 0.5) - c with
// m = 2c - 1, exactly when 2c is a whole number and everything stays below 2^22 (then k + 0.5,
// m - k + 0.5, c and both differences are multiples of 0.5 that floats hold exactly). Then the
// two pixels have opposite offsets and the same squared distance. `none` when c is not such.
struct Mirror {
    std::int64_t m = 0;
    bool none = true;
};
Mirror mirror_of(float c, std::int32_t limit) {
    constexpr float reach = 4194304.0f;  // 2^22
    const float twice = c * 2.0f;
    if (!(std::fabs(c) < reach) || limit >= 4194304 || twice != std::trunc(twice)) return {};
    return {static_cast<std::int64_t>(twice) - 1, false};
}

// Walks the rows of a round shape's box. For each row it calls row(y, twin_y, dy), then
// edge(x, twin_x, dx, s) for every pixel the formula must decide (s: its squared distance) and
// fill(first, end) for each run of pixels certainly covered; the pixels certainly outside, and
// those of the hole, are not visited. A twin is the mirror pixel or row (-1 when there is none)
// with the same squared distances, which the callbacks treat alike; with `mirrored` false there
// are none.
//
// Each row is split at the first pixel whose dx is not negative: left of it the distance falls as
// x grows, from it on it rises. So the walk finds the first pixel inside the outer bound, goes
// right classing each pixel by its squared distance (finding the end of a covered run at once),
// jumps over the hole when it meets it, and stops at the outer bound on the right. With mirror
// columns the left part's walk stands for the right part too, which is then walked only where it
// has pixels that are no twin of the left part's.
template <typename Row, typename Edge, typename Fill>
void walk_round(const Canvas& canvas, float cx, float cy, float radius, const RadialBounds& b,
                bool mirrored, Row row, Edge edge, Fill fill) {
    const Span rows = round_box(cy, radius, canvas.height);
    const Span cols = round_box(cx, radius, canvas.width);
    if (cols.first > cols.last) return;
    const std::int64_t first = cols.first;
    const std::int64_t end = cols.last + 1;
    auto dx_of = [&](std::int64_t x) { return static_cast<float>(x) + 0.5f - cx; };
    const std::int64_t split = least_true(first, end, guess_at(cx - 0.5, first, end),
                                          [&](std::int64_t x) { return dx_of(x) >= 0.0f; });
    const Mirror mirror_x = mirrored ? mirror_of(cx, canvas.width) : Mirror{};
    const Mirror mirror_y = mirrored ? mirror_of(cy, canvas.height) : Mirror{};
    // The right part's pixels that are twins of the left part's: [twins_from, twins_to).
    const std::int64_t twins_from =
        mirror_x.none ? end : std::clamp(mirror_x.m - split + 1, split, end);
    const std::int64_t twins_to =
        mirror_x.none ? end : std::clamp(mirror_x.m - first + 1, twins_from, end);
    auto twin_x = [&](std::int64_t x) {
        const std::int64_t t = mirror_x.m - x;
        return !mirror_x.none && t >= twins_from && t < twins_to ? t : std::int64_t{-1};
    };
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        // A row below its mirror row was done with it.
        std::int64_t twin_y = mirror_y.none ? -1 : mirror_y.m - y;
        if (twin_y >= rows.first && twin_y < y) continue;
        if (twin_y <= y || twin_y > rows.last) twin_y = -1;
        const float dy = static_cast<float>(y) + 0.5f - cy;
        const double dy2 = static_cast<double>(dy) * dy;
        if (!(dy2 < b.outside)) continue;  // s >= dy2 for every pixel of the row
        row(y, twin_y, dy);
        auto s_of = [&](std::int64_t x) {
            const double dx = dx_of(x);
            return dx * dx + dy2;
        };
        auto reach = [&](double bound) { return std::sqrt(std::max(0.0, bound - dy2)); };
        // The first pixel of [from, to) at which the squared distance is below the bound (left
        // part: it falls) or no longer below it (right part: it rises).
        auto below_from = [&](std::int64_t from, std::int64_t to, double bound) {
            return least_true(from, to, guess_at(cx - reach(bound) - 0.5, from, to),
                              [&](std::int64_t x) { return s_of(x) < bound; });
        };
        auto not_below_from = [&](std::int64_t from, std::int64_t to, double bound) {
            return least_true(from, to, guess_at(cx + reach(bound) - 0.5, from, to),
                              [&](std::int64_t x) { return !(s_of(x) < bound); });
        };
        auto fill_with_twins = [&](std::int64_t from, std::int64_t to) {
            fill(from, to);
            if (mirror_x.none) return;
            const std::int64_t a = std::max(mirror_x.m - to + 1, twins_from);
            const std::int64_t z = std::min(mirror_x.m - from + 1, twins_to);
            if (a < z) fill(a, z);
        };
        // The left part, up to the split or the hole.
        std::int64_t x = below_from(first, split, b.outside);
        bool hole = false;
        while (x < split) {
            const double s = s_of(x);
            if (s < b.hole) {
                hole = true;
                break;
            }
            if (s >= b.full_from && s < b.full_to) {
                const std::int64_t to = below_from(x + 1, split, b.full_from);
                fill_with_twins(x, to);
                x = to;
            } else {
                edge(x, twin_x(x), dx_of(x), s);
                ++x;
            }
        }
        // The right part from `from` to `to`, past the hole first when the left part met it.
        auto right = [&](std::int64_t from, std::int64_t to, bool past_hole) {
            x = past_hole ? not_below_from(from, to, b.hole) : from;
            while (x < to) {
                const double s = s_of(x);
                if (!(s < b.outside)) break;
                // The hole and the inner ramp come before the covered run, the outer ramp after.
                if (s >= b.full_from) {
                    if (s < b.full_to) {
                        const std::int64_t run_to = not_below_from(x + 1, to, b.full_to);
                        fill(x, run_to);
                        x = run_to;
                        continue;
                    }
                } else if (s < b.hole) {
                    ++x;  // only where the left part had no hole pixel to jump from
                    continue;
                }
                edge(x, std::int64_t{-1}, dx_of(x), s);
                ++x;
            }
        };
        if (mirror_x.none) {
            right(split, end, hole);
        } else {
            right(split, twins_from, hole);
            right(twins_to, end, hole);
        }
    }
}

// A pixel's distance from its squared distance: the same float as hypot_f(dx, dy), whose zero
// sides give |dy| or |dx|, which is what the root of an exact square gives too.
float distance_of(double s) {
    return static_cast<float>(std::sqrt(s));
}

std::uint32_t* row_of(Canvas& canvas, std::int64_t y) {
    return canvas.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width);
}

// A ring or a disc: the formula at the edges, the opaque colour in between; mirror pixels and
// rows share their coverage.
template <typename Cover>
void draw_round(Canvas& canvas, float cx, float cy, float radius, const RadialBounds& b,
                std::uint32_t colour, Cover cover) {
    const std::uint32_t word = opaque(colour);
    std::uint32_t* row = nullptr;
    std::uint32_t* twin_row = nullptr;
    walk_round(
        canvas, cx, cy, radius, b, true,
        [&](std::int64_t y, std::int64_t twin_y, float) {
            row = row_of(canvas, y);
            twin_row = twin_y >= 0 ? row_of(canvas, twin_y) : nullptr;
        },
        [&](std::int64_t x, std::int64_t twin_x, float, double s) {
            const float c = cover(distance_of(s));
            blend_word(row[x], colour, c);
            if (twin_x >= 0) blend_word(row[twin_x], colour, c);
            if (twin_row) {
                blend_word(twin_row[x], colour, c);
                if (twin_x >= 0) blend_word(twin_row[twin_x], colour, c);
            }
        },
        [&](std::int64_t from, std::int64_t to) {
            std::fill(row + from, row + to, word);
            if (twin_row) std::fill(twin_row + from, twin_row + to, word);
        });
}

// The arc's angular factor without its atan2, where the answer is certain.
//
// The formula's angle θ (float of a double atan2, plus the float 2π when negative) is within
// 1e-6 of the true angle of the pixel centre in [0, 2π), for an atan2 accurate to 1e-9 that has
// the sign of its first argument (any C library's): 2e-7 from rounding to float, 1.8e-7 from the
// float 2π, 2.4e-7 from rounding the sum. The distance d is within a relative 1e-7 of the true
// one. With a margin m = 1/16 of a pixel: a pixel whose true angle lies in [α, sweep - α], where
// α = (0.5 + m) / d_min and d_min bounds the true distance of every pixel the radial coverage
// does not rule out, has θ·d and (sweep - θ)·d of at least 0.5 + m - 1e-6·d, less a relative
// 3e-7 of rounding; that stays above 0.5 for distances up to 4096, so both factors are exactly 1.
// A pixel whose true angle lies in [sweep + α, 2π) has (sweep - θ)·d at most -0.5 by the same
// count, so the end factor and the coverage are exactly 0. Everything else takes the formula.
//
// Those two sectors are tested without angles: a pixel lies clockwise of the ray at angle φ,
// within half a turn, when dx·cos φ + dy·sin φ >= 0 (that is d·sin(θ - φ)). Worked out in double,
// with cos and sin within 1e-9 and the sum within 1e-15·d, that test can be wrong only for a pixel
// within 2e-9 of the ray's direction when d >= 1; so the sectors are narrowed by 1e-8 on each
// side, and one narrower than 1e-6 is taken as empty (so that neither test can wrap round). Along
// a row the side of each ray changes once, so its test comes down to one cut per row.
constexpr double arc_margin = 1.0 / 16.0;
constexpr double sector_slack = 1e-8;
constexpr float arc_shortcut_reach = 4096.0f;

struct Ray {
    double cos_a = 1.0;
    double sin_a = 0.0;
};
Ray ray_at(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// The pixels of a row from `cut` on (rising) or before it.
struct RowCut {
    std::int64_t cut = 0;
    bool rising = true;
    bool has(std::int64_t x) const { return (x >= cut) == rising; }
};

// A sector [from, to] of directions clockwise from 12 o'clock; for a row, the cuts of its two
// rays: clockwise of the first (within half a turn) and anticlockwise of the second.
struct Sector {
    bool empty = true;
    bool wide = false;  // over half a turn: in it on either side of its rays, else on both
    Ray from, to;
    RowCut a, b;

    bool has(std::int64_t x) const {
        if (empty) return false;
        return wide ? (a.has(x) || b.has(x)) : (a.has(x) && b.has(x));
    }
};
Sector sector(double from, double to) {
    Sector s;
    from += sector_slack;
    to -= sector_slack;
    const double pi = 3.14159265358979323846;
    if (!(to - from >= 1e-6) || !(to - from <= 2.0 * pi - 1e-6)) return s;
    s.empty = false;
    s.wide = to - from > pi;
    s.from = ray_at(from);
    s.to = ray_at(to);
    return s;
}

// The row's cut of a ray: the pixels where dx·cos + dy·sin is >= 0 (`clockwise`) or <= 0. Along
// the row dx grows, so the sum grows with x when the cosine is positive and falls when it is
// negative (each product and the sum round monotonically); so the test holds on a run that starts
// or ends the row.
RowCut cut_row(const Ray& ray, bool clockwise, float cx, float dy, std::int64_t first,
               std::int64_t end) {
    const double dy_sin = static_cast<double>(dy) * ray.sin_a;
    auto holds = [&](std::int64_t x) {
        const double side =
            static_cast<double>(static_cast<float>(x) + 0.5f - cx) * ray.cos_a + dy_sin;
        return clockwise ? side >= 0.0 : side <= 0.0;
    };
    const bool rising = clockwise ? ray.cos_a >= 0.0 : ray.cos_a <= 0.0;
    const std::int64_t guess =
        ray.cos_a != 0.0 ? guess_at(cx - dy_sin / ray.cos_a - 0.5, first, end) : first;
    if (rising) return {least_true(first, end, guess, holds), true};
    return {least_true(first, end, guess, [&](std::int64_t x) { return !holds(x); }), false};
}

float arc_coverage(float r, float w, float fraction, float sweep, float dx, float dy, float d) {
    const float radial = ring_coverage(r, w, d);
    if (radial == 0.0f || fraction >= 1.0f) return radial;
    // The angle from straight up, growing clockwise (screen y grows downwards); times d it is an
    // arc length, so the straight ends get a one-pixel ramp too.
    float theta = atan2_f(dx, -dy);
    if (theta < 0.0f) theta += two_pi;
    return radial * clamp01((sweep - theta) * d + 0.5f) * clamp01(theta * d + 0.5f);
}

}  // namespace

void ring(Canvas& canvas, float cx, float cy, float radius, float width, std::uint32_t colour) {
    if (!modest({cx, cy, radius, width}) || !whole(canvas)) {
        shade_circle(canvas, cx, cy, radius, colour,
                     [&](float, float, float d) { return ring_coverage(radius, width, d); });
        return;
    }
    draw_round(canvas, cx, cy, radius, ring_bounds(radius, width), colour,
               [&](float d) { return ring_coverage(radius, width, d); });
}

void arc(Canvas& canvas, float cx, float cy, float radius, float width, float fraction,
         std::uint32_t colour) {
    if (fraction >= 1.0f) {
        ring(canvas, cx, cy, radius, width, colour);
        return;
    }
    const float sweep = fraction * two_pi;
    if (!modest({cx, cy, radius, width}) || !whole(canvas) || !(fraction > 0.0f)) {
        shade_circle(canvas, cx, cy, radius, colour, [&](float dx, float dy, float d) {
            return arc_coverage(radius, width, fraction, sweep, dx, dy, d);
        });
        return;
    }
    const RadialBounds b = ring_bounds(radius, width);
    // Every pixel the radial coverage leaves has a true distance of at least d_min.
    const double d_min = static_cast<double>(b.hole_distance) * (1.0 - 1e-7);
    const bool shortcut = d_min >= 1.0 && b.outside_distance <= arc_shortcut_reach;
    const double alpha = (0.5 + arc_margin) / d_min;
    Sector full, none;  // where the angular factor is certainly 1, and certainly 0
    if (shortcut) {
        full = sector(alpha, sweep - alpha);
        none = sector(sweep + alpha, 2.0 * 3.14159265358979323846);
    }
    const Span cols = round_box(cx, radius, canvas.width);
    const std::uint32_t word = opaque(colour);
    std::uint32_t* row = nullptr;
    float dy = 0.0f;
    auto formula = [&](std::int64_t x, float dx) {
        blend_word(row[x], colour,
                   arc_coverage(radius, width, fraction, sweep, dx, dy, hypot_f(dx, dy)));
    };
    walk_round(
        canvas, cx, cy, radius, b, false,
        [&](std::int64_t y, std::int64_t, float row_dy) {
            row = row_of(canvas, y);
            dy = row_dy;
            for (Sector* s : {&full, &none}) {
                if (s->empty) continue;
                s->a = cut_row(s->from, true, cx, dy, cols.first, cols.last + 1);
                s->b = cut_row(s->to, false, cx, dy, cols.first, cols.last + 1);
            }
        },
        [&](std::int64_t x, std::int64_t, float dx, double s) {
            if (full.has(x)) {
                blend_word(row[x], colour, ring_coverage(radius, width, distance_of(s)));
            } else if (!none.has(x)) {
                formula(x, dx);
            }
        },
        [&](std::int64_t from, std::int64_t to) {
            for (std::int64_t x = from; x < to; ++x) {
                if (full.has(x)) {
                    row[x] = word;
                } else if (!none.has(x)) {
                    formula(x, static_cast<float>(x) + 0.5f - cx);
                }
            }
        });
}

void disc(Canvas& canvas, float cx, float cy, float radius, std::uint32_t colour) {
    if (!modest({cx, cy, radius}) || !whole(canvas)) {
        shade_circle(canvas, cx, cy, radius, colour,
                     [&](float, float, float d) { return outer_coverage(radius, d); });
        return;
    }
    draw_round(canvas, cx, cy, radius, disc_bounds(radius), colour,
               [&](float d) { return outer_coverage(radius, d); });
}

void bar(Canvas& canvas, float x0, float y0, float x1, float y1, std::uint32_t colour) {
    // Rows floor(y0) to ceil(y1) - 1 and columns likewise: nothing when the start is not below
    // the end.
    const Span rows =
        cut(trunc_i32(std::floor(y0)), std::int64_t{trunc_i32(std::ceil(y1))} - 1, canvas.height);
    const Span cols =
        cut(trunc_i32(std::floor(x0)), std::int64_t{trunc_i32(std::ceil(x1))} - 1, canvas.width);
    for (std::int64_t i = rows.first; i <= rows.last; ++i) {
        const float row = edge_coverage(i, y0, y1);
        for (std::int64_t j = cols.first; j <= cols.last; ++j) {
            blend(canvas, static_cast<std::int32_t>(j), static_cast<std::int32_t>(i), colour,
                  row * edge_coverage(j, x0, x1));
        }
    }
}

namespace {

// The outer and inner coverage of a pixel centre of the panel.
struct Cover {
    float outer, inner;
    bool full() const { return outer == 1.0f && inner == 1.0f; }
};

// A coverage used for many pixels, with the last word shaded by it, before and after: the
// system draws the same fill over long stretches, and the same word with the same coverage
// shades alike.
struct Kept {
    Cover cover{0.0f, 0.0f};
    bool seen = false;
    std::uint32_t before = 0, after = 0;
};

// The rows of the straight sides share their coverage column by column: the covered run
// [from, to) and the coverages of the few pixels at either end, taken from the first such row.
// When the ends are too wide to keep, each such row is done as a corner row.
constexpr std::int64_t kept_max = 32;
struct SideCoverage {
    enum class Keeping { not_yet, yes, no } keeping = Keeping::not_yet;
    Kept left[kept_max];
    Kept right[kept_max];  // from the right end inwards
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// Where rows start in the canvas: one row, or a row and its mirror row, that take the same work.
using Rows = std::span<const std::size_t>;

// Gives the drawn words of [from, to) of a row their alpha. Eight words a step: the compiler
// makes that two vector operations, and stores in pairs go faster than one at a time.
void opaque_run(std::uint32_t* row, std::int64_t from, std::int64_t to) {
    if (from >= to) return;
    std::uint32_t* p = row + from;
    std::uint32_t* const end = row + to;
    for (; end - p >= 8; p += 8) {
        for (int k = 0; k < 8; ++k)
            p[k] |= 0xFF000000u;
    }
    for (; p < end; ++p)
        *p |= 0xFF000000u;
}

// One rounded panel pass: the shape's sizes and the border colour, worked out once from the
// panel, and the steps that shade its rows. A pixel centre's distances from the panel's centre
// are px and py.
struct PanelPass {
    Canvas& canvas;
    float border_width;
    float r;
    float cx, cy;
    float half_w, half_h;
    float inner_w, inner_h;
    float border_r, border_g, border_b;
    std::uint32_t border_word;
    std::int64_t first_row, end_row;  // the rows and columns of the panel on the canvas
    std::int64_t first_col, end_col;
    std::int64_t mirror_x, mirror_y;
    // Found by find_mid_columns and find_mirrors, for the shortcut pass only.
    std::int64_t mid_from = 0, mid_to = 0;
    bool mirror_cols = false, mirror_rows = false;

    float px_of(std::int64_t x) const { return std::fabs(static_cast<float>(x) + 0.5f - cx); }
    float py_of(std::int64_t y) const { return std::fabs(static_cast<float>(y) + 0.5f - cy); }
    std::size_t row_at(std::int64_t y) const { return static_cast<std::size_t>(y * canvas.width); }
    float q_of(float p, float half) const { return p + r - half; }

    Cover cover(float px, float py) const {
        return Cover{clamp01(0.5f - rounded_rect_distance(px, py, half_w, half_h, r)),
                     clamp01(0.5f - rounded_rect_distance(px, py, inner_w, inner_h, r))};
    }
    bool outside(std::int64_t x, float py) const { return cover(px_of(x), py).outer == 0.0f; }

    // Outside the rounded shape the word becomes 0; inside it gets the edge coverage as alpha and
    // fades into the border colour across the border band. With both coverages 1 this leaves the
    // drawn colour, made opaque; with the outer 1 and the inner 0 it is the opaque border colour
    // (the drawn colour times 0, plus the border times 1, times 1, rounds to the border).
    void shade(std::size_t i, Cover c) {
        if (i >= canvas.length) return;
        if (c.outer == 0.0f) {
            canvas.pixels[i] = 0;  // the square corners the fill left outside the shape
            return;
        }
        if (c.outer == 1.0f && (c.inner == 1.0f || c.inner == 0.0f)) {
            canvas.pixels[i] = c.inner == 1.0f ? canvas.pixels[i] | 0xFF000000u : border_word;
            return;
        }
        const std::uint32_t d = canvas.pixels[i];
        auto mix = [&](std::uint32_t drawn, float border) {
            return to_byte((static_cast<float>(drawn) * c.inner + border * (1.0f - c.inner)) *
                           c.outer);
        };
        const std::uint32_t a = to_byte(255.0f * c.outer);
        const std::uint32_t red = mix(channel(d, 16), border_r);
        const std::uint32_t green = mix(channel(d, 8), border_g);
        const std::uint32_t blue = mix(channel(d, 0), border_b);
        canvas.pixels[i] = (a << 24) | (red << 16) | (green << 8) | blue;
    }

    void shade_kept(std::size_t i, Kept& k) {
        const std::uint32_t before = canvas.pixels[i];
        if (k.seen && before == k.before) {
            canvas.pixels[i] = k.after;
            return;
        }
        shade(i, k.cover);
        k = {k.cover, true, before, canvas.pixels[i]};
    }

    bool shortcuts_hold() const {
        return r >= 0.5f && modest({r, border_width, cx, cy, half_w, half_h}) && whole(canvas);
    }

    // For inputs the shortcuts do not take. Along a row the distances grow with px, so the fully
    // covered pixels form one run in the middle: work out the pixels from both ends until it
    // starts, and only copy inside it.
    void plain_pass() {
        for (std::int64_t y = first_row; y < end_row; ++y) {
            const float py = py_of(y);
            const std::size_t row = row_at(y);
            std::int64_t left = first_col;
            std::int64_t right = end_col - 1;
            for (; left <= right; ++left) {
                const Cover c = cover(px_of(left), py);
                if (c.full()) break;
                shade(row + static_cast<std::size_t>(left), c);
            }
            for (; right > left; --right) {
                const Cover c = cover(px_of(right), py);
                if (c.full()) break;
                shade(row + static_cast<std::size_t>(right), c);
            }
            for (std::int64_t x = left; x <= right; ++x) {
                const std::size_t i = row + static_cast<std::size_t>(x);
                if (i < canvas.length) canvas.pixels[i] |= 0xFF000000u;
            }
        }
    }

    // The shortcuts. Write q = p + r - half for each axis of each shape (outer and inner). A
    // factor's distance is hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r; when one of
    // its q is at most 0, that is exactly the other q less r if the other is above 0 (the hypot of
    // a zero side is the other side, the min is 0), and at most -r otherwise, which with r >= 0.5
    // makes the factor exactly 1. So a pixel's coverage depends on its column alone in the rows
    // where both qy are at most 0 (the straight sides), and on its row alone in the columns where
    // both qx are at most 0 (the straight top and bottom). Such rows repeat the first one's words
    // pixel for pixel; such columns take one coverage per row.
    //
    // Along a row px falls up to `split` and rises from it, and every q, distance and coverage
    // moves with px one way (each step rounds monotonically): so the columns where both qx are
    // at most 0 are one run [mid_from, mid_to), the covered pixels one run, and the uncovered
    // ones a run at each end, all found exactly with the formula's own expressions.
    void find_mid_columns() {
        auto in_mid = [&](std::int64_t x) {
            const float px = px_of(x);
            return q_of(px, half_w) <= 0.0f && q_of(px, inner_w) <= 0.0f;
        };
        const std::int64_t split =
            least_true(first_col, end_col, guess_at(cx - 0.5, first_col, end_col),
                       [&](std::int64_t x) { return static_cast<float>(x) + 0.5f - cx >= 0.0f; });
        const double mid_reach = static_cast<double>(std::min(half_w, inner_w)) - r;
        mid_from =
            least_true(first_col, split, guess_at(cx - mid_reach - 0.5, first_col, split), in_mid);
        mid_to = least_true(split, end_col, guess_at(cx + mid_reach - 0.5, split, end_col),
                            [&](std::int64_t x) { return !in_mid(x); });
    }

    // The panel's edges are whole pixels, so its centre lies on a half pixel and pixel k's mirror
    // m - k (m = left + right - 1, and likewise for rows) has the same px, bit for bit (k + 0.5,
    // the centre and their difference are multiples of 0.5, exact below 2^22): the same coverage.
    // Where the canvas cuts the panel evenly, mirror columns and rows are worked out once; the
    // columns only when the mid columns are their own mirror too (not so for a centre column that
    // lies outside them: a narrow panel of odd width).
    void find_mirrors() {
        mirror_cols = first_col + end_col - 1 == mirror_x && mid_to == mirror_x - mid_from + 1;
        mirror_rows = first_row + end_row - 1 == mirror_y;
    }

    void zero_rows(Rows rows, std::int64_t from, std::int64_t to) {
        for (std::size_t row : rows) {
            std::fill(canvas.pixels + row + from, canvas.pixels + row + to, 0u);
        }
    }
    void opaque_rows(Rows rows, std::int64_t from, std::int64_t to) {
        for (std::size_t row : rows)
            opaque_run(canvas.pixels + row, from, to);
    }
    // With mirror columns the left end's work stands for the right end's too.
    void shade_with_mirror(Rows rows, std::int64_t x, Cover c) {
        for (std::size_t row : rows) {
            shade(row + static_cast<std::size_t>(x), c);
            if (mirror_cols) shade(row + static_cast<std::size_t>(mirror_x - x), c);
        }
    }

    // About how far from the centre the outer shape reaches in a corner row: where its uncovered
    // ends start, as a guess for finding them.
    double corner_reach(float py) const {
        const float qy = q_of(py, half_h);
        const double reach =
            qy > 0.0f
                ? std::sqrt(std::max(0.0, (r + 0.5) * (r + 0.5) - static_cast<double>(qy) * qy))
                : r + 0.5;
        return static_cast<double>(half_w) - r + reach;
    }

    // A corner row's left end (and with mirror columns its right end): the uncovered run made 0,
    // then the formula pixel by pixel up to the first covered pixel or the mid columns, which it
    // gives.
    std::int64_t shade_left_end(Rows rows, float py, double reach) {
        std::int64_t x =
            least_true(first_col, mid_from, guess_at(cx - reach - 0.5, first_col, mid_from),
                       [&](std::int64_t k) { return !outside(k, py); });
        zero_rows(rows, first_col, x);
        if (mirror_cols) zero_rows(rows, mirror_x - x + 1, end_col);
        for (; x < mid_from; ++x) {
            const Cover c = cover(px_of(x), py);
            if (c.full()) break;
            shade_with_mirror(rows, x, c);
        }
        return x;
    }

    // A corner row's right end without mirror columns, likewise from the right; gives the end of
    // the covered pixels, or the end of the mid columns.
    std::int64_t shade_right_end(Rows rows, float py, double reach) {
        std::int64_t x = least_true(mid_to, end_col, guess_at(cx + reach - 0.5, mid_to, end_col),
                                    [&](std::int64_t k) { return outside(k, py); });
        zero_rows(rows, x, end_col);
        for (--x; x >= mid_to; --x) {
            const Cover c = cover(px_of(x), py);
            if (c.full()) break;
            shade_with_mirror(rows, x, c);
        }
        return x + 1;
    }

    // The mid columns of a corner row (the straight top or bottom edge): one coverage for all.
    void shade_mid_columns(Rows rows, float py) {
        if (mid_from >= mid_to) return;
        const Cover c = cover(px_of(mid_from), py);
        if (c.full()) {
            opaque_rows(rows, mid_from, mid_to);
            return;
        }
        for (std::size_t row : rows) {
            Kept mid{c};
            for (std::int64_t k = mid_from; k < mid_to; ++k) {
                shade_kept(row + static_cast<std::size_t>(k), mid);
            }
        }
    }

    // A row other than the straight sides': each end, then the mid columns with their one
    // coverage. A covered pixel met on either side means the mid columns are covered too (their
    // px is smaller), and so is everything between.
    void corner_row(Rows rows, float py) {
        const double reach = corner_reach(py);
        const std::int64_t covered_from = shade_left_end(rows, py, reach);
        opaque_rows(rows, covered_from, mid_from);
        const std::int64_t covered_to =
            mirror_cols ? mirror_x - covered_from + 1 : shade_right_end(rows, py, reach);
        opaque_rows(rows, mid_to, covered_to);
        shade_mid_columns(rows, py);
    }

    // A corner row together with its mirror row; the lower half's corner rows were done with
    // their mirrors in the upper half.
    void corner_row_and_mirror(std::int64_t y, float py) {
        const std::int64_t twin = mirror_y - y;
        if (mirror_rows && twin < y) return;
        const std::size_t both[2] = {row_at(y), row_at(twin)};
        corner_row(Rows(both, mirror_rows && twin > y ? 2 : 1), py);
    }

    // Takes the coverage of the straight sides' rows from the first of them, at py; false when
    // its ends are too wide to keep.
    bool keep_side_coverage(float py, SideCoverage& side) const {
        std::int64_t x = first_col;
        for (; x < end_col && x - first_col < kept_max; ++x) {
            const Cover c = cover(px_of(x), py);
            if (c.full()) break;
            side.left[x - first_col].cover = c;
        }
        if (x == end_col || !cover(px_of(x), py).full()) return false;
        side.from = x;
        std::int64_t z = end_col - 1;
        for (; z > side.from && end_col - 1 - z < kept_max; --z) {
            const Cover c = cover(px_of(z), py);
            if (c.full()) break;
            side.right[end_col - 1 - z].cover = c;
        }
        if (!cover(px_of(z), py).full()) return false;
        side.to = z + 1;
        return true;
    }

    // A row of the straight sides, with the coverage they share.
    void side_row(std::size_t row, SideCoverage& side) {
        for (std::int64_t x = first_col; x < side.from; ++x) {
            shade_kept(row + static_cast<std::size_t>(x), side.left[x - first_col]);
        }
        opaque_run(canvas.pixels + row, side.from, side.to);
        for (std::int64_t x = side.to; x < end_col; ++x) {
            shade_kept(row + static_cast<std::size_t>(x), side.right[end_col - 1 - x]);
        }
    }

    void shortcut_pass() {
        using Keeping = SideCoverage::Keeping;
        SideCoverage side;
        for (std::int64_t y = first_row; y < end_row; ++y) {
            const float py = py_of(y);
            const bool straight = q_of(py, half_h) <= 0.0f && q_of(py, inner_h) <= 0.0f;
            if (straight && side.keeping == Keeping::not_yet) {
                side.keeping = keep_side_coverage(py, side) ? Keeping::yes : Keeping::no;
            }
            if (straight && side.keeping == Keeping::yes) {
                side_row(row_at(y), side);
            } else {
                corner_row_and_mirror(y, py);
            }
        }
    }
};

PanelPass panel_pass_of(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour) {
    const std::int64_t w = std::int64_t{panel.right} - panel.left;
    const std::int64_t h = std::int64_t{panel.bottom} - panel.top;
    const float wf = static_cast<float>(w);
    const float hf = static_cast<float>(h);
    const float half_w = wf / 2.0f;
    const float half_h = hf / 2.0f;
    return PanelPass{
        .canvas = canvas,
        .border_width = border_width,
        .r = std::min(radius_limit, static_cast<float>(std::min(w, h)) * 0.5f),
        .cx = static_cast<float>(panel.left) + wf * 0.5f,
        .cy = static_cast<float>(panel.top) + hf * 0.5f,
        .half_w = half_w,
        .half_h = half_h,
        .inner_w = half_w - border_width,
        .inner_h = half_h - border_width,
        .border_r = static_cast<float>(channel(border_colour, 16)),
        .border_g = static_cast<float>(channel(border_colour, 8)),
        .border_b = static_cast<float>(channel(border_colour, 0)),
        .border_word = opaque(border_colour),
        .first_row = std::max<std::int64_t>(0, panel.top),
        .end_row = std::min<std::int64_t>(canvas.height, panel.bottom),
        .first_col = std::max<std::int64_t>(0, panel.left),
        .end_col = std::min<std::int64_t>(canvas.width, panel.right),
        .mirror_x = std::int64_t{panel.left} + panel.right - 1,
        .mirror_y = std::int64_t{panel.top} + panel.bottom - 1,
    };
}

}  // namespace

void rounded_panel_pass(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour) {
    PanelPass pass = panel_pass_of(canvas, panel, radius_limit, border_width, border_colour);
    if (!pass.shortcuts_hold()) {
        pass.plain_pass();
        return;
    }
    if (pass.first_col >= pass.end_col) return;
    pass.find_mid_columns();
    pass.find_mirrors();
    pass.shortcut_pass();
}

void rounded_panel_pass(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour, const Rect& within) {
    PanelPass pass = panel_pass_of(canvas, panel, radius_limit, border_width, border_colour);
    // Along a row of the part the covered pixels still form one run, which the plain pass finds
    // from both ends; it shades each pixel as the whole pass does.
    pass.first_row = std::max<std::int64_t>(pass.first_row, within.top);
    pass.end_row = std::min<std::int64_t>(pass.end_row, within.bottom);
    pass.first_col = std::max<std::int64_t>(pass.first_col, within.left);
    pass.end_col = std::min<std::int64_t>(pass.end_col, within.right);
    if (pass.first_row >= pass.end_row || pass.first_col >= pass.end_col) return;
    pass.plain_pass();
}

namespace {

// The distance from (px, py) to the segment from a to b (a point when they are equal).
float segment_distance(const LinePoint& a, const LinePoint& b, float px, float py) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double qx = static_cast<double>(px) - a.x;
    const double qy = static_cast<double>(py) - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0.0 ? std::clamp((qx * dx + qy * dy) / length2, 0.0, 1.0) : 0.0;
    const double ex = qx - t * dx;
    const double ey = qy - t * dy;
    return static_cast<float>(std::sqrt(ex * ex + ey * ey));
}

}  // namespace

// Column by column: only the segments whose box, grown by the stroke's reach and a pixel, holds
// the column are measured, and only over the rows their boxes span. The points of a history line
// run left to right, so a column meets a few neighbouring segments.
void polyline(Canvas& canvas, std::span<const LinePoint> points, float width, std::uint32_t colour,
              float opacity) {
    if (points.empty() || canvas.width <= 0 || canvas.height <= 0 || !(opacity > 0.0f)) return;
    const float half = width * 0.5f;
    const float reach = half + 0.5f + 1.0f;
    const std::size_t segments = points.size() > 1 ? points.size() - 1 : 1;
    auto end_of = [&](std::size_t i) { return points[std::min(i + 1, points.size() - 1)]; };
    float min_x = points[0].x;
    float max_x = points[0].x;
    for (const LinePoint& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
    }
    const std::int64_t x0 =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(min_x - reach)));
    const std::int64_t x1 = std::min<std::int64_t>(
        canvas.width - 1, static_cast<std::int64_t>(std::ceil(max_x + reach)));
    for (std::int64_t x = x0; x <= x1; ++x) {
        const float px = static_cast<float>(x) + 0.5f;
        std::size_t first = segments;
        std::size_t last = 0;
        float top = 0.0f;
        float bottom = 0.0f;
        for (std::size_t i = 0; i < segments; ++i) {
            const LinePoint a = points[i];
            const LinePoint b = end_of(i);
            if (px < std::min(a.x, b.x) - reach || px > std::max(a.x, b.x) + reach) continue;
            const float lo = std::min(a.y, b.y) - reach;
            const float hi = std::max(a.y, b.y) + reach;
            top = first == segments ? lo : std::min(top, lo);
            bottom = first == segments ? hi : std::max(bottom, hi);
            if (first == segments) first = i;
            last = i;
        }
        if (first == segments) continue;
        const std::int64_t y0 =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(top)));
        const std::int64_t y1 =
            std::min<std::int64_t>(canvas.height - 1, static_cast<std::int64_t>(std::ceil(bottom)));
        for (std::int64_t y = y0; y <= y1; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            float d = reach;
            for (std::size_t i = first; i <= last; ++i) {
                d = std::min(d, segment_distance(points[i], end_of(i), px, py));
            }
            blend(canvas, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour,
                  clamp01(half + 0.5f - d) * opacity);
        }
    }
}

void fill_rect(Canvas& canvas, const Rect& rect, std::uint32_t colour) {
    const std::int64_t first_row = std::max<std::int64_t>(0, rect.top);
    const std::int64_t end_row = std::min<std::int64_t>(canvas.height, rect.bottom);
    const std::int64_t first_col = std::max<std::int64_t>(0, rect.left);
    const std::int64_t end_col = std::min<std::int64_t>(canvas.width, rect.right);
    for (std::int64_t y = first_row; y < end_row; ++y) {
        for (std::int64_t x = first_col; x < end_col; ++x) {
            const std::size_t i = static_cast<std::size_t>(x + y * canvas.width);
            if (i < canvas.length) canvas.pixels[i] = colour & 0xFFFFFFu;
        }
    }
}

}  // namespace brim
