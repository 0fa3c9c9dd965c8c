// The dock's software rasteriser: anti-aliased rings, arcs, discs, bars and the rounded panel
// pass, each blending straight into a frame's premultiplied 0xAARRGGBB pixel words. Coverage is
// worked out per pixel from distances at the pixel centre; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/geometry.hpp"

namespace brim {

// A frame's pixels, borrowed for one paint: rows top to bottom without gaps, one word per pixel,
// 0xAARRGGBB (in memory blue, green, red, alpha), colour premultiplied by alpha.
struct Canvas {
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t length = 0;  // width * height words
};

// Premultiplied source-over of the opaque colour 0xRRGGBB at opacity `coverage`. Pixels outside
// the canvas and coverages of 0 or less change nothing; coverages above 1 are not clamped.
void blend(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint32_t colour, float coverage);

// The annulus between radius - width and radius; a width of at least the radius gives a disc.
void ring(Canvas& canvas, float cx, float cy, float radius, float width, std::uint32_t colour);

// The part of that annulus from 12 o'clock clockwise over `fraction` of a turn; both straight ends
// are soft. A fraction of 1 or more is the whole ring.
void arc(Canvas& canvas, float cx, float cy, float radius, float width, float fraction,
         std::uint32_t colour);

void disc(Canvas& canvas, float cx, float cy, float radius, std::uint32_t colour);

// A filled axis-aligned rectangle with soft edges, always in the sign colour 0xE4E4E7.
inline constexpr std::uint32_t bar_colour = 0xE4E4E7;
void bar(Canvas& canvas, float x0, float y0, float x1, float y1, std::uint32_t colour = bar_colour);

// Turns what the system drew inside `panel` (colour without meaningful alpha) into a rounded
// rectangle with an inner border of `border_width` in `border_colour`: outside the rounded shape
// the words become 0, inside they get their alpha and are premultiplied by the edge coverage.
// The corner radius is `radius_limit`, but at most half the panel's shorter side.
void rounded_panel_pass(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour);
// The same pass over the pixels of `within` only, leaving there exactly what the whole pass
// leaves: for a repaint that draws part of the panel again.
void rounded_panel_pass(Canvas& canvas, const Rect& panel, float radius_limit, float border_width,
                        std::uint32_t border_colour, const Rect& within);

// A point of a polyline, in pixels (pixel centres lie at half pixels).
struct LinePoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const LinePoint&, const LinePoint&) = default;
};

// The segments between neighbouring points as one stroke of `width`, with round joins and ends:
// each pixel is blended once, with the coverage clamp01(width / 2 + 0.5 - d) times `opacity`,
// where d is the distance from its centre to the nearest segment (worked out in double, rounded
// to float once). One point is a dot of that width; no points draw nothing.
void polyline(Canvas& canvas, std::span<const LinePoint> points, float width, std::uint32_t colour,
              float opacity);

// A solid fill as the system's brush leaves it in a 32-bit frame: the colour with alpha 0, which
// the rounded panel pass then turns opaque. Clipped to the canvas.
void fill_rect(Canvas& canvas, const Rect& rect, std::uint32_t colour);

}  // namespace brim
