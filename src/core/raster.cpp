// The dock's software rasteriser. Every shape walks its bounding box (cut to the canvas, which
// changes nothing because Blend skips outside pixels anyway) and blends a coverage made of
// one-pixel linear ramps measured from the pixel centre.
#include "core/raster.hpp"

#include <algorithm>
#include <cmath>

#include "core/number.hpp"

namespace brim {
namespace {

constexpr float two_pi = 6.2831855f;

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

// Nearest integer, halves away from zero, as an unsigned byte (below 0 gives 0, above 255 gives
// 255, NaN gives 0). Worked out without the C library's round, which is a call on most targets:
// below 255 the fraction v - trunc(v) is exact, so this is the same rounding bit for bit.
std::uint32_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 254.5f) return 255;
    const auto whole = static_cast<std::uint32_t>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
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

float ring_coverage(float r, float w, float d) {
    const float inner = clamp01(w - r + d + 0.5f);
    const float outer = clamp01(r - d + 0.5f);
    return inner * outer;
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

void blend(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint32_t colour, float coverage) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    if (!(coverage > 0.0f)) return;
    const std::size_t i = static_cast<std::size_t>(x) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width);
    if (i >= canvas.length) return;
    const std::uint32_t d = canvas.pixels[i];
    const float c = coverage;
    const float e = 1.0f - c;
    auto mix = [&](std::uint32_t under, std::uint32_t over) {
        return to_byte(static_cast<float>(under) * e + static_cast<float>(over) * c);
    };
    const std::uint32_t a = mix(channel(d, 24), 255);
    const std::uint32_t r = mix(channel(d, 16), channel(colour, 16));
    const std::uint32_t g = mix(channel(d, 8), channel(colour, 8));
    const std::uint32_t b = mix(channel(d, 0), channel(colour, 0));
    canvas.pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
}

namespace {

// Blends every pixel of the circle's box with the coverage that `cover` gives for the pixel
// centre's offset (dx, dy) from the centre and its distance d. One distance for every circle
// shape, so that a full arc and a ring come out the same word for word.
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

}  // namespace

void ring(Canvas& canvas, float cx, float cy, float radius, float width, std::uint32_t colour) {
    shade_circle(canvas, cx, cy, radius, colour,
                 [&](float, float, float d) { return ring_coverage(radius, width, d); });
}

void arc(Canvas& canvas, float cx, float cy, float radius, float width, float fraction,
         std::uint32_t colour) {
    const float sweep = fraction * two_pi;
    shade_circle(canvas, cx, cy, radius, colour, [&](float dx, float dy, float d) {
        const float radial = ring_coverage(radius, width, d);
        if (radial == 0.0f || fraction >= 1.0f) return radial;
        // The angle from straight up, growing clockwise (screen y grows downwards); times d it
        // is an arc length, so the straight ends get a one-pixel ramp too.
        float theta = atan2_f(dx, -dy);
        if (theta < 0.0f) theta += two_pi;
        return radial * clamp01((sweep - theta) * d + 0.5f) * clamp01(theta * d + 0.5f);
    });
}

void disc(Canvas& canvas, float cx, float cy, float radius, std::uint32_t colour) {
    shade_circle(canvas, cx, cy, radius, colour,
                 [&](float, float, float d) { return clamp01(radius - d + 0.5f); });
}

void bar(Canvas& canvas, float x0, float y0, float x1, float y1) {
    // Rows floor(y0) to ceil(y1) - 1 and columns likewise: nothing when the start is not below
    // the end.
    const Span rows =
        cut(trunc_i32(std::floor(y0)), std::int64_t{trunc_i32(std::ceil(y1))} - 1, canvas.height);
    const Span cols =
        cut(trunc_i32(std::floor(x0)), std::int64_t{trunc_i32(std::ceil(x1))} - 1, canvas.width);
    for (std::int64_t i = rows.first; i <= rows.last; ++i) {
        const float row = edge_coverage(i, y0, y1);
        for (std::int64_t j = cols.first; j <= cols.last; ++j) {
            blend(canvas, static_cast<std::int32_t>(j), static_cast<std::int32_t>(i), bar_colour,
                  row * edge_coverage(j, x0, x1));
        }
    }
}

void rounded_panel_pass(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour) {
    const std::int64_t w = std::int64_t{panel.right} - panel.left;
    const std::int64_t h = std::int64_t{panel.bottom} - panel.top;
    const float wf = static_cast<float>(w);
    const float hf = static_cast<float>(h);
    const float r = std::min(radius_limit, static_cast<float>(std::min(w, h)) * 0.5f);
    const float cx = static_cast<float>(panel.left) + wf * 0.5f;
    const float cy = static_cast<float>(panel.top) + hf * 0.5f;
    const float half_w = wf / 2.0f;
    const float half_h = hf / 2.0f;
    const float border_r = static_cast<float>(channel(border_colour, 16));
    const float border_g = static_cast<float>(channel(border_colour, 8));
    const float border_b = static_cast<float>(channel(border_colour, 0));

    const std::int64_t first_row = std::max<std::int64_t>(0, panel.top);
    const std::int64_t end_row = std::min<std::int64_t>(canvas.height, panel.bottom);
    const std::int64_t first_col = std::max<std::int64_t>(0, panel.left);
    const std::int64_t end_col = std::min<std::int64_t>(canvas.width, panel.right);
    const float inner_w = half_w - border_width;
    const float inner_h = half_h - border_width;

    // The outer and inner coverage of a pixel centre at distances px, py from the panel's centre.
    struct Cover {
        float outer, inner;
        bool full() const { return outer == 1.0f && inner == 1.0f; }
    };
    auto cover = [&](float px, float py) {
        return Cover{clamp01(0.5f - rounded_rect_distance(px, py, half_w, half_h, r)),
                     clamp01(0.5f - rounded_rect_distance(px, py, inner_w, inner_h, r))};
    };
    // Outside the rounded shape the word becomes 0; inside it gets the edge coverage as alpha and
    // fades into the border colour across the border band. With both coverages 1 this leaves the
    // drawn colour, made opaque.
    auto shade = [&](std::size_t i, Cover c) {
        if (i >= canvas.length) return;
        if (c.outer == 0.0f) {
            canvas.pixels[i] = 0;  // the square corners the fill left outside the shape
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
    };

    for (std::int64_t y = first_row; y < end_row; ++y) {
        const float py = std::fabs(static_cast<float>(y) + 0.5f - cy);
        const std::size_t row = static_cast<std::size_t>(y * canvas.width);
        auto px_of = [&](std::int64_t x) { return std::fabs(static_cast<float>(x) + 0.5f - cx); };
        // Along a row the distances grow with px, so the fully covered pixels form one run in the
        // middle: work out the pixels from both ends until it starts, and only copy inside it.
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
            if (i < canvas.length) canvas.pixels[i] = 0xFF000000u | (canvas.pixels[i] & 0xFFFFFFu);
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
