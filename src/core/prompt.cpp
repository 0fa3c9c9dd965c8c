// The password prompt's size, place and control boxes.
#include "core/prompt.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace brim {
namespace {

// Moves [start, start + length) into [low, high) as little as possible; the low edge wins when it
// does not fit.
std::int64_t keep_inside(std::int64_t start, std::int64_t length, std::int64_t low,
                         std::int64_t high) {
    // The min runs first, so a length greater than high - low gives a start under low, which the
    // max then raises. std::clamp would be undefined there, as its bounds would cross.
    return std::max(low, std::min(start, high - length));
}

std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::uint32_t prompt_dpi(std::uint32_t window_dpi) {
    return window_dpi < 97 ? 96 : window_dpi;
}

std::int32_t prompt_scaled(std::uint32_t dpi, std::int32_t dip) {
    // The product is taken in 64 bits, where it cannot overflow, and narrowed only after the
    // division: 150 at 120 DPI is 187.5, giving 187.
    return clamp_i32(std::int64_t{dip} * dpi / 96);
}

std::string prompt_label(std::string_view network_name) {
    return "Password for \u201C" + std::string(network_name) + "\u201D";
}

Rect prompt_window_rect(std::uint32_t dpi, std::int32_t pointer_x, std::int32_t pointer_y,
                        std::optional<Rect> work) {
    const std::int64_t width = prompt_scaled(dpi, prompt_width_dip);
    const std::int64_t height = prompt_scaled(dpi, prompt_height_dip);
    // Half the width comes from one division by 192 (2 * 96), so it is truncated once: 212 at 120
    // DPI, where the width is 425.
    std::int64_t x = pointer_x - std::int64_t{dpi} * prompt_width_dip / 192;
    std::int64_t y = pointer_y - height - prompt_scaled(dpi, prompt_pointer_gap_dip);
    if (work) {
        x = keep_inside(x, width, work->left, work->right);
        y = keep_inside(y, height, work->top, work->bottom);
    } else {
        x = std::max<std::int64_t>(x, 0);
        y = std::max<std::int64_t>(y, 0);
    }
    // Right and bottom are added to the already moved corner in 64 bits, so moving the window
    // keeps its size unless a coordinate saturates.
    return {clamp_i32(x), clamp_i32(y), clamp_i32(x + width), clamp_i32(y + height)};
}

Rect prompt_control_rect(std::uint32_t dpi, const PromptControl& c) {
    const std::int32_t x = prompt_scaled(dpi, c.x);
    const std::int32_t y = prompt_scaled(dpi, c.y);
    // Position and size are truncated separately, so equal 96-DPI sizes stay equal wherever the
    // controls sit.
    return {x, y, clamp_i32(std::int64_t{x} + prompt_scaled(dpi, c.width)),
            clamp_i32(std::int64_t{y} + prompt_scaled(dpi, c.height))};
}

}  // namespace brim
